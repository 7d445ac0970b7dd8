#include <veyra/tclog.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

FILE* g_fpLog = nullptr;
FILE* fpLog = nullptr;

namespace veyra::tclog {

FILE* open_fixed(const char* file, const char* mode) noexcept {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  if (std::strcmp(mode, "a") == 0)
    flags |= O_APPEND;
  else
    flags |= O_TRUNC;
  const int fd = ::open(file, flags, 0666);
  if (fd < 0) return nullptr;
  FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) ::close(fd);
  return stream;
}

void write_formatted(FILE* stream, const char* text, ...) noexcept {
  if (stream == nullptr || text == nullptr) return;
  va_list args;
  va_start(args, text);
  std::vfprintf(stream, text, args);
  va_end(args);
}

void remove_stale_log() noexcept {
  // unlink alone: no window between a status query and the removal; a missing file is fine.
  ::unlink(path);
}

void open_held() noexcept { fpLog = open_fixed(path, "w"); }

void close_held() noexcept {
  if (fpLog == nullptr) return;
  std::fclose(fpLog);
  fpLog = nullptr;
}

}  // namespace veyra::tclog
