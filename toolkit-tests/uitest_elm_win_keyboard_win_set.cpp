// elm_win_keyboard_win_set: the keyboard-window flag of a window, set and cleared, read back at once.
#include "uitest_window.h"

namespace {

Evas_Object *main_win;

void startup() { uitest::main_window_startup(main_win); }
void cleanup() { uitest::main_window_cleanup(main_win); }

void uitest_elm_win_keyboard_win_set_p() {
    uitest::direct_flag_test(main_win, {elm_win_keyboard_win_set, elm_win_keyboard_win_get});
}

void uitest_elm_win_keyboard_win_set_n() { uitest::setter_on_null_test(elm_win_keyboard_win_set, EINA_TRUE); }

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_win_keyboard_win_set_p, 1},
    {uitest_elm_win_keyboard_win_set_n, 2},
    {nullptr, 0},
};
}
