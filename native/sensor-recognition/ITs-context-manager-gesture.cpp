// Gesture recognition integration tests.
#include <cstdint>

#include <veyra/measure.h>
#include <veyra/system_information.h>
#include <veyra/tclog.h>

#include "ITs-context-manager-common.h"
#include "ITs-context-manager.h"

namespace {

using veyra::tclog::sensor;
namespace measure = veyra::measure;

// Held as int and cast back to gesture_type_e at the call. A type added here is picked up by the
// support test's loop.
constexpr int kGestureTypes[] = {GESTURE_DOUBLE_TAP, GESTURE_MOVE_TO_EAR, GESTURE_NO_MOVE, GESTURE_PICK_UP,
                                 GESTURE_SHAKE,      GESTURE_SNAP,        GESTURE_TILT,    GESTURE_TURN_FACE_DOWN};
// Printed as the support test's iteration total: one pass over the array makes eight calls. It has
// to follow the array's length.
constexpr int kGestureTypeCount = 8;
// Also sets how often the event callback repeats its query. In the start/stop test one more round
// can add two waits of up to 10 seconds.
constexpr int kIterations = 1;
constexpr gesture_type_e kTestedGesture = GESTURE_NO_MOVE;
// Passed to both start calls below, and named in their failure messages.
constexpr gesture_option_e kTestedOption = GESTURE_OPTION_ALWAYS_ON;

// Judges a result by the feature flag. With the feature, NOT_SUPPORTED is a failure; without it,
// NOT_SUPPORTED is the one code that passes.
bool GestureResultPasses(int nRet) {
  return g_bIsGestureFeatureSupported ? nRet == GESTURE_ERROR_NONE : nRet == GESTURE_ERROR_NOT_SUPPORTED;
}

// First step of the start/stop and event tests. Returns -1 to go on, else the verdict.
int GestureSupportPrecondition() {
  // Stays false if the call fails without writing to it; it is read only after the error code has
  // been found good.
  bool bSupported = false;
  const int nRet = gesture_is_supported(kTestedGesture, &bSupported);
  // The missing feature is dealt with first, since the later checks expect success. A proper
  // refusal settles the whole test as passed (0), another code as failed (1).
  if (!g_bIsGestureFeatureSupported) {
    if (nRet == GESTURE_ERROR_NOT_SUPPORTED) return 0;
    sensor("gesture_is_supported() returned %s error for unsupported feature\\n", ContextManagerGetGestureError(nRet));
    return 1;
  }
  if (nRet != GESTURE_ERROR_NONE) {
    sensor("Precondition API gesture_is_supported failed for gesture type = %s, error returned = %s\\n",
           ContextManagerGetGestureType(kTestedGesture), ContextManagerGetGestureError(nRet));
    return 1;
  }
  // A device may have gesture recognition but lack this gesture. The caller returns the 0 as its
  // own verdict, so the skip looks like a pass and the log alone shows the difference.
  if (!bSupported) {
    sensor("gesture type = %s is not supported in the current device. Skipping test\\n",
           ContextManagerGetGestureType(kTestedGesture));
    return 0;
  }
  return -1;
}

}  // namespace

// Stores what one recognition event brought, for the start/stop test to read after its wait. It
// does not judge the gesture: the test compares the stored type with the one it asked for.
void gesture_recognition_callback_check_type(gesture_type_e gesture, gesture_data_h, std::int64_t,
                                             gesture_error_e error, void*) {
  // Set before anything else and for errors too. During the second wait of the start/stop test
  // this flag alone shows that an event came after the stop.
  g_bCallbackOccured = true;
  ContextManagerQuitWait();
  g_nGestureType = gesture;
  g_bCallbackResult = error == GESTURE_ERROR_NONE;
}

