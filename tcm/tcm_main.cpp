// Main flow, IC list, signals and test-purpose execution.
#include <atomic>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <string>
#include <unistd.h>

#include "tcm.h"

extern "C" {
// Runs a test program from start to exit. tet_tcm_main prepares the globals and the journal, turns
// the command line into ranges of ICs in iclist, runs the startup function, and then runs each
// defined IC's test purposes through call_tps and call_1tp. Signal handlers are part of the
// control flow: during a test purpose's function sigskip jumps back into call_1tp, which records
// UNRESOLVED and goes on, while at other times a caught signal abandons the run. The paths out go
// through tet_exit, except in a forked child, which leaves by plain exit.
sigset_t tet_blockable_sigs;
int tet_nosigreset = 0;
// Process id of the manager. A different getpid() later means that the code is running in a child
// forked by a test purpose.
pid_t toppid = 0;
icl_element *iclist = nullptr;
int liclist = 0;
int niclist = 0;
// End of the range added last, or -1 before the first. The element "all" continues from here.
long last_icend = -1;
}

namespace {

char tcm_name[] = "TCM";

// ---- IC list -------------------------------------------------------------------------------

// IC numbers beyond an int are never defined.
bool defined(long ic) {
    // The range is tested before the cast, because a number such as 4294967297 would otherwise
    // typically wrap to 1 and pass as a defined IC.
    return ic >= INT_MIN && ic <= INT_MAX && tet_isdefic(static_cast<int>(ic));
}

icl_element *iclalloc() {
    void *buffer = iclist;
    // The byte count is an int, so the list is refused before the multiplication can overflow. The
    // buffer may move when it grows, which is why iclist is assigned again below and element
    // pointers must not be kept across calls.
    if (niclist >= INT_MAX / static_cast<int>(sizeof(icl_element)) - 1 ||
        tet_buftrace(&buffer, &liclist, (niclist + 1) * static_cast<int>(sizeof(icl_element)), __FILE__, __LINE__) < 0)
        tet_exit(1);
    iclist = static_cast<icl_element *>(buffer);
    icl_element *e = &iclist[niclist++];
    e->start = 0;
    e->end = 0;
    return e;
}

void add_element(int start, int end) {
    icl_element *e = iclalloc();
    e->start = start;
    e->end = end;
    last_icend = end;
}

void not_defined(long ic) {
    char msg[80];
    snprintf(msg, sizeof msg, "IC %ld is not defined for this test case", ic);
    tet_error(0, msg);
}

// strtol's reading of an IC number: leading blanks and a sign, then digits; no digits reads 0.
long ic_number(const std::string &text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

// Calls f for every defined IC from start to end, in increasing order.
template <typename F>
void each_defined_ic(int start, int end, F f) {
    // Kept as long so that stepping past an IC equal to INT_MAX does not overflow. Gaps are
    // jumped: for range 1 to 5 with only 1 and 4 defined, f gets 1 and then 4.
    long next = start;
    int ic;
    while (next <= end && tcm_first_defic(next, end, ic)) {
        f(ic);
        next = static_cast<long>(ic) + 1;
    }
}

// ---- signals -------------------------------------------------------------------------------

sigset_t sig_ign;
sigset_t sig_leave;
bool init_done = false;
// The signals whose disposition the last setsigs call set: only the program's own code changes them.
sigset_t held;
// Valid only while the call_1tp frame that filled it is still active; tp_armed guards this.
sigjmp_buf skipjmp;
volatile sig_atomic_t signum = 0;
// Set only while a test purpose's function runs: the one time sigskip may jump to skipjmp.
volatile sig_atomic_t tp_armed = 0;
int sigreset = 1;

void sig_warning(const char *format, const char *entry, const char *name) {
    char msg[TET_JNL_LINE];
    snprintf(msg, sizeof msg, format, entry, name);
    tet_error(0, msg);
}

void sig_init(const char *name, sigset_t *set) {
    sigemptyset(set);
    const char *value = tet_getvar(name);
    if (!value) return;
    const std::string v(value);
    std::size_t pos = 0;
    while ((pos = v.find_first_not_of(", ", pos)) != std::string::npos) {
        const std::size_t stop = v.find_first_of(", ", pos);
        const std::string entry = v.substr(pos, stop == std::string::npos ? std::string::npos : stop - pos);
        // After the last entry this is npos, and the next search from npos finds nothing, which
        // ends the loop.
        pos = stop;
        const long n = ic_number(entry);
        const int sig = n >= INT_MIN && n <= INT_MAX ? static_cast<int>(n) : -1;
        // An entry is refused when its signal has a name beginning with SIG, so only numbers
        // without such a name can be put in the set. A number outside int has become -1, which
        // sigaddset would reject.
        if (std::strncmp(tet_signame(sig), "SIG", 3) == 0)
            sig_warning("warning: illegal entry \"%s\" in %s ignored", entry.c_str(), name);
        else if (sigaddset(set, sig) != 0)
            sig_warning("warning: sigaddset() failed on entry \"%s\" in %s", entry.c_str(), name);
    }
}

void rtsig_init(const char *name, sigset_t *set) {
    const char *value = tet_getvar(name);
    // Only the first letter counts, so "True" and "t" both switch the whole real-time range on.
    if (!value || (*value != 'T' && *value != 't')) return;
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        if (sigaddset(set, sig) != 0) {
            char msg[TET_JNL_LINE];
            snprintf(msg, sizeof msg, "warning: sigaddset() failed for signal %d in %s", sig, name);
            tet_error(0, msg);
        }
}

// ---- dispositions held against the toolkit ----------------------------------------------------
// The toolkit's libraries install handlers of their own when they are initialised, and some later
// on first use. The program's sigaction and signal stand before the C library's: a call from
// outside the program's own code (the manager, the test source and its scaffolding) that would
// change a held signal leaves it as it is and gives the disposition in force. Processes forked
// by the toolkit set theirs freely.

using sigaction_fn = int (*)(int, const struct sigaction *, struct sigaction *);
using signal_fn = sighandler_t (*)(int, sighandler_t);

sigaction_fn next_sigaction() {
    static const auto f = reinterpret_cast<sigaction_fn>(dlsym(RTLD_NEXT, "sigaction"));
    return f;
}

signal_fn next_signal() {
    static const auto f = reinterpret_cast<signal_fn>(dlsym(RTLD_NEXT, "signal"));
    return f;
}

// Addresses of the program's own loaded segments.
std::uintptr_t program_start = 0;
std::uintptr_t program_end = 0;

void find_program() {
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *) {
            // The first object is the program.
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                const std::uintptr_t end = start + ph.p_memsz;
                if (program_start == 0 || start < program_start) program_start = start;
                if (end > program_end) program_end = end;
            }
            return 1;
        },
        nullptr);
}

