/*
 * Runs the widget viewer and widget service calls in-process, against a buffer canvas and the GLib
 * main context. The fixture readies the viewer on its first add and hooks a callback that copies
 * each creation event into one shared list, which the tests then inspect. Because events normally
 * come from the main context, a test adds a widget, runs the loop with drain or run_for, and only
 * then looks at the list. Settings given as text bend the behaviour and have to be in place before
 * the call they affect. The fixture clears the list and the settings before a test and shuts the
 * viewer down after it.
 */
#include <veyra/widget_service.h>
#include <veyra/widget_viewer_evas.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "canvas.h"
#include "main_loop_support.h"

namespace {

using veyra::test::drain;
using veyra::test::run_for;
using veyra::test::settings;

// Must match the one application id that the viewer accepts, since the add refuses other ids.
const char kSample[] = "org.veyra.widget.sample";

// One "widget,created" as the callback saw it.
struct Created {
  Evas_Object* object;
  // False when the callback got a null event_info; event and error are then -1 and app_id is
  // "(null)".
  bool had_info;
  std::string app_id;  // "(null)" for a null id
  int event;
  int error;
};

// Global because on_created is a plain function that gets no fixture pointer. Tests with several
// phases clear it between them.
std::vector<Created> created;

// The id is copied into a string because the info and its text live only for the duration of the
// delivery.
void on_created(void*, Evas_Object* object, void* event_info) {
  const auto* info = static_cast<const widget_viewer_event_info*>(event_info);
  created.push_back({object, info != nullptr, info && info->widget_app_id ? info->widget_app_id : "(null)",
                     info ? info->event : -1, info ? info->error : -1});
}

// TearDown runs before canvas_ is destroyed, so the viewer has already forgotten its widgets when
// the canvas frees their objects, and the deletion handlers find nothing to do.
class WidgetViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaces whatever settings the previous test left in force.
    settings("");
    unsetenv("VEYRA_STANDIN_TRACE");
    created.clear();
  }
  void TearDown() override {
    // The result is ignored on purpose of order: a test that never readied the viewer, or that
    // already shut it down, gets WIDGET_ERROR_FAULT here.
    widget_viewer_evas_fini();
    drain();
  }

  // Readies the viewer and adds the sample widget with the creation callback attached.
  Evas_Object* add(const char* content = nullptr, double period = 0.0) {
    // ready_ is the fixture's own record, not the viewer's state. A test that has readied the
    // viewer itself should not call add() afterwards, because the second init would return
    // WIDGET_ERROR_ALREADY_STARTED and fail the expectation.
    if (!ready_) {
      EXPECT_EQ(widget_viewer_evas_init(canvas_.window()), WIDGET_ERROR_NONE);
      ready_ = true;
    }
    Evas_Object* widget = widget_viewer_evas_add_widget(canvas_.window(), kSample, content, period);
    // Attaching after the add is early enough, because the event waits for the main context or for
    // the first show.
    if (widget != nullptr) evas_object_smart_callback_add(widget, WIDGET_VIEWER_EVENT_CREATED, on_created, nullptr);
    return widget;
  }

  veyra::test::Canvas canvas_;
  bool ready_ = false;
};

// The list is checked before and after the loop runs: empty right after the add shows that the
// caller has time to attach callbacks, one entry after drain shows the delivery.
TEST_F(WidgetViewer, CreationIsAnnouncedFromTheMainContextNotFromTheAdd) {
  Evas_Object* widget = add();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(evas_object_evas_get(widget), canvas_.evas());
  EXPECT_TRUE(created.empty());
  drain();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].object, widget);
  EXPECT_TRUE(created[0].had_info);
  EXPECT_EQ(created[0].app_id, kSample);
  EXPECT_EQ(created[0].event, WIDGET_VIEWER_EVENT_WIDGET_CREATED);
  EXPECT_EQ(created[0].error, WIDGET_ERROR_NONE);
  // Gives a wrongly repeated event time to turn up before the count is checked again.
  run_for(20);
  EXPECT_EQ(created.size(), 1u);  // once
}

