/*
 * Runs one application at a time on the calling thread: create first, then a GLib main loop, then
 * terminate. The file-level variables link ui_app_main with ui_app_exit, which callbacks use to
 * end the loop. Each step is traced, and the line for ui_app_main itself comes last, once its
 * result is known.
 */
#include "veyra/app_framework.h"

#include <glib.h>

#include <string>

#include "standin.h"

namespace {

bool running = false;
bool exit_requested = false;
GMainLoop* loop = nullptr;

std::string args_text(int argc, const ui_app_lifecycle* callback) {
  std::string text = "argc=" + std::to_string(argc);
  if (!callback) return text + ", callback=null";
  text += ", create=";
  text += callback->create ? "set" : "null";
  return text;
}

int finish(const std::string& args, int result, const char* note = "") {
  veyra::standin::trace("ui_app_main", args, std::to_string(result) + note);
  return result;
}

}  // namespace

extern "C" int ui_app_main(int argc, char** /*argv*/, ui_app_lifecycle* callback, void* user_data) {
  const std::string args = args_text(argc, callback);
  if (const auto forced = veyra::standin::forced_result("ui_app_main")) return finish(args, *forced, " (forced)");
  if (!callback || !callback->create) return finish(args, UI_APP_ERROR_INVALID_PARAMETER);
  // Still true during create and terminate, so a nested call from either callback is refused.
  if (running) return finish(args, UI_APP_ERROR_ALREADY_RUNNING);

  running = true;
  exit_requested = false;
  const bool keep_running = callback->create(user_data);
  veyra::standin::trace("ui_app_lifecycle.create", "", keep_running ? "true" : "false");
  if (keep_running) {
    // An exit requested inside create finds no loop to quit and leaves only the flag. Without this
    // check the loop would start afterwards and miss that request.
    if (!exit_requested) {
      loop = g_main_loop_new(nullptr, FALSE);
      g_main_loop_run(loop);
      g_main_loop_unref(loop);
      loop = nullptr;
    }
    if (callback->terminate) {
      veyra::standin::trace("ui_app_lifecycle.terminate", "", "");
      callback->terminate(user_data);
    }
  }
  running = false;
  return finish(args, UI_APP_ERROR_NONE);
}

extern "C" void ui_app_exit(void) {
  veyra::standin::trace("ui_app_exit", "", running ? "exit" : "not running");
  if (!running) return;
  exit_requested = true;
  if (loop) g_main_loop_quit(loop);
}