bool in_program(std::uintptr_t at) { return at >= program_start && at < program_end; }

// A held signal keeps its disposition when the call comes from outside the program, or would
// install a handler from outside it (a library's call at the end of a function that the program
// called returns straight to the program).
bool keeps_held(int sig, sighandler_t handler, const void *caller) {
    if (sigismember(&held, sig) != 1 || getpid() != toppid) return false;
    const auto at = reinterpret_cast<std::uintptr_t>(handler);
    return !in_program(reinterpret_cast<std::uintptr_t>(caller)) ||
           (handler != SIG_DFL && handler != SIG_IGN && !in_program(at));
}

// ---- bounds on the steps after a signal ---------------------------------------------------------
// The cleanup after SIGTERM may wait for ever on what the interrupted code holds (a lock of the
// allocator, say). So may every step after a signal that jumped out of a test purpose (the rest of
// that test purpose, the test purposes after it, the cleanup and the exit): the jump can leave a
// lock held that they need (the toolkit's display lock, say). The toolkit blocks signals on its
// way, so no alarm would get through. A thread started before the startup, with every signal
// blocked, times each such step and ends the process with status 1 when one has not ended within
// its limit.

// After SIGTERM: the cleanup and the exit.
constexpr int cleanup_limit_seconds = 5;
// After a jump out of a test purpose, each later step: well above the longest wait of a test
// purpose (5 s for a process that it launched) and the manager's own (10 s for a child to end).
constexpr int step_limit_seconds = 30;

