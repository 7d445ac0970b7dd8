// elm_quicklaunch_mode_get: the quick-launch mode reads back as last set.
#include "uitest.h"

namespace {

void startup() { uitest::toolkit_startup(); }
void cleanup() { uitest::toolkit_cleanup(); }

void uitest_elm_quicklaunch_mode_get_p() {
    uitest::install_sigprocess();
    // Both values are set and read back, so a getter stuck on either one fails: one that always
    // gave true would pass here and be caught by the second check.
    elm_quicklaunch_mode_set(EINA_TRUE);
    if (elm_quicklaunch_mode_get() != EINA_TRUE) {
        uitest::report_fail();
        return;
    }
    // Also leaves the mode off for the cleanup.
    elm_quicklaunch_mode_set(EINA_FALSE);
    if (elm_quicklaunch_mode_get() != EINA_FALSE) {
        uitest::report_fail();
        return;
    }
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_quicklaunch_mode_get_p, 1},
    {nullptr, 0},
};
}
