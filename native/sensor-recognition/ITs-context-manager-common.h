// Support functions and shared state of the sensor-recognition integration module.
#pragma once

#include <glib.h>

#include <veyra/context_manager.h>

#include "context-manager-names.h"

// Time-out of one callback wait, in milliseconds.
inline constexpr guint CONTEXT_MANAGER_CALLBACK_TIMEOUT = 10000;

extern "C" {
// The loop of the callback wait in progress, or null.
extern GMainLoop* g_pContextManagerMainLoop;

// State shared by the fixtures, bodies and recognition callbacks.
extern bool g_bIsActivityFeatureSupported;
extern bool g_bIsGestureFeatureSupported;
extern bool g_bCallbackOccured;
extern bool g_bCallbackResult;
extern int g_nActivityType;
extern int g_nGestureType;
}

// GLib source callback of the callback wait: ends the wait and logs the time-out.
gboolean ContextManagerTimeout(gpointer data);

// Runs a main loop on the default context until a recognition callback or the time-out ends it.
void ContextManagerWaitForCallback();

// Ends the wait in progress, if any: quits the loop, drops its reference, clears the pointer.
void ContextManagerQuitWait();

// Reads a platform feature key through the system information; false when it cannot be read.
bool Context_Manager_Check_System_Info_Feature_Supported(const char* key);
