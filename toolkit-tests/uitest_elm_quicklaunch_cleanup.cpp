// elm_quicklaunch_cleanup: after "./module.so" was prepared and started, quick launch cleans up.
#include "efl_compat.h"
#include "uitest.h"

namespace {

void startup() { uitest::quicklaunch_mode_startup(); }
void cleanup() { uitest::toolkit_cleanup(); }

void uitest_elm_quicklaunch_cleanup_p() {
    uitest::install_sigprocess();
    uitest::LaunchVector launch = uitest::make_launch_vector();
    if (!launch) {
        uitest::report_fail_with(uitest::unable_to_fork_text);
        return;
    }
    // Preparing comes before the fork, so that the process starts with the module already loaded.
    if (elm_quicklaunch_prepare(1, launch.get()) != EINA_TRUE) {
        launch.reset();
        uitest::report_fail_with(uitest::unable_to_prepare_text);
        return;
    }
    const int forked = elm_quicklaunch_fork(1, launch.get(), nullptr, nullptr, nullptr);
    // The fork call was the last user of the vector, and launched needs just the number, so one
    // release here serves both outcomes.
    launch.reset();
    if (!uitest::launched(forked)) {
        uitest::report_fail_with(uitest::unable_to_fork_text);
        return;
    }
    // Gives no result to test, so the purpose passes once it returns, and it is reached only after
    // a successful prepare and launch.
    elm_quicklaunch_cleanup();
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_quicklaunch_cleanup_p, 1},
    {nullptr, 0},
};
}
