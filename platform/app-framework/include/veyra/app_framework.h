/* Application framework: the UI application main loop and its lifecycle callbacks. */
#ifndef VEYRA_APP_FRAMEWORK_H
#define VEYRA_APP_FRAMEWORK_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef bool (*ui_app_create_cb)(void *user_data);
typedef void (*ui_app_terminate_cb)(void *user_data);
typedef void (*ui_app_pause_cb)(void *user_data);
typedef void (*ui_app_resume_cb)(void *user_data);
typedef void (*ui_app_control_cb)(void *request, void *user_data);

/* Lifecycle record: the five callback slots, create first. Unused slots are null. */
typedef struct ui_app_lifecycle {
    ui_app_create_cb create;
    ui_app_terminate_cb terminate;
    ui_app_pause_cb pause;
    ui_app_resume_cb resume;
    ui_app_control_cb app_control;
} ui_app_lifecycle;

enum {
    UI_APP_ERROR_NONE = 0,
    UI_APP_ERROR_INVALID_PARAMETER = -22,
    UI_APP_ERROR_ALREADY_RUNNING = -114
};

/* Runs the application: calls create once on the calling thread. When create returns false
 * the application ends and 0 is returned. When it returns true, the GLib default main context
 * runs until ui_app_exit(), then terminate (if set) is called and 0 is returned.
 * A null record or create slot: UI_APP_ERROR_INVALID_PARAMETER; a call while an application
 * runs: UI_APP_ERROR_ALREADY_RUNNING. */
int ui_app_main(int argc, char **argv, ui_app_lifecycle *callback, void *user_data);

/* Ends the running application's main loop; does nothing when none runs. */
void ui_app_exit(void);

#ifdef __cplusplus
}
#endif

#endif
