/*
 * Exercises the activity and gesture calls through their C interface, with the device's behaviour
 * chosen by settings strings. The two callbacks append what they receive and what they can read to
 * a shared list; a test starts recognition, lets the main loop run through drain or run_for, and
 * then inspects that list. The fixture empties this shared state before each test. Sessions last
 * until they are released, so the tests release the handles they create.
 */
#include <veyra/context_manager.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "main_loop_support.h"

namespace {

using veyra::test::drain;
using veyra::test::run_for;
using veyra::test::settings;

// Used for gesture results as well, which works because both APIs return the same number for these
// errors.
constexpr int kInvalid = ACTIVITY_ERROR_INVALID_PARAMETER;
constexpr int kUnsupported = ACTIVITY_ERROR_NOT_SUPPORTED;

// What one callback saw. gesture_cb leaves user_data null, so only activity tests can check it.
struct Delivery {
  int type;
  int error;
  bool had_data;
  int read_result;   // activity_get_accuracy / gesture_get_event inside the callback
  int value;         // the accuracy or event read
  void* user_data = nullptr;
};

// Plain C callbacks cannot capture, so they report through these globals, which SetUp resets.
std::vector<Delivery> deliveries;
const void* last_data = nullptr;
std::function<void()> on_callback;  // runs inside the callback, after the read

void activity_cb(activity_type_e type, activity_data_h data, std::int64_t, activity_error_e error, void* user_data) {
  // Keeps LOW if the read fails, so value means something only when read_result is 0.
  activity_accuracy_e accuracy = ACTIVITY_ACCURACY_LOW;
  // Called with null data too: an error delivery then records the invalid-parameter result.
  const int rc = activity_get_accuracy(data, &accuracy);
  deliveries.push_back({type, error, data != nullptr, rc, accuracy, user_data});
  last_data = data;
  if (on_callback) on_callback();
}

void gesture_cb(gesture_type_e type, gesture_data_h data, std::int64_t, gesture_error_e error, void*) {
  gesture_event_e event = GESTURE_EVENT_NONE;
  const int rc = gesture_get_event(data, &event);
  int x = -1, y = -1;
  // Tilt must follow the data pointer: readable with data, refused without. The two calls below
  // check that one null out-pointer is enough for a refusal.
  EXPECT_EQ(data ? 0 : kInvalid, gesture_get_tilt(data, &x, &y));
  if (data) {
    EXPECT_EQ(GESTURE_ERROR_INVALID_PARAMETER, gesture_get_tilt(data, nullptr, &y));
    EXPECT_EQ(GESTURE_ERROR_INVALID_PARAMETER, gesture_get_tilt(data, &x, nullptr));
  }
  // Packs three numbers into one: event 4 with tilt 12 and -7 gives 4000000 + 12000 - 7 = 4011993.
  deliveries.push_back({type, error, data != nullptr, rc, event * 1000000 + x * 1000 + y});
  last_data = data;
  if (on_callback) on_callback();
}

class ContextManager : public ::testing::Test {
 protected:
  void SetUp() override {
    settings("");
    deliveries.clear();
    on_callback = nullptr;
    last_data = nullptr;
  }
  void TearDown() override {
    // Lets sources still queued run now, not in the middle of the next test.
    drain();
    // Needed when a failed ASSERT leaves the trace test before its own unsetenv.
    unsetenv("VEYRA_STANDIN_TRACE");
  }
};

activity_h new_activity() {
  activity_h h = nullptr;
  // EXPECT, not ASSERT: a fatal assertion returns without a value and so does not compile in a
  // function that returns one.
  EXPECT_EQ(0, activity_create(&h));
  return h;
}

gesture_h new_gesture() {
  gesture_h h = nullptr;
  EXPECT_EQ(0, gesture_create(&h));
  return h;
}

TEST_F(ContextManager, FeatureAbsentAnswersNotSupportedToEveryCallWhateverItsArguments) {
  settings("");
  // Both handles are made while the feature is present, since create is refused afterwards. That
  // leaves valid handles to try against the missing feature.
  activity_h a = new_activity();
  gesture_h g = new_gesture();
  settings("activity.feature=0;gesture.feature=0");
  bool b = false;
  activity_h ah = nullptr;
  gesture_h gh = nullptr;
  activity_accuracy_e acc;
  gesture_event_e ev;
  int x, y;
  // The calls run while this list is built, in the order written; the loop below only compares
  // results.
  const std::vector<std::pair<const char*, int>> calls = {
      {"activity_is_supported", activity_is_supported(ACTIVITY_WALK, &b)},
      {"activity_is_supported null", activity_is_supported(ACTIVITY_WALK, nullptr)},
      {"activity_is_supported -1", activity_is_supported(static_cast<activity_type_e>(-1), &b)},
      {"activity_create", activity_create(&ah)},
      {"activity_create null", activity_create(nullptr)},
      {"activity_start", activity_start_recognition(a, ACTIVITY_WALK, activity_cb, nullptr)},
      {"activity_start null", activity_start_recognition(nullptr, ACTIVITY_WALK, nullptr, nullptr)},
      {"activity_stop", activity_stop_recognition(a)},
      {"activity_stop null", activity_stop_recognition(nullptr)},
      {"activity_get_accuracy", activity_get_accuracy(nullptr, &acc)},
      {"activity_get_accuracy null", activity_get_accuracy(nullptr, nullptr)},
      {"activity_release", activity_release(a)},
      {"activity_release null", activity_release(nullptr)},
      {"gesture_is_supported", gesture_is_supported(GESTURE_SHAKE, &b)},
      {"gesture_is_supported null", gesture_is_supported(GESTURE_SHAKE, nullptr)},
      {"gesture_create", gesture_create(&gh)},
      {"gesture_create null", gesture_create(nullptr)},
      {"gesture_start", gesture_start_recognition(g, GESTURE_SHAKE, GESTURE_OPTION_DEFAULT, gesture_cb, nullptr)},
      {"gesture_start bad", gesture_start_recognition(nullptr, static_cast<gesture_type_e>(-1),
                                                      static_cast<gesture_option_e>(-1), nullptr, nullptr)},
      {"gesture_stop", gesture_stop_recognition(g)},
      {"gesture_get_event", gesture_get_event(nullptr, &ev)},
      {"gesture_get_tilt", gesture_get_tilt(nullptr, &x, &y)},
      {"gesture_get_tilt null", gesture_get_tilt(nullptr, nullptr, nullptr)},
      {"gesture_release", gesture_release(g)},
  };
  for (const auto& [what, rc] : calls) EXPECT_EQ(kUnsupported, rc) << what;
  EXPECT_EQ(nullptr, ah);
  EXPECT_EQ(nullptr, gh);
  drain();
  EXPECT_TRUE(deliveries.empty());
  settings("");
  // Succeeds only if the refused release above left the session in place.
  EXPECT_EQ(0, activity_release(a));
  EXPECT_EQ(0, gesture_release(g));
}

TEST_F(ContextManager, FeatureFollowsTheSystemInformationUnlessOverridden) {
  const std::string activity_key = "feature.http://veyra.org/feature/sensor.activity_recognition";
  const std::string gesture_key = "feature.http://veyra.org/feature/sensor.gesture_recognition";
  struct Case {
    std::string settings;
    int activity;
    int gesture;
  };
  // Zeroes stand for calls that succeed. In the fourth row the system information denies the
  // feature and the kind's own setting restores it; the rows also check that one kind's setting
  // leaves the other alone.
  const Case cases[] = {
      {"", 0, 0},
      {activity_key + "=0", kUnsupported, 0},
      {gesture_key + "=false", 0, kUnsupported},
      {activity_key + "=0;activity.feature=1", 0, 0},
      {"gesture.feature=0", 0, kUnsupported},
  };
  for (const Case& c : cases) {
    settings(c.settings);
    bool b;
    EXPECT_EQ(c.activity, activity_is_supported(ACTIVITY_WALK, &b)) << c.settings;
    EXPECT_EQ(c.gesture, gesture_is_supported(GESTURE_SHAKE, &b)) << c.settings;
  }
}

TEST_F(ContextManager, BadArgumentsAreInvalidParameterBeforeTypeSupportIsLookedAt) {
  settings("activity.types=;gesture.types=");  // the device has no types at all
  activity_h a = new_activity();
  gesture_h g = new_gesture();
  // Released, then followed by a new handle: the old value must still be refused although a
  // session was created after it.
  activity_h released = new_activity();
  ASSERT_EQ(0, activity_release(released));
  activity_h replacement = new_activity();  // must not revive the released handle
  bool b;
  activity_accuracy_e acc;
  gesture_event_e ev;
  int x, y;
  // A live gesture handle: its tag, not its serial, must make the activity calls refuse it.
  const auto wrong_kind = reinterpret_cast<activity_h>(g);
  // The low four bits are 0, which is neither kind's tag, so it maps to serial 0 and finds no
  // session.
  const auto bogus = reinterpret_cast<activity_h>(static_cast<std::uintptr_t>(0x1000));
  // Points at readable memory, yet is refused because its address is not among the live data.
  const auto fake_data = reinterpret_cast<activity_data_h>(&acc);
  const std::vector<std::pair<const char*, int>> calls = {
      {"is_supported null out", activity_is_supported(ACTIVITY_WALK, nullptr)},
      {"is_supported type 0", activity_is_supported(static_cast<activity_type_e>(0), &b)},
      {"is_supported type 5", activity_is_supported(static_cast<activity_type_e>(5), &b)},
      {"is_supported type -1", activity_is_supported(static_cast<activity_type_e>(-1), &b)},
      {"create null", activity_create(nullptr)},
      {"release null", activity_release(nullptr)},
      {"release stale", activity_release(released)},
      {"release other kind", activity_release(wrong_kind)},
      {"release bogus", activity_release(bogus)},
      {"start null handle", activity_start_recognition(nullptr, ACTIVITY_WALK, activity_cb, nullptr)},
      {"start stale handle", activity_start_recognition(released, ACTIVITY_WALK, activity_cb, nullptr)},
      {"start null callback", activity_start_recognition(a, ACTIVITY_WALK, nullptr, nullptr)},
      {"start type -1", activity_start_recognition(a, static_cast<activity_type_e>(-1), activity_cb, nullptr)},
      {"stop null", activity_stop_recognition(nullptr)},
      {"stop stale", activity_stop_recognition(released)},
      {"accuracy null data", activity_get_accuracy(nullptr, &acc)},
      {"accuracy foreign data", activity_get_accuracy(fake_data, &acc)},
      {"gesture is_supported type 9", gesture_is_supported(static_cast<gesture_type_e>(9), &b)},
      {"gesture start type -1", gesture_start_recognition(g, static_cast<gesture_type_e>(-1), GESTURE_OPTION_DEFAULT, gesture_cb, nullptr)},
      {"gesture start option -1", gesture_start_recognition(g, GESTURE_SHAKE, static_cast<gesture_option_e>(-1), gesture_cb, nullptr)},
      {"gesture start option 2", gesture_start_recognition(g, GESTURE_SHAKE, static_cast<gesture_option_e>(2), gesture_cb, nullptr)},
      {"gesture start null callback", gesture_start_recognition(g, GESTURE_SHAKE, GESTURE_OPTION_DEFAULT, nullptr, nullptr)},
      {"gesture start activity handle", gesture_start_recognition(reinterpret_cast<gesture_h>(a), GESTURE_SHAKE, GESTURE_OPTION_DEFAULT, gesture_cb, nullptr)},
      {"gesture event null data", gesture_get_event(nullptr, &ev)},
      {"gesture tilt null data", gesture_get_tilt(nullptr, &x, &y)},
  };
  // Every entry expects invalid-parameter although no type is supported, which pins the order of
  // the two checks.
  for (const auto& [what, rc] : calls) EXPECT_EQ(kInvalid, rc) << what;
  // With valid arguments the missing types show.
  EXPECT_EQ(kUnsupported, activity_start_recognition(a, ACTIVITY_WALK, activity_cb, nullptr));
  EXPECT_EQ(0, activity_release(a));
  EXPECT_EQ(0, activity_release(replacement));
  EXPECT_EQ(0, gesture_release(g));
}

TEST_F(ContextManager, TypesTheDeviceLacksAreReportedAndCannotBeStarted) {
  // The blank after the comma must be ignored. Types 1 and 3 of four give "1010"; type 5 of eight
  // gives "00001000".
  settings("activity.types=1, 3;gesture.types=5");
  std::string activity_support, gesture_support;
  for (int t = 1; t <= 4; ++t) {
    // Starts as true, so a '0' in the result shows that the call wrote it.
    bool b = true;
    ASSERT_EQ(0, activity_is_supported(static_cast<activity_type_e>(t), &b));
    activity_support += b ? '1' : '0';
  }
  for (int t = 1; t <= 8; ++t) {
    bool b = true;
    ASSERT_EQ(0, gesture_is_supported(static_cast<gesture_type_e>(t), &b));
    gesture_support += b ? '1' : '0';
  }
  EXPECT_EQ("1010", activity_support);
  EXPECT_EQ("00001000", gesture_support);
  activity_h a = new_activity();
  EXPECT_EQ(kUnsupported, activity_start_recognition(a, ACTIVITY_WALK, activity_cb, nullptr));
  // The refused start must not have marked the session as started.
  EXPECT_EQ(ACTIVITY_ERROR_NOT_STARTED, activity_stop_recognition(a));
  EXPECT_EQ(0, activity_start_recognition(a, ACTIVITY_RUN, activity_cb, nullptr));
  EXPECT_EQ(0, activity_release(a));
}

TEST_F(ContextManager, StartTwiceIsAlreadyStartedAndStopWithoutStartIsNotStarted) {
  gesture_h g = new_gesture();
  EXPECT_EQ(GESTURE_ERROR_NOT_STARTED, gesture_stop_recognition(g));
  EXPECT_EQ(0, gesture_start_recognition(g, GESTURE_NO_MOVE, GESTURE_OPTION_ALWAYS_ON, gesture_cb, nullptr));
  // The second start is refused without disturbing the first, so one stop is enough and the next
  // reports not started.
  EXPECT_EQ(GESTURE_ERROR_ALREADY_STARTED,
            gesture_start_recognition(g, GESTURE_NO_MOVE, GESTURE_OPTION_ALWAYS_ON, gesture_cb, nullptr));
  EXPECT_EQ(0, gesture_stop_recognition(g));
  EXPECT_EQ(GESTURE_ERROR_NOT_STARTED, gesture_stop_recognition(g));
  EXPECT_EQ(0, gesture_release(g));
}

TEST_F(ContextManager, CallbackComesFromTheMainContextWithTheStartedTypeAndValidDataOnlyDuringTheCall) {
  settings("activity.accuracy=1");
  activity_h a = new_activity();
  // Its address is passed as user_data and must come back unchanged; the value is not used.
  int marker = 0;
  ASSERT_EQ(0, activity_start_recognition(a, ACTIVITY_RUN, activity_cb, &marker));
  EXPECT_TRUE(deliveries.empty()) << "never synchronously inside start";
  drain();
  ASSERT_EQ(1u, deliveries.size());
  EXPECT_EQ(ACTIVITY_RUN, deliveries[0].type);
  EXPECT_EQ(0, deliveries[0].error);
  EXPECT_EQ(0, deliveries[0].read_result);
  EXPECT_EQ(ACTIVITY_ACCURACY_MID, deliveries[0].value);
  EXPECT_EQ(&marker, deliveries[0].user_data);
  activity_accuracy_e acc;
  // last_data now points to an object that no longer exists; the call may only compare it with
  // live addresses.
  EXPECT_EQ(kInvalid, activity_get_accuracy(static_cast<activity_data_h>(last_data), &acc)) << "data outlived its callback";
  // One delivery does not end the session, so stop still succeeds.
  EXPECT_EQ(0, activity_stop_recognition(a));
  EXPECT_EQ(0, activity_release(a));
}

TEST_F(ContextManager, GestureCallbackCarriesTheConfiguredEventAndTilt) {
  settings("gesture.event=4;gesture.tilt.x=12;gesture.tilt.y=-7");
  gesture_h g = new_gesture();
  ASSERT_EQ(0, gesture_start_recognition(g, GESTURE_TILT, GESTURE_OPTION_DEFAULT, gesture_cb, nullptr));
  drain();
  ASSERT_EQ(1u, deliveries.size());
  EXPECT_EQ(GESTURE_TILT, deliveries[0].type);
  EXPECT_EQ(0, deliveries[0].read_result);
  EXPECT_EQ(4 * 1000000 + 12 * 1000 - 7, deliveries[0].value);
  EXPECT_EQ(0, gesture_release(g));
}

TEST_F(ContextManager, StopAndReleaseCancelWhatIsPending) {
  activity_h a = new_activity();
  // The callback is only queued here, as the loop has not run yet; stop has to remove it.
  ASSERT_EQ(0, activity_start_recognition(a, ACTIVITY_WALK, activity_cb, nullptr));
  ASSERT_EQ(0, activity_stop_recognition(a));
  drain();
  EXPECT_TRUE(deliveries.empty());
  ASSERT_EQ(0, activity_start_recognition(a, ACTIVITY_WALK, activity_cb, nullptr));
  ASSERT_EQ(0, activity_release(a)) << "release stops a started handle first";
  drain();
  EXPECT_TRUE(deliveries.empty());
  EXPECT_EQ(kInvalid, activity_stop_recognition(a));
}

TEST_F(ContextManager, ACallbackMayStopOrReleaseItsHandle) {
  for (const bool release : {false, true}) {
    deliveries.clear();
    activity_h a = new_activity();
    // Starts at -1 so that 0 afterwards proves the callback made its call.
    int rc = -1;
    on_callback = [&] { rc = release ? activity_release(a) : activity_stop_recognition(a); };
    ASSERT_EQ(0, activity_start_recognition(a, ACTIVITY_WALK, activity_cb, nullptr));
    drain();
    // The function captures locals of this round by reference, so it is dropped before they go out
    // of scope.
    on_callback = nullptr;
    EXPECT_EQ(1u, deliveries.size());
    EXPECT_EQ(0, rc);
    // A stop inside the callback leaves a live handle that is not started; a release leaves none.
    // int{...} gives both branches one type.
    EXPECT_EQ(release ? kInvalid : int{ACTIVITY_ERROR_NOT_STARTED}, activity_stop_recognition(a));
    if (!release) {
      EXPECT_EQ(0, activity_release(a));
    }
  }
}

TEST_F(ContextManager, CallbackControls) {
  struct Case {
    const char* settings;
    int type;          // expected in the delivery
    int error;
    bool data;
  };
  // Type 9 lies beyond the four activity types and must still arrive as given. An error changes
  // neither the type nor the call itself, only takes away the data.
  const Case cases[] = {
      {"activity.callback.type=4", ACTIVITY_IN_VEHICLE, 0, true},
      {"activity.callback.type=9", 9, 0, true},
      {"activity.callback.error=-38", ACTIVITY_WALK, ACTIVITY_ERROR_INVALID_OPERATION, false},
  };
  for (const Case& c : cases) {
    settings(c.settings);
    deliveries.clear();
    activity_h a = new_activity();
    ASSERT_EQ(0, activity_start_recognition(a, ACTIVITY_WALK, activity_cb, nullptr));
    drain();
    ASSERT_EQ(1u, deliveries.size()) << c.settings;
    EXPECT_EQ(c.type, deliveries[0].type) << c.settings;
    EXPECT_EQ(c.error, deliveries[0].error) << c.settings;
    EXPECT_EQ(c.data, deliveries[0].had_data) << c.settings;
    EXPECT_EQ(c.data ? 0 : kInvalid, deliveries[0].read_result) << c.settings;
    EXPECT_EQ(0, activity_release(a));
  }
}

TEST_F(ContextManager, WithheldCallbackNeverComes) {
  settings("gesture.callback.withhold=1");
  gesture_h g = new_gesture();
  ASSERT_EQ(0, gesture_start_recognition(g, GESTURE_SHAKE, GESTURE_OPTION_DEFAULT, gesture_cb, nullptr));
  run_for(30);
  EXPECT_TRUE(deliveries.empty());
  // Withholding affects the callback alone: the session counts as started, so stop returns 0.
  EXPECT_EQ(0, gesture_stop_recognition(g));
  EXPECT_EQ(0, gesture_release(g));
}

TEST_F(ContextManager, DelayedCallbackComesAfterTheDelay) {
  settings("activity.callback.delay_ms=80");
  activity_h a = new_activity();
  // Taken before start, so the whole delay falls in the measured span. The clock counts
  // microseconds: the 80 ms delay is 80'000, and the loop's limit of 5'000'000 is 5 s.
  const gint64 started = g_get_monotonic_time();
  ASSERT_EQ(0, activity_start_recognition(a, ACTIVITY_WALK, activity_cb, nullptr));
  while (deliveries.empty() && g_get_monotonic_time() - started < 5'000'000) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(1u, deliveries.size());
  EXPECT_GE(g_get_monotonic_time() - started, 80'000);
  EXPECT_EQ(0, activity_release(a));
}

TEST_F(ContextManager, OneStrayCallbackAfterStopUnlessReleasedFirst) {
  settings("gesture.callback.after_stop=1");
  gesture_h g = new_gesture();
  ASSERT_EQ(0, gesture_start_recognition(g, GESTURE_NO_MOVE, GESTURE_OPTION_ALWAYS_ON, gesture_cb, nullptr));
  drain();
  ASSERT_EQ(1u, deliveries.size());
  ASSERT_EQ(0, gesture_stop_recognition(g));
  drain();
  ASSERT_EQ(2u, deliveries.size());
  EXPECT_EQ(GESTURE_NO_MOVE, deliveries[1].type);
  // Gives a second stray time to show up; the count must stay at 2.
  run_for(20);
  EXPECT_EQ(2u, deliveries.size()) << "only one stray";
  ASSERT_EQ(0, gesture_start_recognition(g, GESTURE_NO_MOVE, GESTURE_OPTION_ALWAYS_ON, gesture_cb, nullptr));
  // This round adds the third delivery. Stop then queues a stray, which release must remove, so
  // the count ends at 3 and not 4.
  drain();
  ASSERT_EQ(0, gesture_stop_recognition(g));
  ASSERT_EQ(0, gesture_release(g));
  drain();
  EXPECT_EQ(3u, deliveries.size()) << "release cancels the stray";
}

TEST_F(ContextManager, ForcedResultsReplaceTheCallWithoutSideEffects) {
  // The #2 picks out the second create call: the first and third still succeed, while the second
  // returns -12 and leaves its handle null.
  settings("force.activity_create#2=-12;force.gesture_get_event=-38;force.activity_stop_recognition=0");
  activity_h first = nullptr, second = nullptr, third = nullptr;
  EXPECT_EQ(0, activity_create(&first));
  EXPECT_EQ(ACTIVITY_ERROR_OUT_OF_MEMORY, activity_create(&second));
  EXPECT_EQ(nullptr, second);
  EXPECT_EQ(0, activity_create(&third));
  EXPECT_EQ(0, activity_stop_recognition(first)) << "forced 0 although not started";
  gesture_h g = new_gesture();
  ASSERT_EQ(0, gesture_start_recognition(g, GESTURE_SNAP, GESTURE_OPTION_DEFAULT, gesture_cb, nullptr));
  drain();
  ASSERT_EQ(1u, deliveries.size());
  EXPECT_EQ(GESTURE_ERROR_INVALID_OPERATION, deliveries[0].read_result);
  EXPECT_EQ(0, activity_release(first));
  EXPECT_EQ(0, activity_release(third));
  EXPECT_EQ(0, gesture_release(g));
}

TEST_F(ContextManager, EveryCallIsTraced) {
  char path[] = "/tmp/cm-trace-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("VEYRA_STANDIN_TRACE", path, 1);
  settings("force.activity_release=-22");
  activity_h a = nullptr;
  ASSERT_EQ(0, activity_create(&a));
  bool b;
  activity_is_supported(ACTIVITY_WALK, &b);
  activity_start_recognition(a, ACTIVITY_STATIONARY, activity_cb, nullptr);
  drain();
  activity_stop_recognition(a);
  activity_stop_recognition(nullptr);
  activity_release(a);
  unsetenv("VEYRA_STANDIN_TRACE");
  settings("");
  // The forced release above changed nothing, so the handle is released for real here, after
  // tracing is off to keep the trace as expected.
  activity_release(a);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  std::string s = text.str();
  // The serial depends on how many handles earlier tests made, so it is read from the first line.
  // For "activity_create(out) -> 0 h7" the offset 5 skips "-> 0 " and the length runs to the line
  // end, giving "h7".
  const std::string h = s.substr(s.find("-> 0 h") + 5, s.find('\n') - s.find("-> 0 h") - 5);
  std::string expected =
      "activity_create(out) -> 0 H\n"
      "activity_is_supported(2, out) -> 0 (supported)\n"
      "activity_start_recognition(H, 1, cb, null) -> 0\n"
      "activity_recognition_cb(H, 1, 0) -> delivered\n"
      "activity_get_accuracy(data, out) -> 0\n"
      "activity_stop_recognition(H) -> 0\n"
      "activity_stop_recognition(null) -> -22\n"
      "activity_release(H) -> -22 (forced)\n";
  // H is a placeholder for that handle. The search resumes after the inserted text.
  for (auto at = expected.find('H'); at != std::string::npos; at = expected.find('H', at + h.size()))
    expected.replace(at, 1, h);
  EXPECT_EQ(expected, s);
}

}  // namespace
