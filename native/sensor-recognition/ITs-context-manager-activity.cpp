// Activity recognition integration tests.
#include <sys/stat.h>

#include <cstdint>

#include <veyra/measure.h>
#include <veyra/system_information.h>
#include <veyra/tclog.h>

#include "ITs-context-manager-common.h"
#include "ITs-context-manager.h"

namespace {

using veyra::tclog::sensor;
namespace measure = veyra::measure;

constexpr int kActivityTypes[] = {ACTIVITY_STATIONARY, ACTIVITY_WALK, ACTIVITY_RUN, ACTIVITY_IN_VEHICLE};
// Printed as the iteration total of the support test, where one pass asks about four types; keep
// it in step with the array above.
constexpr int kActivityTypeCount = 4;
// Repetitions per test, and also of the accuracy query inside its callback. A start/stop round can
// wait 10 seconds after the start and another 10 after the stop, so raising this lengthens the run
// quickly.
constexpr int kIterations = 1;
constexpr activity_type_e kTestedActivity = ACTIVITY_STATIONARY;

// Judges a result by the feature flag: NOT_SUPPORTED without the feature, NONE with it.
bool ActivityResultPasses(int nRet) {
  // The match is exact both ways: without the feature, a call that returns ACTIVITY_ERROR_NONE
  // counts as a failure too.
  return g_bIsActivityFeatureSupported ? nRet == ACTIVITY_ERROR_NONE : nRet == ACTIVITY_ERROR_NOT_SUPPORTED;
}

// First step of the start/stop and accuracy tests. Returns -1 to go on, else the verdict.
int ActivitySupportPrecondition() {
  bool bSupported = false;
  // Called even when the feature is absent, because the error code it then returns is itself under
  // test.
  const int nRet = activity_is_supported(kTestedActivity, &bSupported);
  if (!g_bIsActivityFeatureSupported) {
    if (nRet == ACTIVITY_ERROR_NOT_SUPPORTED) return 0;
    sensor("activity_is_supported() returned %s error for unsupported feature\\n", ContextManagerGetActivityError(nRet));
    return 1;
  }
  if (nRet != ACTIVITY_ERROR_NONE) {
    sensor("Precondition API activity_is_supported failed for activity type = %s, error returned = %s\\n",
           ContextManagerGetActivityType(kTestedActivity), ContextManagerGetActivityError(nRet));
    return 1;
  }
  // The feature can be present while this one activity is not. That is a skip, and it is reported
  // as a pass (0).
  if (!bSupported) {
    sensor("activity type = %s is not supported in the current device. Skipping test\\n",
           ContextManagerGetActivityType(kTestedActivity));
    return 0;
  }
  return -1;
}

}  // namespace

// Records one recognition event for the start/stop test, which reads the three globals after its
// wait. The occurred flag is set whatever the error, so the test can tell a callback that reported
// an error from one that never came.
void activity_recognition_callback_check_type(activity_type_e activity, activity_data_h, std::int64_t,
                                              activity_error_e error, void*) {
  g_bCallbackOccured = true;
  // Quitting first does not cut this function short: g_main_loop_quit merely marks the loop to
  // stop, and a callback dispatched by that loop finishes before the wait returns. Outside a wait
  // the call does nothing.
  ContextManagerQuitWait();
  g_nActivityType = activity;
  g_bCallbackResult = error == ACTIVITY_ERROR_NONE;
}

