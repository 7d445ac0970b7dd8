// Test-case table of the sensor-recognition integration module.
#include <veyra/tc_entry.h>

#include "ITs-context-manager.h"

// Lists the module's test cases, each row giving the case's name as text, its function, and the
// startup and cleanup that belong to it. Activity cases use the activity pair and gesture cases
// the gesture pair. The array carries no count; the all-null row marks its end, so new rows go
// above it. The name is a separate string, so renaming a function means changing both.
tc_entry tc_array[] = {
    {"ITc_activity_is_supported_p", ITc_activity_is_supported_p, ITs_context_manager_activity_startup, ITs_context_manager_activity_cleanup},
    {"ITc_activity_create_release_p", ITc_activity_create_release_p, ITs_context_manager_activity_startup, ITs_context_manager_activity_cleanup},
    {"ITc_activity_start_stop_recognition_p", ITc_activity_start_stop_recognition_p, ITs_context_manager_activity_startup, ITs_context_manager_activity_cleanup},
    {"ITc_activity_get_accuracy_p", ITc_activity_get_accuracy_p, ITs_context_manager_activity_startup, ITs_context_manager_activity_cleanup},
    {"ITc_gesture_is_supported_p", ITc_gesture_is_supported_p, ITs_context_manager_gesture_startup, ITs_context_manager_gesture_cleanup},
    {"ITc_gesture_create_release_p", ITc_gesture_create_release_p, ITs_context_manager_gesture_startup, ITs_context_manager_gesture_cleanup},
    {"ITc_gesture_start_stop_recognition_p", ITc_gesture_start_stop_recognition_p, ITs_context_manager_gesture_startup, ITs_context_manager_gesture_cleanup},
    {"ITc_gesture_get_event_p", ITc_gesture_get_event_p, ITs_context_manager_gesture_startup, ITs_context_manager_gesture_cleanup},
    {nullptr, nullptr, nullptr, nullptr},
};
