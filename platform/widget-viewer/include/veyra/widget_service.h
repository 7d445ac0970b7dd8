// Stand-in for the platform's widget service: widget sizes by size type.
#pragma once

#include <veyra/widget_errors.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes the pixel size of a size type (a single bit 0x1 to 0x40, README.md); 0, or WIDGET_ERROR_INVALID_PARAMETER for an unknown
// type or a null out-argument (nothing written then).
int widget_service_get_size(int type, int* width, int* height);

#ifdef __cplusplus
}
#endif
