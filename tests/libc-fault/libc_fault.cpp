// Test-only preload library: makes chosen C library calls of the main program fail or wait, and lists
// the descriptors a program leaves open.
//
//   LD_PRELOAD=libveyra_libc_fault.so
//   VEYRA_MALLOC_FAIL_SIZE=N        malloc(N) returns null
//   VEYRA_CALLOC_FAIL_SIZE=N        calloc(count, size) with count * size == N returns null
//   VEYRA_FAIL_CALLS=name[,name]    fclose (closes the stream, then reports EOF), remove and rmdir
//                                   (do nothing, report -1 with EACCES)
//   VEYRA_HANDLER_NO_STDIO=1        a stdio call (fopen, fdopen, freopen, fprintf, vfprintf, fputs,
//                                   fputc, fwrite, fflush, fclose) made, by any code, while a signal
//                                   handler that the main program installed with signal or
//                                   sigaction runs ends the process with status 70 after one line
//                                   on standard error naming the call
//   VEYRA_THREADS_MAX=N             pthread_create succeeds N times, then fails with EAGAIN, as
//                                   under a process limit: whoever calls it, a library included
//   VEYRA_OPEN_AT_EXIT=PATH         at exit, PATH gets the target of every descriptor that is still
//                                   open and was not open at the start (inherited), one a line
//   VEYRA_THREAD_START_DELAY_MS=N   a thread that pthread_create starts (whoever calls it) waits
//                                   N ms before its start routine runs; a fork meanwhile writes
//                                   "libc-fault: fork while a thread is starting" on standard
//                                   error, since the child would inherit what the start holds
//   VEYRA_WAIT_DIVISOR=N            sem_clockwait called by the main program waits 1/N of the
//                                   time left to its deadline
//
// Except for pthread_create, only calls from code of the main program fail or are scaled, and
// only its signal handlers are watched for stdio; calls from libraries (the C library itself,
// GLib, the stand-ins) are left alone. Not for sanitizer builds, whose runtime owns malloc.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace {

bool from_main_program(const void* address) {
  // The main program's program headers follow its ELF header.
  const auto base = reinterpret_cast<const void*>(getauxval(AT_PHDR) - sizeof(ElfW(Ehdr)));
  Dl_info info{};
  return dladdr(address, &info) != 0 && info.dli_fbase == base;
}

std::size_t size_setting(const char* name) {
  const char* text = std::getenv(name);
  return text ? static_cast<std::size_t>(std::strtoul(text, nullptr, 10)) : 0;
}

// Whether one more thread may start under VEYRA_THREADS_MAX.
bool thread_allowed() {
  static const char* const text = std::getenv("VEYRA_THREADS_MAX");
  static const unsigned long most = text ? std::strtoul(text, nullptr, 10) : 0;
  static std::atomic<unsigned long> started{0};
  return text == nullptr || started.fetch_add(1) < most;
}

// Threads started under VEYRA_THREAD_START_DELAY_MS whose start routine has not begun yet.
std::atomic<int> threads_starting{0};

long thread_start_delay_ms() {
  static const long delay = static_cast<long>(size_setting("VEYRA_THREAD_START_DELAY_MS"));
  return delay;
}

struct ThreadStart {
  void* (*routine)(void*);
  void* argument;
};

