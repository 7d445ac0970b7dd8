// elm_win_center: vertical centring of a window on the screen.
#include "uitest.h"

namespace {

Evas_Object *main_win;
// Written by the read timer and compared after the last loop run; sw is filled with sh but takes
// no part in the verdict.
int x, y, w, h, sw, sh;

void startup() { uitest::toolkit_startup(); }
void cleanup() { uitest::main_window_cleanup(main_win); }

Eina_Bool _quit_timer_cb_p(void *data) { return uitest::quit_timer_cb(data); }

// Lifts the override flag just for the centring call and then puts it back. Only the vertical
// direction is asked for, so x has to stay at the 10 given by the move.
Eina_Bool _set_timer_cb_p2(void *) {
    elm_win_override_set(main_win, EINA_FALSE);
    elm_win_center(main_win, EINA_FALSE, EINA_TRUE);
    elm_win_override_set(main_win, EINA_TRUE);
    return EINA_FALSE;
}

Eina_Bool _get_timer_cb_p(void *) {
    elm_win_screen_size_get(main_win, nullptr, nullptr, &sw, &sh);
    evas_object_geometry_get(main_win, &x, &y, &w, &h);
    // Replaces the x and y of the geometry call with the position on the screen; w and h keep the
    // values read above.
    elm_win_screen_position_get(main_win, &x, &y);
    return EINA_FALSE;
}

void uitest_elm_win_center_p_2() {
    uitest::install_sigprocess();
    main_win = elm_win_add(nullptr, "main", ELM_WIN_DIALOG_BASIC);
    if (!main_win) {
        uitest::report_no_window();
        return;
    }
    evas_object_resize(main_win, 200, 200);
    evas_object_move(main_win, 10, 10);
    evas_object_show(main_win);
    elm_win_override_set(main_win, EINA_TRUE);

    // Three runs in a fixed order: the window settles, then it is centred, then it is measured.
    // Each run goes on past its 0.5 s timer, so the centring has time to take effect before the
    // read.
    uitest::run_main_loop({{1.0, _quit_timer_cb_p}});
    uitest::run_main_loop({{0.5, _set_timer_cb_p2}, {1.0, _quit_timer_cb_p}});
    uitest::run_main_loop({{0.5, _get_timer_cb_p}, {1.0, _quit_timer_cb_p}});

    // The doubled form of y = (sh - h) / 2, free of division: with sh 800 and h 200, y must be
    // 300, as 600 + 200 = 800.
    if (2 * y + h == sh && x == 10) {
        uitest::report_pass("h=%i,x=%i,y=%i,sh=%i", h, x, y, sh);
        return;
    }
    uitest::report_fail("h=%i,y=%i,x=%i, sh=%i", h, y, x, sh);
}

void uitest_elm_win_center_n_1() {
    uitest::install_sigprocess();
    elm_win_center(nullptr, EINA_TRUE, EINA_TRUE);
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_win_center_p_2, 2},
    {uitest_elm_win_center_n_1, 3},
    {nullptr, 0},
};
}