enum class Step : int { tp, cleanup, sigterm_cleanup };

sem_t watchdog_ready;
sem_t step_begun;
bool watchdog_started = false;
// The step that began last, and the test number of its test purpose.
std::atomic<int> timed_step{0};
std::atomic<int> timed_testnum{0};
// The first signal that jumped out of a test purpose (SIGTERM aside), and that test purpose.
std::atomic<int> jump_signal{0};
std::atomic<int> jump_testnum{0};

void wait_for(sem_t &semaphore) {
    while (sem_wait(&semaphore) != 0) {
    }
}

// Whether the semaphore was taken by the deadline.
bool wait_until(sem_t &semaphore, const timespec &deadline) {
    while (sem_clockwait(&semaphore, CLOCK_MONOTONIC, &deadline) != 0)
        if (errno != EINTR) return sem_trywait(&semaphore) == 0;
    return true;
}

// Starts timing a step (from a signal handler too: it only stores and posts). Steps other than
// the cleanup after SIGTERM are timed once a signal has jumped out of a test purpose.
void begin_step(Step step, int testnum = 0) {
    if (!watchdog_started || getpid() != toppid) return;
    if (step != Step::sigterm_cleanup && jump_signal.load() == 0) return;
    timed_step.store(static_cast<int>(step));
    timed_testnum.store(testnum);
    sem_post(&step_begun);
}

[[noreturn]] void step_overrun(Step step, int testnum) {
    char msg[128];
    const int sig = jump_signal.load();
    if (step == Step::sigterm_cleanup)
        snprintf(msg, sizeof msg, "cleanup after SIGTERM did not end within %d s", cleanup_limit_seconds);
    else if (step == Step::cleanup)
        snprintf(msg, sizeof msg, "cleanup after signal %d (%s) in TP %d did not end within %d s", sig,
                 tet_signame(sig), jump_testnum.load(), step_limit_seconds);
    else
        snprintf(msg, sizeof msg, "TP %d after signal %d (%s) in TP %d did not end within %d s", testnum, sig,
                 tet_signame(sig), jump_testnum.load(), step_limit_seconds);
    tet_error(0, msg);
    if (tet_tmpresfile) unlink(tet_tmpresfile);
    _exit(1);
}

void *watchdog(void *) {
    sem_post(&watchdog_ready);
    wait_for(step_begun);
    for (;;) {
        const auto step = static_cast<Step>(timed_step.load());
        const int testnum = timed_testnum.load();
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += step == Step::sigterm_cleanup ? cleanup_limit_seconds : step_limit_seconds;
        if (!wait_until(step_begun, deadline)) step_overrun(step, testnum);
    }
}

// Returns once the thread waits: a test purpose that forks while the thread is still starting
// would leave its child a lock that the thread's start holds (the allocator's, say).
void start_watchdog() {
    if (sem_init(&watchdog_ready, 0, 0) != 0 || sem_init(&step_begun, 0, 0) != 0) return;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    watchdog_started = pthread_create(&thread, &attr, watchdog, nullptr) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (watchdog_started) wait_for(watchdog_ready);
}

void run_cleanup() {
    if (tet_cleanup) {
        // Clears the test number and block first, so that output from the cleanup function is not
        // tied to the last test purpose.
        tet_thistest = 0;
        tet_block = 0;
        tet_setblock();
        tet_cleanup();
    }
}

[[noreturn]] void sigterm() {
    if (tet_child > 0) {
        tet_killw(tet_child, 10);
        tet_child = 0;
    }
    tet_error(0, "Abandoning test case: received signal SIGTERM");
    if (tet_tmpresfile) unlink(tet_tmpresfile);
    // The cleanup runs under sigabandon, as after the last IC, not under a test purpose's handlers.
    setsigs(sigabandon);
    begin_step(Step::sigterm_cleanup);
    run_cleanup();
    tet_exit(1);
}

