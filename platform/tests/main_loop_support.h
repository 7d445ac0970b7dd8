// Helpers of the stand-in tests whose callbacks come from the GLib default main context.
#pragma once

#include <glib.h>
#include <stdlib.h>

#include <string>

namespace veyra::test {

// Sets VEYRA_STANDIN for one test; a unique comment makes the stand-ins re-read it and restart
// their call counts.
inline void settings(const std::string& text) {
  static int serial = 0;
  const std::string value = text + ";# run " + std::to_string(++serial);
  ::setenv("VEYRA_STANDIN", value.c_str(), 1);
}

// Dispatches everything the default main context has ready now.
inline void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Runs the default main context for `ms` milliseconds.
inline void run_for(int ms) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(static_cast<guint>(ms), [](gpointer l) {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

}  // namespace veyra::test
