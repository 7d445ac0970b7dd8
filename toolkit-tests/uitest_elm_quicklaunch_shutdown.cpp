// elm_quicklaunch_shutdown: the quick-launch shutdown after an initialisation.
#include "uitest.h"

namespace {

void startup() { uitest::quicklaunch_mode_startup(); }
void cleanup() { uitest::toolkit_cleanup(); }

void uitest_elm_quicklaunch_shutdown_p() {
    uitest::install_sigprocess();
    // Takes one more initialisation, which the shutdown below is expected to undo.
    elm_quicklaunch_init(0, nullptr);
    // The call returns the number of initialisations left, so 1 means that the one taken above is
    // gone while an earlier one still stands.
    if (elm_quicklaunch_shutdown() == 1) {
        uitest::report_pass();
        return;
    }
    uitest::report_fail();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_quicklaunch_shutdown_p, 1},
    {nullptr, 0},
};
}