void call_tps(int icnum) {
    const int n = tet_gettpcount(icnum);
    tet_icstart(icnum, n);
    if (tet_Ttcm > 5) tet_trace("call_tps(): icnum = %s, tpcount = %s", tet_l2a(icnum), tet_l2a(n));
    for (int j = 1; j <= n; ++j) call_1tp(icnum, j, tet_gettestnum(icnum, j));
    tet_icend(icnum, n);
}

}  // namespace

// ---- IC list -------------------------------------------------------------------------------

extern "C" void build_iclist(int argc, char **argv, int icmin, int icmax) {
    // An empty test list makes both bounds 0 with no such IC. That is not an error: iclist stays
    // empty and the run goes on without test purposes.
    if (icmin <= 0 && icmin == icmax && !tet_isdefic(icmin)) return;
    auto report = [](const char *which, int ic) {
        char msg[128];
        snprintf(msg, sizeof msg, "tet_get%sic() returns %d but tet_isdefic(%d) returns FALSE!", which, ic, ic);
        tet_error(0, msg);
    };
    // Remembered instead of exiting at once, so that a bad minimum and a bad maximum are both
    // reported before the program ends.
    const bool min_bad = !tet_isdefic(icmin);
    if (min_bad) report("min", icmin);
    if (!tet_isdefic(icmax)) {
        report("max", icmax);
        tet_exit(1);
    }
    if (min_bad) tet_exit(1);
    if (argc > 1)
        for (int i = 1; i < argc; ++i) build_icl2(argv[i], icmin, icmax);
    else
        build_icl3("all", icmin, icmax);
}

extern "C" void build_icl2(const char *spec, int icmin, int icmax) {
    if (tet_Ttcm > 7) tet_trace("build_icl2(): icspec = \"%s\"", spec);
    constexpr std::size_t max_element = 25;
    while (*spec) {
        const char *comma = std::strchr(spec, ',');
        const std::size_t len = comma ? static_cast<std::size_t>(comma - spec) : std::strlen(spec);
        char element[max_element + 1];
        // An element longer than 25 characters is cut to its first 25, which keeps the copy and
        // its terminating null inside the buffer.
        const std::size_t keep = len < max_element ? len : max_element;
        std::memcpy(element, spec, keep);
        element[keep] = '\0';
        build_icl3(element, icmin, icmax);
        if (!comma) break;
        spec = comma + 1;
    }
}

extern "C" void build_icl3(const char *element, int icmin, int icmax) {
    if (tet_Ttcm > 7) tet_trace("build_icl3(): icspec = \"%s\"", element);
    if (std::strcmp(element, "all") == 0) {
        if (last_icend != -1 && last_icend >= icmax) return;
        // Takes what lies after the last range. With ICs 1 to 5, 8 and 9 and a last end of 5,
        // start is first 6, the search from 6 to 8 finds 8, and the range 8 to 9 is added. The
        // maximum itself is left out of the search because it is the fallback.
        long start = last_icend + 1 > icmin ? last_icend + 1 : icmin;
        if (last_icend != -1 && start < icmax) {
            int ic;
            start = tcm_first_defic(start, static_cast<long>(icmax) - 1, ic) ? ic : icmax;
        }
        add_element(static_cast<int>(start), icmax);
        return;
    }
    if (!*element) return;

    const std::string text(element);
    const std::size_t dash = text.find('-');
    long start, end;
    if (dash == std::string::npos) {
        start = end = ic_number(text);
    } else {
        const std::string before = text.substr(0, dash);
        // A second dash ends the upper bound, so "2-4-9" reads as 2 to 4. An empty side takes the
        // list's bound: "-5" starts at icmin and "3-" ends at icmax.
        const std::size_t second = text.find('-', dash + 1);
        const std::string after = text.substr(dash + 1, second == std::string::npos ? std::string::npos : second - dash - 1);
        start = before.empty() ? icmin : ic_number(before);
        end = after.empty() ? icmax : ic_number(after);
    }

    int ic;
    if (!defined(start)) {
        not_defined(start);
        // An undefined start moves up and an undefined end moves down to a defined IC. With 2, 4
        // and 7 defined, "3-6" reports 3 and 6 and becomes 4 to 4. If nothing is defined in
        // between, no element is added.
        if (start >= end || !tcm_first_defic(start + 1, end, ic)) return;
        start = ic;
    } else if (start > end) {
        return;
    }
    if (end != start && !defined(end)) {
        not_defined(end);
        end = tcm_last_defic(start, end - 1, ic) ? ic : start;
    }
    add_element(static_cast<int>(start), static_cast<int>(end));
}

