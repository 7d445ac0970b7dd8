#include "veyra/service_app.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "standin.h"

namespace {

constexpr int event_type_count = 4;

// State that service_app_exit reads or writes; it may run in a signal handler, so it touches
// nothing but these and async-signal-safe system calls.
volatile sig_atomic_t running = 0;
volatile sig_atomic_t exit_requested = 0;  // set by an exit, also before a run; cleared when a run ends
volatile sig_atomic_t wake_write_fd = -1;  // write end of the pipe that wakes the main loop
char trace_path[4096] = "";  // VEYRA_STANDIN_TRACE as read at load and by service_app_main

// Handles are numbers, looked up and never dereferenced; no event happens on this device, so the
// handlers themselves need not be kept.
std::set<std::uintptr_t> live_handles;
std::uintptr_t last_handle = 0;  // handle values are never reused

// Copies the trace path for service_app_exit; called at load and by service_app_main before an
// application runs, so that no exit of a running application reads it half-copied.
void capture_trace_path() {
  const char* path = std::getenv("VEYRA_STANDIN_TRACE");
  const std::size_t length = path ? std::strlen(path) : 0;
  if (length >= sizeof trace_path) {
    trace_path[0] = '\0';
    return;
  }
  std::memcpy(trace_path, path ? path : "", length + 1);
}

__attribute__((constructor)) void at_load() { capture_trace_path(); }

void signal_safe_trace(const char* line, std::size_t length) {
  if (trace_path[0] == '\0') return;
  const int fd = ::open(trace_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, line, length);
  (void)written;
  ::close(fd);
}

std::string handle_text(std::uintptr_t value) {
  if (value == 0) return "null";
  return "handler#" + std::to_string(value);
}

gboolean on_wake(int fd, GIOCondition, gpointer loop) {
  char drained[64];
  while (::read(fd, drained, sizeof drained) > 0) {
  }
  if (exit_requested) g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

void run_loop(int wake_read_fd) {
  GMainLoop* const loop = g_main_loop_new(nullptr, FALSE);
  const guint watch = g_unix_fd_add(wake_read_fd, G_IO_IN, on_wake, loop);
  if (!exit_requested) g_main_loop_run(loop);
  g_source_remove(watch);
  g_main_loop_unref(loop);
}

int finish_main(const std::string& args, int result, const char* note = "") {
  veyra::standin::trace("service_app_main", args, std::to_string(result) + note);
  return result;
}

}  // namespace

extern "C" int service_app_main(int argc, char** argv, service_app_lifecycle_callback_s* callback, void* user_data) {
  std::string args = "argc=" + std::to_string(argc);
  args += callback == nullptr ? ", callback=null" : callback->create ? ", create=set" : ", create=null";
  if (const auto forced = veyra::standin::forced_result("service_app_main")) return finish_main(args, *forced, " (forced)");
  if (callback == nullptr || callback->create == nullptr || argc < 1 || argv == nullptr)
    return finish_main(args, APP_ERROR_INVALID_PARAMETER);
  if (running) return finish_main(args, APP_ERROR_ALREADY_RUNNING);

  capture_trace_path();
  int wake[2];
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) return finish_main(args, APP_ERROR_OUT_OF_MEMORY, " (no pipe)");
  wake_write_fd = wake[1];
  running = 1;
  const bool keep_running = callback->create(user_data);
  veyra::standin::trace("service_app_lifecycle.create", "", keep_running ? "true" : "false");
  if (keep_running) {
    run_loop(wake[0]);
    if (callback->terminate) {
      veyra::standin::trace("service_app_lifecycle.terminate", "", "");
      callback->terminate(user_data);
    }
  }
  // The request is cleared before the run is marked over, so that an exit made meanwhile is kept
  // for the next run rather than traced as latched and then cleared.
  exit_requested = 0;
  running = 0;
  wake_write_fd = -1;
  ::close(wake[0]);
  ::close(wake[1]);
  if (keep_running) {
    if (const auto result = veyra::standin::integer("service_app.main.result"))
      return finish_main(args, *result, " (after the run)");
  }
  return finish_main(args, APP_ERROR_NONE);
}

extern "C" void service_app_exit(void) {
  const int saved_errno = errno;
  exit_requested = 1;
  if (!running) {
    // Kept for the next run, which then ends as soon as its create callback returns.
    static constexpr char line[] = "service_app_exit() -> latched\n";
    signal_safe_trace(line, sizeof line - 1);
  } else {
    static constexpr char line[] = "service_app_exit() -> exit\n";
    signal_safe_trace(line, sizeof line - 1);
    const int fd = static_cast<int>(wake_write_fd);
    if (fd >= 0) {
      const ssize_t written = ::write(fd, "x", 1);
      (void)written;
    }
  }
  errno = saved_errno;
}

extern "C" int service_app_add_event_handler(app_event_handler_h* handle, int event_type, app_event_cb callback,
                                             void* user_data) {
  std::string args = "event_type=" + std::to_string(event_type);
  args += callback ? ", callback=set" : ", callback=null";
  if (handle == nullptr) args += ", handle=null";
  const auto trace = [&](int result, const std::string& note = "") {
    veyra::standin::trace("service_app_add_event_handler", args, std::to_string(result) + note);
    return result;
  };
  if (const auto delay = veyra::standin::integer("service_app.add.delay_ms"); delay && *delay > 0)
    g_usleep(static_cast<gulong>(*delay) * 1000);
  if (const auto forced = veyra::standin::forced_result("service_app_add_event_handler"); forced && *forced != 0)
    return trace(*forced, " (forced)");
  if (handle == nullptr || callback == nullptr || event_type < 0 || event_type >= event_type_count)
    return trace(APP_ERROR_INVALID_PARAMETER);

  const std::uintptr_t value = ++last_handle;
  live_handles.insert(value);
  const bool unset = veyra::standin::flag("service_app.add.handle_unset", false);
  if (!unset) *handle = reinterpret_cast<app_event_handler_h>(value);
  trace(APP_ERROR_NONE, unset ? ", " + handle_text(value) + " (handle not written)" : ", " + handle_text(value));
  if (veyra::standin::flag("service_app.event.in_add", false)) {
    veyra::standin::trace("app_event_cb", "event_type=" + std::to_string(event_type), "");
    callback(nullptr, user_data);
  }
  return APP_ERROR_NONE;
}

extern "C" int service_app_remove_event_handler(app_event_handler_h handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  const auto trace = [&](int result, const char* note = "") {
    veyra::standin::trace("service_app_remove_event_handler", handle_text(value), std::to_string(result) + note);
    return result;
  };
  if (const auto forced = veyra::standin::forced_result("service_app_remove_event_handler"); forced && *forced != 0)
    return trace(*forced, " (forced)");
  if (live_handles.erase(value) == 0) return trace(APP_ERROR_INVALID_PARAMETER, " (not a live handler)");
  return trace(APP_ERROR_NONE);
}
