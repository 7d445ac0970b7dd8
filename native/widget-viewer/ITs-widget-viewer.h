// Test-case bodies of the widget-viewer module: 0 pass, 1 fail.
#pragma once

extern "C" {
// A body takes no arguments, so what it works on has to be in place beforehand: the support test,
// for example, sets g_win and g_bWidgetCreation before it calls the pause body. The shared
// signature lets tc_array hold every body declared here next to its name. The table lists them in
// this same order, so a new body needs a declaration here and a row there.
int ITc_widget_viewer_evas_get_widget_id_p(void);
int ITc_widget_viewer_evas_get_period_p(void);
int ITc_widget_viewer_evas_is_visibility_frozen_p(void);
int ITc_widget_viewer_evas_is_widget_p(void);
int ITc_widget_viewer_evas_is_faulted_p(void);
int ITc_widget_viewer_evas_notify_resumed_status_of_viewer_p(void);
int ITc_widget_viewer_evas_notify_paused_status_of_viewer_p(void);
int ITc_widget_viewer_evas_pause_widget_p(void);
int ITc_widget_viewer_evas_resume_widget_p(void);
int ITc_widget_viewer_evas_feed_mouse_up_event_p(void);
int ITc_widget_viewer_evas_thaw_visibility_p(void);
int ITc_widget_viewer_evas_get_title_string_p(void);
int ITc_widget_viewer_evas_freeze_visibility_p(void);
int ITc_widget_viewer_evas_set_option_p(void);
int ITc_widget_viewer_evas_notify_orientation_of_viewer_p(void);
int ITc_widget_viewer_evas_cancel_click_event_p(void);
int ITc_widget_viewer_evas_set_permanent_delete_p(void);
int ITc_widget_viewer_evas_disable_preview_p(void);
int ITc_widget_viewer_evas_disable_overlay_text_p(void);
int ITc_widget_viewer_evas_disable_loading_p(void);
int ITc_widget_viewer_evas_add_widget_p(void);
int ITc_widget_viewer_evas_get_content_info_p(void);
int ITc_widget_viewer_evas_activate_faulted_widget_p(void);
}
