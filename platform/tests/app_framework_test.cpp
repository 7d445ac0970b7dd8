/*
 * Tests ui_app_main and ui_app_exit with lifecycle records whose callbacks report into a struct
 * passed as user data. A create callback that returns false ends the run at once, while true
 * starts the GLib main loop until ui_app_exit. The remaining tests cover nested loops, forced
 * results and refused starts.
 */
#include "veyra/app_framework.h"

#include <glib.h>

#include <thread>

#include "test_support.h"

namespace {

class AppFramework : public veyra::test::StandinTest {};

// What the callbacks saw.
struct Seen {
  int creates = 0;
  int terminates = 0;
  void* user_data = nullptr;
  std::thread::id thread;
  bool keep_running = false;
  int nested_result = 0;
};

bool on_create(void* data) {
  auto* seen = static_cast<Seen*>(data);
  ++seen->creates;
  seen->user_data = data;
  seen->thread = std::this_thread::get_id();
  // The return value decides whether ui_app_main goes on to run its main loop.
  return seen->keep_running;
}

void on_terminate(void* data) { ++static_cast<Seen*>(data)->terminates; }

// Writable arrays, because argv takes char* and string literals are const in C++. The closing null
// is not counted in argc 2.
char program[] = "module";
char name[] = "ITc_x";
char* argv[] = {program, name, nullptr};

TEST_F(AppFramework, CallsCreateOnceOnTheCallingThreadAndReturns0WhenItReturnsFalse) {
  Seen seen;
  ui_app_lifecycle record{};
  record.create = on_create;
  record.terminate = on_terminate;
  veyra::test::expect_silent([&] { EXPECT_EQ(ui_app_main(2, argv, &record, &seen), 0); });
  EXPECT_EQ(seen.creates, 1);
  EXPECT_EQ(seen.terminates, 0);
  EXPECT_EQ(seen.user_data, &seen);
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  // The create line comes first because the ui_app_main line carries the result, known only at the
  // end.
  EXPECT_EQ(trace(), "ui_app_lifecycle.create() -> false\nui_app_main(argc=2, create=set) -> 0\n");
}

TEST_F(AppFramework, CreateSlotComesFirstInTheRecord) {
  static_assert(offsetof(ui_app_lifecycle, create) == 0);
  static_assert(sizeof(ui_app_lifecycle) == 5 * sizeof(void*));
}

TEST_F(AppFramework, CreateReturningTrueRunsTheMainLoopUntilExitThenTerminates) {
  Seen seen;
  seen.keep_running = true;
  ui_app_lifecycle record{};
  record.create = on_create;
  record.terminate = on_terminate;
  int ticks = 0;
  // The timer is attached to the default main context before the start, so it fires only once
  // ui_app_main runs that context. Ticks 1 and 2 keep it alive; tick 3 asks for the exit.
  g_timeout_add(1, [](gpointer p) -> gboolean {
    if (++*static_cast<int*>(p) < 3) return G_SOURCE_CONTINUE;
    ui_app_exit();
    return G_SOURCE_REMOVE;
  }, &ticks);
  EXPECT_EQ(ui_app_main(2, argv, &record, &seen), 0);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(seen.creates, 1);
  EXPECT_EQ(seen.terminates, 1);
}

TEST_F(AppFramework, ExitDuringCreateEndsAtOnce) {
  ui_app_lifecycle record{};
  // Returning true would normally start the main loop, and no timer exists here to end it, so a
  // forgotten exit request would hang the test.
  record.create = [](void*) {
    ui_app_exit();
    return true;
  };
  EXPECT_EQ(ui_app_main(1, argv, &record, nullptr), 0);
}

TEST_F(AppFramework, CreateMayRunANestedMainLoop) {
  ui_app_lifecycle record{};
  record.create = [](void* data) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(1, [](gpointer l) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(l));
      return G_SOURCE_REMOVE;
    }, loop);
    // This inner loop shares the default context and blocks inside create until the timer quits
    // it.
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    *static_cast<bool*>(data) = true;
    return false;
  };
  bool ran = false;
  EXPECT_EQ(ui_app_main(2, argv, &record, &ran), 0);
  EXPECT_TRUE(ran);
}

TEST_F(AppFramework, ForcedFailureReturnsTheCodeWithoutCallingCreate) {
  // Even a forced "0" skips create: it is a result in its own right, not a request for normal
  // running.
  for (const char* code : {"256", "-22", "0xFDB80001", "0"}) {
    SCOPED_TRACE(code);
    settings(std::string("force.ui_app_main=") + code);
    Seen seen;
    ui_app_lifecycle record{};
    record.create = on_create;
    EXPECT_EQ(ui_app_main(2, argv, &record, &seen), *veyra::standin::integer("force.ui_app_main"));
    EXPECT_EQ(seen.creates, 0);
  }
  // Only the second call is forced. The first runs create normally, hence one create after two
  // calls.
  settings("force.ui_app_main#2=7");
  Seen seen;
  ui_app_lifecycle record{};
  record.create = on_create;
  EXPECT_EQ(ui_app_main(2, argv, &record, &seen), 0);
  EXPECT_EQ(ui_app_main(2, argv, &record, &seen), 7);
  EXPECT_EQ(seen.creates, 1);
}

TEST_F(AppFramework, RejectsAMissingRecordOrCreateAndANestedStart) {
  ui_app_lifecycle empty{};
  EXPECT_EQ(ui_app_main(2, argv, nullptr, nullptr), UI_APP_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ui_app_main(2, argv, &empty, nullptr), UI_APP_ERROR_INVALID_PARAMETER);

  Seen seen;
  ui_app_lifecycle record{};
  record.create = [](void* data) {
    auto* s = static_cast<Seen*>(data);
    ui_app_lifecycle inner{};
    inner.create = on_create;
    // Passes the same Seen to the inner record, so a create wrongly run by the nested start would
    // show up in creates.
    s->nested_result = ui_app_main(2, argv, &inner, s);
    return false;
  };
  EXPECT_EQ(ui_app_main(2, argv, &record, &seen), 0);
  EXPECT_EQ(seen.nested_result, UI_APP_ERROR_ALREADY_RUNNING);
  EXPECT_EQ(seen.creates, 0);
  // The failed nested start leaves the framework usable.
  record.create = on_create;
  EXPECT_EQ(ui_app_main(2, argv, &record, &seen), 0);
  EXPECT_EQ(seen.creates, 1);
}

}  // namespace
