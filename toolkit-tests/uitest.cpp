/*
 * Sets up and tears down the Elementary toolkit around test cases, and gives them timers,
 * main-loop runs and launched-process handling. Window startups initialise the toolkit, then store
 * the new window in a variable owned by the caller; cleanup deletes that window before shutting
 * the toolkit down. Results that later steps depend on travel through caller-owned status bytes,
 * where 1 means success.
 */
#include "uitest.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace uitest {

Eina_Bool quit_timer_cb(void *) {
    ecore_main_loop_quit();
    // Returning EINA_FALSE makes Ecore drop the timer, so it fires once.
    return EINA_FALSE;
}

// Blocks until some callback quits the loop, so one of the timers, or something they trigger, has
// to do that.
void run_main_loop(std::initializer_list<Timer> timers) {
    for (const Timer &t : timers) ecore_timer_add(t.seconds, t.callback, nullptr);
    ecore_main_loop_begin();
}

bool arm_quit_timer(double seconds, Ecore_Task_Cb callback, std::source_location loc) {
    if (ecore_timer_add(seconds, callback, nullptr)) return true;
    report_no_timer(loc);
    return false;
}

// Registers the address of the holder itself, so that variable must outlive the object.
void forget_on_del(Evas_Object *&holder) {
    evas_object_event_callback_add(
        holder, EVAS_CALLBACK_DEL,
        [](void *data, Evas *, Evas_Object *obj, void *) {
            auto *h = static_cast<Evas_Object **>(data);
            // The holder may have been given another object since; the comparison keeps that newer
            // pointer intact.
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

// Writes status just on success, so the caller must set it to something other than 1 beforehand.
void toolkit_status_startup(unsigned char &status) {
    tet_infoline(startup_banner);
    if (elm_init(0, nullptr) > 0) status = 1;
}

bool startup_guard(unsigned char status, std::source_location loc) {
    if (status == 1) return true;
    report_fail_with("[TET_FAIL:: %s[%d] : Test has failed (startup was been executed unsuccessfully)..", loc);
    return false;
}

void main_window_cleanup(Evas_Object *&win) {
    // A null window, from failed creation or cleared by forget_on_del, skips the delete but still
    // shuts the toolkit down.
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
    // The call returns a running init count: elm_init has already taken the first reference, so
    // success here gives 2.
    if (elm_quicklaunch_init(0, nullptr) == 2)
        inited = 1;
    else
        print_verdict(quicklaunch_init_failed_text, {}, loc);
}

void quicklaunch_cleanup(unsigned char inited) {
    // Drops the extra quicklaunch reference if startup recorded one, before elm_shutdown releases
    // the first.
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
    // calloc zeroes both slots, so the second is the null terminator of an argv-style array. The
    // deleter frees the array alone, as the path is a string literal.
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
        // WNOHANG returns 0 while the process is still running, which leads to the deadline check
        // and a 10 ms sleep.
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;  // ended, or already reaped
        if (steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(milliseconds(10));
    }
    kill(pid, SIGKILL);
    // Reaps the killed process so no zombie remains, retrying when a signal interrupts the wait.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// For example, 0 or -1 gives false, 1 gives true at once, and 4321 waits for process 4321 and then
// gives true.
bool launched(int fork_result) {
    if (fork_result <= 0) return false;
    // The toolkit gives the started process's id; a toolkit that gives only EINA_TRUE leaves
    // nothing to wait for.
    if (fork_result > 1) wait_launched(fork_result);
    return true;
}

}  // namespace uitest
