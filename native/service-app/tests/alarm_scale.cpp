// Test-only preload library: scales alarm() and records the delay each caller asked for.
//
//   LD_PRELOAD=libveyra_alarm_scale.so
//   VEYRA_ALARM_DIVISOR=N   the alarm fires after seconds/N (default 1: real time)
//   VEYRA_ALARM_LOG=PATH    append "alarm <seconds as asked>" for every call
//
// The scaled alarm is the process's real-time interval timer, the one alarm() itself uses.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

long divisor() {
  const char* text = std::getenv("VEYRA_ALARM_DIVISOR");
  const long value = text ? std::strtol(text, nullptr, 10) : 1;
  return value > 0 ? value : 1;
}

void record(unsigned seconds) {
  const char* path = std::getenv("VEYRA_ALARM_LOG");
  if (!path || !*path) return;
  const std::string line = "alarm " + std::to_string(seconds) + "\n";
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

}  // namespace

extern "C" unsigned alarm(unsigned seconds) {
  record(seconds);
  const long n = divisor();
  const long long micros = static_cast<long long>(seconds) * 1000000 / n;
  itimerval next{};
  next.it_value.tv_sec = static_cast<time_t>(micros / 1000000);
  next.it_value.tv_usec = static_cast<suseconds_t>(micros % 1000000);
  if (seconds != 0 && micros == 0) next.it_value.tv_usec = 1;
  itimerval previous{};
  ::setitimer(ITIMER_REAL, &next, &previous);
  // What was left of the previous alarm, in the caller's (unscaled) seconds, rounded up.
  const long long left = (static_cast<long long>(previous.it_value.tv_sec) * 1000000 + previous.it_value.tv_usec) * n;
  return static_cast<unsigned>((left + 999999) / 1000000);
}