void activity_recognition_callback_check_accuracy(activity_type_e activity, activity_data_h data, std::int64_t,
                                                  activity_error_e error, void*) {
  g_bCallbackOccured = true;
  ContextManagerQuitWait();
  g_nActivityType = activity;
  // Without a good event there is no accuracy to ask for. The waiting test then finds the callback
  // occurred but its result false, and logs an invalid result.
  if (error != ACTIVITY_ERROR_NONE) {
    g_bCallbackResult = false;
    return;
  }
  int nFailCount = 0;
  for (int nLoopCount = 0; nLoopCount < kIterations; ++nLoopCount) {
    // Just a starting value: the test judges the returned error code and does not look at the
    // accuracy itself.
    activity_accuracy_e eAccuracy = ACTIVITY_ACCURACY_LOW;
    const int nRet = measure::measured_call(measure::context_manager, nullptr, nullptr,
                                            [&] { return activity_get_accuracy(data, &eAccuracy); });
    if (nRet != ACTIVITY_ERROR_NONE) {
      sensor("activity_get_accuracy failed on iteration %d for activity type = %s, error returned = %s\\n",
             nLoopCount, ContextManagerGetActivityType(activity), ContextManagerGetActivityError(nRet));
      ++nFailCount;
    }
  }
  // The summary is logged here and not in the test body, because the failure count is local to
  // this callback; the body sees it reduced to g_bCallbackResult.
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "activity_get_accuracy", nFailCount, kIterations);
  g_bCallbackResult = nFailCount == 0;
}

// Must run before the test bodies, which choose their expected error code by the flag set here. A
// feature key that cannot be read gives false, so the bodies then expect NOT_SUPPORTED.
void ITs_context_manager_activity_startup() {
  veyra::tclog::remove_stale_log();
  g_bIsActivityFeatureSupported = Context_Manager_Check_System_Info_Feature_Supported(VEYRA_FEATURE_ACTIVITY_RECOGNITION);
}

void ITs_context_manager_activity_cleanup() {}

// Asks about each listed type and judges the error code alone. A type reported as unsupported
// through bSupported still passes, provided the call itself succeeds.
int ITc_activity_is_supported_p() {
  sensor("Starting test : %s\\n", "ITc_activity_is_supported_p");
  int nFailCount = 0;
  for (int nLoopCount = 0; nLoopCount < kIterations; ++nLoopCount) {
    for (const int nType : kActivityTypes) {
      bool bSupported = false;
      const int nRet = measure::measured_call(measure::context_manager, nullptr, nullptr, [&] {
        return activity_is_supported(static_cast<activity_type_e>(nType), &bSupported);
      });
      if (ActivityResultPasses(nRet)) continue;
      if (!g_bIsActivityFeatureSupported)
        sensor("activity_is_supported() returned %s error for unsupported feature on iteration %d for activity type = %s\\n",
               ContextManagerGetActivityError(nRet), nLoopCount, ContextManagerGetActivityType(nType));
      else
        sensor("activity_is_supported failed on iteration %d for activity type = %s, error returned = %s\\n",
               nLoopCount, ContextManagerGetActivityType(nType), ContextManagerGetActivityError(nRet));
      ++nFailCount;
    }
  }
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "activity_is_supported", nFailCount, kActivityTypeCount);
  return nFailCount > 0 ? 1 : 0;
}

int ITc_activity_create_release_p() {
  sensor("Starting test : %s\\n", "ITc_activity_create_release_p");
  int nCreateFailCount = 0;
  int nReleaseFailCount = 0;
  for (int nLoopCount = 0; nLoopCount < kIterations; ++nLoopCount) {
    activity_h hHandle = nullptr;
    const int nRet = measure::measured_first(measure::context_manager, nullptr,
                                             [&] { return activity_create(&hHandle); });
    // Without the feature, creation has to be refused and there is no handle to release, so the
    // round ends here either way. A correct refusal leaves both counts at 0 and the test passes.
    if (!g_bIsActivityFeatureSupported) {
      if (nRet != ACTIVITY_ERROR_NOT_SUPPORTED) {
        sensor("activity_create() returned %s error for unsupported feature on iteration %d\\n",
               ContextManagerGetActivityError(nRet), nLoopCount);
        ++nCreateFailCount;
      }
      continue;
    }
    if (nRet != ACTIVITY_ERROR_NONE) {
      sensor("activity_create failed on iteration %d, error returned = %s\\n", nLoopCount,
             ContextManagerGetActivityError(nRet));
      ++nCreateFailCount;
      continue;
    }
    const int nReleaseRet = measure::measured_second(measure::context_manager, nullptr, nullptr,
                                                     [&] { return activity_release(hHandle); });
    if (nReleaseRet != ACTIVITY_ERROR_NONE) {
      sensor("activity_release failed on iteration %d, error returned = %s\\n", nLoopCount,
             ContextManagerGetActivityError(nReleaseRet));
      ++nReleaseFailCount;
    }
  }
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "activity_create", nCreateFailCount, kIterations);
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "activity_release", nReleaseFailCount, kIterations);
  return nCreateFailCount > 0 || nReleaseFailCount > 0 ? 1 : 0;
}

