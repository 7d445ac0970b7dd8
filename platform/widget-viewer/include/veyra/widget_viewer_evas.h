// Stand-in for the platform's widget viewer: widgets shown as objects of a toolkit window.
//
// widget_viewer_evas_init() readies the viewer for one window; widget_viewer_evas_add_widget()
// then adds a widget by application id as a smart object on that window's canvas. Once the
// widget is created its object emits the smart event "widget,created" (WIDGET_VIEWER_EVENT_CREATED)
// from the GLib default main context, with a widget_viewer_event_info as event info.
// Calls on an object that is not a live widget return WIDGET_ERROR_INVALID_PARAMETER (text
// getters null, predicates false, the period -1.0).
#pragma once

#include <Evas.h>
#include <stdbool.h>

#include <veyra/widget_errors.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WIDGET_VIEWER_EVENT_CREATED "widget,created"

// Event codes carried by widget_viewer_event_info.
static const int WIDGET_VIEWER_EVENT_WIDGET_CREATED = 4;

// Event info of the viewer's smart events; valid only during the callback.
typedef struct widget_viewer_event_info {
  const char* widget_app_id;  // application id of the widget
  int event;                  // WIDGET_VIEWER_EVENT_*
  int error;                  // WIDGET_ERROR_NONE when the event reports success
} widget_viewer_event_info;

int widget_viewer_evas_init(Evas_Object* win);
int widget_viewer_evas_fini(void);
int widget_viewer_evas_notify_resumed_status_of_viewer(void);
int widget_viewer_evas_notify_paused_status_of_viewer(void);
int widget_viewer_evas_notify_orientation_of_viewer(int orientation);
int widget_viewer_evas_set_option(int option, int value);

Evas_Object* widget_viewer_evas_add_widget(Evas_Object* parent, const char* widget_app_id,
                                           const char* content_info, double period);
int widget_viewer_evas_set_permanent_delete(Evas_Object* widget, int flag);

const char* widget_viewer_evas_get_widget_id(Evas_Object* widget);
const char* widget_viewer_evas_get_title_string(Evas_Object* widget);
const char* widget_viewer_evas_get_content_info(Evas_Object* widget);
double widget_viewer_evas_get_period(Evas_Object* widget);

int widget_viewer_evas_pause_widget(Evas_Object* widget);
int widget_viewer_evas_resume_widget(Evas_Object* widget);
int widget_viewer_evas_freeze_visibility(Evas_Object* widget, int status);
int widget_viewer_evas_thaw_visibility(Evas_Object* widget);
bool widget_viewer_evas_is_visibility_frozen(Evas_Object* widget);
bool widget_viewer_evas_is_widget(Evas_Object* widget);
bool widget_viewer_evas_is_faulted(Evas_Object* widget);
void widget_viewer_evas_activate_faulted_widget(Evas_Object* widget);

int widget_viewer_evas_feed_mouse_up_event(Evas_Object* widget);
int widget_viewer_evas_cancel_click_event(Evas_Object* widget);
int widget_viewer_evas_disable_preview(Evas_Object* widget);
int widget_viewer_evas_disable_overlay_text(Evas_Object* widget);
int widget_viewer_evas_disable_loading(Evas_Object* widget);

#ifdef __cplusplus
}
#endif
