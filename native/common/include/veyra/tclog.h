// The test log /tmp/tclog in its two styles, and the module tags and prefixes.
//
// Per-message style: every message opens the log for appending into g_fpLog, is written with its
// module prefix (which carries the line of the reporting statement) and closes it again:
//     veyra::tclog::sensor("ContextManager failed, error returned = %d\\n", rc);
// Held style: the startup opens the log once into fpLog (open_held), every message goes to that
// stream with the module tag as its first argument, the cleanup closes it (close_held):
//     veyra::tclog::gles("\\n[%s] glGetError = %d", err);
// When the log cannot be opened the message is skipped; a log never changes a verdict.
#pragma once

#include <cstddef>
#include <cstdio>
#include <source_location>

extern "C" {
extern FILE* g_fpLog;  // per-message log: the stream of the message being written
extern FILE* fpLog;    // held log: opened by the startup, closed by the cleanup
}

namespace veyra::tclog {

inline constexpr const char path[] = "/tmp/tclog";

// The fixed /tmp files (/tmp/tclog and the verdict files) are opened without blocking (a FIFO
// there must not stall the case) and never through a symbolic link, and written in place only
// when they are a regular file of the caller's with one link. Anything else at the path (a link,
// a FIFO, another name of a file, another user's file, a file the caller may not write) is
// removed where the caller may, and the file made afresh exclusively, so that no earlier verdict
// is left in place. A file that cannot be written is skipped with one line on standard error
// naming it: "<file> not written: <reason>", the reason naming the owner of another user's
// entry; where the entry stays (a directory, a name the caller may not remove) the line ends
// with "; the path still holds what was there before".

enum class Opening { truncate, append };

// Opens one of the fixed files for writing (truncated, or for appending); -1 after the line on
// standard error when it cannot be. Async-signal-safe.
int open_fixed_fd(const char* file, Opening opening) noexcept;

// open_fixed_fd as a stream with an fopen mode ("w" or "a"); null when it cannot be opened.
FILE* open_fixed(const char* file, const char* mode) noexcept;

// Writes `length` bytes of `text` to a descriptor from open_fixed_fd and closes it; text that
// cannot be written whole is reported on standard error. Async-signal-safe.
void write_and_close(int fd, const char* file, const char* text, std::size_t length) noexcept;

// Closes a stream from open_fixed; when anything written to it was lost (a full /tmp), one line
// on standard error says so.
void close_fixed(FILE* stream, const char* file) noexcept;

// Writes a verdict file: the result as "%d" formats it, nothing else. A verdict that cannot be
// written whole is reported on standard error.
void write_verdict(const char* file, int result) noexcept;

// fprintf through a plain C variadic call, so module format texts need not be literals here.
void write_formatted(FILE* stream, const char* text, ...) noexcept;

// A message's format text together with the line of the statement that passes it.
struct Located {
  const char* format;
  unsigned line;
  // Implicit on purpose: a string literal at the call site records that call's line.
  Located(const char* text, std::source_location where = std::source_location::current()) noexcept
      : format(text), line(where.line()) {}
};

// Per-message style of one module: `prefix` takes the line number and, when `tag` is set, the tag.
struct PerMessage {
  const char* prefix;
  const char* tag;

  // The message writes through its own stream, published in g_fpLog while it is open, so a
  // message written from a signal handler meanwhile cannot close the interrupted one's stream.
  template <typename... Args>
  void operator()(Located message, Args... args) const noexcept {
    FILE* const stream = open_fixed(path, "a");
    if (stream == nullptr) return;
    g_fpLog = stream;
    if (tag != nullptr)
      write_formatted(stream, prefix, static_cast<int>(message.line), tag);
    else
      write_formatted(stream, prefix, static_cast<int>(message.line));
    write_formatted(stream, message.format, args...);
    close_fixed(stream, path);
    g_fpLog = nullptr;
  }

  // A message without the prefix (the widget viewer's test-start message).
  template <typename... Args>
  void plain(const char* format, Args... args) const noexcept {
    FILE* const stream = open_fixed(path, "a");
    if (stream == nullptr) return;
    g_fpLog = stream;
    write_formatted(stream, format, args...);
    close_fixed(stream, path);
    g_fpLog = nullptr;
  }
};

inline constexpr PerMessage sensor{"[Line : %d][Context_Manager_ITC] ", nullptr};
inline constexpr PerMessage widget_viewer{"[Line : %d][%s] ", "WIDGET_SERVICE_ITC"};
inline constexpr PerMessage service_app{"\\n[Line : %d][AppcoreAgent_ITc]", nullptr};

// First step of every per-message startup: removes /tmp/tclog (a file, a link or an empty
// directory of that name); a missing one is no error.
void remove_stale_log() noexcept;

// Held style of one module. Without `prefix` the message's format text takes the tag as its
// first argument ("\\n[%s]..." with its own lead-in); with it, `prefix` takes the tag and the
// message follows with its own arguments.
struct Held {
  const char* prefix;
  const char* tag;

  template <typename... Args>
  void operator()(const char* format, Args... args) const noexcept {
    if (fpLog == nullptr) return;
    if (prefix != nullptr) {
      write_formatted(fpLog, prefix, tag);
      write_formatted(fpLog, format, args...);
    } else {
      write_formatted(fpLog, format, tag, args...);
    }
  }
};

inline constexpr Held gles{nullptr, "OPENGL2_CTC"};
inline constexpr Held storage{"\\n[%s]", "CTS_FILESYSTEMPERMISSION_CTC"};

// Held-log startup and cleanup: open /tmp/tclog with mode "w" into fpLog (null when it cannot
// be opened); close fpLog if it is open.
void open_held() noexcept;
void close_held() noexcept;

}  // namespace veyra::tclog
