// Activity recognition unit tests: one check per call, the first failed check ends the body.
#include <source_location>

#include <veyra/context_manager.h>
#include <veyra/system_information.h>

#include "context-manager-names.h"
#include "utc-assert.h"
#include "utc-context-manager.h"

namespace {

// Exercises the activity recognition calls with good and bad arguments and compares each returned
// code with the one the device should give. Startup fills three file-level variables: the feature
// flag, the type flag and a shared handle. The bodies choose their expected codes from the flags,
// and cleanup releases the handle. A body returns 0 on success and 1 at its first mismatch, after
// the assertion helper has printed the report, so startup must run before a body and cleanup after
// it.
constexpr char kSource[] = "src/utc/context-manager/utc-context-manager-activity";
constexpr activity_type_e kActivity = ACTIVITY_WALK;

// Owned by the fixture: startup creates it and cleanup releases it. A body that tests release
// makes its own handle, so that this one is not released twice.
activity_h activity_handle = nullptr;
// Startup ignores the return code of the query, so if the query leaves this flag at false, the
// bodies expect NOT_SUPPORTED.
bool activity_feature_supported = false;
bool activity_type_supported = false;

void utc_activity_recognition_cb(activity_type_e, activity_data_h, std::int64_t, activity_error_e, void*) {}

// The code a check expects: the given one with the feature, NOT_SUPPORTED without it.
int expected(int with_feature) {
  return activity_feature_supported ? with_feature : ACTIVITY_ERROR_NOT_SUPPORTED;
}

// The default argument is evaluated where check is called, so the location is that of the test
// body. It has to be handed on explicitly, or assert_equal would report a line in this helper.
bool check(int error, int expected_code, std::source_location where = std::source_location::current()) {
  return utc::assert_equal(kSource, error, expected_code, ContextManagerGetActivityError(expected_code), where);
}

}  // namespace

void utc_context_manager_activity_startup() {
  system_info_get_platform_bool(VEYRA_FEATURE_ACTIVITY_RECOGNITION, &activity_feature_supported);
  activity_is_supported(kActivity, &activity_type_supported);
  activity_create(&activity_handle);
}

void utc_context_manager_activity_cleanup() {
  if (activity_handle) {
    activity_release(activity_handle);
    // Back to null, so that a second cleanup does nothing and a failed create in the next startup
    // cannot leave a stale handle behind.
    activity_handle = nullptr;
  }
}

int utc_context_manager_activity_is_supported_p() {
  bool supported = false;
  const int error = activity_is_supported(kActivity, &supported);
  if (activity_feature_supported) {
    if (!utc::assert_expression(kSource, error == ACTIVITY_ERROR_NONE, "error == ACTIVITY_ERROR_NONE")) return 1;
  } else if (!check(error, ACTIVITY_ERROR_NOT_SUPPORTED)) {
    return 1;
  }
  return 0;
}

int utc_context_manager_activity_is_supported_n() {
  const int error = activity_is_supported(kActivity, nullptr);
  if (!check(error, expected(ACTIVITY_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}

int utc_context_manager_activity_create_p() {
  activity_h handle = nullptr;
  const int error = activity_create(&handle);
  // Releases before the check, because the check may leave the body early.
  if (activity_feature_supported && error == ACTIVITY_ERROR_NONE) activity_release(handle);
  if (!check(error, expected(ACTIVITY_ERROR_NONE))) return 1;
  return 0;
}

int utc_context_manager_activity_create_n() {
  const int error = activity_create(nullptr);
  if (!check(error, expected(ACTIVITY_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}

int utc_context_manager_activity_release_p() {
  activity_h handle = nullptr;
  activity_create(&handle);
  const int error = activity_release(handle);
  if (!check(error, expected(ACTIVITY_ERROR_NONE))) return 1;
  return 0;
}

int utc_context_manager_activity_release_n() {
  const int error = activity_release(nullptr);
  if (!check(error, expected(ACTIVITY_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}

int utc_context_manager_activity_start_recognition_p() {
  // Two conditions decide the code. With the feature present but walking unsupported, the inner
  // choice gives NOT_SUPPORTED and expected passes it through; without the feature the result is
  // NOT_SUPPORTED whatever the type flag says.
  const int want = expected(activity_type_supported ? ACTIVITY_ERROR_NONE : ACTIVITY_ERROR_NOT_SUPPORTED);
  const int error = activity_start_recognition(activity_handle, kActivity, utc_activity_recognition_cb, nullptr);
  if (!check(error, want)) return 1;
  // Stops what this body started, so the shared handle is idle when cleanup releases it.
  if (want == ACTIVITY_ERROR_NONE) activity_stop_recognition(activity_handle);
  return 0;
}

int utc_context_manager_activity_start_recognition_n() {
  // One bad argument at a time: first a missing callback on the shared handle, then a missing
  // handle with a real callback.
  int error = activity_start_recognition(activity_handle, kActivity, nullptr, nullptr);
  if (!check(error, expected(ACTIVITY_ERROR_INVALID_PARAMETER))) return 1;
  error = activity_start_recognition(nullptr, kActivity, utc_activity_recognition_cb, nullptr);
  if (!check(error, expected(ACTIVITY_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}

int utc_context_manager_activity_stop_recognition_p() {
  // The result is ignored on purpose of the next check: if the type is unsupported nothing has
  // started, and stop is then expected to answer NOT_STARTED.
  activity_start_recognition(activity_handle, kActivity, utc_activity_recognition_cb, nullptr);
  const int error = activity_stop_recognition(activity_handle);
  if (!check(error, expected(activity_type_supported ? ACTIVITY_ERROR_NONE : ACTIVITY_ERROR_NOT_STARTED))) return 1;
  return 0;
}

int utc_context_manager_activity_stop_recognition_n() {
  const int error = activity_stop_recognition(nullptr);
  if (!check(error, expected(ACTIVITY_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}

int utc_context_manager_activity_get_accuracy_n() {
  // Left uninitialised because only its address is passed and its value is not read.
  activity_accuracy_e accuracy;
  int error = activity_get_accuracy(nullptr, &accuracy);
  if (!check(error, expected(ACTIVITY_ERROR_INVALID_PARAMETER))) return 1;
  error = activity_get_accuracy(nullptr, nullptr);
  if (!check(error, expected(ACTIVITY_ERROR_INVALID_PARAMETER))) return 1;
  return 0;
}
