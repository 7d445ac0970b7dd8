// elm_win_quickpanel_zone_get: the quick-panel zone of a window read back, negative values included.
#include "uitest_window.h"

namespace {

Evas_Object *main_win;

void startup() { uitest::main_window_startup(main_win); }
void cleanup() { uitest::main_window_cleanup(main_win); }

void uitest_elm_win_quickpanel_zone_get_p_1() {
    // The values are set in turn on the same window, each read before the next is set; -5 after 5
    // shows that the sign is kept.
    uitest::round_trip_test(main_win, elm_win_quickpanel_zone_set, elm_win_quickpanel_zone_get, {5, -5});
}

// A null window must give 0, a value the positive test does not use.
void uitest_elm_win_quickpanel_zone_get_n_1() { uitest::getter_on_null_test(elm_win_quickpanel_zone_get, 0); }

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_win_quickpanel_zone_get_p_1, 1},
    {uitest_elm_win_quickpanel_zone_get_n_1, 2},
    {nullptr, 0},
};
}
