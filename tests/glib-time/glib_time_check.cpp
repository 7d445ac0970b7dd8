// Checks the glib-time preload: a 10000 ms time-out fires after about 10000/divisor ms and the
// interval asked for is recorded. Run with LD_PRELOAD, VEYRA_GLIB_TIME_DIVISOR=1000 and
// VEYRA_GLIB_TIME_LOG set; exits 0 when both hold.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

int main() {
  const char* log = std::getenv("VEYRA_GLIB_TIME_LOG");
  if (!log) return 2;
  std::ofstream(log, std::ios::trunc).close();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const gint64 started = g_get_monotonic_time();
  g_timeout_add(10000, [](gpointer l) {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_timeout_add_seconds(4, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  const gint64 elapsed_ms = (g_get_monotonic_time() - started) / 1000;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  const bool recorded = text.str() == "g_timeout_add 10000\ng_timeout_add_seconds 4\n";
  const bool scaled = elapsed_ms >= 9 && elapsed_ms < 2000;
  if (!recorded) std::printf("recorded: \"%s\"\n", text.str().c_str());
  if (!scaled) std::printf("elapsed: %lld ms\n", static_cast<long long>(elapsed_ms));
  return recorded && scaled ? 0 : 1;
}
