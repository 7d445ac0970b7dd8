// Toolkit-free part of the test-source scaffolding: verdict texts, banners, reporting with the
// test source's name and line, the window guard and the segmentation-fault handler. Programs
// that must not link Elementary use it alone; uitest.h adds the toolkit parts.
//
// Verdict texts carry the test source's name (its file name without directory and extension)
// and the line of the reporting statement, both taken from the caller's std::source_location.
#ifndef UITEST_CORE_H
#define UITEST_CORE_H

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
void report_no_timer(std::source_location loc = std::source_location::current());
// FAIL with a text of its own in place of the FAIL text (a verdict text with %s and %d).
void report_fail_with(const char *text, std::source_location loc = std::source_location::current());

// Window guard: false after recording FAIL without text when what the startup made is missing.
bool guard(const void *made);

// signal(SIGSEGV, sigprocess), remembering the caller's source name for the handler's text.
void install_sigprocess(std::source_location loc = std::source_location::current());
// The segmentation-fault handler: default action back, text, FAIL, and the signal raised again.
void sigprocess(int sig);

// print_verdict without details, at the caller's line (startup failures).
void print_text(const char *text, std::source_location loc = std::source_location::current());

}  // namespace uitest

#endif
