// Stand-in for the platform's context manager: activity and gesture recognition.
//
// Error codes are `enum : int` so that they compare equal to the int results of the calls
// (0xFDB80001 and friends are negative ints).
#pragma once

#include <cstdint>

extern "C" {

// The hex codes do not fit in an int, and an enum with a fixed underlying type rejects a narrowing
// initialiser, so the casts are required: 0xFDB80001u becomes -38273023 and 0xC0000002u becomes
// -1073741822. Zero is used for success alone, and all the errors are negative.
enum activity_error_e : int {
  ACTIVITY_ERROR_NONE = 0,
  ACTIVITY_ERROR_INVALID_PARAMETER = -22,
  ACTIVITY_ERROR_INVALID_OPERATION = -38,
  ACTIVITY_ERROR_OUT_OF_MEMORY = -12,
  ACTIVITY_ERROR_PERMISSION_DENIED = -13,
  ACTIVITY_ERROR_ALREADY_STARTED = static_cast<int>(0xFDB80001u),
  ACTIVITY_ERROR_NOT_STARTED = static_cast<int>(0xFDB80002u),
  ACTIVITY_ERROR_OPERATION_FAILED = static_cast<int>(0xFDB80004u),
  ACTIVITY_ERROR_NOT_SUPPORTED = static_cast<int>(0xC0000002u),
};

// Holds the same numbers as activity_error_e, so a bare int result does not tell which of the two
// groups of calls produced it.
enum gesture_error_e : int {
  GESTURE_ERROR_NONE = 0,
  GESTURE_ERROR_INVALID_PARAMETER = -22,
  GESTURE_ERROR_INVALID_OPERATION = -38,
  GESTURE_ERROR_OUT_OF_MEMORY = -12,
  GESTURE_ERROR_PERMISSION_DENIED = -13,
  GESTURE_ERROR_ALREADY_STARTED = static_cast<int>(0xFDB80001u),
  GESTURE_ERROR_NOT_STARTED = static_cast<int>(0xFDB80002u),
  GESTURE_ERROR_OPERATION_FAILED = static_cast<int>(0xFDB80004u),
  GESTURE_ERROR_NOT_SUPPORTED = static_cast<int>(0xC0000002u),
};

// Numbering starts at 1, as in gesture_type_e, so a zeroed variable names no activity.
enum activity_type_e : int {
  ACTIVITY_STATIONARY = 1,
  ACTIVITY_WALK = 2,
  ACTIVITY_RUN = 3,
  ACTIVITY_IN_VEHICLE = 4,
};

// Zero is a real value here: a zero-initialised variable reads as ACTIVITY_ACCURACY_LOW, not as
// "unknown".
enum activity_accuracy_e : int {
  ACTIVITY_ACCURACY_LOW = 0,
  ACTIVITY_ACCURACY_MID = 1,
  ACTIVITY_ACCURACY_HIGH = 2,
};

enum gesture_type_e : int {
  GESTURE_DOUBLE_TAP = 1,
  GESTURE_MOVE_TO_EAR = 2,
  GESTURE_NO_MOVE = 3,
  GESTURE_PICK_UP = 4,
  GESTURE_SHAKE = 5,
  GESTURE_SNAP = 6,
  GESTURE_TILT = 7,
  GESTURE_TURN_FACE_DOWN = 8,
};

enum gesture_option_e : int {
  GESTURE_OPTION_DEFAULT = 0,
  GESTURE_OPTION_ALWAYS_ON = 1,
};

// Values overlap on purpose of the gesture: 1 is GESTURE_EVENT_DETECTED, GESTURE_SHAKE_DETECTED
// and GESTURE_SNAP_X_NEGATIVE at once. An event can be told apart only together with its
// gesture_type_e, and one switch cannot list two names that share a number.
enum gesture_event_e : int {
  GESTURE_EVENT_NONE = 0,
  GESTURE_EVENT_DETECTED = 1,
  GESTURE_SHAKE_DETECTED = 1,
  GESTURE_SHAKE_FINISHED = 2,
  GESTURE_SNAP_X_NEGATIVE = 1,
  GESTURE_SNAP_X_POSITIVE = 2,
  GESTURE_SNAP_Y_NEGATIVE = 3,
  GESTURE_SNAP_Y_POSITIVE = 4,
  GESTURE_SNAP_Z_NEGATIVE = 5,
  GESTURE_SNAP_Z_POSITIVE = 6,
};

// Each handle points to its own incomplete struct, so the compiler rejects an activity handle
// passed to a gesture call. The data handles point to const and are read through the getters
// below.
typedef struct activity_s* activity_h;
typedef struct gesture_s* gesture_h;
typedef const struct activity_data_s* activity_data_h;
typedef const struct gesture_data_s* gesture_data_h;

// `data` is valid only during the call; `timestamp` is milliseconds since the epoch.
typedef void (*activity_recognition_cb)(activity_type_e activity, activity_data_h data,
                                        std::int64_t timestamp, activity_error_e error,
                                        void* user_data);
typedef void (*gesture_recognition_cb)(gesture_type_e gesture, gesture_data_h data,
                                       std::int64_t timestamp, gesture_error_e error,
                                       void* user_data);

// The int result carries the status, so the answer itself comes back through the pointer.
int activity_is_supported(activity_type_e activity, bool* supported);
int activity_create(activity_h* handle);
int activity_release(activity_h handle);
int activity_start_recognition(activity_h handle, activity_type_e activity,
                               activity_recognition_cb callback, void* user_data);
int activity_stop_recognition(activity_h handle);
int activity_get_accuracy(activity_data_h data, activity_accuracy_e* accuracy);

int gesture_is_supported(gesture_type_e gesture, bool* supported);
int gesture_create(gesture_h* handle);
int gesture_release(gesture_h handle);
int gesture_start_recognition(gesture_h handle, gesture_type_e gesture, gesture_option_e option,
                              gesture_recognition_cb callback, void* user_data);
int gesture_stop_recognition(gesture_h handle);
int gesture_get_event(gesture_data_h data, gesture_event_e* event);
int gesture_get_tilt(gesture_data_h data, int* x, int* y);

}  // extern "C"
