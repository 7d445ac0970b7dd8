// elm_win_quickpanel_zone_set: the quick-panel zone of a window, any int kept as it is.
#include "uitest_window.h"

namespace {

Evas_Object *main_win;

void startup() { uitest::main_window_startup(main_win); }
void cleanup() { uitest::main_window_cleanup(main_win); }

void uitest_elm_win_quickpanel_zone_set_p_1() {
    // A single value, compared exactly by the pattern.
    uitest::round_trip_test(main_win, elm_win_quickpanel_zone_set, elm_win_quickpanel_zone_get, {5});
}

void uitest_elm_win_quickpanel_zone_set_p_2() {
    // Goes well beyond small zone numbers on both sides of zero; a setter that clamped either
    // value would fail the exact comparison.
    uitest::round_trip_test(main_win, elm_win_quickpanel_zone_set, elm_win_quickpanel_zone_get, {-100, 777});
}

void uitest_elm_win_quickpanel_zone_set_n_1() {
    uitest::install_sigprocess();
    // The button is a valid object of the wrong type and null is no object at all; nothing is read
    // back, so PASS means that both calls returned.
    elm_win_quickpanel_zone_set(elm_button_add(main_win), 3);
    elm_win_quickpanel_zone_set(nullptr, 3);
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_win_quickpanel_zone_set_p_1, 1},
    {uitest_elm_win_quickpanel_zone_set_p_2, 2},
    {uitest_elm_win_quickpanel_zone_set_n_1, 3},
    {nullptr, 0},
};
}
