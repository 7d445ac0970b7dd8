#include "uitest.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace uitest {

namespace {

// The source name for the segmentation-fault text, kept where the handler can read it without
// allocating.
char segfault_source[256];

}  // namespace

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
    const std::string format = std::string(text) + "%.*s";
    tet_printf(format.c_str(), name.c_str(), static_cast<int>(loc.line()), static_cast<int>(details.size()),
               details.data());
}

void report(int result, const char *text, std::string_view details, std::source_location loc) {
    print_verdict(text, details, loc);
    tet_result(result);
}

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
    std::signal(SIGSEGV, SIG_DFL);
    tet_printf(segfault_text, segfault_source);
    tet_result(TET_FAIL);
    std::raise(sig);
}

Eina_Bool quit_timer_cb(void *) {
    ecore_main_loop_quit();
    return EINA_FALSE;
}

void run_main_loop(std::initializer_list<Timer> timers) {
    for (const Timer &t : timers) ecore_timer_add(t.seconds, t.callback, nullptr);
    ecore_main_loop_begin();
}

bool arm_quit_timer(double seconds, Ecore_Task_Cb callback, std::source_location loc) {
    if (ecore_timer_add(seconds, callback, nullptr)) return true;
    report_no_timer(loc);
    return false;
}

void forget_on_del(Evas_Object *&holder) {
    evas_object_event_callback_add(
        holder, EVAS_CALLBACK_DEL,
        [](void *data, Evas *, Evas_Object *obj, void *) {
            auto *h = static_cast<Evas_Object **>(data);
            if (*h == obj) *h = nullptr;
        },
        &holder);
}

void toolkit_startup() {
    tet_infoline(startup_banner);
    elm_init(0, nullptr);
}

namespace {

static_assert(ELM_WIN_DIALOG_BASIC == 1);
Evas_Object *add_main_window() { return elm_win_add(nullptr, "main", ELM_WIN_DIALOG_BASIC); }

}  // namespace

void main_window_startup(Evas_Object *&win, std::source_location loc) {
    toolkit_startup();
    win = add_main_window();
    if (!win) print_verdict(no_window_text, {}, loc);
}

void shown_window_startup(Evas_Object *&win, std::source_location loc) {
    main_window_startup(win, loc);
    if (win) evas_object_show(win);
}

void early_shown_window_startup(Evas_Object *&win, std::source_location loc) {
    toolkit_startup();
    win = add_main_window();
    evas_object_show(win);
    if (!win) print_verdict(no_window_text, {}, loc);
}

void main_window_cleanup(Evas_Object *&win) {
    if (win) {
        evas_object_del(win);
        win = nullptr;
    }
    elm_shutdown();
    tet_infoline(cleanup_banner);
}

void toolkit_cleanup() {
    elm_shutdown();
    tet_infoline(cleanup_banner);
}

void quicklaunch_startup(unsigned char &inited, std::source_location loc) {
    tet_infoline(startup_banner);
    elm_init(0, nullptr);
    elm_quicklaunch_mode_set(EINA_TRUE);
    inited = 0;
    if (elm_quicklaunch_init(0, nullptr) == 2)
        inited = 1;
    else
        print_verdict(quicklaunch_init_failed_text, {}, loc);
}

void quicklaunch_cleanup(unsigned char inited) {
    if (inited == 1) elm_quicklaunch_shutdown();
    elm_shutdown();
    tet_infoline(cleanup_banner);
}

void quicklaunch_mode_startup() {
    tet_infoline(startup_banner);
    elm_init(0, nullptr);
    elm_quicklaunch_mode_set(EINA_TRUE);
}

void LaunchVectorFree::operator()(char **vector) const { std::free(vector); }

LaunchVector make_launch_vector() {
    LaunchVector vector(static_cast<char **>(std::calloc(2, sizeof(char *))));
    if (vector) vector[0] = const_cast<char *>("./module.so");
    return vector;
}

namespace {

// Waits for the process to end; after the bound it is killed (it has left our process group).
void wait_launched(pid_t pid) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(launch_wait_seconds);
    for (;;) {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;  // ended, or already reaped
        if (steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(milliseconds(10));
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool launched(int fork_result) {
    if (fork_result <= 0) return false;
    // The toolkit gives the started process's id; a toolkit that gives only EINA_TRUE leaves
    // nothing to wait for.
    if (fork_result > 1) wait_launched(fork_result);
    return true;
}

}  // namespace uitest
