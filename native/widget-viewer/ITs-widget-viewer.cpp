// Test cases of the widget viewer.
#include "ITs-widget-viewer.h"

#include <veyra/tclog.h>

#include "ITs-widget-viewer-common.h"

namespace {

// Exercises the widget viewer API, with 0 for pass and 1 for fail. Every body starts with
// WidgetViewerStartTest, which stops it unless the fixture brought the viewer up. Bodies that need
// a created widget add the sample to g_win and wait in a main loop, where widget_create_cb runs
// their capture function; most of them then judge the global it filled. The others call the viewer
// directly, and several of these pass whatever the call returns. The shared globals mean that
// bodies must run one at a time.
constexpr auto tc_log = veyra::tclog::widget_viewer;

// Size type of the resize before a widget is shown.
constexpr int WIDGET_VIEWER_SHOWN_SIZE_TYPE = 4;

// Opening of every body: the test-start message, then the viewer set-up as precondition.
bool WidgetViewerStartTest(const char* name) {
  tc_log.plain("Starting test : %s\\n", name);
  // The callers return 1 on false, so a failed set-up shows up as a failed test and not as a
  // skipped one.
  if (!g_bWidgetCreation) {
    tc_log("Precondition of Widget-Viewer create failed so leaving test\\n");
    return false;
  }
  return true;
}

// Adds the sample widget to the test window; null (logged) when the viewer refuses.
Evas_Object* WidgetViewerAddSampleWidget() {
  Evas_Object* const widget = widget_viewer_evas_add_widget(g_win, WIDGET_VIEWER_SAMPLE_WIDGET, nullptr, 0.0);
  if (widget == nullptr) tc_log("widget_viewer_evas_add_widget failed\\n");
  return widget;
}

// Sizes and shows an added widget, then runs a main loop until its creation event (which runs
// `capture` on it) or the time-out ends the wait.
void WidgetViewerShowAndWait(Evas_Object* widget, WidgetViewerCapture capture) {
  // The capture travels as the callback's data and widget_create_cb casts it back to the same
  // type. Registration comes before the show and the loop, so the handler is in place when the
  // loop delivers the event.
  evas_object_smart_callback_add(widget, WIDGET_VIEWER_EVENT_CREATED, widget_create_cb,
                                 reinterpret_cast<void*>(capture));
  int nWidth = 0;
  int nHeight = 0;
  // A failed size lookup is only logged; the widget is still shown and waited for.
  if (widget_service_get_size(WIDGET_VIEWER_SHOWN_SIZE_TYPE, &nWidth, &nHeight) == WIDGET_ERROR_NONE)
    evas_object_resize(widget, nWidth, nHeight);
  else
    tc_log("widget_service_get_size failed\\n");
  evas_object_show(widget);

  // The loop uses the default main context. It is stored in g_loop before it runs because
  // widget_create_cb finds it there, while the time-out receives it as data.
  g_loop = g_main_loop_new(nullptr, FALSE);
  const guint nTimeoutId = g_timeout_add(WIDGET_VIEWER_TIMEOUT_MS, WidgetViewerTimeout, g_loop);
  g_main_loop_run(g_loop);
  // A time-out that fired has removed its own source; removing it again is a GLib critical.
  if (g_main_context_find_source_by_id(nullptr, nTimeoutId) != nullptr) g_source_remove(nTimeoutId);
  g_main_loop_unref(g_loop);
  // Cleared so that a creation event arriving after the wait finds null and does not quit a
  // released loop.
  g_loop = nullptr;
}

// Pass branch of the add-and-wait and add-only bodies: the widget goes for good.
int WidgetViewerDeleteWidget(Evas_Object* widget) {
  // The flag is set first because it needs the widget object, which the next line deletes.
  widget_viewer_evas_set_permanent_delete(widget, 1);
  evas_object_del(widget);
  return 0;
}

// Add-and-wait body whose capture stores a result code in g_nRet.
int WidgetViewerCaptureCode(const char* name, WidgetViewerCapture capture, bool (*passes)(int),
                            const char* passed, const char* failed) {
  if (!WidgetViewerStartTest(name)) return 1;
  Evas_Object* const widget = WidgetViewerAddSampleWidget();
  if (widget == nullptr) return 1;
  // Keeps a code left by an earlier test from being judged when the wait ends without a capture.
  g_nRet = -1;
  WidgetViewerShowAndWait(widget, capture);
  // The accepted codes depend on the API under test, so the caller supplies the predicate; after a
  // time-out it sees the -1 set above.
  if (!passes(g_nRet)) {
    tc_log(failed);
    return 1;
  }
  tc_log(passed);
  return WidgetViewerDeleteWidget(widget);
}

// Add-and-wait body whose capture stores a text in *captured.
int WidgetViewerCaptureText(const char* name, WidgetViewerCapture capture, const char** captured,
                            const char* passed, const char* failed) {
  if (!WidgetViewerStartTest(name)) return 1;
  Evas_Object* const widget = WidgetViewerAddSampleWidget();
  if (widget == nullptr) return 1;
  *captured = nullptr;
  WidgetViewerShowAndWait(widget, capture);
  // Null means either that the capture did not run or that the viewer returned null; the verdict
  // is the same. An empty text passes.
  if (*captured == nullptr) {
    tc_log(failed);
    return 1;
  }
  // The text is logged before the widget is deleted, so it need not outlive the widget. The format
  // in passed has to hold exactly one %s.
  tc_log(passed, *captured);
  return WidgetViewerDeleteWidget(widget);
}

bool IsNone(int nRet) { return nRet == WIDGET_ERROR_NONE; }
// Wider predicate, used for the resume call alone.
bool IsNoneOrAlreadyExist(int nRet) { return nRet == WIDGET_ERROR_NONE || nRet == WIDGET_ERROR_ALREADY_EXIST; }

// Error-code body: passes on 0 (logging `passed` when given), else logs the code's name.
int WidgetViewerCheckCode(const char* name, const char* api, int (*call)(), const char* passed) {
  if (!WidgetViewerStartTest(name)) return 1;
  // call takes no arguments; bodies whose API needs some wrap it in a lambda without captures,
  // which converts to this plain function pointer.
  const int nRet = call();
  if (nRet != WIDGET_ERROR_NONE) {
    tc_log("%s failed, error returned = %s [%d]\\n", api, WidgetViewerGetError(nRet), nRet);
    return 1;
  }
  if (passed != nullptr) tc_log(passed);
  return 0;
}

// Value query on the test window: the value is logged, the body passes.
int WidgetViewerQueryFlag(const char* name, bool (*query)(Evas_Object*), veyra::tclog::Located message) {
  if (!WidgetViewerStartTest(name)) return 1;
  // The bool becomes 1 or 0 for the %d in the message, and either answer passes.
  tc_log(message, query(g_win) ? 1 : 0);
  return 0;
}

// Call on the test window whose result is not judged.
int WidgetViewerCallOnWindow(const char* name, int (*call)(Evas_Object*)) {
  if (!WidgetViewerStartTest(name)) return 1;
  // The returned code is dropped, so the body passes whenever the viewer set-up succeeded.
  call(g_win);
  return 0;
}

}  // namespace

