// Shared scaffolding of the toolkit test programs: uitest_core.h (verdict texts, banners, the
// window guard, the segmentation-fault handler) with main-loop runs and the generic startup and
// cleanup variants.
#ifndef UITEST_H
#define UITEST_H

#include <Elementary.h>

#include <initializer_list>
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

}  // namespace uitest

#endif
