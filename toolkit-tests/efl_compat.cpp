#include "efl_compat.h"

extern "C" {

#if !VEYRA_HAVE_ELM_WIN_PROFILES_SET
void elm_win_profiles_set(Evas_Object *obj, const char **profiles, unsigned int count) {
    elm_win_available_profiles_set(obj, profiles, count);
}
#endif

#if !VEYRA_HAVE_ELM_CTXPOPUP_DIRECTION_AVAILABLE_GET
namespace {

// Whether a popup of that size fits the screen area beside its point in that direction; it may
// slide along the other axis.
bool fits(Elm_Ctxpopup_Direction direction, const Eina_Rectangle &popup, const Eina_Rectangle &screen) {
    switch (direction) {
    case ELM_CTXPOPUP_DIRECTION_DOWN:
        return popup.y + popup.h <= screen.y + screen.h && popup.w <= screen.w;
    case ELM_CTXPOPUP_DIRECTION_UP:
        return popup.y - popup.h >= screen.y && popup.w <= screen.w;
    case ELM_CTXPOPUP_DIRECTION_RIGHT:
        return popup.x + popup.w <= screen.x + screen.w && popup.h <= screen.h;
    case ELM_CTXPOPUP_DIRECTION_LEFT:
        return popup.x - popup.w >= screen.x && popup.h <= screen.h;
    default:
        return false;
    }
}

}  // namespace

// The popup opens in the first direction of its priority in which it fits the screen beside its
// position (taken as the point it points at); only that direction is available.
Eina_Bool elm_ctxpopup_direction_available_get(Evas_Object *obj, Elm_Ctxpopup_Direction direction) {
    if (!obj || static_cast<int>(direction) < 0 || direction > ELM_CTXPOPUP_DIRECTION_UP) return EINA_FALSE;
    Evas_Object *win = elm_object_top_widget_get(obj);
    if (!win) return EINA_FALSE;
    Eina_Rectangle screen{}, popup{};
    elm_win_screen_size_get(win, &screen.x, &screen.y, &screen.w, &screen.h);
    int win_x = 0, win_y = 0;
    elm_win_screen_position_get(win, &win_x, &win_y);
    evas_object_geometry_get(obj, &popup.x, &popup.y, &popup.w, &popup.h);
    popup.x += win_x;
    popup.y += win_y;
    Elm_Ctxpopup_Direction order[4] = {ELM_CTXPOPUP_DIRECTION_UNKNOWN, ELM_CTXPOPUP_DIRECTION_UNKNOWN,
                                       ELM_CTXPOPUP_DIRECTION_UNKNOWN, ELM_CTXPOPUP_DIRECTION_UNKNOWN};
    elm_ctxpopup_direction_priority_get(obj, &order[0], &order[1], &order[2], &order[3]);
    for (const Elm_Ctxpopup_Direction candidate : order)
        if (fits(candidate, popup, screen)) return candidate == direction;
    return EINA_FALSE;
}
#endif

}