int ITc_widget_viewer_evas_get_widget_id_p(void) {
  // __func__ is taken here, not in the helper, so that the log shows this body's name. The pointer
  // passed must be the global that the capture writes; with another one the helper would see null
  // and fail.
  return WidgetViewerCaptureText(__func__, WidgetViewerGetWidgetId, &g_pWidgetID,
                                 "widget_viewer_evas_get_widget_id passed, id is: %s\\n",
                                 "widget_viewer_evas_get_widget_id failed. \\n");
}

int ITc_widget_viewer_evas_get_period_p(void) {
  if (!WidgetViewerStartTest(__func__)) return 1;
  // The period is logged but not judged.
  tc_log("widget_viewer_evas_get_period = [%f]\\n", widget_viewer_evas_get_period(g_win));
  return 0;
}

int ITc_widget_viewer_evas_is_visibility_frozen_p(void) {
  // Asks about the test window g_win; no widget is added.
  return WidgetViewerQueryFlag(__func__, widget_viewer_evas_is_visibility_frozen,
                               "widget_viewer_evas_is_visibility_frozen = [%d]\\n");
}

int ITc_widget_viewer_evas_is_widget_p(void) {
  return WidgetViewerQueryFlag(__func__, widget_viewer_evas_is_widget, "widget_viewer_evas_is_widget = [%d]\\n");
}

int ITc_widget_viewer_evas_is_faulted_p(void) {
  return WidgetViewerQueryFlag(__func__, widget_viewer_evas_is_faulted, "widget_viewer_evas_is_faulted = [%d]\\n");
}

int ITc_widget_viewer_evas_notify_resumed_status_of_viewer_p(void) {
  return WidgetViewerCheckCode(__func__, "widget_viewer_evas_notify_resumed_status_of_viewer",
                               widget_viewer_evas_notify_resumed_status_of_viewer,
                               "widget_viewer_evas_notify_resumed_status_of_viewer \\n");
}

int ITc_widget_viewer_evas_notify_paused_status_of_viewer_p(void) {
  return WidgetViewerCheckCode(__func__, "widget_viewer_evas_notify_paused_status_of_viewer",
                               widget_viewer_evas_notify_paused_status_of_viewer,
                               "widget_viewer_evas_notify_paused_status_of_viewer \\n");
}

int ITc_widget_viewer_evas_pause_widget_p(void) {
  return WidgetViewerCaptureCode(__func__, WidgetViewerPause, IsNone, "widget_viewer_evas_pause_widget passed\\n",
                                 "widget_viewer_evas_pause_widget failed. \\n");
}

