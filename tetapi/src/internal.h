// Helpers shared by the library's units; none of them allocates.
#ifndef TETAPI_INTERNAL_H
#define TETAPI_INTERNAL_H

#include <cstddef>

namespace tetapi {

// Writes all bytes to fd with the manager's blockable signals blocked; false on failure
// (errno then tells why).
bool write_blocked(int fd, const char *data, std::size_t size);

// Writes one journal line (newline included) to the results file, or to stderr while none is
// open. A line that does not reach the results file whole is reported on stderr with its text
// and marks the run as failed (tet_write_failed).
void write_journal(const char *line, std::size_t size);

// Marks the run as failed and writes "<program>: text: <strerror(errnum)>[: detail]" to stderr.
void report_lost(int errnum, const char *text, const char *detail = nullptr);

// Reports a library error through the error hook (or tet_error when none is set).
void lib_error(int errnum, const char *file, int line, const char *text, const char *text2 = nullptr);

// Formats "text[: strerror(errnum)]" into buffer (bounded, always terminated).
void format_error(char *buffer, std::size_t size, int errnum, const char *text);

// Bounded append of src to the NUL-terminated dst of capacity size.
void append(char *dst, std::size_t size, const char *src);

}  // namespace tetapi

#endif
