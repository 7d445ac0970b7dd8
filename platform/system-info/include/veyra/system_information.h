/* System information: platform feature flags by key. */
#ifndef VEYRA_SYSTEM_INFORMATION_H
#define VEYRA_SYSTEM_INFORMATION_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SYSTEM_INFO_ERROR_NONE = 0,
    SYSTEM_INFO_ERROR_INVALID_PARAMETER = -22,
    SYSTEM_INFO_ERROR_OUT_OF_MEMORY = -12,
    SYSTEM_INFO_ERROR_IO_ERROR = -5
};

/* Feature keys the test modules query. */
#define VEYRA_FEATURE_ACTIVITY_RECOGNITION "http://veyra.org/feature/sensor.activity_recognition"
#define VEYRA_FEATURE_GESTURE_RECOGNITION "http://veyra.org/feature/sensor.gesture_recognition"
#define VEYRA_FEATURE_OPENGLES_1_1 "veyra.org/feature/opengles.version.1_1"
#define VEYRA_FEATURE_OPENGLES_2_0 "veyra.org/feature/opengles.version.2_0"

/* Writes whether the platform has the feature named by key into *value and returns
 * SYSTEM_INFO_ERROR_NONE; on any other result *value is left alone. A null key or value,
 * or a key the platform does not know: SYSTEM_INFO_ERROR_INVALID_PARAMETER. */
int system_info_get_platform_bool(const char *key, bool *value);

#ifdef __cplusplus
}
#endif

#endif