int ITc_widget_viewer_evas_resume_widget_p(void) {
  // The widget is not paused beforehand, and WIDGET_ERROR_ALREADY_EXIST is accepted next to
  // WIDGET_ERROR_NONE.
  return WidgetViewerCaptureCode(__func__, WidgetViewerResume, IsNoneOrAlreadyExist,
                                 "widget_viewer_evas_resume_widget passed.\\n",
                                 "widget_viewer_evas_resume_widget failed. \\n");
}

int ITc_widget_viewer_evas_feed_mouse_up_event_p(void) {
  return WidgetViewerCaptureCode(__func__, WidgetViewerFeedMouseUpEvent, IsNone,
                                 "widget_viewer_evas_feed_mouse_up_event passed\\n",
                                 "widget_viewer_evas_feed_mouse_up_event failed. \\n");
}

int ITc_widget_viewer_evas_thaw_visibility_p(void) {
  return WidgetViewerCaptureCode(__func__, WidgetViewerThaw, IsNone, "widget_viewer_evas_thaw_visibility passed.\\n",
                                 "widget_viewer_evas_thaw_visibility failed. \\n");
}

int ITc_widget_viewer_evas_get_title_string_p(void) {
  // A null title fails the body, while a title of zero length passes.
  return WidgetViewerCaptureText(__func__, WidgetViewerGetTitleString, &g_pTitleString,
                                 "widget_viewer_evas_get_title_string passed, Title is: %s\\n",
                                 "widget_viewer_evas_get_title_string failed. \\n");
}

int ITc_widget_viewer_evas_freeze_visibility_p(void) {
  // Judges only the code of the freeze call; the resulting visibility state is not read back.
  return WidgetViewerCaptureCode(__func__, WidgetViewerTcFreeze, IsNone,
                                 "widget_viewer_evas_freeze_visibility passed\\n",
                                 "widget_viewer_evas_freeze_visibility failed. \\n");
}

int ITc_widget_viewer_evas_set_option_p(void) {
  // The null last argument means that success is not logged; a failure still is, under the API
  // name given here.
  return WidgetViewerCheckCode(
      __func__, "widget_viewer_evas_set_option", [] { return widget_viewer_evas_set_option(16, 1); }, nullptr);
}

int ITc_widget_viewer_evas_notify_orientation_of_viewer_p(void) {
  return WidgetViewerCheckCode(
      __func__, "widget_viewer_evas_notify_orientation_of_viewer",
      [] { return widget_viewer_evas_notify_orientation_of_viewer(0); }, nullptr);
}

int ITc_widget_viewer_evas_cancel_click_event_p(void) {
  return WidgetViewerCallOnWindow(__func__, widget_viewer_evas_cancel_click_event);
}

int ITc_widget_viewer_evas_set_permanent_delete_p(void) {
  // The lambda fixes the second argument at 1 to fit the one-argument pointer. The window is not
  // deleted here, in contrast to WidgetViewerDeleteWidget.
  return WidgetViewerCallOnWindow(__func__, [](Evas_Object* win) { return widget_viewer_evas_set_permanent_delete(win, 1); });
}

int ITc_widget_viewer_evas_disable_preview_p(void) {
  return WidgetViewerCallOnWindow(__func__, widget_viewer_evas_disable_preview);
}

int ITc_widget_viewer_evas_disable_overlay_text_p(void) {
  return WidgetViewerCallOnWindow(__func__, widget_viewer_evas_disable_overlay_text);
}

int ITc_widget_viewer_evas_disable_loading_p(void) {
  return WidgetViewerCallOnWindow(__func__, widget_viewer_evas_disable_loading);
}

// Judges the add alone: the widget is never shown and no main loop runs, so no creation event is
// awaited before it is deleted.
int ITc_widget_viewer_evas_add_widget_p(void) {
  if (!WidgetViewerStartTest(__func__)) return 1;
  Evas_Object* const widget = WidgetViewerAddSampleWidget();
  if (widget == nullptr) return 1;
  return WidgetViewerDeleteWidget(widget);
}

int ITc_widget_viewer_evas_get_content_info_p(void) {
  return WidgetViewerCaptureText(__func__, WidgetViewerGetContent, &g_pContentString,
                                 "widget_viewer_evas_get_content_info passed, content is: %s\\n",
                                 "widget_viewer_evas_get_content_info failed. \\n");
}

int ITc_widget_viewer_evas_activate_faulted_widget_p(void) {
  if (!WidgetViewerStartTest(__func__)) return 1;
  Evas_Object* const widget = WidgetViewerAddSampleWidget();
  if (widget == nullptr) return 1;
  // WidgetViewerActivate leaves nothing to check, so the body passes once the widget was added,
  // even if the wait ended by time-out.
  WidgetViewerShowAndWait(widget, WidgetViewerActivate);
  return WidgetViewerDeleteWidget(widget);
}