void* delayed_start(void* data) {
  const ThreadStart start = *static_cast<ThreadStart*>(data);
  delete static_cast<ThreadStart*>(data);
  const long delay = thread_start_delay_ms();
  timespec left{delay / 1000, delay % 1000 * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  threads_starting.fetch_sub(1);
  return start.routine(start.argument);
}

bool failing(const char* name) {
  const char* list = std::getenv("VEYRA_FAIL_CALLS");
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* item = list; *item != '\0';) {
    const char* end = std::strchr(item, ',');
    const std::size_t size = end ? static_cast<std::size_t>(end - item) : std::strlen(item);
    if (size == length && std::strncmp(item, name, length) == 0) return true;
    if (end == nullptr) break;
    item = end + 1;
  }
  return false;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Signal handlers of the main program run through a trampoline that counts them as running, so
// that the stdio calls below can tell signal context from ordinary code.
constexpr int stdio_in_handler_status = 70;

using Handler = void (*)(int);
using InfoHandler = void (*)(int, siginfo_t*, void*);
Handler program_handlers[NSIG];
InfoHandler program_info_handlers[NSIG];
__attribute__((tls_model("initial-exec"))) thread_local int handlers_running = 0;

bool no_stdio_in_handlers() {
  static const bool on = [] {
    const char* text = std::getenv("VEYRA_HANDLER_NO_STDIO");
    return text != nullptr && std::strcmp(text, "1") == 0;
  }();
  return on;
}

void trampoline(int signal_number) {
  ++handlers_running;
  program_handlers[signal_number](signal_number);
  --handlers_running;
}

void info_trampoline(int signal_number, siginfo_t* info, void* context) {
  ++handlers_running;
  program_info_handlers[signal_number](signal_number, info, context);
  --handlers_running;
}

bool wraps_handlers_of(int signal_number, const void* caller) {
  return no_stdio_in_handlers() && signal_number > 0 && signal_number < NSIG && from_main_program(caller);
}

bool is_function(Handler handler) { return handler != SIG_DFL && handler != SIG_IGN && handler != SIG_ERR; }

// Called first by every stdio function below: inside a handler it ends the process, with
// nothing but async-signal-safe calls.
void refuse_in_handler(const char* function) {
  if (handlers_running == 0) return;
  const auto say = [](const char* text) {
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
  };
  say("libc-fault: ");
  say(function);
  say(" called inside a signal handler\n");
  ::_exit(stdio_in_handler_status);
}

// The descriptors that were open at the start, by file, for VEYRA_OPEN_AT_EXIT.
struct OpenFile {
  bool open = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const OpenFile&) const = default;
};
constexpr int watched_descriptors = 1024;
OpenFile inherited[watched_descriptors];

OpenFile open_file(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return {};
  return {true, status.st_dev, status.st_ino};
}

__attribute__((constructor)) void note_inherited_descriptors() {
  if (std::getenv("VEYRA_OPEN_AT_EXIT") == nullptr) return;
  for (int fd = 0; fd < watched_descriptors; ++fd) inherited[fd] = open_file(fd);
}

