// Gesture recognition unit tests: one check per call, the first failed check ends the body.
#include <source_location>

#include <veyra/context_manager.h>
#include <veyra/system_information.h>

#include "context-manager-names.h"
#include "utc-assert.h"
#include "utc-context-manager.h"

namespace {

// Exercises the gesture recognition calls in the same shape for each: make the call, work out the
// expected code from the device's abilities, compare. Startup records whether the feature and the
// tested gesture are supported and creates the handle that the start and stop bodies share;
// cleanup releases it. Without the feature every body expects NOT_SUPPORTED, even for bad
// arguments. A mismatch prints a report and makes the body return 1 at once, so later calls in
// that body do not run.
constexpr char kSource[] = "src/utc/context-manager/utc-context-manager-gesture";

// Lives from startup to cleanup. The create and release bodies work on handles of their own and
// leave this one alone.
gesture_h gesture_handle = nullptr;
bool gesture_feature_supported = false;
bool gesture_type_supported = false;
// Held as a plain int and turned into the enum by tested_type, so a change here moves the support
// query and the bodies to another gesture together.
int unit_gesture_type = GESTURE_SHAKE;

gesture_type_e tested_type() { return static_cast<gesture_type_e>(unit_gesture_type); }

void utc_gesture_recognition_cb(gesture_type_e, gesture_data_h, std::int64_t, gesture_error_e, void*) {}

// Example: a null argument gives INVALID_PARAMETER on a device with the feature, but NOT_SUPPORTED
// on one without it, because the flag overrides the code passed in.
int expected(int with_feature) {
  return gesture_feature_supported ? with_feature : GESTURE_ERROR_NOT_SUPPORTED;
}

// Captures the caller's location through the default argument and forwards it, so a report names
// the line of the failed check in the test body.
bool check(int error, int expected_code, std::source_location where = std::source_location::current()) {
  return utc::assert_equal(kSource, error, expected_code, ContextManagerGetGestureError(expected_code), where);
}

}  // namespace

// None of the three return codes is looked at, so a failure here shows up only in the bodies,
// through false flags or a null handle.
void utc_context_manager_gesture_startup() {
  system_info_get_platform_bool(VEYRA_FEATURE_GESTURE_RECOGNITION, &gesture_feature_supported);
  gesture_is_supported(tested_type(), &gesture_type_supported);
  gesture_create(&gesture_handle);
}

void utc_context_manager_gesture_cleanup() {
  if (gesture_handle) {
    gesture_release(gesture_handle);
    // Clearing the handle makes a repeated cleanup harmless and keeps a released handle out of the
    // next test.
    gesture_handle = nullptr;
  }
}

int utc_context_manager_gesture_is_supported_p() {
  bool supported = false;
  const int error = gesture_is_supported(tested_type(), &supported);
  if (gesture_feature_supported) {
    if (!utc::assert_expression(kSource, error == GESTURE_ERROR_NONE, "error == GESTURE_ERROR_NONE")) return 1;
  } else if (!check(error, GESTURE_ERROR_NOT_SUPPORTED)) {
    return 1;
  }
  return 0;
}

int utc_context_manager_gesture_is_supported_n() {
  const int error = gesture_is_supported(tested_type(), nullptr);
  if (gesture_feature_supported) {
    // With the feature present the expression form is used, so a failure prints the text of the
    // condition and not the code received; the other branch prints both codes.
    if (!utc::assert_expression(kSource, error == GESTURE_ERROR_INVALID_PARAMETER,
                                "error == GESTURE_ERROR_INVALID_PARAMETER"))
      return 1;
  } else if (!check(error, GESTURE_ERROR_NOT_SUPPORTED)) {
    return 1;
  }
  return 0;
}

