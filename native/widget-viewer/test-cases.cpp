// Test-case table of the widget-viewer module.
#include <veyra/tc_entry.h>

#include "ITs-widget-viewer-common.h"
#include "ITs-widget-viewer.h"

// Each row holds a case name, the body to call, and the startup and cleanup functions; every case
// shares the same pair of those. The name is a string typed by hand, so the compiler checks the
// function but not its spelling: renaming a body means changing both, and a mismatch still builds.
// No element count is kept beside the array. The row of four null pointers marks its end instead,
// so it has to stay last and new cases go above it; a row placed after it would be out of reach
// for a reader that stops at the null name.
tc_entry tc_array[] = {
    {"ITc_widget_viewer_evas_get_widget_id_p", ITc_widget_viewer_evas_get_widget_id_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_get_period_p", ITc_widget_viewer_evas_get_period_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_is_visibility_frozen_p", ITc_widget_viewer_evas_is_visibility_frozen_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_is_widget_p", ITc_widget_viewer_evas_is_widget_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_is_faulted_p", ITc_widget_viewer_evas_is_faulted_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_notify_resumed_status_of_viewer_p", ITc_widget_viewer_evas_notify_resumed_status_of_viewer_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_notify_paused_status_of_viewer_p", ITc_widget_viewer_evas_notify_paused_status_of_viewer_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_pause_widget_p", ITc_widget_viewer_evas_pause_widget_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_resume_widget_p", ITc_widget_viewer_evas_resume_widget_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_feed_mouse_up_event_p", ITc_widget_viewer_evas_feed_mouse_up_event_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_thaw_visibility_p", ITc_widget_viewer_evas_thaw_visibility_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_get_title_string_p", ITc_widget_viewer_evas_get_title_string_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_freeze_visibility_p", ITc_widget_viewer_evas_freeze_visibility_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_set_option_p", ITc_widget_viewer_evas_set_option_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_notify_orientation_of_viewer_p", ITc_widget_viewer_evas_notify_orientation_of_viewer_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_cancel_click_event_p", ITc_widget_viewer_evas_cancel_click_event_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_set_permanent_delete_p", ITc_widget_viewer_evas_set_permanent_delete_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_disable_preview_p", ITc_widget_viewer_evas_disable_preview_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_disable_overlay_text_p", ITc_widget_viewer_evas_disable_overlay_text_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_disable_loading_p", ITc_widget_viewer_evas_disable_loading_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_add_widget_p", ITc_widget_viewer_evas_add_widget_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_get_content_info_p", ITc_widget_viewer_evas_get_content_info_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {"ITc_widget_viewer_evas_activate_faulted_widget_p", ITc_widget_viewer_evas_activate_faulted_widget_p, ITs_widget_viewer_evas_startup, ITs_widget_viewer_evas_cleanup},
    {nullptr, nullptr, nullptr, nullptr},
};
