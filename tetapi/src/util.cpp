// Argument splitting, traces, signal names, environment, buffers and child processes.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

#include "internal.h"
#include "tet_lib.h"

extern "C" {
// Supplies the helpers the test library shares: word splitting, trace switches and output, numbers
// and signals as text, environment changes, buffer growth and ending a child process. The two
// trace levels are global integers that a table ties to their flag names, so tet_traceinit and
// tet_tfclear work through that table. tet_buftrace reads one of these levels to decide whether to
// call tet_trace, and formats its values in the shared ring of number buffers.
int tet_Ttcm = 0;
int tet_Tbuf = 0;
}

namespace {

struct TraceFlag {
    const char *name;
    int *level;
};

constexpr TraceFlag trace_flags[] = {{"tcm", &tet_Ttcm}, {"buf", &tet_Tbuf}};

// Default level of a trace flag given without "=level".
constexpr int default_trace_level = 10;

// The name is a slice of the argument with no terminator of its own, so both length and bytes must
// match: "tc" or "tcmx" does not set "tcm".
void set_trace_flag(const char *name, std::size_t len, int level) {
    const bool all = len == 3 && std::strncmp(name, "all", 3) == 0;
    bool known = all;
    for (const auto &f : trace_flags)
        if (all || (std::strlen(f.name) == len && std::strncmp(f.name, name, len) == 0)) {
            *f.level = level;
            known = true;
        }
    if (!known) {
        char flag[32];
        snprintf(flag, sizeof flag, "%.*s", static_cast<int>(len), name);
        tetapi::lib_error(0, __FILE__, __LINE__, "unknown trace flag ignored:", flag);
    }
}

}  // namespace

extern "C" int tet_getargs(char *text, char **vector, int count) {
    int n = 0;
    char *p = text;
    // A null text gives 0 words. Once count words are stored the rest of the text stays unsplit.
    while (p && *p && n < count) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        vector[n++] = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        // Ends the word inside the caller's text, so that text must be writable and must outlive
        // the vector.
        if (*p) *p++ = '\0';
    }
    return n;
}

extern "C" void tet_tfclear(void) {
    for (const auto &f : trace_flags) *f.level = 0;
}

// Words "-T<flag>[,<flag>...][=<level>]" with the flags tcm, buf or all; other words are not traces.
extern "C" void tet_traceinit(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const char *w = argv[i];
        if (!w || std::strncmp(w, "-T", 2) != 0) continue;
        w += 2;
        const char *eq = std::strchr(w, '=');
        // One level serves the whole word: "-Ttcm,buf=3" sets both flags to 3, and "-Ttcm,buf"
        // sets both to 10.
        const int level = eq ? std::atoi(eq + 1) : default_trace_level;
        const char *end = eq ? eq : w + std::strlen(w);
        while (w < end) {
            const char *comma = static_cast<const char *>(std::memchr(w, ',', static_cast<std::size_t>(end - w)));
            const char *stop = comma ? comma : end;
            // Empty names, as in "-Ttcm,,buf", are passed over without a message.
            if (stop > w) set_trace_flag(w, static_cast<std::size_t>(stop - w), level);
            w = stop + (comma ? 1 : 0);
        }
    }
}

// Trace lines go to stderr as "<program>: <text>".
extern "C" void tet_trace(const char *format, ...) {
    char line[TET_JNL_LINE + 64];
    int n = snprintf(line, sizeof line, "%s: ", tet_progname);
    if (n < 0) return;
    va_list ap;
    va_start(ap, format);
    const int m = vsnprintf(line + n, sizeof line - static_cast<std::size_t>(n) - 1, format, ap);
    va_end(ap);
    std::size_t len = static_cast<std::size_t>(n) + (m > 0 ? static_cast<std::size_t>(m) : 0);
    // vsnprintf returns the length the full text would have had, so a cut line must be clamped
    // here to leave room for the newline.
    if (len > sizeof line - 2) len = sizeof line - 2;
    line[len++] = '\n';
    tetapi::write_blocked(STDERR_FILENO, line, len);
}