void gesture_recognition_callback_check_event(gesture_type_e gesture, gesture_data_h data, std::int64_t,
                                              gesture_error_e error, void*) {
  g_bCallbackOccured = true;
  // Merely asks the loop to stop. When that loop dispatched this callback, the event query below
  // still completes before the waiting test goes on to read the result.
  ContextManagerQuitWait();
  g_nGestureType = gesture;
  // An error leaves no event to query. The result is set to false explicitly, and the test reports
  // it as an invalid result.
  if (error != GESTURE_ERROR_NONE) {
    g_bCallbackResult = false;
    return;
  }
  int nFailCount = 0;
  for (int nLoopCount = 0; nLoopCount < kIterations; ++nLoopCount) {
    // GESTURE_EVENT_NONE is a placeholder for the output. The value received is not compared with
    // anything; the error code decides.
    gesture_event_e eEvent = GESTURE_EVENT_NONE;
    const int nRet = measure::measured_call(measure::context_manager, nullptr, nullptr,
                                            [&] { return gesture_get_event(data, &eEvent); });
    if (nRet != GESTURE_ERROR_NONE) {
      sensor("gesture_get_event failed on iteration %d for gesture type = %s, error returned = %s\\n", nLoopCount,
             ContextManagerGetGestureType(gesture), ContextManagerGetGestureError(nRet));
      ++nFailCount;
    }
  }
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "gesture_get_event", nFailCount, kIterations);
  // Hands the local count over to the waiting test as a yes or no: with one iteration, a single
  // failed query makes it false.
  g_bCallbackResult = nFailCount == 0;
}

// Sets the flag that decides between the two expected outcomes in the test bodies, so it has to
// run before them. An unreadable key counts as an absent feature.
void ITs_context_manager_gesture_startup() {
  veyra::tclog::remove_stale_log();
  g_bIsGestureFeatureSupported = Context_Manager_Check_System_Info_Feature_Supported(VEYRA_FEATURE_GESTURE_RECOGNITION);
}

void ITs_context_manager_gesture_cleanup() {}

// Goes through the eight gesture types and checks the returned code of each query. The answer in
// bSupported is not judged, so a device lacking some gestures can still pass.
int ITc_gesture_is_supported_p() {
  sensor("Starting test : %s\\n", "ITc_gesture_is_supported_p");
  int nFailCount = 0;
  for (int nLoopCount = 0; nLoopCount < kIterations; ++nLoopCount) {
    for (const int nType : kGestureTypes) {
      bool bSupported = false;
      const int nRet = measure::measured_call(measure::context_manager, nullptr, nullptr, [&] {
        return gesture_is_supported(static_cast<gesture_type_e>(nType), &bSupported);
      });
      if (GestureResultPasses(nRet)) continue;
      // The same failure is worded by what was expected: a refusal that did not come, or a success
      // that did not.
      if (!g_bIsGestureFeatureSupported)
        sensor("gesture_is_supported() returned %s error for unsupported feature on iteration %d for gesture type = %s\\n",
               ContextManagerGetGestureError(nRet), nLoopCount, ContextManagerGetGestureType(nType));
      else
        sensor("gesture_is_supported failed on iteration %d for gesture type = %s, error returned = %s\\n",
               nLoopCount, ContextManagerGetGestureType(nType), ContextManagerGetGestureError(nRet));
      ++nFailCount;
    }
  }
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "gesture_is_supported", nFailCount, kGestureTypeCount);
  return nFailCount > 0 ? 1 : 0;
}

// Measures creation and release as a pair, the first and second call of one round. The two have
// separate counts and summary lines, and a failure in either makes the verdict 1.
int ITc_gesture_create_release_p() {
  sensor("Starting test : %s\\n", "ITc_gesture_create_release_p");
  int nCreateFailCount = 0;
  int nReleaseFailCount = 0;
  for (int nLoopCount = 0; nLoopCount < kIterations; ++nLoopCount) {
    gesture_h hHandle = nullptr;
    const int nRet = measure::measured_first(measure::context_manager, nullptr,
                                             [&] { return gesture_create(&hHandle); });
    // Creation must be refused when the feature is absent. The round ends here even if it was not,
    // so the release count stays 0 and its summary line shows no failures.
    if (!g_bIsGestureFeatureSupported) {
      if (nRet != GESTURE_ERROR_NOT_SUPPORTED) {
        sensor("gesture_create() returned %s error for unsupported feature on iteration %d\\n",
               ContextManagerGetGestureError(nRet), nLoopCount);
        ++nCreateFailCount;
      }
      continue;
    }
    // A failed creation skips the release, so it counts once, as a creation failure.
    if (nRet != GESTURE_ERROR_NONE) {
      sensor("gesture_create failed on iteration %d, error returned = %s\\n", nLoopCount,
             ContextManagerGetGestureError(nRet));
      ++nCreateFailCount;
      continue;
    }
    const int nReleaseRet = measure::measured_second(measure::context_manager, nullptr, nullptr,
                                                     [&] { return gesture_release(hHandle); });
    if (nReleaseRet != GESTURE_ERROR_NONE) {
      sensor("gesture_release failed on iteration %d, error returned = %s\\n", nLoopCount,
             ContextManagerGetGestureError(nReleaseRet));
      ++nReleaseFailCount;
    }
  }
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "gesture_create", nCreateFailCount, kIterations);
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "gesture_release", nReleaseFailCount, kIterations);
  return nCreateFailCount > 0 || nReleaseFailCount > 0 ? 1 : 0;
}

