// Test cases and fixtures of the sensor-recognition unit module.
#pragma once

// Declares the fixtures and test bodies that the two recognition sources define and the test-case
// table refers to. A startup runs before a body and the matching cleanup after it, both without a
// result. A body returns 0 when its checks pass and 1 at the first failed one. The activity and
// gesture groups keep separate state, so their fixtures are not interchangeable.
void utc_context_manager_activity_startup();
void utc_context_manager_activity_cleanup();
int utc_context_manager_activity_is_supported_p();
int utc_context_manager_activity_is_supported_n();
int utc_context_manager_activity_create_p();
int utc_context_manager_activity_create_n();
int utc_context_manager_activity_release_p();
int utc_context_manager_activity_release_n();
int utc_context_manager_activity_start_recognition_p();
int utc_context_manager_activity_start_recognition_n();
int utc_context_manager_activity_stop_recognition_p();
int utc_context_manager_activity_stop_recognition_n();
int utc_context_manager_activity_get_accuracy_n();

void utc_context_manager_gesture_startup();
void utc_context_manager_gesture_cleanup();
int utc_context_manager_gesture_is_supported_p();
int utc_context_manager_gesture_is_supported_n();
int utc_context_manager_gesture_create_p();
int utc_context_manager_gesture_create_n();
int utc_context_manager_gesture_release_p();
int utc_context_manager_gesture_release_n();
int utc_context_manager_gesture_start_recognition_p();
int utc_context_manager_gesture_start_recognition_n();
int utc_context_manager_gesture_stop_recognition_p();
int utc_context_manager_gesture_stop_recognition_n();
int utc_context_manager_gesture_get_event_n();
int utc_context_manager_gesture_get_tilt_n();
