/* Service application: the main loop of an application without a window, and its event handlers. */
#ifndef VEYRA_SERVICE_APP_H
#define VEYRA_SERVICE_APP_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    APP_ERROR_NONE = 0,
    APP_ERROR_INVALID_PARAMETER = -22,
    APP_ERROR_OUT_OF_MEMORY = -12,
    APP_ERROR_INVALID_CONTEXT = -17825791,
    APP_ERROR_NO_SUCH_FILE = -2,
    APP_ERROR_ALREADY_RUNNING = -114
};

/* Event types an application may handle. */
enum {
    SERVICE_APP_EVENT_LOW_MEMORY = 0,
    SERVICE_APP_EVENT_LOW_BATTERY = 1,
    SERVICE_APP_EVENT_LANGUAGE_CHANGED = 2,
    SERVICE_APP_EVENT_REGION_FORMAT_CHANGED = 3
};

typedef struct service_app_request *app_control_h;        /* a launch request */
typedef struct service_app_event_info *app_event_info_h;  /* valid during a handler call */
typedef struct service_app_event_handler *app_event_handler_h;

typedef bool (*service_app_create_cb)(void *user_data);
typedef void (*service_app_terminate_cb)(void *user_data);
typedef void (*service_app_control_cb)(app_control_h request, void *user_data);
typedef void (*app_event_cb)(app_event_info_h event_info, void *user_data);

/* Lifecycle record: create, terminate, app control. Unused slots are null. */
typedef struct service_app_lifecycle_callback_s {
    service_app_create_cb create;
    service_app_terminate_cb terminate;
    service_app_control_cb app_control;
} service_app_lifecycle_callback_s;

/* Runs the service application: calls create once on the calling thread. When create returns
 * false the application ends and APP_ERROR_NONE is returned. When it returns true, the GLib
 * default main context runs until service_app_exit(), then terminate (if set) is called and
 * APP_ERROR_NONE is returned. A null record or create slot, or argc < 1 or a null argv:
 * APP_ERROR_INVALID_PARAMETER; a call while a service application runs:
 * APP_ERROR_ALREADY_RUNNING. */
int service_app_main(int argc, char **argv, service_app_lifecycle_callback_s *callback, void *user_data);

/* Makes a running service_app_main return; does nothing when none runs. Async-signal-safe:
 * it may be called from a signal handler that interrupted the main loop. */
void service_app_exit(void);

/* Adds a handler for an event type and writes its handle to *handle: APP_ERROR_NONE.
 * A null handle pointer or callback or an unknown event type: APP_ERROR_INVALID_PARAMETER,
 * *handle left alone. */
int service_app_add_event_handler(app_event_handler_h *handle, int event_type, app_event_cb callback,
                                  void *user_data);

/* Removes a handler added before: APP_ERROR_NONE. A handle that is not a live handler (null,
 * removed already, never handed out): APP_ERROR_INVALID_PARAMETER, never dereferenced. */
int service_app_remove_event_handler(app_event_handler_h handle);

#ifdef __cplusplus
}
#endif

#endif