// Each round creates a handle, starts recognition, waits for an event, stops, waits again to see
// that events have ceased, and releases the handle. Failures are counted separately for start,
// stop and the supporting create and release calls; one of any kind makes the verdict 1.
int ITc_activity_start_stop_recognition_p() {
  sensor("Starting test : %s\\n", "ITc_activity_start_stop_recognition_p");
  if (const int nVerdict = ActivitySupportPrecondition(); nVerdict >= 0) return nVerdict;

  const char* const pszType = ContextManagerGetActivityType(kTestedActivity);
  int nStartFailCount = 0;
  int nStopFailCount = 0;
  int nSupportFailCount = 0;
  for (int nLoopCount = 0; nLoopCount < kIterations; ++nLoopCount) {
    activity_h hHandle = nullptr;
    int nRet = activity_create(&hHandle);
    if (nRet != ACTIVITY_ERROR_NONE) {
      sensor("Support API activity_create failed on iteration %d, error returned = %s\\n", nLoopCount,
             ContextManagerGetActivityError(nRet));
      ++nSupportFailCount;
      continue;
    }
    // Cleared before the start, so that a value left by an earlier round or test cannot pass for
    // this round's event.
    g_bCallbackOccured = false;
    g_bCallbackResult = false;
    nRet = measure::measured_first(measure::context_manager, nullptr, [&] {
      return activity_start_recognition(hHandle, kTestedActivity, activity_recognition_callback_check_type, nullptr);
    });
    if (nRet != ACTIVITY_ERROR_NONE) {
      sensor("activity_start_recognition failed on iteration %d for activity type = %s, error returned = %s\\n",
             nLoopCount, pszType, ContextManagerGetActivityError(nRet));
      ++nStartFailCount;
      continue;
    }
    ContextManagerWaitForCallback();
    // The order matters, since the result and type are meaningful only once a callback has come.
    // At most one branch runs, so a round adds at most one start failure here. With an error
    // reported, occurred is true and result false, and the second branch is taken.
    if (!g_bCallbackOccured) {
      sensor("activity_start_recognition failed to invoke callback on iteration %d for activity type = %s\\n",
             nLoopCount, pszType);
      ++nStartFailCount;
    } else if (!g_bCallbackResult) {
      sensor("activity_start_recognition invoked callback with invalid result on iteration %d for activity type = %s\\n",
             nLoopCount, pszType);
      ++nStartFailCount;
    } else if (g_nActivityType != kTestedActivity) {
      sensor("activity_start_recognition invoked callback with mismatched activity type on iteration %d for activity type = %s, activity type returned is = %s\\n",
             nLoopCount, pszType, ContextManagerGetActivityType(g_nActivityType));
      ++nStartFailCount;
    }
    // The flag now changes its meaning: from here on, a callback is a failure.
    g_bCallbackOccured = false;
    nRet = measure::measured_second(measure::context_manager, nullptr, nullptr,
                                    [&] { return activity_stop_recognition(hHandle); });
    if (nRet != ACTIVITY_ERROR_NONE) {
      sensor("activity_stop_recognition failed on iteration %d for activity type = %s, error returned = %s\\n",
             nLoopCount, pszType, ContextManagerGetActivityError(nRet));
      ++nStopFailCount;
      continue;
    }
    // Here the time-out is the good outcome. A working stop lets the full 10 seconds pass and logs
    // the time-out message, while a late callback ends the wait early and sets the flag.
    ContextManagerWaitForCallback();
    if (g_bCallbackOccured) {
      sensor("activity_stop_recognition failed to stop callback on iteration %d for activity type = %s\\n",
             nLoopCount, pszType);
      ++nStopFailCount;
    }
    nRet = activity_release(hHandle);
    if (nRet != ACTIVITY_ERROR_NONE) {
      sensor("Support API activity_release failed, error returned = %s\\n", ContextManagerGetActivityError(nRet));
      ++nSupportFailCount;
    }
  }
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "activity_start_recognition", nStartFailCount, kIterations);
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "activity_stop_recognition", nStopFailCount, kIterations);
  return nStartFailCount > 0 || nStopFailCount > 0 || nSupportFailCount > 0 ? 1 : 0;
}