namespace {
constexpr int text_slots = 8;
char number_text[text_slots][24];
int next_slot = 0;
// Hands out the buffers in turn, so a returned text stays intact until the eighth later call of
// tet_l2a or tet_l2x, which share the ring.
char *slot() {
    next_slot = (next_slot + 1) % text_slots;
    return number_text[next_slot];
}
}  // namespace

extern "C" const char *tet_l2a(long number) {
    char *s = slot();
    snprintf(s, sizeof number_text[0], "%ld", number);
    return s;
}

extern "C" const char *tet_l2x(const void *address) {
    char *s = slot();
    snprintf(s, sizeof number_text[0], "%#lx", reinterpret_cast<unsigned long>(address));
    return s;
}

extern "C" const char *tet_signame(int sig) {
    // Case values must differ, so an alias such as SIGPOLL, equal to SIGIO on Linux, can't get its
    // own case.
    switch (sig) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGQUIT: return "SIGQUIT";
        case SIGILL: return "SIGILL";
        case SIGTRAP: return "SIGTRAP";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGKILL: return "SIGKILL";
        case SIGUSR1: return "SIGUSR1";
        case SIGSEGV: return "SIGSEGV";
        case SIGUSR2: return "SIGUSR2";
        case SIGPIPE: return "SIGPIPE";
        case SIGALRM: return "SIGALRM";
        case SIGTERM: return "SIGTERM";
        case SIGSTKFLT: return "SIGSTKFLT";
        case SIGCHLD: return "SIGCHLD";
        case SIGCONT: return "SIGCONT";
        case SIGSTOP: return "SIGSTOP";
        case SIGTSTP: return "SIGTSTP";
        case SIGTTIN: return "SIGTTIN";
        case SIGTTOU: return "SIGTTOU";
        case SIGURG: return "SIGURG";
        case SIGXCPU: return "SIGXCPU";
        case SIGXFSZ: return "SIGXFSZ";
        case SIGVTALRM: return "SIGVTALRM";
        case SIGPROF: return "SIGPROF";
        case SIGWINCH: return "SIGWINCH";
        case SIGIO: return "SIGIO";
        case SIGPWR: return "SIGPWR";
        case SIGSYS: return "SIGSYS";
        default: return "unknown signal";
    }
}

extern "C" int tet_putenv(char *string) {
    // putenv stores the pointer itself, so the string must stay alive and later edits to it change
    // the environment.
    return string && std::strchr(string, '=') && putenv(string) == 0 ? 0 : -1;
}

extern "C" int tet_buftrace(void **buffer, int *allocated, int needed, const char *file, int line) {
    // Buffers never shrink; on failure below, the old buffer and size are left as they were.
    if (needed <= *allocated) return 0;
    void *grown = std::realloc(*buffer, static_cast<std::size_t>(needed));
    if (!grown) {
        tetapi::lib_error(errno, file, line, "can't grow buffer");
        return -1;
    }
    if (tet_Tbuf > 5)
        tet_trace("buftrace: %s -> %s, size %s", tet_l2x(*buffer), tet_l2x(grown), tet_l2a(needed));
    *buffer = grown;
    *allocated = needed;
    return 0;
}

// SIGTERM, then up to timeout seconds for the child to end, then SIGKILL.
extern "C" int tet_killw(pid_t pid, unsigned timeout) {
    if (pid <= 0) return -1;
    // A process that no longer exists is not an error yet: waitpid decides the result.
    if (kill(pid, SIGTERM) < 0 && errno != ESRCH) return -1;
    const timespec tick{0, 10 * 1000 * 1000};
    // Polls every 10 ms, 100 times per second of timeout; a timeout of 0 goes straight to SIGKILL.
    for (unsigned waited = 0; waited < timeout * 100; ++waited) {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid) return 0;
        if (r < 0 && errno != EINTR) return -1;
        nanosleep(&tick, nullptr);
    }
    kill(pid, SIGKILL);
    // Reaps the killed child, so that no zombie remains; an interrupted wait is repeated.
    while (waitpid(pid, nullptr, 0) < 0)
        if (errno != EINTR) return -1;
    return 0;
}
