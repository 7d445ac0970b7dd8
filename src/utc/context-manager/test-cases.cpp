// Test-case table of the sensor-recognition unit module.
#include <veyra/tc_entry.h>

#include "utc-context-manager.h"

// Ties each unit test to a printable name and to the startup and cleanup pair of its own family,
// activity or gesture. Every row has the same order: name, test body, startup, cleanup. The bodies
// read a handle and feature flags that only their own family's startup fills in, so a row with the
// other family's fixture would run its body on a null handle and false flags. The array carries no
// count, so the row of four nulls marks its end, and new rows belong above it. A new test also
// needs its prototype in the shared header.
tc_entry tc_array[] = {
    {"utc_context_manager_activity_is_supported_p", utc_context_manager_activity_is_supported_p, utc_context_manager_activity_startup, utc_context_manager_activity_cleanup},
    {"utc_context_manager_activity_is_supported_n", utc_context_manager_activity_is_supported_n, utc_context_manager_activity_startup, utc_context_manager_activity_cleanup},
    {"utc_context_manager_activity_create_p", utc_context_manager_activity_create_p, utc_context_manager_activity_startup, utc_context_manager_activity_cleanup},
    {"utc_context_manager_activity_create_n", utc_context_manager_activity_create_n, utc_context_manager_activity_startup, utc_context_manager_activity_cleanup},
    {"utc_context_manager_activity_release_p", utc_context_manager_activity_release_p, utc_context_manager_activity_startup, utc_context_manager_activity_cleanup},
    {"utc_context_manager_activity_release_n", utc_context_manager_activity_release_n, utc_context_manager_activity_startup, utc_context_manager_activity_cleanup},
    {"utc_context_manager_activity_start_recognition_p", utc_context_manager_activity_start_recognition_p, utc_context_manager_activity_startup, utc_context_manager_activity_cleanup},
    {"utc_context_manager_activity_start_recognition_n", utc_context_manager_activity_start_recognition_n, utc_context_manager_activity_startup, utc_context_manager_activity_cleanup},
    {"utc_context_manager_activity_stop_recognition_p", utc_context_manager_activity_stop_recognition_p, utc_context_manager_activity_startup, utc_context_manager_activity_cleanup},
    {"utc_context_manager_activity_stop_recognition_n", utc_context_manager_activity_stop_recognition_n, utc_context_manager_activity_startup, utc_context_manager_activity_cleanup},
    {"utc_context_manager_activity_get_accuracy_n", utc_context_manager_activity_get_accuracy_n, utc_context_manager_activity_startup, utc_context_manager_activity_cleanup},
    {"utc_context_manager_gesture_is_supported_p", utc_context_manager_gesture_is_supported_p, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {"utc_context_manager_gesture_is_supported_n", utc_context_manager_gesture_is_supported_n, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {"utc_context_manager_gesture_create_p", utc_context_manager_gesture_create_p, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {"utc_context_manager_gesture_create_n", utc_context_manager_gesture_create_n, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {"utc_context_manager_gesture_release_p", utc_context_manager_gesture_release_p, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {"utc_context_manager_gesture_release_n", utc_context_manager_gesture_release_n, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {"utc_context_manager_gesture_start_recognition_p", utc_context_manager_gesture_start_recognition_p, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {"utc_context_manager_gesture_start_recognition_n", utc_context_manager_gesture_start_recognition_n, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {"utc_context_manager_gesture_stop_recognition_p", utc_context_manager_gesture_stop_recognition_p, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {"utc_context_manager_gesture_stop_recognition_n", utc_context_manager_gesture_stop_recognition_n, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {"utc_context_manager_gesture_get_event_n", utc_context_manager_gesture_get_event_n, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {"utc_context_manager_gesture_get_tilt_n", utc_context_manager_gesture_get_tilt_n, utc_context_manager_gesture_startup, utc_context_manager_gesture_cleanup},
    {nullptr, nullptr, nullptr, nullptr},
};
