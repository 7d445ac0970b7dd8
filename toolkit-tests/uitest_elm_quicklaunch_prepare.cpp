// elm_quicklaunch_prepare: quick launch loads "./module.so" and finds its elm_main.
#include "efl_compat.h"
#include "uitest.h"

namespace {

void startup() { uitest::quicklaunch_mode_startup(); }
void cleanup() { uitest::toolkit_cleanup(); }

void uitest_elm_quicklaunch_prepare_p() {
    uitest::install_sigprocess();
    uitest::LaunchVector launch = uitest::make_launch_vector();
    if (!launch) {
        uitest::report_fail_with(uitest::unable_to_fork_text);
        return;
    }
    // The result is kept in a variable so that the vector can be released before the verdict, once
    // for both outcomes.
    const Eina_Bool prepared = elm_quicklaunch_prepare(1, launch.get());
    launch.reset();
    // Loading the module is enough to pass; no process is started, so there is nothing to wait
    // for.
    if (prepared == EINA_TRUE) {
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
    {uitest_elm_quicklaunch_prepare_p, 1},
    {nullptr, 0},
};
}
