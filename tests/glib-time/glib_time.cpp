// Test-only preload library: scales GLib time-outs and records the interval each caller asked for.
//
//   LD_PRELOAD=libveyra_glib_time.so
//   VEYRA_GLIB_TIME_DIVISOR=N   divide every time-out interval by N (default 1: real time)
//   VEYRA_GLIB_TIME_LOG=PATH    append "<function> <interval as asked>" for every time-out added
//
// Covers g_timeout_add, g_timeout_add_full, g_timeout_add_seconds and g_timeout_add_seconds_full.
// Sources made with g_timeout_source_new are left alone.
#include <dlfcn.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using AddFull = guint (*)(gint, guint, GSourceFunc, gpointer, GDestroyNotify);

AddFull real_add_full() {
  static const auto real = reinterpret_cast<AddFull>(dlsym(RTLD_NEXT, "g_timeout_add_full"));
  if (!real) {
    std::fputs("glib-time: g_timeout_add_full not found\n", stderr);
    std::abort();
  }
  return real;
}

guint divisor() {
  const char* text = std::getenv("VEYRA_GLIB_TIME_DIVISOR");
  const long value = text ? std::strtol(text, nullptr, 10) : 1;
  return value > 0 ? static_cast<guint>(value) : 1;
}

void record(const char* function, guint interval) {
  const char* path = std::getenv("VEYRA_GLIB_TIME_LOG");
  if (!path || !*path) return;
  const std::string line = std::string(function) + " " + std::to_string(interval) + "\n";
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

guint add(const char* function, guint asked, guint64 milliseconds, gint priority, GSourceFunc callback,
          gpointer data, GDestroyNotify notify) {
  record(function, asked);
  const guint64 scaled = milliseconds / divisor();
  return real_add_full()(priority, static_cast<guint>(scaled > G_MAXUINT ? G_MAXUINT : scaled), callback, data, notify);
}

}  // namespace

extern "C" {

guint g_timeout_add(guint interval, GSourceFunc function, gpointer data) {
  return add("g_timeout_add", interval, interval, G_PRIORITY_DEFAULT, function, data, nullptr);
}

guint g_timeout_add_full(gint priority, guint interval, GSourceFunc function, gpointer data,
                         GDestroyNotify notify) {
  return add("g_timeout_add_full", interval, interval, priority, function, data, notify);
}

guint g_timeout_add_seconds(guint interval, GSourceFunc function, gpointer data) {
  return add("g_timeout_add_seconds", interval, guint64{interval} * 1000, G_PRIORITY_DEFAULT, function, data, nullptr);
}

guint g_timeout_add_seconds_full(gint priority, guint interval, GSourceFunc function, gpointer data,
                                 GDestroyNotify notify) {
  return add("g_timeout_add_seconds_full", interval, guint64{interval} * 1000, priority, function, data, notify);
}

}  // extern "C"
