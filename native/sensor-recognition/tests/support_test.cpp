// Support functions of the sensor-recognition modules. Runs in a private /tmp (tools/isolate)
// with the glib-time preload dividing time-outs by 1000 and logging them to /tmp/glib-time.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <veyra/system_information.h>

#include "ITs-context-manager-common.h"

namespace {

// Checks the name tables, the feature check and the callback wait by comparing returned texts and
// whole log files with expected ones. The helpers read files under /tmp, mask line numbers and set
// the environment variable that steers the platform calls. Tests of the feature check and the wait
// share those files, that variable and the global main-loop pointer, so their fixture clears the
// files and the setting before each one; the name tests need none of this. A file that does not
// exist reads as empty text, so an expected empty log also holds when nothing was written.
std::string slurp(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The test log with every "[Line : N]" number replaced by "N".
std::string tclog() {
  // Masking keeps the expected texts valid when code moves within the logging source: "[Line :
  // 57]" and "[Line : 58]" compare equal.
  return std::regex_replace(slurp("/tmp/tclog"), std::regex(R"(\[Line : \d+\])"), "[Line : N]");
}

// Each call replaces the whole value, so earlier settings do not carry over. The growing serial
// makes every value differ from the one before, even for equal text: two calls with an empty text
// give ";# run 1" and then ";# run 2" if they are the first.
void settings(const std::string& text) {
  static int serial = 0;
  const std::string value = text + ";# run " + std::to_string(++serial);
  setenv("VEYRA_STANDIN", value.c_str(), 1);
}

class Support : public ::testing::Test {
 protected:
  // The tests compare complete files, so lines left by an earlier test would make them fail.
  // Removing a file that is not there merely returns an error, which is ignored. The main-loop
  // pointer is not reset here; the tests that use it check that it ends up null.
  void SetUp() override {
    unlink("/tmp/tclog");
    unlink("/tmp/glib-time");
    unlink("/tmp/trace");
    settings("");
  }
};

TEST(Names, EveryTableAndItsDefault) {
  using Fn = const char* (*)(int);
  // All the single-argument lookups share one signature, so a function pointer lets one table
  // drive them all.
  struct Case {
    Fn fn;
    int value;
    const char* text;
  };
  // The inputs are written as numbers, not as the platform's constants, so a renumbered constant
  // fails here. Codes above the int range need the cast, since braces reject the narrowing:
  // 0xC0000002 becomes -1073741822. Values next to the named ones, such as 0 and 5 for activity
  // types, check the default texts.
  const Case cases[] = {
      {ContextManagerGetActivityError, 0, "ACTIVITY_ERROR_NONE"},
      {ContextManagerGetActivityError, -22, "ACTIVITY_ERROR_INVALID_PARAMETER"},
      {ContextManagerGetActivityError, -38, "ACTIVITY_ERROR_INVALID_OPERATION"},
      {ContextManagerGetActivityError, -12, "ACTIVITY_ERROR_OUT_OF_MEMORY"},
      {ContextManagerGetActivityError, -13, "ACTIVITY_ERROR_PERMISSION_DENIED"},
      {ContextManagerGetActivityError, static_cast<int>(0xFDB80001u), "ACTIVITY_ERROR_ALREADY_STARTED"},
      {ContextManagerGetActivityError, static_cast<int>(0xFDB80002u), "ACTIVITY_ERROR_NOT_STARTED"},
      {ContextManagerGetActivityError, static_cast<int>(0xFDB80004u), "ACTIVITY_ERROR_OPERATION_FAILED"},
      {ContextManagerGetActivityError, static_cast<int>(0xC0000002u), "ACTIVITY_ERROR_NOT_SUPPORTED"},
      {ContextManagerGetActivityError, static_cast<int>(0xFDB80003u), "Undefined Activity Error"},
      {ContextManagerGetActivityError, 1, "Undefined Activity Error"},
      {ContextManagerGetGestureError, 0, "GESTURE_ERROR_NONE"},
      {ContextManagerGetGestureError, -22, "GESTURE_ERROR_INVALID_PARAMETER"},
      {ContextManagerGetGestureError, -38, "GESTURE_ERROR_INVALID_OPERATION"},
      {ContextManagerGetGestureError, -12, "GESTURE_ERROR_OUT_OF_MEMORY"},
      {ContextManagerGetGestureError, -13, "GESTURE_ERROR_PERMISSION_DENIED"},
      {ContextManagerGetGestureError, static_cast<int>(0xFDB80001u), "GESTURE_ERROR_ALREADY_STARTED"},
      {ContextManagerGetGestureError, static_cast<int>(0xFDB80002u), "GESTURE_ERROR_NOT_STARTED"},
      {ContextManagerGetGestureError, static_cast<int>(0xFDB80004u), "GESTURE_ERROR_OPERATION_FAILED"},
      {ContextManagerGetGestureError, static_cast<int>(0xC0000002u), "GESTURE_ERROR_NOT_SUPPORTED"},
      {ContextManagerGetGestureError, -5, "Undefined Gesture Error"},
      {ContextManagerGetActivityType, 0, "Undefined Activity Type"},
      {ContextManagerGetActivityType, 1, "ACTIVITY_STATIONARY"},
      {ContextManagerGetActivityType, 2, "ACTIVITY_WALK"},
      {ContextManagerGetActivityType, 3, "ACTIVITY_RUN"},
      {ContextManagerGetActivityType, 4, "ACTIVITY_IN_VEHICLE"},
      {ContextManagerGetActivityType, 5, "Undefined Activity Type"},
      {ContextManagerGetActivityAccuracy, -1, "Undefined Activity Accuracy"},
      {ContextManagerGetActivityAccuracy, 0, "ACTIVITY_ACCURACY_LOW"},
      {ContextManagerGetActivityAccuracy, 1, "ACTIVITY_ACCURACY_MID"},
      {ContextManagerGetActivityAccuracy, 2, "ACTIVITY_ACCURACY_HIGH"},
      {ContextManagerGetActivityAccuracy, 3, "Undefined Activity Accuracy"},
      {ContextManagerGetGestureType, 0, "Undefined Gesture Type"},
      {ContextManagerGetGestureType, 1, "GESTURE_DOUBLE_TAP"},
      {ContextManagerGetGestureType, 2, "GESTURE_MOVE_TO_EAR"},
      {ContextManagerGetGestureType, 3, "GESTURE_NO_MOVE"},
      {ContextManagerGetGestureType, 4, "GESTURE_PICK_UP"},
      {ContextManagerGetGestureType, 5, "GESTURE_SHAKE"},
      {ContextManagerGetGestureType, 6, "GESTURE_SNAP"},
      {ContextManagerGetGestureType, 7, "GESTURE_TILT"},
      {ContextManagerGetGestureType, 8, "GESTURE_TURN_FACE_DOWN"},
      {ContextManagerGetGestureType, 9, "Undefined Gesture Type"},
      {ContextManagerGetGestureOption, 0, "GESTURE_OPTION_DEFAULT"},
      {ContextManagerGetGestureOption, 1, "GESTURE_OPTION_ALWAYS_ON"},
      {ContextManagerGetGestureOption, 2, "Undefined Gesture Option"},
      {ContextManagerGetGestureOption, -1, "Undefined Gesture Option"},
      {ContextManagerGetGestureEvent, 0, "GESTURE_EVENT_NONE"},
      {ContextManagerGetGestureEvent, 1, "GESTURE_EVENT_DETECTED or GESTURE_SHAKE_DETECTED or GESTURE_SNAP_X_NEGATIVE"},
      {ContextManagerGetGestureEvent, 2, "GESTURE_SHAKE_FINISHED or GESTURE_SNAP_X_POSITIVE"},
      {ContextManagerGetGestureEvent, 3, "GESTURE_SNAP_Y_NEGATIVE"},
      {ContextManagerGetGestureEvent, 4, "GESTURE_SNAP_Y_POSITIVE"},
      {ContextManagerGetGestureEvent, 5, "GESTURE_SNAP_Z_NEGATIVE"},
      {ContextManagerGetGestureEvent, 6, "GESTURE_SNAP_Z_POSITIVE"},
      {ContextManagerGetGestureEvent, 7, "Undefined Gesture Event"},
      {ContextManagerGetGestureEvent, -1, "Undefined Gesture Event"},
      {Context_Manager_System_Info_GetError, 0, "SYSTEM_INFO_ERROR_NONE"},
      {Context_Manager_System_Info_GetError, -22, "SYSTEM_INFO_ERROR_INVALID_PARAMETER"},
      {Context_Manager_System_Info_GetError, -12, "SYSTEM_INFO_ERROR_OUT_OF_MEMORY"},
      {Context_Manager_System_Info_GetError, -5, "SYSTEM_INFO_ERROR_IO_ERROR"},
      {Context_Manager_System_Info_GetError, -1, "Unknown error"},
  };
  // Compares characters, not pointers. A mismatch prints the value and the loop goes on, so one
  // run reports every wrong entry.
  for (const Case& c : cases) EXPECT_STREQ(c.text, c.fn(c.value)) << c.value;
}

TEST(Names, GestureEventByKindOfGesture) {
  struct Case {
    int type;
    int event;
    const char* text;
  };
  // Besides the regular pairs, these fix the order of the checks: {9, 0} shows that event 0 wins
  // over an unknown type, and {8, -1} that a gesture without event detail ignores the number.
  const Case cases[] = {
      {3, 0, "GESTURE_EVENT_NONE"},         {9, 0, "GESTURE_EVENT_NONE"},
      {1, 1, "GESTURE_DOUBLE_TAP"},         {2, 5, "GESTURE_MOVE_TO_EAR"},
      {3, 2, "GESTURE_NO_MOVE"},            {4, 9, "GESTURE_PICK_UP"},
      {7, 4, "GESTURE_TILT"},               {8, -1, "GESTURE_TURN_FACE_DOWN"},
      {5, 1, "Undefined Shake Event"},      {5, 2, "GESTURE_SHAKE_FINISHED"},
      {5, 3, "Undefined Shake Event"},      {6, 1, "Undefined Snap Event"},
      {6, 2, "Undefined Snap Event"},       {6, 3, "GESTURE_SNAP_Y_NEGATIVE"},
      {6, 4, "GESTURE_SNAP_Y_POSITIVE"},    {6, 5, "GESTURE_SNAP_Z_NEGATIVE"},
      {6, 6, "GESTURE_SNAP_Z_POSITIVE"},    {6, 7, "Undefined Snap Event"},
      {9, 1, "Undefined Gesture Event"},    {0, 2, "Undefined Gesture Event"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.text, ContextManagerGetGestureEvent2(c.type, c.event)) << c.type << "," << c.event;
}

TEST_F(Support, FeatureCheckWritesOneLinePerBranch) {
  const std::string key = VEYRA_FEATURE_GESTURE_RECOGNITION;
  setenv("VEYRA_STANDIN_TRACE", "/tmp/trace", 1);
  EXPECT_FALSE(Context_Manager_Check_System_Info_Feature_Supported(nullptr));
  // An empty trace shows that the null key was turned away before any platform call was made.
  EXPECT_EQ("", slurp("/tmp/trace")) << "no query for a null key";
  EXPECT_TRUE(Context_Manager_Check_System_Info_Feature_Supported(key.c_str()));
  settings("feature." + key + "=0");
  EXPECT_FALSE(Context_Manager_Check_System_Info_Feature_Supported(key.c_str()));
  // The call now fails with -5 while still writing the flag, so the check must go by the return
  // code. The earlier "=0" setting is gone at this point, so the false result cannot come from it.
  settings("force.system_info_get_platform_bool=-5;system_info.flag_on_error=1");
  EXPECT_FALSE(Context_Manager_Check_System_Info_Feature_Supported(key.c_str())) << "an error with the flag written";
  // Lifts the forced error, so the next failure comes from the unknown key itself.
  settings("");
  EXPECT_FALSE(Context_Manager_Check_System_Info_Feature_Supported("http://veyra.org/feature/unknown"));
  // The fixture does not reset this variable, so the test removes it itself. The checks above are
  // all EXPECT, which do not leave the function early, so this line is reached after a failed one
  // too.
  unsetenv("VEYRA_STANDIN_TRACE");
  // One entry for each of the five calls, in call order. Each ends in a backslash and the letter n
  // as two characters, not in a line break.
  EXPECT_EQ(
      "[Line : N][Context_Manager_ITC] Null key value passed to function : Context_Manager_Check_System_Info_Feature_Supported\\n"
      "[Line : N][Context_Manager_ITC] system_info_get_platform_bool returned supported status feature for (key = " + key + ")\\n"
      "[Line : N][Context_Manager_ITC] system_info_get_platform_bool returned unsupported feature capability for (key = " + key + ")\\n"
      "[Line : N][Context_Manager_ITC] system_info_get_platform_bool returned (error = SYSTEM_INFO_ERROR_IO_ERROR) for (key = " + key + ")\\n"
      "[Line : N][Context_Manager_ITC] system_info_get_platform_bool returned (error = SYSTEM_INFO_ERROR_INVALID_PARAMETER) for (key = http://veyra.org/feature/unknown)\\n",
      tclog());
}

// Runs the default main context for `ms` milliseconds of scaled time.
void run_for(guint ms) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Built as a source instead of with g_timeout_add, whose calls are logged: the time-out test
  // expects a single g_timeout_add line although it also calls this function.
  GSource* source = g_timeout_source_new(ms);
  g_source_set_callback(source, [](gpointer l) {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop, nullptr);
  g_source_attach(source, nullptr);
  // Attaching gave the context its own reference, so this drops only the creator's. The source
  // goes away once its callback returns G_SOURCE_REMOVE.
  g_source_unref(source);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

TEST_F(Support, WaitWithoutCallbackTimesOutOnceAfterAskingForTenSeconds) {
  // A time-out that fired must not be removed again: under G_DEBUG=fatal-criticals that aborts.
  ContextManagerWaitForCallback();
  EXPECT_EQ(nullptr, g_pContextManagerMainLoop);
  // The 10000 ms request is scaled to 10 ms, so 50 ms leaves room for a second firing, which would
  // add another line to the log.
  run_for(50);
  EXPECT_EQ("[Line : N][Context_Manager_ITC] Callback Time-out \\n", tclog());
  EXPECT_EQ("g_timeout_add 10000\n", slurp("/tmp/glib-time"));
}

TEST_F(Support, WaitEndedByACallbackRemovesItsTimeOut) {
  // Queued before the wait because the wait blocks; the idle callback runs only once the loop
  // inside it is turning.
  g_idle_add([](gpointer) {
    ContextManagerQuitWait();
    return G_SOURCE_REMOVE;
  }, nullptr);
  ContextManagerWaitForCallback();
  EXPECT_EQ(nullptr, g_pContextManagerMainLoop);
  run_for(50);  // 50 ms is five scaled time-outs: a source left behind would have fired
  EXPECT_EQ("", tclog());
}

TEST_F(Support, TimeOutWithoutDataOnlyLogs) {
  // The loop is created but never run, so the time-out function can be called directly and its
  // effect on the pointer observed.
  g_pContextManagerMainLoop = g_main_loop_new(nullptr, FALSE);
  EXPECT_FALSE(ContextManagerTimeout(nullptr));
  // Stops the test here if the loop is gone, since the next step needs one to end.
  ASSERT_NE(nullptr, g_pContextManagerMainLoop);
  // Ends the case with the pointer null again, which also shows that quitting works on a loop that
  // is not running.
  ContextManagerQuitWait();
  EXPECT_EQ(nullptr, g_pContextManagerMainLoop);
  EXPECT_EQ("[Line : N][Context_Manager_ITC] Callback Time-out \\n", tclog());
}

}  // namespace