// Each refused call has one thing wrong, so the null can have only that cause; the last call, with
// all of them right, succeeds.
TEST_F(WidgetViewer, AddRefusesWithoutViewerParentOrKnownWidget) {
  EXPECT_EQ(widget_viewer_evas_add_widget(canvas_.window(), kSample, nullptr, 0.0), nullptr);  // not ready
  ASSERT_EQ(widget_viewer_evas_init(canvas_.window()), WIDGET_ERROR_NONE);
  EXPECT_EQ(widget_viewer_evas_add_widget(nullptr, kSample, nullptr, 0.0), nullptr);
  EXPECT_EQ(widget_viewer_evas_add_widget(canvas_.window(), nullptr, nullptr, 0.0), nullptr);
  EXPECT_EQ(widget_viewer_evas_add_widget(canvas_.window(), "org.veyra.widget.other", nullptr, 0.0), nullptr);
  EXPECT_NE(widget_viewer_evas_add_widget(canvas_.window(), kSample, nullptr, 0.0), nullptr);
}

// Deleting the object runs the viewer's deletion handler at once. It removes the waiting source
// and the map entry, so later calls with the old address find no widget.
TEST_F(WidgetViewer, DeletionCancelsThePendingEventAndMakesTheObjectStale) {
  Evas_Object* widget = add();
  ASSERT_NE(widget, nullptr);
  evas_object_del(widget);
  drain();
  run_for(20);
  EXPECT_TRUE(created.empty());
  // The address is compared only: no call on it follows the freed object.
  EXPECT_EQ(widget_viewer_evas_pause_widget(widget), WIDGET_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(widget_viewer_evas_feed_mouse_up_event(widget), WIDGET_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(widget_viewer_evas_get_widget_id(widget), nullptr);
  EXPECT_EQ(widget_viewer_evas_get_content_info(widget), nullptr);
  EXPECT_FALSE(widget_viewer_evas_is_widget(widget));
  EXPECT_EQ(widget_viewer_evas_get_period(widget), -1.0);
}

// The object itself still exists on the canvas after fini, yet it no longer counts as a widget,
// because that depends on the viewer's map alone.
TEST_F(WidgetViewer, FiniCancelsPendingEventsAndForgetsWidgets) {
  Evas_Object* widget = add();
  ASSERT_NE(widget, nullptr);
  ASSERT_EQ(widget_viewer_evas_fini(), WIDGET_ERROR_NONE);
  drain();
  EXPECT_TRUE(created.empty());
  EXPECT_FALSE(widget_viewer_evas_is_widget(widget));
  // The first fini cleared readiness, so a second one has nothing to end and viewer-wide calls
  // fail the same way.
  EXPECT_EQ(widget_viewer_evas_fini(), WIDGET_ERROR_FAULT);
  EXPECT_EQ(widget_viewer_evas_notify_paused_status_of_viewer(), WIDGET_ERROR_FAULT);
}

// The window is a live Evas object that was not created by the add, so it tests the map lookup
// rather than a null check; two of the calls pass null as well.
TEST_F(WidgetViewer, CallsOnWhatIsNotAWidgetAreInvalid) {
  ASSERT_NE(add(), nullptr);
  Evas_Object* window = canvas_.window();
  EXPECT_FALSE(widget_viewer_evas_is_widget(window));
  EXPECT_FALSE(widget_viewer_evas_is_visibility_frozen(window));
  EXPECT_FALSE(widget_viewer_evas_is_faulted(window));
  EXPECT_EQ(widget_viewer_evas_get_period(window), -1.0);
  for (int rc : {widget_viewer_evas_cancel_click_event(window), widget_viewer_evas_set_permanent_delete(window, 1),
                 widget_viewer_evas_disable_preview(window), widget_viewer_evas_disable_overlay_text(window),
                 widget_viewer_evas_disable_loading(window), widget_viewer_evas_thaw_visibility(nullptr),
                 widget_viewer_evas_resume_widget(nullptr)})
    EXPECT_EQ(rc, WIDGET_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(widget_viewer_evas_get_title_string(window), nullptr);
}

TEST_F(WidgetViewer, WidgetStateAndTexts) {
  // Title and content are copied into the widget when it is added, so this has to come before
  // add().
  settings("widget_viewer.title=Clock");
  Evas_Object* plain = add(nullptr, 0.0);
  Evas_Object* given = add("city=Oslo", 1800.0);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(given, nullptr);
  EXPECT_TRUE(widget_viewer_evas_is_widget(plain));
  EXPECT_STREQ(widget_viewer_evas_get_widget_id(plain), kSample);
  EXPECT_STREQ(widget_viewer_evas_get_title_string(plain), "Clock");
  // No content was passed for this widget, so it carries the default text, while the other keeps
  // what its caller gave.
  EXPECT_STREQ(widget_viewer_evas_get_content_info(plain), "sample-content");
  EXPECT_STREQ(widget_viewer_evas_get_content_info(given), "city=Oslo");
  EXPECT_EQ(widget_viewer_evas_get_period(given), 1800.0);
  EXPECT_EQ(widget_viewer_evas_freeze_visibility(plain, 1), WIDGET_ERROR_NONE);
  EXPECT_TRUE(widget_viewer_evas_is_visibility_frozen(plain));
  EXPECT_FALSE(widget_viewer_evas_is_visibility_frozen(given));
  EXPECT_EQ(widget_viewer_evas_thaw_visibility(plain), WIDGET_ERROR_NONE);
  EXPECT_FALSE(widget_viewer_evas_is_visibility_frozen(plain));
  for (int rc : {widget_viewer_evas_pause_widget(plain), widget_viewer_evas_resume_widget(plain),
                 widget_viewer_evas_set_permanent_delete(plain, 1),
                 widget_viewer_evas_cancel_click_event(plain), widget_viewer_evas_disable_loading(plain)})
    EXPECT_EQ(rc, WIDGET_ERROR_NONE);
  EXPECT_FALSE(widget_viewer_evas_is_faulted(plain));
  // Content is read at the add, so this change reaches only the widget added on the next line.
  settings("widget_viewer.content=");
  EXPECT_STREQ(widget_viewer_evas_get_content_info(add()), "");
}

// Presses are fed to the canvas and reach the widget through Evas. The widget covers x 0 to 99 and
// the other one x 200 to 299, so a press at 50 lands on the first and one at 250 on the second.
TEST_F(WidgetViewer, MouseUpFeedReleasesAPressOfButtonOneOnTheWidget) {
  Evas_Object* widget = add();
  Evas_Object* other = add();
  ASSERT_NE(other, nullptr);
  evas_object_resize(widget, 100, 100);
  evas_object_move(other, 200, 0);
  evas_object_resize(other, 100, 100);
  evas_object_show(widget);
  evas_object_show(other);
  Evas* const canvas = canvas_.evas();
  // Each row starts with no button down, makes at most one press, and names the result of the
  // first feed call.
  const struct {
    const char* what;
    int x;       // where the press is made; -1: no press
    int button;
    bool released_on_canvas;
    int result;
  } rows[] = {
      {"no press", -1, 1, false, WIDGET_ERROR_FAULT},
      {"button 1 down on the widget", 50, 1, false, WIDGET_ERROR_NONE},
      {"button 1 down on another widget", 250, 1, false, WIDGET_ERROR_FAULT},
      {"button 3 down on the widget", 50, 3, false, WIDGET_ERROR_FAULT},
      {"button 1 came up again", 50, 1, true, WIDGET_ERROR_FAULT},
  };
  for (const auto& row : rows) {
    if (row.x >= 0) {
      evas_event_feed_mouse_move(canvas, row.x, 50, 0, nullptr);
      evas_event_feed_mouse_down(canvas, row.button, EVAS_BUTTON_NONE, 0, nullptr);
      if (row.released_on_canvas) evas_event_feed_mouse_up(canvas, row.button, EVAS_BUTTON_NONE, 0, nullptr);
    }
    EXPECT_EQ(widget_viewer_evas_feed_mouse_up_event(widget), row.result) << row.what;
    // The first call used up the press, or there was none, so the second one fails in every row.
    EXPECT_EQ(widget_viewer_evas_feed_mouse_up_event(widget), WIDGET_ERROR_FAULT) << row.what << ": released once";
    // The feed call clears only the widget's own flag, and the canvas still holds the button down.
    // Letting it up here gives the next row a clean start.
    if (row.x >= 0 && !row.released_on_canvas) evas_event_feed_mouse_up(canvas, row.button, EVAS_BUTTON_NONE, 0, nullptr);
  }
}

TEST_F(WidgetViewer, ViewerCalls) {
  // A null window is refused before readiness is looked at, and leaves the viewer not ready, as
  // the two calls after it show.
  EXPECT_EQ(widget_viewer_evas_init(nullptr), WIDGET_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(widget_viewer_evas_fini(), WIDGET_ERROR_FAULT);
  EXPECT_EQ(widget_viewer_evas_set_option(16, 1), WIDGET_ERROR_FAULT);
  ASSERT_EQ(widget_viewer_evas_init(canvas_.window()), WIDGET_ERROR_NONE);
  EXPECT_EQ(widget_viewer_evas_init(canvas_.window()), WIDGET_ERROR_ALREADY_STARTED);
  EXPECT_EQ(widget_viewer_evas_notify_resumed_status_of_viewer(), WIDGET_ERROR_NONE);
  EXPECT_EQ(widget_viewer_evas_notify_paused_status_of_viewer(), WIDGET_ERROR_NONE);
  EXPECT_EQ(widget_viewer_evas_set_option(16, 1), WIDGET_ERROR_NONE);
  // Only a ready viewer reports a bad option; before init the same call would give
  // WIDGET_ERROR_FAULT.
  EXPECT_EQ(widget_viewer_evas_set_option(0, 1), WIDGET_ERROR_INVALID_PARAMETER);
  for (int degrees : {0, 90, 180, 270}) EXPECT_EQ(widget_viewer_evas_notify_orientation_of_viewer(degrees), WIDGET_ERROR_NONE);
  // One value per rule: -90 is a multiple of 90 but negative, 45 is not a multiple, and 360 lies
  // just past the range.
  for (int degrees : {-90, 45, 360}) EXPECT_EQ(widget_viewer_evas_notify_orientation_of_viewer(degrees), WIDGET_ERROR_INVALID_PARAMETER);
}

// Distorted creation events: (settings, info present, app id, event, error).
struct Distortion {
  const char* settings;
  bool had_info;
  // "(null)" stands for a null id, matching what on_created records.
  const char* app_id;
  int event;
  int error;
};

// Inherits the fixture's setup and add(), and takes one Distortion per test run.
class CreationEvent : public WidgetViewer, public ::testing::WithParamInterface<Distortion> {};

TEST_P(CreationEvent, CarriesWhatTheSettingsSay) {
  settings(GetParam().settings);
  ASSERT_NE(add(), nullptr);
  drain();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].had_info, GetParam().had_info);
  // Without info there is nothing further to compare, so the last three fields of such a row are
  // fillers.
  if (!GetParam().had_info) return;
  EXPECT_EQ(created[0].app_id, GetParam().app_id);
  EXPECT_EQ(created[0].event, GetParam().event);
  EXPECT_EQ(created[0].error, GetParam().error);
}

// Each row bends one field and expects the others at their defaults, event 4 and error 0. The
// hexadecimal error has to arrive as the same int that the header's constant holds.
INSTANTIATE_TEST_SUITE_P(Settings, CreationEvent, ::testing::Values(
    Distortion{"widget_viewer.created.event=3", true, kSample, 3, 0},
    Distortion{"widget_viewer.created.error=0xFD0C0008", true, kSample, 4, WIDGET_ERROR_NOT_EXIST},
    Distortion{"widget_viewer.created.app_id_null=1", true, "(null)", 4, 0},
    Distortion{"widget_viewer.created.info_null=1", false, "", 0, 0}));

// The widgets of earlier phases stay alive, but have no events left by the time the next phase
// starts, so each count comes from the newest widget alone.
TEST_F(WidgetViewer, WithheldDelayedRepeatedAndEarlyEvents) {
  settings("widget_viewer.created.withhold=1");
  ASSERT_NE(add(), nullptr);
  drain();
  run_for(20);
  EXPECT_TRUE(created.empty());

  // These settings replace the withhold setting. The 60 ms timer is not yet due when drain
  // returns, and 200 ms leaves ample room for it.
  settings("widget_viewer.created.delay_ms=60");
  ASSERT_NE(add(), nullptr);
  drain();
  EXPECT_TRUE(created.empty());
  run_for(200);
  EXPECT_EQ(created.size(), 1u);

  // The second event is scheduled once the first was delivered, so a caller can stop between.
  created.clear();
  settings("widget_viewer.created.count=2");
  Evas_Object* widget = add();
  // A single iteration runs the first source. The source for the second event is added while that
  // one is being dispatched, so it has to wait for a later iteration.
  ASSERT_TRUE(g_main_context_iteration(nullptr, FALSE));
  EXPECT_EQ(created.size(), 1u);
  drain();
  EXPECT_EQ(created.size(), 2u);
  EXPECT_EQ(created[1].object, widget);

  // Announced from the first show, inside the call.
  created.clear();
  settings("widget_viewer.created.on_show=1");
  widget = add();
  drain();
  EXPECT_TRUE(created.empty());
  // No loop runs between the show and the check, so the event can only have come from inside the
  // call.
  evas_object_show(widget);
  EXPECT_EQ(created.size(), 1u);
  evas_object_hide(widget);
  // The first show used up the announcement, so showing the widget again adds nothing.
  evas_object_show(widget);
  drain();
  EXPECT_EQ(created.size(), 1u);
}

// Of three events one is delivered. The deletion inside its callback cancels the other two, and
// the source must notice that the widget is gone before it schedules again.
TEST_F(WidgetViewer, ACallbackMayDeleteItsWidget) {
  settings("widget_viewer.created.count=3");
  Evas_Object* widget = add();
  evas_object_smart_callback_add(widget, WIDGET_VIEWER_EVENT_CREATED,
                                 [](void*, Evas_Object* object, void*) { evas_object_del(object); }, nullptr);
  drain();
  EXPECT_EQ(created.size(), 1u);
}

TEST_F(WidgetViewer, ForcedResults) {
  // A name with #n forces the nth call of that function; a name without it forces each call.
  settings("force.widget_viewer_evas_add_widget#1=-12;force.widget_viewer_evas_pause_widget#2=0xFD0C0002;"
           "force.widget_viewer_evas_get_widget_id=-22;force.widget_viewer_evas_is_widget=-22;"
           "force.widget_viewer_evas_init=0");
  ASSERT_EQ(widget_viewer_evas_init(canvas_.window()), 0);  // forced 0: the viewer is not made ready
  EXPECT_EQ(widget_viewer_evas_add_widget(canvas_.window(), kSample, nullptr, 0.0), nullptr);
  // Setting the text again drops the forced init and starts the call counts afresh, which is why
  // the next add is number 1 again.
  settings("force.widget_viewer_evas_add_widget#1=-12;force.widget_viewer_evas_pause_widget#2=0xFD0C0002;"
           "force.widget_viewer_evas_get_widget_id=-22;force.widget_viewer_evas_is_widget=-22");
  ready_ = false;
  EXPECT_EQ(add(), nullptr);  // first add forced
  Evas_Object* widget = add();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget_viewer_evas_pause_widget(widget), WIDGET_ERROR_NONE);
  EXPECT_EQ(widget_viewer_evas_pause_widget(widget), WIDGET_ERROR_ALREADY_EXIST);
  // Calls that return no code turn a forced nonzero value into their failure value: null here,
  // false for the next one.
  EXPECT_EQ(widget_viewer_evas_get_widget_id(widget), nullptr);
  EXPECT_FALSE(widget_viewer_evas_is_widget(widget));
  drain();
  EXPECT_EQ(created.size(), 1u);  // only the widget that was added
}

// Compares the whole trace, so the wording, order and number of lines are all fixed here; a change
// to a trace text in the viewer needs a change here too.
TEST_F(WidgetViewer, TraceLines) {
  // A writable array, because mkstemp puts the chosen name in place of the X characters.
  char path[] = "/tmp/widget-viewer-trace-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the name is needed from here on, since the trace gets the path through the environment.
  close(fd);
  setenv("VEYRA_STANDIN_TRACE", path, 1);
  settings("force.widget_viewer_evas_pause_widget=-16");
  Evas_Object* widget = add();
  drain();
  widget_viewer_evas_pause_widget(widget);
  widget_viewer_evas_is_widget(canvas_.window());
  evas_object_del(widget);
  widget_viewer_evas_fini();
  // Tracing ends before the file is read and removed, because TearDown calls fini once more.
  unsetenv("VEYRA_STANDIN_TRACE");
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  std::remove(path);
  // The widget is w1 because init restarts the numbering. The deletion reports 0 cancelled events
  // because the only one had already been delivered.
  EXPECT_EQ(text.str(),
            "widget_viewer_evas_init(win) -> 0\n"
            "widget_viewer_evas_add_widget(win, \"org.veyra.widget.sample\", null, 0.0) -> w1\n"
            "widget,created(w1, app_id=set, event=4, error=0) -> delivered\n"
            "widget_viewer_evas_pause_widget(w1) -> -16 (forced)\n"
            "widget_viewer_evas_is_widget(win) -> false\n"
            "widget deleted(w1) -> 0 pending events cancelled\n"
            "widget_viewer_evas_fini() -> 0\n");
}

TEST(WidgetService, SizesOfTheSizeTypes) {
  settings("");
  const struct {
    int type, width, height;
  } sizes[] = {{0x01, 175, 175}, {0x02, 354, 175}, {0x04, 354, 354}, {0x08, 712, 175},
               {0x10, 712, 354}, {0x20, 712, 533}, {0x40, 712, 712}};
  for (const auto& size : sizes) {
    int width = 0, height = 0;
    EXPECT_EQ(widget_service_get_size(size.type, &width, &height), WIDGET_ERROR_NONE) << size.type;
    EXPECT_EQ(width, size.width) << size.type;
    EXPECT_EQ(height, size.height) << size.type;
  }
  // 3 combines two valid types and is still refused, as a type must match exactly. The 7s show
  // that a refused call leaves the outputs untouched.
  for (int type : {0, 3, 0x80, -1}) {
    int width = 7, height = 7;
    EXPECT_EQ(widget_service_get_size(type, &width, &height), WIDGET_ERROR_INVALID_PARAMETER) << type;
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 7);
  }
  int width = 7;
  // The type is valid, so the null height alone causes the refusal, and width must not be half
  // filled in.
  EXPECT_EQ(widget_service_get_size(4, &width, nullptr), WIDGET_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(width, 7);
  settings("force.widget_service_get_size#2=-5");
  int height = 7;
  EXPECT_EQ(widget_service_get_size(4, &width, &height), WIDGET_ERROR_NONE);
  // The unforced call has just stored 354 in both, so they are reset to make a write by the forced
  // call visible.
  width = height = 7;
  EXPECT_EQ(widget_service_get_size(4, &width, &height), WIDGET_ERROR_IO_ERROR);
  EXPECT_EQ(width, 7);  // a forced result writes nothing
  EXPECT_EQ(height, 7);
}

}  // namespace

// The environment must be registered before the tests run, since the fixture's canvas needs
// ecore_evas_init() first. GoogleTest takes ownership of the object, so it is not deleted here.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new veyra::test::CanvasEnvironment);
  return RUN_ALL_TESTS();
}
