// elm_quicklaunch_fork: quick launch starts "./module.so" in a new process, nothing prepared.
#include "uitest.h"

namespace {

void startup() { uitest::quicklaunch_mode_startup(); }
void cleanup() { uitest::toolkit_cleanup(); }

void uitest_elm_quicklaunch_fork_p() {
    uitest::install_sigprocess();
    uitest::LaunchVector launch = uitest::make_launch_vector();
    if (!launch) {
        uitest::report_fail();
        return;
    }
    // The count 1 matches the vector's single entry. The three nulls name no working directory and
    // no function, with its data, to run after the fork.
    const int forked = elm_quicklaunch_fork(1, launch.get(), nullptr, nullptr, nullptr);
    // Released before the verdict, so both outcomes below leave nothing allocated.
    launch.reset();
    if (uitest::launched(forked)) {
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
    {uitest_elm_quicklaunch_fork_p, 1},
    {nullptr, 0},
};
}
