/*
 * Turns numeric codes into text for logs, with one switch per kind of code and a default text for
 * numbers that have no case. The functions keep no state and can be called in any order. An event
 * number alone can stand for several events, so there are two event lookups: one takes the number
 * only and lists the names that share it, the other also takes the gesture type, and borrows the
 * type table for gestures whose event needs no further detail.
 */
#include "context-manager-names.h"

#include <veyra/context_manager.h>
#include <veyra/system_information.h>

// The parameter is a plain int, so a result can be passed without a cast even when it is no member
// of the enumeration; 1, for example, gives the default text.
const char* ContextManagerGetActivityError(int error) {
  switch (error) {
    case ACTIVITY_ERROR_NONE: return "ACTIVITY_ERROR_NONE";
    case ACTIVITY_ERROR_INVALID_PARAMETER: return "ACTIVITY_ERROR_INVALID_PARAMETER";
    case ACTIVITY_ERROR_INVALID_OPERATION: return "ACTIVITY_ERROR_INVALID_OPERATION";
    case ACTIVITY_ERROR_OUT_OF_MEMORY: return "ACTIVITY_ERROR_OUT_OF_MEMORY";
    case ACTIVITY_ERROR_PERMISSION_DENIED: return "ACTIVITY_ERROR_PERMISSION_DENIED";
    case ACTIVITY_ERROR_ALREADY_STARTED: return "ACTIVITY_ERROR_ALREADY_STARTED";
    case ACTIVITY_ERROR_NOT_STARTED: return "ACTIVITY_ERROR_NOT_STARTED";
    case ACTIVITY_ERROR_OPERATION_FAILED: return "ACTIVITY_ERROR_OPERATION_FAILED";
    case ACTIVITY_ERROR_NOT_SUPPORTED: return "ACTIVITY_ERROR_NOT_SUPPORTED";
    default: return "Undefined Activity Error";
  }
}

// The tests expect the same numbers here as in the activity table, such as -22 for an invalid
// parameter. Calling the wrong one of the two therefore still yields a believable name, only with
// the wrong prefix.
const char* ContextManagerGetGestureError(int error) {
  switch (error) {
    case GESTURE_ERROR_NONE: return "GESTURE_ERROR_NONE";
    case GESTURE_ERROR_INVALID_PARAMETER: return "GESTURE_ERROR_INVALID_PARAMETER";
    case GESTURE_ERROR_INVALID_OPERATION: return "GESTURE_ERROR_INVALID_OPERATION";
    case GESTURE_ERROR_OUT_OF_MEMORY: return "GESTURE_ERROR_OUT_OF_MEMORY";
    case GESTURE_ERROR_PERMISSION_DENIED: return "GESTURE_ERROR_PERMISSION_DENIED";
    case GESTURE_ERROR_ALREADY_STARTED: return "GESTURE_ERROR_ALREADY_STARTED";
    case GESTURE_ERROR_NOT_STARTED: return "GESTURE_ERROR_NOT_STARTED";
    case GESTURE_ERROR_OPERATION_FAILED: return "GESTURE_ERROR_OPERATION_FAILED";
    case GESTURE_ERROR_NOT_SUPPORTED: return "GESTURE_ERROR_NOT_SUPPORTED";
    default: return "Undefined Gesture Error";
  }
}

// The named types start at 1, so a variable left at zero shows up as undefined.
const char* ContextManagerGetActivityType(int type) {
  switch (type) {
    case ACTIVITY_STATIONARY: return "ACTIVITY_STATIONARY";
    case ACTIVITY_WALK: return "ACTIVITY_WALK";
    case ACTIVITY_RUN: return "ACTIVITY_RUN";
    case ACTIVITY_IN_VEHICLE: return "ACTIVITY_IN_VEHICLE";
    default: return "Undefined Activity Type";
  }
}

// Unlike the types, accuracies start at 0, so a zeroed variable reads as ACTIVITY_ACCURACY_LOW and
// not as undefined.
const char* ContextManagerGetActivityAccuracy(int accuracy) {
  switch (accuracy) {
    case ACTIVITY_ACCURACY_LOW: return "ACTIVITY_ACCURACY_LOW";
    case ACTIVITY_ACCURACY_MID: return "ACTIVITY_ACCURACY_MID";
    case ACTIVITY_ACCURACY_HIGH: return "ACTIVITY_ACCURACY_HIGH";
    default: return "Undefined Activity Accuracy";
  }
}

