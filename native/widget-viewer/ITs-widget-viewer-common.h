// Fixture, state and callbacks shared by the widget-viewer test cases.
#pragma once

#include <Elementary.h>
#include <glib.h>

#include <veyra/widget_service.h>
#include <veyra/widget_viewer_evas.h>

// Wait for a widget's creation, in milliseconds.
inline constexpr guint WIDGET_VIEWER_TIMEOUT_MS = 30000;

// Application id of the sample widget that the platform provides for testing.
inline constexpr char WIDGET_VIEWER_SAMPLE_WIDGET[] = "org.veyra.widget.sample";

extern "C" {
// State shared by the fixture, the bodies and the callbacks.
extern Evas_Object* g_win;
extern bool g_bWidgetCreation;
extern GMainLoop* g_loop;
extern const char* g_pWidgetID;
extern const char* g_pTitleString;
extern const char* g_pContentString;
extern int g_nRet;

void ITs_widget_viewer_evas_startup(void);
void ITs_widget_viewer_evas_cleanup(void);
}

// Name of a widget error code for the log; "WIDGET_ERROR_UNKNOWN" for 0 and unknown codes.
const char* WidgetViewerGetError(int nRet);

// Time-out of a creation wait: quits the loop passed as data (if any), logs, fires once.
gboolean WidgetViewerTimeout(gpointer data);

// Test of a creation event's info: 0 when it reports a created widget, 1 (logged) otherwise.
int WidgetViewerAsyncRetCallback(void* data, void* event_info);

// Smart callback for "widget,created"; data is a capture function or null.
void widget_create_cb(void* data, Evas_Object* obj, void* event_info);

// Capture functions: one viewer call on the new widget, its result kept in the state above.
using WidgetViewerCapture = void (*)(Evas_Object* widget);
void WidgetViewerGetWidgetId(Evas_Object* widget);
void WidgetViewerFeedMouseUpEvent(Evas_Object* widget);
void WidgetViewerTcFreeze(Evas_Object* widget);
void WidgetViewerGetTitleString(Evas_Object* widget);
void WidgetViewerPause(Evas_Object* widget);
void WidgetViewerResume(Evas_Object* widget);
void WidgetViewerThaw(Evas_Object* widget);
void WidgetViewerGetContent(Evas_Object* widget);
void WidgetViewerActivate(Evas_Object* widget);
