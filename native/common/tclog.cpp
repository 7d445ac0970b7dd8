#include <veyra/tclog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

FILE* g_fpLog = nullptr;
FILE* fpLog = nullptr;

namespace veyra::tclog {
namespace {

// A line built without allocating (signal handlers write them), cut at its capacity.
class Line {
 public:
  Line& operator<<(std::string_view part) noexcept {
    const std::size_t n = std::min(part.size(), sizeof text_ - 1 - length_);
    std::memcpy(text_ + length_, part.data(), n);
    length_ += n;
    return *this;
  }
  Line& operator<<(unsigned long number) noexcept {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  bool empty() const noexcept { return length_ == 0; }
  void clear() noexcept { length_ = 0; }
  std::string_view view() const noexcept { return {text_, length_}; }
  // The text with a newline after it (the byte kept free for it).
  std::string_view ended() noexcept {
    text_[length_] = '\n';
    return {text_, length_ + 1};
  }

 private:
  char text_[256];
  std::size_t length_ = 0;
};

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
  // Gives null for an unknown error number; unlike strerror it does no translation, which suits
  // use in signal handlers.
  const char* text = ::strerrordesc_np(error);
  return text != nullptr ? text : "unknown error";
}

// One line "<file> not written: <reason>" in a single write (no stdio: signal handlers use it).
void report_unwritten(const char* file, std::string_view reason) noexcept {
  Line line;
  const std::string_view text = (line << file << " not written: " << reason).ended();
  const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
  (void)written;
}

// Whether an entry is a regular file of the caller's with one link, the only kind written in
// place; otherwise `why` says what it is and whose.
bool own_file(const struct stat& status, Line& why) noexcept {
  const bool other_owner = status.st_uid != ::geteuid();
  if (const char* kind = kind_of(status.st_mode)) {
    why << kind;
    if (other_owner) why << " owned by uid " << static_cast<unsigned long>(status.st_uid);
    return false;
  }
  if (other_owner) why << "it is owned by uid " << static_cast<unsigned long>(status.st_uid);
  if (status.st_nlink > 1) why << (other_owner ? " and has more than one link" : "it has more than one link");
  return why.empty();
}

// What is at a fixed path before it is written.
enum class Found {
  file,     // a file of the caller's to write in place (its descriptor is returned)
  nothing,  // no entry
  other,    // an entry that must not be written, which may be replaced
  folder,   // a directory, which stays
  unknown,  // the entry cannot be looked at
};

// Opens the entry at `file` if it may be written in place; otherwise says what is there.
Found look(const char* file, int flags, int& fd, Line& why) noexcept {
  fd = ::open(file, flags);
  struct stat status;
  if (fd >= 0) {
    const bool looked = ::fstat(fd, &status) == 0;
    if (!looked) why << error_text(errno);
    if (looked && own_file(status, why)) return Found::file;
    ::close(fd);
    fd = -1;
    return looked ? Found::other : Found::unknown;
  }
  const int error = errno;
  if (error == ENOENT) return Found::nothing;
  if (::lstat(file, &status) != 0) {
    why << error_text(error);
    return Found::unknown;
  }
  if (S_ISDIR(status.st_mode)) {
    why << "it is a directory";
    return Found::folder;
  }
  // A file of the caller's that cannot be opened for writing: a read-only mode or file system.
  if (own_file(status, why)) why << error_text(error);
  return Found::other;
}

// Entries put back as fast as they are removed: the write is given up after this many looks.
constexpr int kLooks = 4;
constexpr std::string_view kStillHeld = "; the path still holds what was there before";

}  // namespace

int open_fixed_fd(const char* file, Opening opening) noexcept {
  const int saved_errno = errno;
  const auto opened = [saved_errno](int fd) {
    errno = saved_errno;
    return fd;
  };
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                    (opening == Opening::append ? O_APPEND : 0);
  Line why;
  bool held = false;  // whether the path is left holding what was there before
  for (int looks = 0; looks < kLooks; ++looks) {
    why.clear();
    int fd = -1;
    const Found found = look(file, flags, fd, why);
    if (found == Found::file) {
      if (opening == Opening::append || ::ftruncate(fd, 0) == 0) return opened(fd);
      why << error_text(errno);
      ::close(fd);
      held = true;
      break;
    }
    if (found == Found::unknown) break;
    // A directory stays. Anything else (another user's file, a second name of a file, a link, a
    // FIFO) is removed where the caller may and the file made afresh, so that no earlier verdict
    // is left in place.
    held = found == Found::folder || (found == Found::other && ::unlink(file) != 0 && errno != ENOENT);
    if (held) break;
    fd = ::open(file, flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) return opened(fd);
    const int error = errno;
    why.clear();
    why << error_text(error);
    held = error == EEXIST;  // an entry was put there meanwhile: look again
    if (!held) break;
  }
  if (held) why << kStillHeld;
  report_unwritten(file, why.view());
  errno = saved_errno;
  return -1;
}

FILE* open_fixed(const char* file, const char* mode) noexcept {
  const bool append = std::strcmp(mode, "a") == 0;
  const int fd = open_fixed_fd(file, append ? Opening::append : Opening::truncate);
  if (fd < 0) return nullptr;
  // fdopen does not truncate, even with "w"; O_TRUNC has already done that. On success the stream
  // owns fd, and fclose closes it.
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
