// elm_quicklaunch_sub_init: after the quick-launch initialisation, the sub-initialisation
// succeeds and is undone by the sub-shutdown.
#include "uitest.h"

namespace {

// Handed to the fixture by startup and cleanup; the test purpose goes on only when it holds
// exactly 1.
unsigned char quicklaunch_inited;

void startup() { uitest::quicklaunch_startup(quicklaunch_inited); }
void cleanup() { uitest::quicklaunch_cleanup(quicklaunch_inited); }

void uitest_elm_quicklaunch_sub_init_p() {
    if (quicklaunch_inited != 1) {
        tet_result(TET_FAIL);
        return;
    }
    uitest::install_sigprocess();
    // The result is the count of sub-initialisations: 2 means that one already stood before this
    // call.
    if (elm_quicklaunch_sub_init(0, nullptr) != 2) {
        uitest::report_fail();
        return;
    }
    // The count goes from 2 back to 1, so only the sub-initialisation made here is undone.
    if (elm_quicklaunch_sub_shutdown() != 1) {
        uitest::report_fail_with(uitest::sub_shutdown_failed_text);
        return;
    }
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_quicklaunch_sub_init_p, 1},
    {nullptr, 0},
};
}
