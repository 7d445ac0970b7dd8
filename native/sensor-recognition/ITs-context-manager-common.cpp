/*
 * Turns asynchronous recognition callbacks into a blocking wait, and holds the globals through
 * which callbacks and test bodies exchange results. A test clears the flags, starts recognition
 * and waits; the wait runs a GLib main loop that either a callback or the time-out source ends
 * through the same quit function. The loop pointer is non-null just while a wait is in progress,
 * which makes a quit at another time harmless.
 */
#include "ITs-context-manager-common.h"

#include <veyra/system_information.h>
#include <veyra/tclog.h>

GMainLoop* g_pContextManagerMainLoop = nullptr;
bool g_bIsActivityFeatureSupported = false;
bool g_bIsGestureFeatureSupported = false;
bool g_bCallbackOccured = false;
bool g_bCallbackResult = false;
int g_nActivityType = 0;
int g_nGestureType = 0;

namespace {
// Id of the wait's time-out source while it is attached; 0 once it has fired.
guint g_nContextManagerTimeoutId = 0;
}  // namespace

void ContextManagerQuitWait() {
  if (g_pContextManagerMainLoop == nullptr) return;
  g_main_loop_quit(g_pContextManagerMainLoop);
  // Dropping the reference inside the wait is possible because g_main_loop_run holds one of its
  // own until it returns.
  g_main_loop_unref(g_pContextManagerMainLoop);
  g_pContextManagerMainLoop = nullptr;
}

gboolean ContextManagerTimeout(gpointer data) {
  g_nContextManagerTimeoutId = 0;  // the source goes away when this returns false
  // data is the loop pointer given to g_timeout_add; it is tested but not dereferenced.
  if (data != nullptr) ContextManagerQuitWait();
  veyra::tclog::sensor("Callback Time-out \\n");
  return FALSE;
}

void ContextManagerWaitForCallback() {
  g_pContextManagerMainLoop = g_main_loop_new(nullptr, FALSE);
  g_nContextManagerTimeoutId = g_timeout_add(CONTEXT_MANAGER_CALLBACK_TIMEOUT, ContextManagerTimeout,
                                             g_pContextManagerMainLoop);
  g_main_loop_run(g_pContextManagerMainLoop);
  // A time-out that fired has removed its own source; removing it again is a GLib critical.
  if (g_nContextManagerTimeoutId != 0) g_source_remove(g_nContextManagerTimeoutId);
  g_nContextManagerTimeoutId = 0;
  g_pContextManagerMainLoop = nullptr;
}

bool Context_Manager_Check_System_Info_Feature_Supported(const char* key) {
  if (key == nullptr) {
    veyra::tclog::sensor("Null key value passed to function : Context_Manager_Check_System_Info_Feature_Supported\\n");
    return false;
  }
  bool bValue = false;
  const int nRet = system_info_get_platform_bool(key, &bValue);
  if (nRet != SYSTEM_INFO_ERROR_NONE) {
    veyra::tclog::sensor("system_info_get_platform_bool returned (error = %s) for (key = %s)\\n",
                         Context_Manager_System_Info_GetError(nRet), key);
    return false;
  }
  // Both outcomes are logged, so a later NOT_SUPPORTED expectation can be traced to the platform's
  // answer.
  if (bValue)
    veyra::tclog::sensor("system_info_get_platform_bool returned supported status feature for (key = %s)\\n", key);
  else
    veyra::tclog::sensor("system_info_get_platform_bool returned unsupported feature capability for (key = %s)\\n", key);
  return bValue;
}