// Checks both directions of control over the callback: after the start an event has to arrive
// within the wait, and after the stop none may arrive during a second wait. Create and release are
// supporting calls with a count of their own, which still affects the verdict.
int ITc_gesture_start_stop_recognition_p() {
  sensor("Starting test : %s\\n", "ITc_gesture_start_stop_recognition_p");
  // A verdict of 0 or 1 ends the test before a handle is created; -1 is the one value that lets it
  // go on.
  if (const int nVerdict = GestureSupportPrecondition(); nVerdict >= 0) return nVerdict;

  const char* const pszType = ContextManagerGetGestureType(kTestedGesture);
  const char* const pszOption = ContextManagerGetGestureOption(kTestedOption);
  int nStartFailCount = 0;
  int nStopFailCount = 0;
  int nSupportFailCount = 0;
  for (int nLoopCount = 0; nLoopCount < kIterations; ++nLoopCount) {
    gesture_h hHandle = nullptr;
    int nRet = gesture_create(&hHandle);
    if (nRet != GESTURE_ERROR_NONE) {
      sensor("Precondition API gesture_create failed on iteration %d, error returned = %s\\n", nLoopCount,
             ContextManagerGetGestureError(nRet));
      ++nSupportFailCount;
      continue;
    }
    g_bCallbackOccured = false;
    // Starting from false means that a callback has to report success before the round can pass.
    g_bCallbackResult = false;
    nRet = measure::measured_first(measure::context_manager, nullptr, [&] {
      return gesture_start_recognition(hHandle, kTestedGesture, kTestedOption, gesture_recognition_callback_check_type,
                                       nullptr);
    });
    if (nRet != GESTURE_ERROR_NONE) {
      sensor("gesture_start_recognition failed on iteration %d for gesture type = %s and gesture option = %s, error returned = %s\\n",
             nLoopCount, pszType, pszOption, ContextManagerGetGestureError(nRet));
      ++nStartFailCount;
      continue;
    }
    ContextManagerWaitForCallback();
    // Checked from the general to the particular: no event, an event with an error, an event for
    // another gesture. The first that applies is logged and counted, so one bad event is not
    // counted twice.
    if (!g_bCallbackOccured) {
      sensor("gesture_start_recognition failed to invoke callback on iteration %d for gesture type = %s and gesture option = %s\\n",
             nLoopCount, pszType, pszOption);
      ++nStartFailCount;
    } else if (!g_bCallbackResult) {
      sensor("gesture_start_recognition invoked callback with invalid result on iteration %d for gesture type = %s and gesture option = %s\\n",
             nLoopCount, pszType, pszOption);
      ++nStartFailCount;
    } else if (g_nGestureType != kTestedGesture) {
      sensor("gesture_start_recognition invoked callback with mismatched gesture type on iteration %d for gesture type = %s and gesture option = %s, gesture type returned is = %s\\n",
             nLoopCount, pszType, pszOption, ContextManagerGetGestureType(g_nGestureType));
      ++nStartFailCount;
    }
    // Needed because the successful start has just set the flag; left true, it would look like an
    // event after the stop.
    g_bCallbackOccured = false;
    nRet = measure::measured_second(measure::context_manager, nullptr, nullptr,
                                    [&] { return gesture_stop_recognition(hHandle); });
    if (nRet != GESTURE_ERROR_NONE) {
      sensor("gesture_stop_recognition failed on iteration %d for gesture type = %s and gesture option = %s, error returned = %s\\n",
             nLoopCount, pszType, pszOption, ContextManagerGetGestureError(nRet));
      ++nStopFailCount;
      continue;
    }
    // Success means waiting out the whole time-out, so a passing round takes at least 10 seconds
    // and logs a time-out message. An event in this period quits the loop early and is counted
    // below.
    ContextManagerWaitForCallback();
    if (g_bCallbackOccured) {
      sensor("gesture_stop_recognition failed to stop callback on iteration %d for gesture type = %s and gesture option = %s\\n",
             nLoopCount, pszType, pszOption);
      ++nStopFailCount;
    }
    nRet = gesture_release(hHandle);
    if (nRet != GESTURE_ERROR_NONE) {
      sensor("Support API gesture_release failed, error returned = %s\\n", ContextManagerGetGestureError(nRet));
      ++nSupportFailCount;
    }
  }
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "gesture_start_recognition", nStartFailCount, kIterations);
  sensor("[%s] FAIL-COUNT: %d, NO.OF.ITERATION: %d\\n", "gesture_stop_recognition", nStopFailCount, kIterations);
  return nStartFailCount > 0 || nStopFailCount > 0 || nSupportFailCount > 0 ? 1 : 0;
}

