// elm_win_iconified_get: the iconified state of a shown window, changed from "focus,in" callbacks.
#include "uitest_window.h"

namespace {

// Shared by startup, the test purposes and cleanup.
Evas_Object *main_win;

void startup() { uitest::shown_window_startup(main_win); }
void cleanup() { uitest::main_window_cleanup(main_win); }

void uitest_elm_win_iconified_get_p() {
    // The flag is cleared by the first callback and set by the second, so the window ends up
    // iconified when the test passes.
    uitest::focus_driven_flag_test(main_win, {elm_win_iconified_set, elm_win_iconified_get});
}

// Needs no window: a null one must read as not iconified.
void uitest_elm_win_iconified_get_n() { uitest::getter_on_null_test(elm_win_iconified_get, EINA_FALSE); }

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_win_iconified_get_p, 1},
    {uitest_elm_win_iconified_get_n, 2},
    {nullptr, 0},
};
}
