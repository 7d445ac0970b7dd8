#include <veyra/standard_descriptors.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace veyra {

bool ensure_standard_descriptors() noexcept {
  bool filled = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (opened == -1) {
      filled = false;
      continue;
    }
    // open takes the lowest free descriptor, which is fd unless a lower one is still closed.
    if (opened != fd) {
      if (dup2(opened, fd) == -1) filled = false;
      close(opened);
    } else {
      fcntl(fd, F_SETFD, 0);
    }
  }
  return filled;
}

}  // namespace veyra
