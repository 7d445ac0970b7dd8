#include <veyra/tclog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

FILE* g_fpLog = nullptr;
FILE* fpLog = nullptr;

namespace veyra::tclog {
namespace {

// What a non-regular entry is, for the report; null for a regular file.
const char* kind_of(mode_t mode) noexcept {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISLNK(mode)) return "it is a symbolic link";
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is a device";
}

const char* error_text(int error) noexcept {
  const char* text = ::strerrordesc_np(error);
  return text != nullptr ? text : "unknown error";
}

// One line "<file> not written: <reason>" in a single write (no stdio: signal handlers use it).
void report_unwritten(const char* file, const char* reason) noexcept {
  char line[256];
  std::size_t length = 0;
  for (const std::string_view part : {std::string_view(file), std::string_view(" not written: "),
                                      std::string_view(reason)}) {
    const std::size_t n = std::min(part.size(), sizeof line - 1 - length);
    std::memcpy(line + length, part.data(), n);
    length += n;
  }
  line[length++] = '\n';
  const ssize_t written = ::write(STDERR_FILENO, line, length);
  (void)written;
}

// Why `file` could not be opened: what is there when it is no regular file, else the error.
const char* refusal(const char* file, int error) noexcept {
  struct stat status;
  if (::lstat(file, &status) == 0)
    if (const char* kind = kind_of(status.st_mode)) return kind;
  return error_text(error);
}

}  // namespace

int open_fixed_fd(const char* file, Opening opening) noexcept {
  const int saved_errno = errno;
  // Truncated only once it is known to be a file of its own: another name of the same file
  // (a hard link) must keep its content.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                    (opening == Opening::append ? O_APPEND : 0);
  int fd = ::open(file, flags, 0666);
  const char* reason = nullptr;
  if (fd < 0) {
    reason = refusal(file, errno);
  } else if (struct stat status; ::fstat(fd, &status) != 0) {
    reason = error_text(errno);
  } else if (const char* kind = kind_of(status.st_mode)) {
    reason = kind;
  } else if (status.st_nlink > 1) {
    reason = "it has more than one link";
  } else if (opening == Opening::truncate && ::ftruncate(fd, 0) != 0) {
    reason = error_text(errno);
  }
  if (reason != nullptr) {
    report_unwritten(file, reason);
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  errno = saved_errno;
  return fd;
}

FILE* open_fixed(const char* file, const char* mode) noexcept {
  const bool append = std::strcmp(mode, "a") == 0;
  const int fd = open_fixed_fd(file, append ? Opening::append : Opening::truncate);
  if (fd < 0) return nullptr;
  FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    report_unwritten(file, error_text(errno));
    ::close(fd);
  }
  return stream;
}

void write_and_close(int fd, const char* file, const char* text, std::size_t length) noexcept {
  const int saved_errno = errno;
  int error = 0;
  for (std::size_t done = 0; done < length && error == 0;) {
    const ssize_t n = ::write(fd, text + done, length - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n == 0 || errno != EINTR)
      error = n == 0 ? EIO : errno;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) report_unwritten(file, error_text(error));
  errno = saved_errno;
}

void close_fixed(FILE* stream, const char* file) noexcept {
  const bool failed = std::ferror(stream) != 0;
  errno = 0;
  const bool closed = std::fclose(stream) == 0;
  if (failed || !closed) report_unwritten(file, errno != 0 ? error_text(errno) : "a write failed");
}

void write_verdict(const char* file, int result) noexcept {
  const int fd = open_fixed_fd(file, Opening::truncate);
  if (fd < 0) return;
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", result);
  write_and_close(fd, file, text, static_cast<std::size_t>(length));
}

void write_formatted(FILE* stream, const char* text, ...) noexcept {
  if (stream == nullptr || text == nullptr) return;
  va_list args;
  va_start(args, text);
  std::vfprintf(stream, text, args);
  va_end(args);
}

void remove_stale_log() noexcept {
  // remove alone: no window between a status query and the removal; a missing log is fine.
  std::remove(path);
}

void open_held() noexcept { fpLog = open_fixed(path, "w"); }

void close_held() noexcept {
  if (fpLog == nullptr) return;
  close_fixed(fpLog, path);
  fpLog = nullptr;
}

}  // namespace veyra::tclog
