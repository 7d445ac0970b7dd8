/*
 * Formats a printf-style message, optionally appends it to the file named by VEYRA_DLOG_FILE, and
 * traces the call. The result is the message length unless a forced result or a failed append
 * replaces it.
 */
#include "veyra/platform_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "standin.h"

namespace {

// Measures first, then formats. The first vsnprintf uses up its va_list, hence the copy. An empty
// message or a formatting error both give an empty string.
std::string format_message(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (size <= 0) return {};
  // The extra byte holds vsnprintf's terminating null and is cut off again below.
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), fmt, args);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

// Appends the line in one write, so that lines of concurrent writers do not interleave.
bool append_line(const char* path, const std::string& line) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // A short write counts as failure too.
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return ok;
}

}  // namespace

extern "C" int dlog_print(int priority, const char* tag, const char* fmt, ...) {
  const std::string head = std::to_string(priority) + ", " + (tag ? "\"" + std::string(tag) + "\"" : "null");
  // Returns before forced_result, so rejected calls do not advance its count.
  if (!tag || !fmt) {
    veyra::standin::trace("dlog_print", head, std::to_string(PLATFORM_LOG_ERROR_INVALID_PARAMETER));
    return PLATFORM_LOG_ERROR_INVALID_PARAMETER;
  }
  va_list args;
  va_start(args, fmt);
  const std::string message = format_message(fmt, args);
  va_end(args);
  const std::string call = head + ", \"" + message + "\"";

  int result = static_cast<int>(message.size());
  // A forced result, even 0, skips the file.
  if (const auto forced = veyra::standin::forced_result("dlog_print")) {
    result = *forced;
  } else if (const char* path = std::getenv("VEYRA_DLOG_FILE"); path && *path) {
    const std::string line = std::to_string(priority) + "|" + tag + "|" + message + "\n";
    if (!append_line(path, line)) result = PLATFORM_LOG_ERROR_IO;
  }
  veyra::standin::trace("dlog_print", call, std::to_string(result));
  return result;
}
