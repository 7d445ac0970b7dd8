// elm_ctxpopup_direction_available_get: the directions a context popup near the top-left corner
// may open in under a direction priority; invalid popups and directions are not available.
#include "efl_compat.h"
#include "uitest.h"

namespace {

Evas_Object *main_win;
Evas_Object *ctxpopup;

void startup() { uitest::shown_window_startup(main_win); }
void cleanup() { uitest::main_window_cleanup(main_win); }

Eina_Bool _quit_timer_cb(void *data) { return uitest::quit_timer_cb(data); }

// One expectation of the table below: the answer wanted for a direction, and the text that
// explains a mismatch.
struct Check {
    Elm_Ctxpopup_Direction direction;
    bool available;
    const char *text;  // printed when the direction is not as expected
};

void uitest_elm_ctxpopup_direction_available_get_p_01() {
    uitest::install_sigprocess();
    // Armed before the main loop starts, because this timer is what makes elm_ctxpopup's loop run
    // end, after about two seconds.
    ecore_timer_add(2.0, _quit_timer_cb, nullptr);
    ctxpopup = elm_ctxpopup_add(main_win);
    elm_ctxpopup_item_append(ctxpopup, "text", nullptr, nullptr, nullptr);

    int sx = 0, sy = 0, sw = 0, sh = 0, px = 0, py = 0, pw = 0, ph = 0;
    bool passed = true;
    // The screen size serves the failure messages and plays no part in the verdict.
    elm_win_screen_size_get(main_win, &sx, &sy, &sw, &sh);
    evas_object_move(ctxpopup, 20, 20);
    evas_object_resize(ctxpopup, 100, 100);
    // Blocks until the timer fires, which gives the toolkit time to process the move and the
    // resize before the geometry is read.
    ecore_main_loop_begin();
    evas_object_geometry_get(ctxpopup, &px, &py, &pw, &ph);
    // The arguments run from the most to the least preferred direction. The priority is set before
    // the queries, which are made under it.
    elm_ctxpopup_direction_priority_set(ctxpopup, ELM_CTXPOPUP_DIRECTION_UP, ELM_CTXPOPUP_DIRECTION_DOWN,
                                        ELM_CTXPOPUP_DIRECTION_LEFT, ELM_CTXPOPUP_DIRECTION_RIGHT);

    // At 20,20 there is little room above or to the left of the popup. With up first in the
    // priority but not usable, down is the direction expected to be available, and the other three
    // are expected not to be.
    static constexpr Check checks[] = {
        {ELM_CTXPOPUP_DIRECTION_DOWN, true,
         "Down direction is unavailable while ctxpopup is at left top corner. Priority: up-down-left-right."},
        {ELM_CTXPOPUP_DIRECTION_RIGHT, false,
         "Right direction is available while ctxpopup is at left top corner. Priority: up-down-left-right.."},
        {ELM_CTXPOPUP_DIRECTION_UP, false,
         "Up direction is available while ctxpopup is at left top corner. Priority: up-down-left-right.."},
        {ELM_CTXPOPUP_DIRECTION_LEFT, false,
         "Left direction is available while ctxpopup is at left top corner. Priority: up-down-left-right.."},
    };
    for (const Check &check : checks) {
        // Eina_Bool is an integer type, so it is turned into bool before the comparison. If UP
        // came back as true, true == false would not hold, and the texts and a FAIL would follow.
        if (static_cast<bool>(elm_ctxpopup_direction_available_get(ctxpopup, check.direction)) == check.available)
            continue;
        tet_printf("%s", check.text);
        tet_printf("Screen x = %d, y = %d, w = %d, h = %d.", sx, sy, sw, sh);
        tet_printf("Popup x = %d, y = %d, w = %d, h = %d.", px, py, pw, ph);
        // The loop goes on after a mismatch, so one run shows every wrong direction, with a FAIL
        // recorded for each.
        uitest::report_fail();
        passed = false;
    }
    // PASS is recorded once and only when no check failed.
    if (passed) uitest::report_pass();
}

void uitest_elm_ctxpopup_direction_available_get_n_01() {
    uitest::install_sigprocess();
    if (elm_ctxpopup_direction_available_get(nullptr, ELM_CTXPOPUP_DIRECTION_UNKNOWN)) {
        uitest::report_fail();
        return;
    }
    uitest::report_pass();
}

void uitest_elm_ctxpopup_direction_available_get_n_02() {
    uitest::install_sigprocess();
    Evas_Object *popup = elm_ctxpopup_add(main_win);
    // The popup is a real one, so the value -1, which matches no enumerator, is what the call has
    // to turn down.
    if (elm_ctxpopup_direction_available_get(popup, static_cast<Elm_Ctxpopup_Direction>(-1))) {
        uitest::report_fail();
        return;
    }
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_ctxpopup_direction_available_get_p_01, 1},
    {uitest_elm_ctxpopup_direction_available_get_n_01, 2},
    {uitest_elm_ctxpopup_direction_available_get_n_02, 2},
    {nullptr, 0},
};
}
