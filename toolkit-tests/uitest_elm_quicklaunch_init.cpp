// elm_quicklaunch_init: the quick-launch initialisation after the toolkit's.
#include "uitest.h"

namespace {

void startup() { uitest::quicklaunch_mode_startup(); }
void cleanup() { uitest::toolkit_cleanup(); }

void uitest_elm_quicklaunch_init_p() {
    uitest::install_sigprocess();
    // The call returns a running count: elm_init in the startup brought it to 1, so this one gives
    // 2.
    if (elm_quicklaunch_init(0, nullptr) == 2) {
        // Takes back this initialisation alone; the toolkit's own is left to the cleanup.
        elm_quicklaunch_shutdown();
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
    {uitest_elm_quicklaunch_init_p, 1},
    {nullptr, 0},
};
}