// The call under test, activity_get_accuracy, needs the data handed to a recognition callback, so
// it runs inside activity_recognition_callback_check_accuracy. This body starts recognition,
// waits, and judges what the callback left in the globals.
int ITc_activity_get_accuracy_p() {
  sensor("Starting test : %s\\n", "ITc_activity_get_accuracy_p");
  if (const int nVerdict = ActivitySupportPrecondition(); nVerdict >= 0) return nVerdict;

  const char* const pszType = ContextManagerGetActivityType(kTestedActivity);
  int nFailCount = 0;
  activity_h hHandle = nullptr;
  int nRet = activity_create(&hHandle);
  if (nRet != ACTIVITY_ERROR_NONE) {
    sensor("Support API activity_create failed, error returned = %s\\n", ContextManagerGetActivityError(nRet));
    return 1;
  }
  g_bCallbackOccured = false;
  g_bCallbackResult = false;
  // Not measured, unlike in the start/stop test: starting is a means here, and the callback
  // measures the accuracy call.
  nRet = activity_start_recognition(hHandle, kTestedActivity, activity_recognition_callback_check_accuracy, nullptr);
  if (nRet != ACTIVITY_ERROR_NONE) {
    sensor("Support API activity_start_recognition failed for activity type = %s, error returned = %s\\n", pszType,
           ContextManagerGetActivityError(nRet));
    return 1;
  }
  ContextManagerWaitForCallback();
  if (!g_bCallbackOccured) {
    sensor("Support API activity_start_recognition failed to invoke callback for activity type = %s\\n", pszType);
    ++nFailCount;
  } else if (!g_bCallbackResult) {
    sensor("Support API activity_start_recognition invoked callback with invalid result for activity type = %s\\n", pszType);
    ++nFailCount;
  } else if (g_nActivityType != kTestedActivity) {
    sensor("activity_start_recognition invoked callback with mismatched activity type for activity type = %s, activity type returned is = %s\\n",
           pszType, ContextManagerGetActivityType(g_nActivityType));
    ++nFailCount;
  }
  // Stop and release are still carried out after a failed callback check, and their own failures
  // are added to the count.
  nRet = activity_stop_recognition(hHandle);
  if (nRet != ACTIVITY_ERROR_NONE) {
    sensor("Support API activity_stop_recognition failed for activity type = %s, error returned = %s\\n", pszType,
           ContextManagerGetActivityError(nRet));
    ++nFailCount;
  }
  nRet = activity_release(hHandle);
  if (nRet != ACTIVITY_ERROR_NONE) {
    sensor("Support API activity_release failed, error returned = %s\\n", ContextManagerGetActivityError(nRet));
    ++nFailCount;
  }
  // Several failures still give 1, so the log has to tell them apart.
  return nFailCount > 0 ? 1 : 0;
}