// gesture_get_event works on the data passed to a recognition callback, so the measured call is
// made in gesture_recognition_callback_check_event. This body supplies the event by running one
// recognition and then reads the outcome from the globals. There is no loop here; repetition
// happens in the callback.
int ITc_gesture_get_event_p() {
  sensor("Starting test : %s\\n", "ITc_gesture_get_event_p");
  if (const int nVerdict = GestureSupportPrecondition(); nVerdict >= 0) return nVerdict;

  const char* const pszType = ContextManagerGetGestureType(kTestedGesture);
  const char* const pszOption = ContextManagerGetGestureOption(kTestedOption);
  int nFailCount = 0;
  gesture_h hHandle = nullptr;
  int nRet = gesture_create(&hHandle);
  if (nRet != GESTURE_ERROR_NONE) {
    sensor("Precondition API gesture_create failed, error returned = %s\\n", ContextManagerGetGestureError(nRet));
    return 1;
  }
  g_bCallbackOccured = false;
  g_bCallbackResult = false;
  // The callback differs from the start/stop test's: this one also queries the event before
  // reporting its result.
  nRet = gesture_start_recognition(hHandle, kTestedGesture, kTestedOption, gesture_recognition_callback_check_event,
                                   nullptr);
  if (nRet != GESTURE_ERROR_NONE) {
    sensor("Support API gesture_start_recognition failed for gesture type = %s and gesture option = %s, error returned = %s\\n",
           pszType, pszOption, ContextManagerGetGestureError(nRet));
    return 1;
  }
  ContextManagerWaitForCallback();
  if (!g_bCallbackOccured) {
    sensor("Support API gesture_start_recognition failed to invoke callback for gesture type = %s and gesture option = %s\\n",
           pszType, pszOption);
    ++nFailCount;
  } else if (!g_bCallbackResult) {
    // Reached in two cases: recognition reported an error, or gesture_get_event failed inside the
    // callback. In the second case the callback has logged the failing code already.
    sensor("Support API gesture_start_recognition invoked callback with invalid result for gesture type = %s and gesture option = %s\\n",
           pszType, pszOption);
    ++nFailCount;
  } else if (g_nGestureType != kTestedGesture) {
    sensor("gesture_start_recognition invoked callback with mismatched gesture type for gesture type = %s and gesture option = %s, gesture type returned is = %s\\n",
           pszType, pszOption, ContextManagerGetGestureType(g_nGestureType));
    ++nFailCount;
  }
  // Runs whatever the callback check found, so a missing event does not leave recognition running.
  // No second wait follows, as stopping is tested elsewhere.
  nRet = gesture_stop_recognition(hHandle);
  if (nRet != GESTURE_ERROR_NONE) {
    sensor("Support API gesture_stop_recognition failed for gesture type = %s and gesture option = %s, error returned = %s\\n",
           pszType, pszOption, ContextManagerGetGestureError(nRet));
    ++nFailCount;
  }
  nRet = gesture_release(hHandle);
  if (nRet != GESTURE_ERROR_NONE) {
    sensor("Support API gesture_release failed, error returned = %s\\n", ContextManagerGetGestureError(nRet));
    ++nFailCount;
  }
  // The callback check, stop and release can add one failure each, up to 3, but the verdict is 0
  // or 1.
  return nFailCount > 0 ? 1 : 0;
}