// Runs after the main program's own destructors: what is open now stays open to the end.
__attribute__((destructor)) void report_open_descriptors() {
  const char* const report = std::getenv("VEYRA_OPEN_AT_EXIT");
  if (report == nullptr) return;
  std::string text;
  for (int fd = 0; fd < watched_descriptors; ++fd) {
    const OpenFile now = open_file(fd);
    if (!now.open || now == inherited[fd]) continue;
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    text += length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "descriptor " + std::to_string(fd);
    text += '\n';
  }
  const int out = ::open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return;
  const ssize_t written = ::write(out, text.data(), text.size());
  (void)written;
  ::close(out);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  static const std::size_t fail = size_setting("VEYRA_MALLOC_FAIL_SIZE");
  if (size != 0 && size == fail && from_main_program(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  static const std::size_t fail = size_setting("VEYRA_CALLOC_FAIL_SIZE");
  if (fail != 0 && count != 0 && size == fail / count && fail % count == 0 &&
      from_main_program(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  static const auto real =
      next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  if (!thread_allowed()) {
    errno = EAGAIN;  // as the failed clone leaves it
    return EAGAIN;
  }
  if (thread_start_delay_ms() <= 0) return real(thread, attributes, start, argument);
  auto* delayed = new ThreadStart{start, argument};
  threads_starting.fetch_add(1);
  const int result = real(thread, attributes, delayed_start, delayed);
  if (result != 0) {
    threads_starting.fetch_sub(1);
    delete delayed;
  }
  return result;
}

pid_t fork() {
  static const auto real = next<pid_t (*)()>("fork");
  if (threads_starting.load() > 0) {
    static const char text[] = "libc-fault: fork while a thread is starting\n";
    const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    (void)written;
  }
  return real();
}

int sem_clockwait(sem_t* semaphore, clockid_t clock, const timespec* deadline) {
  static const auto real = next<int (*)(sem_t*, clockid_t, const timespec*)>("sem_clockwait");
  static const std::int64_t divisor = static_cast<std::int64_t>(size_setting("VEYRA_WAIT_DIVISOR"));
  if (divisor <= 1 || !from_main_program(__builtin_return_address(0))) return real(semaphore, clock, deadline);
  constexpr std::int64_t billion = 1000000000;
  timespec now{};
  clock_gettime(clock, &now);
  const std::int64_t left = (deadline->tv_sec - now.tv_sec) * billion + (deadline->tv_nsec - now.tv_nsec);
  if (left <= 0) return real(semaphore, clock, deadline);
  const std::int64_t at = now.tv_sec * billion + now.tv_nsec + left / divisor;
  const timespec scaled{static_cast<time_t>(at / billion), static_cast<long>(at % billion)};
  return real(semaphore, clock, &scaled);
}

int fclose(FILE* stream) {
  refuse_in_handler("fclose");
  static const auto real = next<int (*)(FILE*)>("fclose");
  const int result = real(stream);
  if (!failing("fclose") || !from_main_program(__builtin_return_address(0))) return result;
  errno = EIO;
  return EOF;
}

int remove(const char* path) {
  static const auto real = next<int (*)(const char*)>("remove");
  if (!failing("remove") || !from_main_program(__builtin_return_address(0))) return real(path);
  errno = EACCES;
  return -1;
}

int rmdir(const char* path) {
  static const auto real = next<int (*)(const char*)>("rmdir");
  if (!failing("rmdir") || !from_main_program(__builtin_return_address(0))) return real(path);
  errno = EACCES;
  return -1;
}

sighandler_t signal(int signal_number, sighandler_t handler) {
  static const auto real = next<sighandler_t (*)(int, sighandler_t)>("signal");
  if (!wraps_handlers_of(signal_number, __builtin_return_address(0))) return real(signal_number, handler);
  const Handler before = program_handlers[signal_number];
  if (is_function(handler)) program_handlers[signal_number] = handler;
  const sighandler_t previous = real(signal_number, is_function(handler) ? trampoline : handler);
  return previous == trampoline ? before : previous;
}

int sigaction(int signal_number, const struct sigaction* action, struct sigaction* old_action) {
  static const auto real = next<int (*)(int, const struct sigaction*, struct sigaction*)>("sigaction");
  if (!wraps_handlers_of(signal_number, __builtin_return_address(0))) return real(signal_number, action, old_action);
  const Handler before = program_handlers[signal_number];
  const InfoHandler info_before = program_info_handlers[signal_number];
  struct sigaction wrapped {};
  if (action != nullptr) {
    wrapped = *action;
    if ((action->sa_flags & SA_SIGINFO) != 0) {
      program_info_handlers[signal_number] = action->sa_sigaction;
      wrapped.sa_sigaction = info_trampoline;
    } else if (is_function(action->sa_handler)) {
      program_handlers[signal_number] = action->sa_handler;
      wrapped.sa_handler = trampoline;
    }
  }
  const int result = real(signal_number, action ? &wrapped : nullptr, old_action);
  if (result == 0 && old_action != nullptr) {
    if ((old_action->sa_flags & SA_SIGINFO) != 0 && old_action->sa_sigaction == info_trampoline)
      old_action->sa_sigaction = info_before;
    else if ((old_action->sa_flags & SA_SIGINFO) == 0 && old_action->sa_handler == trampoline)
      old_action->sa_handler = before;
  }
  return result;
}

FILE* fopen(const char* path, const char* mode) {
  refuse_in_handler("fopen");
  static const auto real = next<FILE* (*)(const char*, const char*)>("fopen");
  return real(path, mode);
}

FILE* fdopen(int fd, const char* mode) {
  refuse_in_handler("fdopen");
  static const auto real = next<FILE* (*)(int, const char*)>("fdopen");
  return real(fd, mode);
}

FILE* freopen(const char* path, const char* mode, FILE* stream) {
  refuse_in_handler("freopen");
  static const auto real = next<FILE* (*)(const char*, const char*, FILE*)>("freopen");
  return real(path, mode, stream);
}

int vfprintf(FILE* stream, const char* format, va_list args) {
  refuse_in_handler("vfprintf");
  static const auto real = next<int (*)(FILE*, const char*, va_list)>("vfprintf");
  return real(stream, format, args);
}

int fprintf(FILE* stream, const char* format, ...) {
  refuse_in_handler("fprintf");
  static const auto real = next<int (*)(FILE*, const char*, va_list)>("vfprintf");
  va_list args;
  va_start(args, format);
  const int result = real(stream, format, args);
  va_end(args);
  return result;
}

int fputs(const char* text, FILE* stream) {
  refuse_in_handler("fputs");
  static const auto real = next<int (*)(const char*, FILE*)>("fputs");
  return real(text, stream);
}

int fputc(int c, FILE* stream) {
  refuse_in_handler("fputc");
  static const auto real = next<int (*)(int, FILE*)>("fputc");
  return real(c, stream);
}

std::size_t fwrite(const void* data, std::size_t size, std::size_t count, FILE* stream) {
  refuse_in_handler("fwrite");
  static const auto real = next<std::size_t (*)(const void*, std::size_t, std::size_t, FILE*)>("fwrite");
  return real(data, size, count, stream);
}

int fflush(FILE* stream) {
  refuse_in_handler("fflush");
  static const auto real = next<int (*)(FILE*)>("fflush");
  return real(stream);
}

}  // extern "C"
