// elm_win_quickpanel_priority_major_get: the major priority of a quick-panel window read back.
#include "uitest_window.h"

namespace {

// Handed to the fixture by startup and cleanup, and to the priority pattern in between.
Evas_Object *main_win;

void startup() { uitest::main_window_startup(main_win); }
void cleanup() { uitest::main_window_cleanup(main_win); }

void uitest_elm_win_quickpanel_priority_major_get_p() {
    // The pattern turns the window into a quick panel before it sets the priority to 3 and reads
    // it back.
    uitest::priority_test(main_win, elm_win_quickpanel_priority_major_set, elm_win_quickpanel_priority_major_get);
}

void uitest_elm_win_quickpanel_priority_major_get_n() {
    // A null window must give -1, which differs from the 3 of the positive test.
    uitest::getter_on_null_test(elm_win_quickpanel_priority_major_get, -1);
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_win_quickpanel_priority_major_get_p, 1},
    {uitest_elm_win_quickpanel_priority_major_get_n, 2},
    {nullptr, 0},
};
}
