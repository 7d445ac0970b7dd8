// Test cases, fixtures and recognition callbacks of the sensor-recognition integration module.
#pragma once

#include <cstdint>

#include <veyra/context_manager.h>

// Two parallel sets, one for activities and one for gestures, each made of a startup and cleanup
// pair, int-returning cases without arguments, and two recognition callbacks. The table in
// test-cases.cpp joins each case to the startup and cleanup of its own set, so a new case needs a
// row there as well as a declaration here.
void ITs_context_manager_activity_startup();
void ITs_context_manager_activity_cleanup();
int ITc_activity_is_supported_p();
int ITc_activity_create_release_p();
int ITc_activity_start_stop_recognition_p();
int ITc_activity_get_accuracy_p();
// Both activity callbacks have the same function type, so the compiler accepts either one where
// the other was meant.
void activity_recognition_callback_check_type(activity_type_e activity, activity_data_h data, std::int64_t timestamp,
                                              activity_error_e error, void* user_data);
void activity_recognition_callback_check_accuracy(activity_type_e activity, activity_data_h data,
                                                  std::int64_t timestamp, activity_error_e error, void* user_data);

void ITs_context_manager_gesture_startup();
void ITs_context_manager_gesture_cleanup();
int ITc_gesture_is_supported_p();
int ITc_gesture_create_release_p();
int ITc_gesture_start_stop_recognition_p();
int ITc_gesture_get_event_p();
void gesture_recognition_callback_check_type(gesture_type_e gesture, gesture_data_h data, std::int64_t timestamp,
                                             gesture_error_e error, void* user_data);
void gesture_recognition_callback_check_event(gesture_type_e gesture, gesture_data_h data, std::int64_t timestamp,
                                              gesture_error_e error, void* user_data);
