// Library state, error reporting and process end.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "internal.h"
#include "tet_lib.h"

extern "C" {
// Holds the state shared across the library and carries its messages out. Errors raised inside the
// library go to the installed hook or, without one, to tet_error, which picks the results file or
// standard error. Journal and error lines end in one writer that blocks signals while it works,
// and a lost journal line sets a flag that stays set for tet_write_failed. The program name and
// fatal hook have working defaults until tet_init_globals replaces them.
int tet_api_status = 0;
const char *tet_progname = "TCM";
char tet_root[1024] = "";
int tet_myptype = 0;
int tet_mysysid = 0;
FILE *tet_resfp = nullptr;
FILE *tet_tmpresfp = nullptr;
int tet_combined_ok = 0;
long tet_block = 1;
long tet_sequence = 1;
pid_t tet_child = 0;
int tet_thistest = 0;
char *tet_pname = nullptr;
long tet_activity = 0;
tet_errhook_t tet_liberror = nullptr;
tet_fatalhook_t tet_libfatal = tet_genfatal;
}

namespace {
// Process whose numbering was last reset; 0 matches no caller, so the first tet_setcontext always
// resets.
pid_t context_pid = 0;
// Longest error text on stderr; the results file takes what fits its line.
constexpr std::size_t max_error_text = 2048;
// Set once a journal line or a result code could not be written whole.
volatile sig_atomic_t write_failed = 0;

// "<program>: message" and a newline on stderr, in one write.
void to_stderr(const char *message) {
    // The 64 extra bytes leave room for the separator, the newline and a program name of up to 61
    // characters beside the longest message.
    char line[max_error_text + 64];
    const int n = snprintf(line, sizeof line, "%s: %s\n", tet_progname, message);
    if (n <= 0) return;
    // snprintf returns the length it wanted, not the length stored, so a cut line is clamped to
    // the 2111 characters actually in the buffer.
    const std::size_t len = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
    tetapi::write_blocked(STDERR_FILENO, line, len);
}
}  // namespace

namespace tetapi {

bool write_blocked(int fd, const char *data, std::size_t size) {
    sigset_t old;
    // Adds to the caller's mask rather than replacing it; restoring old afterwards leaves blocked
    // whatever the caller had blocked.
    sigprocmask(SIG_BLOCK, &tet_blockable_sigs, &old);
    bool ok = true;
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // write may take only part of the data, so the loop goes on from the first byte not yet
        // written.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    // Callers read errno to explain a failure, so it is kept across the mask change.
    const int saved = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return ok;
}

// Goes straight to stderr and not through tet_error, which could write to the failing results file
// again and recurse into here.
void report_lost(int errnum, const char *text, const char *detail) {
    write_failed = 1;
    char message[max_error_text];
    format_error(message, sizeof message, errnum, text);
    if (detail) {
        append(message, sizeof message, ": ");
        append(message, sizeof message, detail);
    }
    to_stderr(message);
}

void write_journal(const char *line, std::size_t size) {
    if (!tet_resfp) {
        write_blocked(STDERR_FILENO, line, size);
        return;
    }
    if (write_blocked(fileno(tet_resfp), line, size)) return;
    const int errnum = errno;
    char lost[TET_JNL_LINE + 1];
    // The line's own newline is left out because to_stderr adds one.
    const std::size_t len = size > 0 && line[size - 1] == '\n' ? size - 1 : size;
    snprintf(lost, sizeof lost, "%.*s", static_cast<int>(len), line);
    report_lost(errnum, "can't write to results file", lost);
}

void append(char *dst, std::size_t size, const char *src) {
    // With size 8, "abc" plus "defghij" becomes "abcdefg" and the NUL. If dst has no NUL within
    // size, len equals size and nothing is written.
    std::size_t len = strnlen(dst, size);
    while (src && *src && len + 1 < size) dst[len++] = *src++;
    if (len < size) dst[len] = '\0';
}

void format_error(char *buffer, std::size_t size, int errnum, const char *text) {
    if (size == 0) return;
    buffer[0] = '\0';
    append(buffer, size, text);
    if (errnum != 0) {
        append(buffer, size, ": ");
        // Returns a constant, untranslated text, or null for a number it does not know.
        const char *desc = strerrordesc_np(errnum);
        append(buffer, size, desc ? desc : "unknown error");
    }
}

void lib_error(int errnum, const char *file, int line, const char *text, const char *text2) {
    if (tet_liberror) {
        tet_liberror(errnum, file, line, text, text2);
        return;
    }
    char message[TET_JNL_LINE];
    snprintf(message, sizeof message, "(%s, %d) %s%s%s", tet_basename(file), line, text,
             text2 && *text2 ? " " : "", text2 ? text2 : "");
    tet_error(errnum, message);
}

}  // namespace tetapi

