// elm_win_quickpanel_priority_minor_set: the minor priority of a quick-panel window.
#include "uitest_window.h"

namespace {

Evas_Object *main_win;

void startup() { uitest::main_window_startup(main_win); }
void cleanup() { uitest::main_window_cleanup(main_win); }

void uitest_elm_win_quickpanel_priority_minor_set_p_1() {
    // The minor pair goes through the same pattern as the major one, so the priority used is 3
    // here too.
    uitest::priority_test(main_win, elm_win_quickpanel_priority_minor_set, elm_win_quickpanel_priority_minor_get);
}

void uitest_elm_win_quickpanel_priority_minor_set_n_1() {
    // This purpose needs the window of the startup, so it ends here when the guard refuses it.
    if (!uitest::guard(main_win)) return;
    uitest::install_sigprocess();
    // A negative priority goes to a real window first and then to a null one; neither is read
    // back, so PASS means that both calls returned.
    elm_win_quickpanel_priority_minor_set(main_win, -1);
    elm_win_quickpanel_priority_minor_set(nullptr, -1);
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_win_quickpanel_priority_minor_set_p_1, 1},
    {uitest_elm_win_quickpanel_priority_minor_set_n_1, 2},
    {nullptr, 0},
};
}
