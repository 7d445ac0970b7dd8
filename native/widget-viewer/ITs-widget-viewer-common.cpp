/*
 * Brings up Elementary, a test window and the widget viewer, and holds the globals through which
 * callbacks hand results to the test bodies. Startup records in g_bWidgetCreation whether the
 * viewer came up, and cleanup reads that flag. While a body runs the main loop in g_loop,
 * widget_create_cb calls the capture function it got as data, which may leave a result in g_nRet
 * or a text pointer, and then quits the loop. WidgetViewerTimeout ends the wait if no creation
 * event does.
 */
#include "ITs-widget-viewer-common.h"

#include <veyra/tclog.h>

Evas_Object* g_win = nullptr;
bool g_bWidgetCreation = false;
GMainLoop* g_loop = nullptr;
// The three text pointers are kept just as the viewer returns them and are not freed here.
const char* g_pWidgetID = nullptr;
const char* g_pTitleString = nullptr;
const char* g_pContentString = nullptr;
int g_nRet = -1;

namespace {

constexpr auto tc_log = veyra::tclog::widget_viewer;

// Size type of the resize after creation.
constexpr int WIDGET_VIEWER_CREATED_SIZE_TYPE = 64;

static_assert(ELM_WIN_DIALOG_BASIC == 1, "the test window is of type 1");

}  // namespace

void ITs_widget_viewer_evas_startup(void) {
  veyra::tclog::remove_stale_log();
  elm_init(0, nullptr);
  // Set before the window is added, because the preferred engine applies to windows created
  // afterwards.
  elm_config_preferred_engine_set("opengl_x11");
  g_win = elm_win_add(nullptr, "ITC WIN", ELM_WIN_DIALOG_BASIC);
  // On failure the window stays in g_win for cleanup to delete, and the false flag makes cleanup
  // skip the viewer's fini call.
  if (widget_viewer_evas_init(g_win) != WIDGET_ERROR_NONE) {
    g_bWidgetCreation = false;
    return;
  }
  g_bWidgetCreation = true;
  tc_log("widget_viewer_evas_init success\\n");
}

void ITs_widget_viewer_evas_cleanup(void) {
  if (g_win != nullptr) evas_object_del(g_win);
  elm_shutdown();
  if (g_bWidgetCreation && widget_viewer_evas_fini() == WIDGET_ERROR_NONE) {
    g_bWidgetCreation = false;
    tc_log("widget_viewer_evas_fini success\\n");
  }
}

const char* WidgetViewerGetError(int nRet) {
  switch (nRet) {
    case WIDGET_ERROR_IO_ERROR: return "WIDGET_ERROR_IO_ERROR";
    case WIDGET_ERROR_OUT_OF_MEMORY: return "WIDGET_ERROR_OUT_OF_MEMORY";
    case WIDGET_ERROR_PERMISSION_DENIED: return "WIDGET_ERROR_PERMISSION_DENIED";
    case WIDGET_ERROR_RESOURCE_BUSY: return "WIDGET_ERROR_RESOURCE_BUSY";
    case WIDGET_ERROR_INVALID_PARAMETER: return "WIDGET_ERROR_INVALID_PARAMETER";
    case WIDGET_ERROR_FILE_NO_SPACE_ON_DEVICE: return "WIDGET_ERROR_FILE_NO_SPACE_ON_DEVICE";
    case WIDGET_ERROR_CANCELED: return "WIDGET_ERROR_CANCELED";
    case WIDGET_ERROR_TIMED_OUT: return "WIDGET_ERROR_TIMED_OUT";
    case WIDGET_ERROR_NOT_SUPPORTED: return "WIDGET_ERROR_NOT_SUPPORTED";
    case WIDGET_ERROR_FAULT: return "WIDGET_ERROR_FAULT";
    case WIDGET_ERROR_ALREADY_EXIST: return "WIDGET_ERROR_ALREADY_EXIST";
    case WIDGET_ERROR_ALREADY_STARTED: return "WIDGET_ERROR_ALREADY_STARTED";
    case WIDGET_ERROR_NOT_EXIST: return "WIDGET_ERROR_NOT_EXIST";
    case WIDGET_ERROR_DISABLED: return "WIDGET_ERROR_DISABLED";
    default: return "WIDGET_ERROR_UNKNOWN";
  }
}