extern "C" void tet_init_globals(const char *progname, int ptype, int sysid, tet_errhook_t errhook,
                                 tet_fatalhook_t fatalhook) {
    // Only the pointer is kept, so the name must outlive all later messages.
    tet_progname = progname ? progname : "TCM";
    tet_myptype = ptype;
    tet_mysysid = sysid;
    tet_liberror = errhook;
    // A null hook falls back to the default, so tet_libfatal can be called without a check;
    // tet_liberror may be null, which lib_error handles.
    tet_libfatal = fatalhook ? fatalhook : tet_genfatal;
}

extern "C" const char *tet_basename(const char *path) {
    if (!path) return "";
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Errors go to the results file as "510|activity|text" while it may take them, else to stderr.
extern "C" void tet_error(int errnum, const char *text) {
    char message[max_error_text];
    tetapi::format_error(message, sizeof message, errnum, text ? text : "");
    if (tet_combined_ok && tet_resfp) {
        char header[64];
        snprintf(header, sizeof header, "510|%ld|", tet_activity);
        char line[TET_JNL_LINE];
        // Cuts the message to one journal line and turns newlines into spaces, so an error is
        // always a single record.
        tet_msgform(header, message, line);
        char *lines[] = {line};
        tet_routput(lines, 1);
        return;
    }
    to_stderr(message);
}

// The default fatal hook: the report on stderr (and in the results file when open), then status 1.
extern "C" void tet_genfatal(int errnum, const char *file, int line, const char *text, const char *text2) {
    char report[TET_JNL_LINE];
    snprintf(report, sizeof report, "(%s, %d) %s%s%s", tet_basename(file), line, text ? text : "",
             text2 && *text2 ? " " : "", text2 ? text2 : "");
    char message[TET_JNL_LINE];
    tetapi::format_error(message, sizeof message, errnum, report);
    to_stderr(message);
    // The errno text is already in message, hence the 0. Without the condition tet_error would
    // fall back to stderr and print the report twice.
    if (tet_combined_ok && tet_resfp) tet_error(0, message);
    tet_exit(1);
}

extern "C" int tet_write_failed(void) {
    return write_failed ? 1 : 0;
}

extern "C" void tet_exit(int status) {
    // Runs the atexit handlers and flushes stdio streams, unlike _exit.
    std::exit(status);
}

extern "C" void tet_init_blockable_sigs(void) {
    // Until signals are added to the emptied set, write_blocked blocks nothing beyond the caller's
    // own mask.
    sigemptyset(&tet_blockable_sigs);
}

extern "C" void tet_setcontext(void) {
    const pid_t pid = getpid();
    // A forked child has a new pid and so starts again at block 1, sequence 1; repeated calls in
    // one process change nothing.
    if (pid != context_pid) {
        context_pid = pid;
        tet_block = 1;
        tet_sequence = 1;
    }
}

extern "C" void tet_setblock(void) {
    // Sequence numbers count within a block: after block 1, sequence 7, the next line is block 2,
    // sequence 1.
    ++tet_block;
    tet_sequence = 1;
}