extern "C" int tet_iclist_count(void) {
    int count = 0;
    for (int i = 0; i < niclist; ++i) {
        if (tet_Ttcm > 7)
            tet_trace("IC list element: start = %s, end = %s", tet_l2a(iclist[i].start), tet_l2a(iclist[i].end));
        // Overlapping elements are counted once for each, which matches the main loop, where such
        // an IC also runs once for each element.
        each_defined_ic(iclist[i].start, iclist[i].end, [&](int) { ++count; });
    }
    return count;
}

// ---- signals -------------------------------------------------------------------------------

extern "C" void setsigs(void (*handler)(int)) {
    if (!init_done) {
        sig_init("TET_SIG_IGN", &sig_ign);
        sig_init("TET_SIG_LEAVE", &sig_leave);
        rtsig_init("TET_RTSIG_IGN", &sig_ign);
        rtsig_init("TET_RTSIG_LEAVE", &sig_leave);
        init_done = true;
        find_program();
    }
    sigemptyset(&tet_blockable_sigs);
    sigset_t set;
    sigemptyset(&set);
    for (int sig = 1; sig <= 64; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP || sig == SIGCHLD || sigismember(&sig_leave, sig) == 1) continue;
        struct sigaction sa {};
        sa.sa_handler = sigismember(&sig_ign, sig) == 1 ? SIG_IGN : handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        if (next_sigaction()(sig, &sa, nullptr) != 0) continue;
        sigaddset(&set, sig);
        if (sig != SIGILL && sig != SIGBUS && sig != SIGFPE && sig != SIGSEGV) sigaddset(&tet_blockable_sigs, sig);
    }
    held = set;
}

extern "C" int sigaction(int sig, const struct sigaction *act, struct sigaction *old) noexcept {
    if (act && keeps_held(sig, act->sa_handler, __builtin_return_address(0))) return next_sigaction()(sig, nullptr, old);
    return next_sigaction()(sig, act, old);
}

extern "C" sighandler_t signal(int sig, sighandler_t handler) noexcept {
    if (keeps_held(sig, handler, __builtin_return_address(0))) {
        struct sigaction current {};
        return next_sigaction()(sig, nullptr, &current) == 0 ? current.sa_handler : SIG_ERR;
    }
    return next_signal()(sig, handler);
}

extern "C" void sigskip(int sig) {
    // Outside a test purpose's function there is no execution to resume.
    if (!tp_armed) sigabandon(sig);
    // Disarmed before the jump, so that another signal during recovery abandons the run and does
    // not jump a second time.
    tp_armed = 0;
    signum = sig;
    siglongjmp(skipjmp, 1);
}

// SIGTERM takes the path that also ends the child and runs the cleanup function; other signals
// skip both, remove the temporary result file and exit with 1.
extern "C" void sigabandon(int sig) {
    if (sig == SIGTERM) sigterm();
    char msg[96];
    snprintf(msg, sizeof msg, "Abandoning testset: caught unexpected signal %d (%s)", sig, tet_signame(sig));
    tet_error(0, msg);
    if (tet_tmpresfile) unlink(tet_tmpresfile);
    tet_exit(1);
}

