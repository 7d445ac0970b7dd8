// Results-journal output: information lines and result codes, each written and flushed at once.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "internal.h"
#include "tet_lib.h"

namespace {

// Longest text tet_printf formats; the rest is cut.
constexpr std::size_t max_printf_text = 8192;

// Writes one 520 line holding size bytes of text.
void info_record(const char *text, std::size_t size) {
    char line[TET_JNL_LINE + 1];
    const int h = snprintf(line, sizeof line - 1, "520|%ld %d %ld %ld %ld|", tet_activity, tet_thistest,
                           static_cast<long>(getpid()), tet_block, tet_sequence++);
    std::size_t len = h > 0 ? static_cast<std::size_t>(h) : 0;
    if (len > TET_JNL_LINE - 1) len = TET_JNL_LINE - 1;
    if (size > TET_JNL_LINE - 1 - len) size = TET_JNL_LINE - 1 - len;
    std::memcpy(line + len, text, size);
    len += size;
    line[len++] = '\n';
    tetapi::write_journal(line, len);
}

// Room for text in one 520 line: the header takes at most this much.
constexpr std::size_t max_info_header = 4 + 5 * 21;
constexpr std::size_t info_room = TET_JNL_LINE - 1 - max_info_header;

// One newline-free part, split into lines that fit, never inside a UTF-8 sequence.
void info_part(const char *text, std::size_t size) {
    do {
        std::size_t take = size;
        if (take > info_room) {
            take = info_room;
            while (take > 1 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
        }
        info_record(text, take);
        text += take;
        size -= take;
    } while (size > 0);
}

void info_text(const char *text) {
    if (!text) text = "";
    std::size_t size = std::strlen(text);
    // A final newline ends the last line rather than opening an empty one.
    if (size > 0 && text[size - 1] == '\n') --size;
    for (;;) {
        const char *nl = static_cast<const char *>(std::memchr(text, '\n', size));
        const std::size_t part = nl ? static_cast<std::size_t>(nl - text) : size;
        info_part(text, part);
        if (!nl) break;
        text += part + 1;
        size -= part + 1;
    }
}

}  // namespace

extern "C" void tet_msgform(const char *header, const char *text, char *buffer) {
    buffer[0] = '\0';
    tetapi::append(buffer, TET_JNL_LINE, header);
    tetapi::append(buffer, TET_JNL_LINE, text);
    // A journal line never holds a raw newline.
    for (char *p = buffer; *p; ++p)
        if (*p == '\n') *p = ' ';
}

extern "C" void tet_routput(char **lines, int count) {
    for (int i = 0; i < count; ++i) {
        char line[TET_JNL_LINE + 1];
        std::size_t len = strnlen(lines[i], TET_JNL_LINE - 1);
        std::memcpy(line, lines[i], len);
        line[len++] = '\n';
        tetapi::write_journal(line, len);
    }
}

extern "C" void tet_infoline(const char *text) {
    info_text(text);
}

extern "C" void tet_vprintf(const char *format, va_list ap) {
    char text[max_printf_text];
    vsnprintf(text, sizeof text, format, ap);
    info_text(text);
}

extern "C" void tet_printf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    tet_vprintf(format, ap);
    va_end(ap);
}

namespace {

// A result code that did not reach the temporary result file (at path when it was opened by
// name): said on stderr and in the journal.
void result_lost(int errnum, int code, const char *path = nullptr) {
    char text[96];
    snprintf(text, sizeof text, "can't write result code %d to temporary result file", code);
    tetapi::report_lost(errnum, text, path);
    tetapi::lib_error(errnum, __FILE__, __LINE__, text, path);
}

}  // namespace

// Appends the code to the temporary result file of the running test purpose.
extern "C" void tet_result(int code) {
    const std::int32_t value = code;
    const char *bytes = reinterpret_cast<const char *>(&value);
    if (tet_tmpresfp) {
        if (!tetapi::write_blocked(fileno(tet_tmpresfp), bytes, sizeof value)) result_lost(errno, code);
        return;
    }
    const char *path = getenv("TET_TMPRESFILE");
    if (!path || !*path) {
        tetapi::lib_error(0, __FILE__, __LINE__, "tet_result() called outside a test purpose");
        return;
    }
    const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        result_lost(errno, code, path);
        return;
    }
    if (!tetapi::write_blocked(fd, bytes, sizeof value)) result_lost(errno, code, path);
    close(fd);
}