int utc_context_manager_gesture_create_p() {
  gesture_h handle = nullptr;
  const int error = gesture_create(&handle);
  // Only a handle that was really created is released, and this happens before the check can
  // return.
  if (gesture_feature_supported && error == GESTURE_ERROR_NONE) gesture_release(handle);
  if (!check(error, expected(GESTURE_ERROR_NONE))) return 1;
  return 0;
}

int utc_context_manager_gesture_create_n() {
  const int error = gesture_create(nullptr);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}

int utc_context_manager_gesture_release_p() {
  gesture_h handle = nullptr;
  // The result of create is not checked; if it fails, the release below meets the initial null or
  // whatever create left, and its code is compared as usual.
  gesture_create(&handle);
  const int error = gesture_release(handle);
  if (!check(error, expected(GESTURE_ERROR_NONE))) return 1;
  return 0;
}

int utc_context_manager_gesture_release_n() {
  const int error = gesture_release(nullptr);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}

int utc_context_manager_gesture_start_recognition_p() {
  // NONE is wanted only when both the feature and the gesture are supported. If either is missing,
  // the result is NOT_SUPPORTED.
  const int want = expected(gesture_type_supported ? GESTURE_ERROR_NONE : GESTURE_ERROR_NOT_SUPPORTED);
  const int error = gesture_start_recognition(gesture_handle, tested_type(), GESTURE_OPTION_DEFAULT,
                                              utc_gesture_recognition_cb, nullptr);
  if (!check(error, want)) return 1;
  // Ends the recognition that succeeded above, so cleanup does not release a handle that is still
  // recognising.
  if (want == GESTURE_ERROR_NONE) gesture_stop_recognition(gesture_handle);
  return 0;
}

int utc_context_manager_gesture_start_recognition_n() {
  // The casts of -1 make values meant to lie outside the enums, so that type and option can each
  // be refused.
  const auto bad_type = static_cast<gesture_type_e>(-1);
  const auto bad_option = static_cast<gesture_option_e>(-1);
  // Each of the four calls spoils exactly one argument, in the order handle, type, option,
  // callback, so a failed check points to the argument that was not refused.
  int error = gesture_start_recognition(nullptr, tested_type(), GESTURE_OPTION_DEFAULT, utc_gesture_recognition_cb, nullptr);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  error = gesture_start_recognition(gesture_handle, bad_type, GESTURE_OPTION_DEFAULT, utc_gesture_recognition_cb, nullptr);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  error = gesture_start_recognition(gesture_handle, tested_type(), bad_option, utc_gesture_recognition_cb, nullptr);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  error = gesture_start_recognition(gesture_handle, tested_type(), GESTURE_OPTION_DEFAULT, nullptr, nullptr);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}

int utc_context_manager_gesture_stop_recognition_p() {
  gesture_start_recognition(gesture_handle, tested_type(), GESTURE_OPTION_DEFAULT, utc_gesture_recognition_cb, nullptr);
  const int error = gesture_stop_recognition(gesture_handle);
  // The start above has no effect for an unsupported gesture, so stop must then report NOT_STARTED
  // and not success.
  if (!check(error, expected(gesture_type_supported ? GESTURE_ERROR_NONE : GESTURE_ERROR_NOT_STARTED))) return 1;
  return 0;
}

int utc_context_manager_gesture_stop_recognition_n() {
  const int error = gesture_stop_recognition(nullptr);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}

int utc_context_manager_gesture_get_event_n() {
  gesture_event_e event;
  int error = gesture_get_event(nullptr, &event);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  error = gesture_get_event(nullptr, nullptr);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}

int utc_context_manager_gesture_get_tilt_n() {
  int x = 0;
  int y = 0;
  // All three calls pass a null handle and differ in the outputs: both present, then x missing,
  // then y missing. INVALID_PARAMETER is expected each time when the feature exists.
  int error = gesture_get_tilt(nullptr, &x, &y);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  error = gesture_get_tilt(nullptr, nullptr, &y);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  error = gesture_get_tilt(nullptr, &x, nullptr);
  if (!check(error, expected(GESTURE_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}