extern "C" void tet_docleanup(int status) {
    begin_step(Step::cleanup);
    run_cleanup();
    // A run whose journal lost a line or a result code did not succeed.
    tet_exit(status == 0 && tet_write_failed() ? 1 : status);
}

extern "C" void call_1tp(int icnum, int tpnum, int testnum) {
    if (tet_Ttcm > 5)
        tet_trace("call_1tp(): icnum = %s, tpnum = %s, testnum = %s", tet_l2a(icnum), tet_l2a(tpnum), tet_l2a(testnum));
    tet_api_status &= ~2;
    begin_step(Step::tp, testnum);
    if (sigsetjmp(skipjmp, 1) == 0) {
        tet_tpstart(icnum, tpnum, testnum);
        tet_thistest = testnum;
        if (const char *reason = tet_reason(testnum)) {
            if (tet_Ttcm > 3) tet_trace("TP %s deleted on this system", tet_l2a(testnum));
            tet_infoline(reason);
            tet_result(TET_UNINITIATED);
        } else {
            if (sigreset) setsigs(sigskip);
            if (tet_Ttcm > 0) tet_trace("about to call tet_invoketp(%s, %s)", tet_l2a(icnum), tet_l2a(tpnum));
            tp_armed = 1;
            tet_invoketp(icnum, tpnum);
            tp_armed = 0;
            // A child that the test purpose forked and that returned from it does not run the manager's loop.
            if (getpid() != toppid) exit(0);
            if (tet_Ttcm > 1) tet_trace("tet_invoketp(%s, %s) RETURN", tet_l2a(icnum), tet_l2a(tpnum));
        }
    } else {
        if (signum != SIGTERM) {
            if (jump_signal.load() == 0) {
                jump_testnum.store(testnum);
                jump_signal.store(signum);
            }
            begin_step(Step::tp, testnum);
        }
        char msg[96];
        snprintf(msg, sizeof msg, "unexpected signal %d (%s) received", static_cast<int>(signum), tet_signame(signum));
        tet_infoline(msg);
        tet_result(TET_UNRESOLVED);
        if (tet_child > 0) {
            tet_killw(tet_child, 10);
            tet_child = 0;
        }
        if (getpid() != toppid) exit(1);
        if (signum == SIGTERM) sigterm();
    }
    if (tet_tpend(icnum, tpnum, testnum) < 0) tet_docleanup(1);
}

// ---- main flow -----------------------------------------------------------------------------

extern "C" void tet_tcm_main(int argc, char **argv) {
    tet_api_status |= 1;
    const char *name = argc >= 1 && argv && argv[0] ? tet_basename(argv[0]) : tcm_name;
    tet_init_globals(name, 4, 0, tet_dtcmerror, tet_genfatal);
    tet_check_apilib_version();
    tet_pname = argc >= 1 && argv && argv[0] ? argv[0] : tcm_name;
    toppid = getpid();
    tet_init_blockable_sigs();
    const char *activity = getenv("TET_ACTIVITY");
    tet_activity = activity && *activity ? std::strtol(activity, nullptr, 10) : 0;
    tet_openres();
    tet_tcminit();
    tet_config();
    tet_setcontext();

    const int icmin = tet_getminic();
    const int icmax = tet_getmaxic();
    if (tet_Ttcm > 7) tet_trace("build_iclist(): icmin = %s, icmax = %s", tet_l2a(icmin), tet_l2a(icmax));
    printf("700|ICCOUNT=%d\n", icmax);
    fflush(stdout);

    build_iclist(argc, argv, icmin, icmax);
    tet_tcmstart("3.7-lite", tet_iclist_count());
    start_watchdog();
    setsigs(sigabandon);
    if (tet_startup) tet_startup();
    if (tet_nosigreset) sigreset = 0;
    for (int i = 0; i < niclist; ++i) each_defined_ic(iclist[i].start, iclist[i].end, call_tps);
    setsigs(sigabandon);
    tet_docleanup(0);
}
