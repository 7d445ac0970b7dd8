// Shared scaffolding of the toolkit test programs: uitest_core.h (verdict texts, banners, the
// window guard, the segmentation-fault handler) with main-loop runs and the generic startup and
// cleanup variants.
#ifndef UITEST_H
#define UITEST_H

#include <Elementary.h>

#include <initializer_list>
#include <memory>
#include <source_location>

#include "uitest_core.h"

namespace uitest {

// Timer callback that quits the main loop once.
Eina_Bool quit_timer_cb(void *data);

struct Timer {
    double seconds;
    Ecore_Task_Cb callback;
};
// Arms the timers (creation not tested) and runs the main loop until one of them quits it.
void run_main_loop(std::initializer_list<Timer> timers);
// The quit timer of programs that test its creation: false after the no-timer text.
bool arm_quit_timer(double seconds, Ecore_Task_Cb callback = quit_timer_cb,
                    std::source_location loc = std::source_location::current());

// Clears the holder when the object is deleted (by the toolkit, e.g. an autodel window that the
// window manager closed), so that the program never uses a deleted object.
void forget_on_del(Evas_Object *&holder);

// Generic startups.
void toolkit_startup();
void main_window_startup(Evas_Object *&win, std::source_location loc = std::source_location::current());
void shown_window_startup(Evas_Object *&win, std::source_location loc = std::source_location::current());
void early_shown_window_startup(Evas_Object *&win, std::source_location loc = std::source_location::current());

// Toolkit-status startup: Startup banner; elm_init; status 1 when it gave more than 0.
void toolkit_status_startup(unsigned char &status);
// Startup guard of the toolkit-status programs: false after the startup text and FAIL when the
// startup did not succeed.
bool startup_guard(unsigned char status, std::source_location loc = std::source_location::current());

// Generic cleanups.
void main_window_cleanup(Evas_Object *&win);
void toolkit_cleanup();

// Quick launch.
inline constexpr const char quicklaunch_init_failed_text[] = "[TET_FAIL]:: %s[%d] : Quick launch init has failed..";
inline constexpr const char sub_init_failed_text[] = "[TET_FAIL]:: %s[%d] : elm_quicklaunch_sub_init() has failed..";
inline constexpr const char sub_shutdown_failed_text[] =
    "[TET_FAIL]:: %s[%d] : elm_quicklaunch_sub_shutdown() has failed..";
inline constexpr const char unable_to_fork_text[] = "[TET_FAIL]:: %s[%d] : Unable to fork quick launch..";
inline constexpr const char unable_to_prepare_text[] = "[TET_FAIL]:: %s[%d] : Unable to prepare quick launch..";

// Quick-launch startup: banner, toolkit, quick-launch mode on, quick launch initialised; inited
// is 1 when the initialisation gave 2, else the startup prints its text at the caller's line.
void quicklaunch_startup(unsigned char &inited, std::source_location loc = std::source_location::current());
// Quick-launch cleanup: quick launch shut down when inited is 1, toolkit shut down, banner.
void quicklaunch_cleanup(unsigned char inited);
// Quick-launch-mode startup: banner, toolkit, quick-launch mode on.
void quicklaunch_mode_startup();

// The argument vector handed to quick launch: the one entry "./module.so" (and a null end), on
// the heap; null when it could not be allocated.
struct LaunchVectorFree {
    void operator()(char **vector) const;
};
using LaunchVector = std::unique_ptr<char *[], LaunchVectorFree>;
LaunchVector make_launch_vector();

// True when elm_quicklaunch_fork's result says the application was started. The started process
// is waited for, and killed after launch_wait_seconds, so that it never outlives the test purpose.
inline constexpr int launch_wait_seconds = 5;
bool launched(int fork_result);

}  // namespace uitest

#endif