// ContextManagerGetGestureEvent2 also returns these texts, so changing one changes its results
// too.
const char* ContextManagerGetGestureType(int type) {
  switch (type) {
    case GESTURE_DOUBLE_TAP: return "GESTURE_DOUBLE_TAP";
    case GESTURE_MOVE_TO_EAR: return "GESTURE_MOVE_TO_EAR";
    case GESTURE_NO_MOVE: return "GESTURE_NO_MOVE";
    case GESTURE_PICK_UP: return "GESTURE_PICK_UP";
    case GESTURE_SHAKE: return "GESTURE_SHAKE";
    case GESTURE_SNAP: return "GESTURE_SNAP";
    case GESTURE_TILT: return "GESTURE_TILT";
    case GESTURE_TURN_FACE_DOWN: return "GESTURE_TURN_FACE_DOWN";
    default: return "Undefined Gesture Type";
  }
}

const char* ContextManagerGetGestureOption(int option) {
  switch (option) {
    case GESTURE_OPTION_DEFAULT: return "GESTURE_OPTION_DEFAULT";
    case GESTURE_OPTION_ALWAYS_ON: return "GESTURE_OPTION_ALWAYS_ON";
    default: return "Undefined Gesture Option";
  }
}

// Without the gesture type a shared number cannot be resolved, so 1 and 2 return texts that join
// their possible names with "or". Names of equal value cannot have cases of their own, because
// duplicate case labels do not compile.
const char* ContextManagerGetGestureEvent(int event) {
  switch (event) {
    case GESTURE_EVENT_NONE: return "GESTURE_EVENT_NONE";
    case GESTURE_EVENT_DETECTED: return "GESTURE_EVENT_DETECTED or GESTURE_SHAKE_DETECTED or GESTURE_SNAP_X_NEGATIVE";
    case GESTURE_SHAKE_FINISHED: return "GESTURE_SHAKE_FINISHED or GESTURE_SNAP_X_POSITIVE";
    case GESTURE_SNAP_Y_NEGATIVE: return "GESTURE_SNAP_Y_NEGATIVE";
    case GESTURE_SNAP_Y_POSITIVE: return "GESTURE_SNAP_Y_POSITIVE";
    case GESTURE_SNAP_Z_NEGATIVE: return "GESTURE_SNAP_Z_NEGATIVE";
    case GESTURE_SNAP_Z_POSITIVE: return "GESTURE_SNAP_Z_POSITIVE";
    default: return "Undefined Gesture Event";
  }
}

const char* ContextManagerGetGestureEvent2(int type, int event) {
  // Tested before the type, so event 0 gives this text even for an unknown type such as 9.
  if (event == GESTURE_EVENT_NONE) return "GESTURE_EVENT_NONE";
  switch (type) {
    case GESTURE_DOUBLE_TAP:
    case GESTURE_MOVE_TO_EAR:
    case GESTURE_NO_MOVE:
    case GESTURE_PICK_UP:
    case GESTURE_TILT:
    case GESTURE_TURN_FACE_DOWN:
      // For these gestures the type name stands for any nonzero event, and the number itself is
      // not checked: type 4 with event 9 gives GESTURE_PICK_UP.
      return ContextManagerGetGestureType(type);
    case GESTURE_SHAKE:
      return event == GESTURE_SHAKE_FINISHED ? "GESTURE_SHAKE_FINISHED" : "Undefined Shake Event";
    case GESTURE_SNAP:
      // The type is known to be a snap here, so 3 to 6 name one axis and direction each.
      switch (event) {
        case GESTURE_SNAP_Y_NEGATIVE: return "GESTURE_SNAP_Y_NEGATIVE";
        case GESTURE_SNAP_Y_POSITIVE: return "GESTURE_SNAP_Y_POSITIVE";
        case GESTURE_SNAP_Z_NEGATIVE: return "GESTURE_SNAP_Z_NEGATIVE";
        case GESTURE_SNAP_Z_POSITIVE: return "GESTURE_SNAP_Z_POSITIVE";
        default: return "Undefined Snap Event";
      }
    default:
      return "Undefined Gesture Event";
  }
}

// The same number can mean different things across tables: -5 is an I/O error here but has no name
// in the gesture error table.
const char* Context_Manager_System_Info_GetError(int error) {
  switch (error) {
    case SYSTEM_INFO_ERROR_NONE: return "SYSTEM_INFO_ERROR_NONE";
    case SYSTEM_INFO_ERROR_INVALID_PARAMETER: return "SYSTEM_INFO_ERROR_INVALID_PARAMETER";
    case SYSTEM_INFO_ERROR_OUT_OF_MEMORY: return "SYSTEM_INFO_ERROR_OUT_OF_MEMORY";
    case SYSTEM_INFO_ERROR_IO_ERROR: return "SYSTEM_INFO_ERROR_IO_ERROR";
    default: return "Unknown error";
  }
}
