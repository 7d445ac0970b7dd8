// Shared scaffolding of the toolkit test programs: verdict texts, banners, the window guard,
// the segmentation-fault handler, main-loop runs, and the generic startup and cleanup variants.
//
// Verdict texts carry the test source's name (its file name without directory and extension)
// and the line of the reporting statement, both taken from the caller's std::source_location.
#ifndef UITEST_H
#define UITEST_H

#include <Elementary.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "tet_api.h"

namespace uitest {

inline constexpr const char startup_banner[] = "[[ TET_MSG ]]:: ============ Startup ============ ";
inline constexpr const char cleanup_banner[] = "[[ TET_MSG ]]:: ============ Cleanup ============ ";
inline constexpr const char pass_text[] = "[TET_PASS]:: %s[%d] : Test has passed..";
inline constexpr const char fail_text[] = "[TET_FAIL]:: %s[%d] : Test has failed..";
inline constexpr const char no_window_text[] = "[TET_FAIL]:: %s[%d] : Unable to create a main window..";
inline constexpr const char no_timer_text[] =
    "[TET_FAIL]:: %s[%d] : Unable to create a timer to call the function to quit from the main loop..";
inline constexpr const char segfault_text[] = "[TET_SEGFAULT]:: segmentation fault in file: %s";

// "uitest_elm_win_center" for ".../toolkit-tests/uitest_elm_win_center.cpp".
std::string_view source_name(const char *file_name);

// Formats the details that some verdict texts carry after their two dots.
std::string format_details(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes the verdict text (text with source name and line, then the details), records nothing.
void print_verdict(const char *text, std::string_view details, std::source_location loc);
// Writes the verdict text, then tet_result.
void report(int result, const char *text, std::string_view details, std::source_location loc);

template <typename... Args>
std::string details_of(const char *format, Args... args) {
    if constexpr (sizeof...(Args) == 0)
        return format;
    else
        return format_details(format, args...);
}

// uitest::report_pass(); or uitest::report_pass("h=%i", h); reports at the caller's line, after
// which the test purpose returns. report_fail likewise.
template <typename... Args>
struct report_pass {
    explicit report_pass(const char *format = "", Args... args,
                         std::source_location loc = std::source_location::current()) {
        report(TET_PASS, pass_text, details_of(format, args...), loc);
    }
};
template <typename... Args>
report_pass(const char *, Args...) -> report_pass<Args...>;
report_pass() -> report_pass<>;

template <typename... Args>
struct report_fail {
    explicit report_fail(const char *format = "", Args... args,
                         std::source_location loc = std::source_location::current()) {
        report(TET_FAIL, fail_text, details_of(format, args...), loc);
    }
};
template <typename... Args>
report_fail(const char *, Args...) -> report_fail<Args...>;
report_fail() -> report_fail<>;

void report_no_window(std::source_location loc = std::source_location::current());
// FAIL with a text of its own in place of the FAIL text (a verdict text with %s and %d).
void report_fail_with(const char *text, std::source_location loc = std::source_location::current());
void report_no_timer(std::source_location loc = std::source_location::current());

// Window guard: false after recording FAIL without text when what the startup made is missing.
bool guard(const void *made);

// signal(SIGSEGV, sigprocess), remembering the caller's source name for the handler's text.
void install_sigprocess(std::source_location loc = std::source_location::current());
// The segmentation-fault handler: default action back, text, FAIL, and the signal raised again.
void sigprocess(int sig);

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
