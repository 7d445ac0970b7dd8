// The widget-viewer module's shared functions in-process, on a display-less canvas with the
// stand-in viewer. Runs in a private /tmp: it reads and removes /tmp/tclog.
#include <gtest/gtest.h>

#include <veyra/tclog.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ITs-widget-viewer-common.h"
#include "ITs-widget-viewer.h"
#include "canvas.h"

// Every loop released by code of this program: the build wraps g_main_loop_unref.
std::vector<GMainLoop*> g_released_loops;

// With the linker's wrap option, calls to g_main_loop_unref in the wrapped objects land in the
// __wrap_ function, and this name resolves to GLib's own function.
extern "C" void __real_g_main_loop_unref(GMainLoop* loop);
extern "C" void __wrap_g_main_loop_unref(GMainLoop* loop) {
  // Noted before the release, because the loop may be freed by it. The stored pointers serve for
  // comparison only and must not be dereferenced.
  g_released_loops.push_back(loop);
  __real_g_main_loop_unref(loop);
}

namespace {

// A log that does not exist reads as empty text, the same as a log without messages.
std::string read_log() {
  std::stringstream text;
  text << std::ifstream(veyra::tclog::path).rdbuf();
  return text.str();
}

// The log holds exactly these messages, each with the module's prefix.
void expect_log(const std::vector<std::string>& messages) {
  // Each message is escaped to match literally, so "called. " becomes "called\. " in the pattern.
  // The closing part matches a backslash followed by the letter n, two characters, not a line
  // break.
  std::string pattern;
  for (const auto& message : messages)
    pattern += R"(\[Line : \d+\]\[WIDGET_SERVICE_ITC\] )" + std::regex_replace(message, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + R"(\\n)";
  const std::string log = read_log();
  // regex_match has to consume the whole log, so a missing, extra or reordered message fails.
  EXPECT_TRUE(std::regex_match(log, std::regex(pattern))) << log;
}

// The serial number makes every value differ: two calls with the same text still leave two
// different strings in the environment, such as ";# run 1" and ";# run 2".
void settings(const std::string& text) {
  static int serial = 0;
  const std::string value = text + ";# run " + std::to_string(++serial);
  setenv("VEYRA_STANDIN", value.c_str(), 1);
}

class Support : public ::testing::Test {
 protected:
  // Clears what the previous test left behind: a forced result may still be in the environment,
  // and old messages would break expect_log. Both have to be gone before the viewer is
  // initialised.
  void SetUp() override {
    settings("");
    std::remove(veyra::tclog::path);
    ASSERT_EQ(widget_viewer_evas_init(canvas_.window()), WIDGET_ERROR_NONE);
  }
  void TearDown() override {
    widget_viewer_evas_fini();
    g_loop = nullptr;
  }

  // The setting surrounds this single add and replaces whatever was in force, so a test that needs
  // its own setting has to apply it after calling widget().
  Evas_Object* widget() {
    settings("widget_viewer.created.withhold=1");  // the tests deliver the event themselves
    Evas_Object* w = widget_viewer_evas_add_widget(canvas_.window(), WIDGET_VIEWER_SAMPLE_WIDGET, nullptr, 0.0);
    settings("");
    return w;
  }

  veyra::test::Canvas canvas_;
};

TEST_F(Support, ErrorNames) {
  // The fault group adds 1, 2, 4, 8 and 16 to -49545216, and that base value itself has no name.
  // Zero has none either, so success also yields the unknown text.
  const std::pair<int, const char*> names[] = {
      {-5, "WIDGET_ERROR_IO_ERROR"}, {-12, "WIDGET_ERROR_OUT_OF_MEMORY"}, {-13, "WIDGET_ERROR_PERMISSION_DENIED"},
      {-16, "WIDGET_ERROR_RESOURCE_BUSY"}, {-22, "WIDGET_ERROR_INVALID_PARAMETER"},
      {-28, "WIDGET_ERROR_FILE_NO_SPACE_ON_DEVICE"}, {-125, "WIDGET_ERROR_CANCELED"},
      {-1073741823, "WIDGET_ERROR_TIMED_OUT"}, {-1073741822, "WIDGET_ERROR_NOT_SUPPORTED"},
      {-49545215, "WIDGET_ERROR_FAULT"}, {-49545214, "WIDGET_ERROR_ALREADY_EXIST"},
      {-49545212, "WIDGET_ERROR_ALREADY_STARTED"}, {-49545208, "WIDGET_ERROR_NOT_EXIST"},
      {-49545200, "WIDGET_ERROR_DISABLED"}, {0, "WIDGET_ERROR_UNKNOWN"}, {-1, "WIDGET_ERROR_UNKNOWN"},
      {5, "WIDGET_ERROR_UNKNOWN"}, {-49545216, "WIDGET_ERROR_UNKNOWN"}};
  for (const auto& [code, name] : names) EXPECT_STREQ(WidgetViewerGetError(code), name) << code;
}

TEST_F(Support, TimeoutQuitsTheLoopItIsGivenAndLogsEvenWithoutOne) {
  // The 0 returned here is also what removes a GLib source, so the time-out fires once per
  // registration.
  EXPECT_EQ(WidgetViewerTimeout(nullptr), 0);
  expect_log({"Callback Timeout"});
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_idle_add([](gpointer l) { return WidgetViewerTimeout(l); }, loop);
  g_main_loop_run(loop);  // returns only once the time-out quit it
  g_main_loop_unref(loop);
  // The log accumulates within a test, so the message from the null call is expected again.
  expect_log({"Callback Timeout", "Callback Timeout"});
}

TEST_F(Support, EventTest) {
  const char* id = WIDGET_VIEWER_SAMPLE_WIDGET;
  widget_viewer_event_info good{id, 4, 0};
  EXPECT_EQ(WidgetViewerAsyncRetCallback(nullptr, &good), 0);
  EXPECT_FALSE(std::ifstream(veyra::tclog::path).good());  // no message on success
  // The entries fail through the error code, the null id, the event number 3 instead of 4, and
  // several fields at once. With the null info below that makes 4 + 1 = 5 failures, hence five
  // messages.
  const widget_viewer_event_info bad[] = {{id, 4, -22}, {nullptr, 4, 0}, {id, 3, 0}, {nullptr, 0, 5}};
  for (auto info : bad) EXPECT_EQ(WidgetViewerAsyncRetCallback(nullptr, &info), 1);
  EXPECT_EQ(WidgetViewerAsyncRetCallback(nullptr, nullptr), 1);
  expect_log(std::vector<std::string>(5, "WidgetViewerAsyncRetCallback failed "));
}

// Runs widget_create_cb inside a running g_loop, as a body's wait does.
void create_cb_in_wait(void* data, Evas_Object* obj, void* info) {
  struct Call {
    void* data;
    Evas_Object* obj;
    void* info;
  } call{data, obj, info};
  // g_loop has to be set before the callback runs, since that is the loop it quits. The callback
  // is queued as an idle source because a quit issued before g_main_loop_run would be lost. The
  // call record may live on the stack, as the run does not return until the callback is done.
  g_loop = g_main_loop_new(nullptr, FALSE);
  g_idle_add([](gpointer c) {
    const auto* call = static_cast<Call*>(c);
    widget_create_cb(call->data, call->obj, call->info);
    return G_SOURCE_REMOVE;
  }, &call);
  g_main_loop_run(g_loop);  // returns only once the callback quit it
  g_main_loop_unref(g_loop);
  g_loop = nullptr;
}

void expect_geometry(Evas_Object* obj, int width, int height, bool visible) {
  // Starting at -1 keeps an output that was never written from passing as the expected size 0.
  int w = -1, h = -1;
  evas_object_geometry_get(obj, nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  EXPECT_EQ(evas_object_visible_get(obj), visible);
}

TEST_F(Support, CreationWithoutCaptureOnlyEndsTheWait) {
  Evas_Object* w = widget();
  widget_viewer_event_info info{WIDGET_VIEWER_SAMPLE_WIDGET, 4, 0};
  // Null data means no capture is given; the widget then stays unsized and hidden as well.
  create_cb_in_wait(nullptr, w, &info);
  expect_log({"widget_create_cb called. "});
  expect_geometry(w, 0, 0, false);
}

TEST_F(Support, CreationRunsTheCaptureAndResizesOutsideAWait) {
  Evas_Object* w = widget();
  // An odd colour beforehand makes the callback's reset visible. The sum checked below, 4 * 255 =
  // 1020, is reached only when all four channels are at their maximum of 255.
  evas_object_color_set(w, 10, 20, 30, 40);
  widget_viewer_event_info info{WIDGET_VIEWER_SAMPLE_WIDGET, 4, 0};
  g_pWidgetID = nullptr;
  // g_loop is null here, so the callback must also work when there is no wait to end.
  widget_create_cb(reinterpret_cast<void*>(&WidgetViewerGetWidgetId), w, &info);
  EXPECT_STREQ(g_pWidgetID, WIDGET_VIEWER_SAMPLE_WIDGET);
  expect_geometry(w, 712, 712, true);
  int r = 0, g = 0, b = 0, a = 0;
  evas_object_color_get(w, &r, &g, &b, &a);
  EXPECT_EQ(r + g + b + a, 4 * 255);
  expect_log({"widget_create_cb called. "});
}

TEST_F(Support, FailedEventRunsNoCaptureButEndsTheWait) {
  Evas_Object* w = widget();
  widget_viewer_event_info info{WIDGET_VIEWER_SAMPLE_WIDGET, 4, WIDGET_ERROR_FAULT};
  // A marker the capture would overwrite: finding -1 afterwards shows that WidgetViewerPause did
  // not run.
  g_nRet = -1;
  create_cb_in_wait(reinterpret_cast<void*>(&WidgetViewerPause), w, &info);
  EXPECT_EQ(g_nRet, -1);
  expect_geometry(w, 0, 0, false);
  expect_log({"widget_create_cb called. ", "WidgetViewerAsyncRetCallback failed "});
}

TEST_F(Support, FailedSizeQueryLeavesTheWidgetAlone) {
  Evas_Object* w = widget();
  // Comes after widget(), which resets the settings. The failed query skips only the resizing and
  // showing; the capture still runs, as the stored result and the frozen state show.
  settings("force.widget_service_get_size=-22");
  widget_viewer_event_info info{WIDGET_VIEWER_SAMPLE_WIDGET, 4, 0};
  g_nRet = -1;
  create_cb_in_wait(reinterpret_cast<void*>(&WidgetViewerTcFreeze), w, &info);
  EXPECT_EQ(g_nRet, WIDGET_ERROR_NONE);
  EXPECT_TRUE(widget_viewer_evas_is_visibility_frozen(w));
  expect_geometry(w, 0, 0, false);
  expect_log({"widget_create_cb called. "});
}

TEST_F(Support, AWaitReleasesTheLoopItRan) {
  g_win = canvas_.window();
  g_bWidgetCreation = true;
  // Added before the body adds its widget, so it runs first in the body's wait.
  GMainLoop* waited_on = nullptr;
  // Idle sources of equal priority run in the order they were added, so this one sees g_loop while
  // the body is waiting on it.
  g_idle_add([](gpointer seen) {
    *static_cast<GMainLoop**>(seen) = g_loop;
    return G_SOURCE_REMOVE;
  }, &waited_on);
  // Drops the loops recorded by earlier tests, so the final comparison demands exactly one
  // release, that of the loop waited on.
  g_released_loops.clear();
  EXPECT_EQ(ITc_widget_viewer_evas_pause_widget_p(), 0);
  g_win = nullptr;
  g_bWidgetCreation = false;
  ASSERT_NE(waited_on, nullptr) << "the body waits on g_loop";
  EXPECT_EQ(g_loop, nullptr);
  EXPECT_EQ(g_released_loops, std::vector<GMainLoop*>{waited_on});
}

TEST_F(Support, CapturesStoreTheirCallsResults) {
  Evas_Object* w = widget();
  // Sized and shown as a body shows it, so that the mouse-down feed lands on it.
  evas_object_resize(w, 354, 354);
  evas_object_show(w);
  settings("widget_viewer.title=Clock");
  Evas_Object* titled = widget_viewer_evas_add_widget(canvas_.window(), WIDGET_VIEWER_SAMPLE_WIDGET, "c=1", 0.0);
  WidgetViewerGetTitleString(titled);
  EXPECT_STREQ(g_pTitleString, "Clock");
  WidgetViewerGetContent(titled);
  EXPECT_STREQ(g_pContentString, "c=1");
  const struct {
    WidgetViewerCapture capture;
    const char* forced;
  } codes[] = {{WidgetViewerFeedMouseUpEvent, "force.widget_viewer_evas_feed_mouse_up_event=-5"},
               {WidgetViewerTcFreeze, "force.widget_viewer_evas_freeze_visibility=-5"},
               {WidgetViewerPause, "force.widget_viewer_evas_pause_widget=-5"},
               {WidgetViewerResume, "force.widget_viewer_evas_resume_widget=-5"},
               {WidgetViewerThaw, "force.widget_viewer_evas_thaw_visibility=-5"}};
  // Each capture runs twice on the same widget: first g_nRet goes from -1 to 0, then the forced
  // failure turns it into -5. This shows that the stored value is the call's own result. The last
  // round leaves -5 behind, which the check after WidgetViewerActivate relies on.
  for (const auto& code : codes) {
    settings("");
    g_nRet = -1;
    code.capture(w);
    EXPECT_EQ(g_nRet, 0) << code.forced;
    settings(code.forced);
    code.capture(w);
    EXPECT_EQ(g_nRet, -5) << code.forced;
  }
  settings("");
  WidgetViewerActivate(w);  // result not kept; must not disturb the state
  EXPECT_EQ(g_nRet, -5);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new veyra::test::CanvasEnvironment);
  // The canvas environment has to be registered before this call, which sets it up ahead of the
  // first test. GoogleTest owns the object and deletes it.
  return RUN_ALL_TESTS();
}
