/*
 * Turns a caller's source location into printed verdicts and recorded results. The report
 * functions go through report, which prints by way of print_verdict and then calls tet_result,
 * while guard records a failure without printing. install_sigprocess fills segfault_source before
 * it registers sigprocess, so the handler finds its name ready.
 */
#include "uitest_core.h"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace uitest {

namespace {

// The source name for the segmentation-fault text, kept where the handler can read it without
// allocating.
char segfault_source[256];

}  // namespace

// The directory goes first, so a dot in it cannot cut the name: "./a/b.x.cpp" gives "b". The view
// points into file_name and must not outlive it.
std::string_view source_name(const char *file_name) {
    std::string_view name(file_name);
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    return name;
}

std::string format_details(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list copy;
    // Measuring uses up an argument list, so it works on a copy and leaves ap for the real write.
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, ap);
    }
    va_end(ap);
    return out;
}

void print_verdict(const char *text, std::string_view details, std::source_location loc) {
    const std::string name(source_name(loc.file_name()));
    // The precision form prints details by length, since a string_view need not end in a null.
    const std::string format = std::string(text) + "%.*s";
    tet_printf(format.c_str(), name.c_str(), static_cast<int>(loc.line()), static_cast<int>(details.size()),
               details.data());
}

void report(int result, const char *text, std::string_view details, std::source_location loc) {
    print_verdict(text, details, loc);
    tet_result(result);
}

void print_text(const char *text, std::source_location loc) { print_verdict(text, {}, loc); }

void report_no_window(std::source_location loc) { report(TET_FAIL, no_window_text, {}, loc); }

void report_no_timer(std::source_location loc) { report(TET_FAIL, no_timer_text, {}, loc); }

void report_fail_with(const char *text, std::source_location loc) { report(TET_FAIL, text, {}, loc); }

bool guard(const void *made) {
    if (made) return true;
    tet_result(TET_FAIL);
    return false;
}

void install_sigprocess(std::source_location loc) {
    const std::string_view name = source_name(loc.file_name());
    const std::size_t n = std::min(name.size(), sizeof segfault_source - 1);
    std::memcpy(segfault_source, name.data(), n);
    segfault_source[n] = '\0';
    std::signal(SIGSEGV, sigprocess);
}

void sigprocess(int sig) {
    // With the default action back, the signal raised below ends the process instead of entering
    // this handler again.
    std::signal(SIGSEGV, SIG_DFL);
    tet_printf(segfault_text, segfault_source);
    tet_result(TET_FAIL);
    std::raise(sig);
}

}  // namespace uitest
