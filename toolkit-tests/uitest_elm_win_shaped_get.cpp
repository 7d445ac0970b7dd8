// elm_win_shaped_get: the shaped state of a window made under the software X11 engine, set and read from timers.
#include "uitest_window.h"

namespace {

Evas_Object *main_win;
Eina_Bool ret;
Eina_Bool is_inited;

void startup() { uitest::engine_switch_startup(main_win, is_inited); }
void cleanup() { uitest::main_window_cleanup(main_win); }

void uitest_elm_win_shaped_get_p() {
    uitest::timer_driven_flag_test(main_win, is_inited, ret, {elm_win_shaped_set, elm_win_shaped_get});
}

void uitest_elm_win_shaped_get_n() { uitest::getter_on_null_test(elm_win_shaped_get, EINA_FALSE); }

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_win_shaped_get_p, 1},
    {uitest_elm_win_shaped_get_n, 2},
    {nullptr, 0},
};
}