gboolean WidgetViewerTimeout(gpointer data) {
  if (data != nullptr) g_main_loop_quit(static_cast<GMainLoop*>(data));
  tc_log("Callback Timeout\\n");
  // Returning 0 makes GLib drop the source, so the waiting code looks the id up before removing
  // it.
  return 0;
}

int WidgetViewerAsyncRetCallback(void* /*data*/, void* event_info) {
  const auto* info = static_cast<const widget_viewer_event_info*>(event_info);
  // The null test must come first, since the other conditions read through info.
  if (info == nullptr || info->error != WIDGET_ERROR_NONE || info->widget_app_id == nullptr ||
      info->event != WIDGET_VIEWER_EVENT_WIDGET_CREATED) {
    tc_log("WidgetViewerAsyncRetCallback failed \\n");
    return 1;
  }
  return 0;
}

void widget_create_cb(void* data, Evas_Object* obj, void* event_info) {
  tc_log("widget_create_cb called. \\n");
  if (WidgetViewerAsyncRetCallback(data, event_info) == 0 && data != nullptr) {
    // Turns data back into the function pointer type it had when WidgetViewerShowAndWait
    // registered it.
    reinterpret_cast<WidgetViewerCapture>(data)(obj);
    int nWidth = 0;
    int nHeight = 0;
    // Without a size only the resize and redraw are skipped; what the capture stored stands.
    if (widget_service_get_size(WIDGET_VIEWER_CREATED_SIZE_TYPE, &nWidth, &nHeight) == WIDGET_ERROR_NONE) {
      evas_object_resize(obj, nWidth, nHeight);
      evas_object_color_set(obj, 255, 255, 255, 255);
      evas_object_hide(obj);
      evas_object_show(obj);
    }
  }
  // Also reached after a failed creation event, so the wait ends at once instead of running to the
  // time-out.
  if (g_loop != nullptr) g_main_loop_quit(g_loop);
}

void WidgetViewerGetWidgetId(Evas_Object* widget) { g_pWidgetID = widget_viewer_evas_get_widget_id(widget); }

void WidgetViewerFeedMouseUpEvent(Evas_Object* widget) {
  // A press goes first so that the mouse-up has something to release; only the mouse-up's code is
  // kept.
  evas_event_feed_mouse_down(evas_object_evas_get(widget), 1, EVAS_BUTTON_NONE, 0, nullptr);
  g_nRet = widget_viewer_evas_feed_mouse_up_event(widget);
}

void WidgetViewerTcFreeze(Evas_Object* widget) { g_nRet = widget_viewer_evas_freeze_visibility(widget, 1); }

void WidgetViewerGetTitleString(Evas_Object* widget) {
  g_pTitleString = widget_viewer_evas_get_title_string(widget);
}

void WidgetViewerPause(Evas_Object* widget) { g_nRet = widget_viewer_evas_pause_widget(widget); }

void WidgetViewerResume(Evas_Object* widget) { g_nRet = widget_viewer_evas_resume_widget(widget); }

void WidgetViewerThaw(Evas_Object* widget) { g_nRet = widget_viewer_evas_thaw_visibility(widget); }

void WidgetViewerGetContent(Evas_Object* widget) {
  g_pContentString = widget_viewer_evas_get_content_info(widget);
}

// Unlike the other captures, this one stores no result.
void WidgetViewerActivate(Evas_Object* widget) { widget_viewer_evas_activate_faulted_widget(widget); }
