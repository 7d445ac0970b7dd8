// elm_quicklaunch_seed: the seeding of quick launch returns.
#include "uitest.h"

namespace {

// The fixture's startup is handed to TETware through tet_startup below, so it runs before the test
// purpose.
void startup() { uitest::quicklaunch_mode_startup(); }
void cleanup() { uitest::toolkit_cleanup(); }

void uitest_elm_quicklaunch_seed_p() {
    uitest::install_sigprocess();
    // The call gives no result to compare, so PASS means only that it came back.
    elm_quicklaunch_seed();
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_quicklaunch_seed_p, 1},
    {nullptr, 0},
};
}
