// Service-application stand-in: the service main loop and its exit, event handlers and handles.
#include <elf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"
#include "veyra/service_app.h"

namespace {

// Runs service_app_main on a real GLib main loop and checks its result, the order of callbacks
// noted in g_events, and the lines returned by trace(). The fixture's run() packs the callbacks
// into a record and blocks until the loop ends, so a test that stays in the loop must arrange its
// exit, by timer or signal, before calling it. The handler tests need no loop: they add and remove
// handlers directly and watch what Handler stores. Keys passed to settings() force a result or
// distort a call.
char kProgram[] = "service_app";
char* kArgv[] = {kProgram, nullptr};

// What the lifecycle callbacks saw, in order.
std::vector<std::string> g_events;

bool CreateAndStay(void*) {
  g_events.push_back("create");
  return true;
}
bool CreateAndLeave(void*) {
  g_events.push_back("create");
  return false;
}
// Asks for the exit while create is still running. It returns true, so the run ends through the
// exit and not through a refused create, and terminate is still called.
bool CreateAndExit(void*) {
  g_events.push_back("create");
  service_app_exit();
  return true;
}
void Terminate(void*) { g_events.push_back("terminate"); }

// Notes "exit" before asking for it, so the entry stands ahead of "terminate". G_SOURCE_REMOVE
// makes the timer fire once.
gboolean ExitLater(gpointer) {
  g_events.push_back("exit");
  service_app_exit();
  return G_SOURCE_REMOVE;
}

// Ends a loop that would otherwise hang the test.
gboolean Rescue(gpointer) {
  // ADD_FAILURE records the failure without leaving the function, so the exit below is still
  // reached and the blocked run() returns.
  ADD_FAILURE() << "service main loop did not end";
  service_app_exit();
  return G_SOURCE_REMOVE;
}

class ServiceApp : public veyra::test::StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    g_events.clear();
  }
  // Callbacks get null user data. The rescue timer is set before the loop starts, because
  // service_app_main does not return until the run is over.
  int run(service_app_create_cb create, service_app_terminate_cb terminate = Terminate) {
    service_app_lifecycle_callback_s record{create, terminate, nullptr};
    const guint rescue = g_timeout_add(5000, Rescue, nullptr);
    const int result = service_app_main(1, kArgv, &record, nullptr);
    // Looked up first because Rescue may have fired and removed its own source. A timer left in
    // the default context would fire during a later test's loop.
    if (GSource* source = g_main_context_find_source_by_id(nullptr, rescue)) g_source_destroy(source);
    return result;
  }
};

TEST_F(ServiceApp, RunsTheLoopUntilExitThenTerminates) {
  // A GLib timeout is dispatched only while the loop iterates, so "create" precedes "exit" however
  // long create takes.
  g_timeout_add(10, ExitLater, nullptr);
  EXPECT_EQ(run(CreateAndStay), APP_ERROR_NONE);
  EXPECT_EQ(g_events, (std::vector<std::string>{"create", "exit", "terminate"}));
  // The line for service_app_main comes last because it carries the result, known only once the
  // run is over.
  EXPECT_EQ(trace(),
            "service_app_lifecycle.create() -> true\n"
            "service_app_exit() -> exit\n"
            "service_app_lifecycle.terminate() -> \n"
            "service_app_main(argc=1, create=set) -> 0\n");
}

TEST_F(ServiceApp, CreateReturningFalseEndsAtOnce) {
  EXPECT_EQ(run(CreateAndLeave), APP_ERROR_NONE);
  EXPECT_EQ(g_events, std::vector<std::string>{"create"});
}

TEST_F(ServiceApp, ExitFromWithinCreateEndsTheRun) {
  EXPECT_EQ(run(CreateAndExit), APP_ERROR_NONE);
  // CreateAndExit notes no "exit" of its own; "terminate" is what tells this run from one whose
  // create returned false.
  EXPECT_EQ(g_events, (std::vector<std::string>{"create", "terminate"}));
}

void ExitOnSignal(int) { service_app_exit(); }

// The handler leaves g_events alone, so the exit shows up only in the trace.
TEST_F(ServiceApp, ExitFromASignalHandlerEndsTheWait) {
  struct sigaction action {};
  action.sa_handler = ExitOnSignal;
  struct sigaction previous {};
  // Installed before the timer is armed, since the default action of SIGALRM ends the process. The
  // previous action is put back after the run.
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval timer{};
  // 20000 microseconds are 20 ms, time for the loop to start waiting. The interval stays zero, so
  // the alarm comes once.
  timer.it_value.tv_usec = 20000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
  EXPECT_EQ(run(CreateAndStay), APP_ERROR_NONE);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_EQ(g_events, (std::vector<std::string>{"create", "terminate"}));
  EXPECT_NE(trace().find("service_app_exit() -> exit\n"), std::string::npos) << trace();
}

TEST_F(ServiceApp, ExitBeforeTheRunIsKeptForTheNextRunOnly) {
  EXPECT_EQ(run(CreateAndLeave), APP_ERROR_NONE);  // an earlier run, which ended already
  g_events.clear();
  // The alarm of a caller that fires before service_app_main has started its loop.
  struct sigaction action {};
  action.sa_handler = ExitOnSignal;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  // raise() returns only after the handler has run, so the exit is requested before the next run
  // begins.
  ASSERT_EQ(raise(SIGALRM), 0);
  sigaction(SIGALRM, &previous, nullptr);
  // CreateAndStay requests no exit and no timer is set, so only the kept exit can end this run
  // before Rescue does.
  EXPECT_EQ(run(CreateAndStay), APP_ERROR_NONE);
  EXPECT_EQ(g_events, (std::vector<std::string>{"create", "terminate"}));
  const std::string after_the_first_run =
      "service_app_exit() -> latched\n"
      "service_app_lifecycle.create() -> true\n"
      "service_app_lifecycle.terminate() -> \n"
      "service_app_main(argc=1, create=set) -> 0\n";
  // Compares the end only, which leaves room for the lines of the earlier run in front.
  EXPECT_TRUE(trace().ends_with(after_the_first_run)) << trace();
  // Used up by that run: the next one waits for an exit of its own.
  g_events.clear();
  g_timeout_add(10, ExitLater, nullptr);
  EXPECT_EQ(run(CreateAndStay), APP_ERROR_NONE);
  EXPECT_EQ(g_events, (std::vector<std::string>{"create", "exit", "terminate"}));
}

// The address of a variable of the loaded stand-in that it does not export (one of its anonymous
// namespace), read from the library's symbol table; null when that table is not there.
volatile sig_atomic_t* StandInVariable(const char* mangled_name) {
  struct Library {
    std::string path;
    ElfW(Addr) base = 0;
  } library;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (!std::string_view(info->dlpi_name).ends_with("/libveyra_service_app.so")) return 0;
        *static_cast<Library*>(data) = {info->dlpi_name, info->dlpi_addr};
        return 1;
      },
      &library);
  std::ifstream in(library.path, std::ios::binary);
  const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Elf64_Ehdr header{};
  if (image.size() < sizeof header) return nullptr;
  std::memcpy(&header, image.data(), sizeof header);
  if (header.e_shoff + std::size_t{header.e_shnum} * sizeof(Elf64_Shdr) > image.size()) return nullptr;
  const auto section = [&](std::size_t index) {
    Elf64_Shdr found{};
    std::memcpy(&found, image.data() + header.e_shoff + index * sizeof found, sizeof found);
    return found;
  };
  for (std::size_t index = 0; index < header.e_shnum; ++index) {
    const Elf64_Shdr symbols = section(index);
    if (symbols.sh_type != SHT_SYMTAB || symbols.sh_link >= header.e_shnum) continue;
    const Elf64_Shdr names = section(symbols.sh_link);
    for (std::size_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size &&
                                             at + sizeof(Elf64_Sym) <= image.size();
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol{};
      std::memcpy(&symbol, image.data() + at, sizeof symbol);
      if (names.sh_offset + symbol.st_name < image.size() &&
          std::strcmp(image.c_str() + names.sh_offset + symbol.st_name, mangled_name) == 0)
        return reinterpret_cast<volatile sig_atomic_t*>(library.base + symbol.st_value);
    }
  }
  return nullptr;
}

// A hardware watchpoint: SIGTRAP on this thread right after each write to the watched variable.
class WriteWatch {
 public:
  explicit WriteWatch(volatile sig_atomic_t* address) {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_BREAKPOINT;
    attr.size = sizeof attr;
    attr.bp_type = HW_BREAKPOINT_W;
    attr.bp_addr = reinterpret_cast<std::uintptr_t>(address);
    attr.bp_len = HW_BREAKPOINT_LEN_4;
    attr.sample_period = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    attr.sigtrap = 1;
    attr.remove_on_exec = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
    if (fd_ < 0) error_ = errno;
  }
  ~WriteWatch() {
    if (fd_ >= 0) close(fd_);
  }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

volatile sig_atomic_t* g_running = nullptr;
volatile sig_atomic_t g_exit_made = 0;

// The first write that clears the stand-in's "running" flag is followed by an exit request.
void ExitOnceNotRunning(int) {
  if (*g_running == 0 && g_exit_made == 0) {
    g_exit_made = 1;
    service_app_exit();
  }
}

// An exit that comes once the run is over, though service_app_main has not returned yet, is
// latched for the next run like any exit made while no application runs.
TEST_F(ServiceApp, ExitAfterTheRunEndedIsKeptForTheNextRun) {
  g_running = StandInVariable("_ZN12_GLOBAL__N_17runningE");
  if (g_running == nullptr) GTEST_SKIP() << "the stand-in's symbol table is not there";
  struct sigaction action {};
  action.sa_handler = ExitOnceNotRunning;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGTRAP, &action, &previous), 0);
  g_exit_made = 0;
  {
    const WriteWatch watch(g_running);
    if (watch.error() != 0) {
      sigaction(SIGTRAP, &previous, nullptr);
      GTEST_SKIP() << "no hardware watchpoint: " << std::strerror(watch.error());
    }
    g_timeout_add(10, ExitLater, nullptr);
    EXPECT_EQ(run(CreateAndStay), APP_ERROR_NONE);
  }
  sigaction(SIGTRAP, &previous, nullptr);
  ASSERT_EQ(g_exit_made, 1) << "the watchpoint did not fire";
  EXPECT_TRUE(trace().ends_with("service_app_exit() -> latched\nservice_app_main(argc=1, create=set) -> 0\n"))
      << trace();

  g_events.clear();
  const guint late_exit = g_timeout_add(200, ExitLater, nullptr);
  EXPECT_EQ(run(CreateAndStay), APP_ERROR_NONE);
  if (GSource* source = g_main_context_find_source_by_id(nullptr, late_exit)) g_source_destroy(source);
  EXPECT_EQ(g_events, (std::vector<std::string>{"create", "terminate"})) << "the next run ends at once";
}

int g_nested_result = 0;
// Starts a second run from inside the create of the first, when the first counts as running.
// Returning false then ends the outer run without an exit.
bool CreateAndNest(void*) {
  service_app_lifecycle_callback_s record{CreateAndLeave, nullptr, nullptr};
  g_nested_result = service_app_main(1, kArgv, &record, nullptr);
  return false;
}

TEST_F(ServiceApp, RejectsBadArgumentsAndASecondRun) {
  service_app_lifecycle_callback_s no_create{nullptr, Terminate, nullptr};
  service_app_lifecycle_callback_s record{CreateAndStay, Terminate, nullptr};
  // These calls bypass run() because they must return before any loop starts. Each spoils one
  // argument: the record, its create callback, the count, then the vector.
  EXPECT_EQ(service_app_main(1, kArgv, nullptr, nullptr), APP_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(service_app_main(1, kArgv, &no_create, nullptr), APP_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(service_app_main(0, kArgv, &record, nullptr), APP_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(service_app_main(1, nullptr, &record, nullptr), APP_ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(run(CreateAndNest), APP_ERROR_NONE);
  EXPECT_EQ(g_nested_result, APP_ERROR_ALREADY_RUNNING);
}

TEST_F(ServiceApp, ForcedResults) {
  settings("force.service_app_main=-17825791");
  // CreateAndStay would wait for an exit that nobody requests, so a prompt return shows that the
  // forced result skips the loop.
  EXPECT_EQ(run(CreateAndStay), APP_ERROR_INVALID_CONTEXT);
  EXPECT_TRUE(g_events.empty()) << "a forced result calls no callback";
  settings("service_app.main.result=-2");
  // This key replaces only the returned value. The loop really runs, hence a create that exits by
  // itself.
  EXPECT_EQ(run(CreateAndExit), APP_ERROR_NO_SUCH_FILE);
  EXPECT_EQ(g_events, (std::vector<std::string>{"create", "terminate"})) << "the run itself is normal";
}

void* g_handler_data = nullptr;
int g_handler_calls = 0;
void Handler(app_event_info_h info, void* user_data) {
  EXPECT_EQ(info, nullptr);
  g_handler_data = user_data;
  ++g_handler_calls;
}

TEST_F(ServiceApp, HandlersAreAddedAndRemovedByLiveHandles) {
  app_event_handler_h first = nullptr;
  app_event_handler_h second = nullptr;
  ASSERT_EQ(service_app_add_event_handler(&first, SERVICE_APP_EVENT_LOW_MEMORY, Handler, nullptr), APP_ERROR_NONE);
  ASSERT_EQ(service_app_add_event_handler(&second, SERVICE_APP_EVENT_LOW_BATTERY, Handler, nullptr), APP_ERROR_NONE);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(service_app_remove_event_handler(first), APP_ERROR_NONE);
  EXPECT_EQ(service_app_remove_event_handler(first), APP_ERROR_INVALID_PARAMETER) << "removed already";
  EXPECT_EQ(service_app_remove_event_handler(nullptr), APP_ERROR_INVALID_PARAMETER);
  // A non-null value that no add returned must be refused just like a removed handle.
  EXPECT_EQ(service_app_remove_event_handler(reinterpret_cast<app_event_handler_h>(0xdead0)),
            APP_ERROR_INVALID_PARAMETER)
      << "never handed out";
  EXPECT_EQ(service_app_remove_event_handler(second), APP_ERROR_NONE);

  app_event_handler_h third = nullptr;
  ASSERT_EQ(service_app_add_event_handler(&third, SERVICE_APP_EVENT_LOW_MEMORY, Handler, nullptr), APP_ERROR_NONE);
  // If the value were reused, a stale copy of first could remove this newer handler.
  EXPECT_NE(third, first) << "handles are not reused";
  EXPECT_EQ(service_app_remove_event_handler(third), APP_ERROR_NONE);
  EXPECT_EQ(g_handler_calls, 0) << "no event happens on the stand-in's device";
}

TEST_F(ServiceApp, AddRejectsBadArgumentsAndLeavesTheHandle) {
  // A non-null marker, so that even a null written by a failing add would be noticed.
  const auto untouched = reinterpret_cast<app_event_handler_h>(0x51);
  struct Row {
    int type;
    app_event_cb callback;
  };
  // The first two rows fail on the type alone; the last has type 0, which other tests add
  // successfully, and fails on its null callback.
  for (const Row row : {Row{-1, Handler}, Row{4, Handler}, Row{0, nullptr}}) {
    app_event_handler_h handle = untouched;
    EXPECT_EQ(service_app_add_event_handler(&handle, row.type, row.callback, nullptr), APP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(handle, untouched);
  }
  EXPECT_EQ(service_app_add_event_handler(nullptr, 0, Handler, nullptr), APP_ERROR_INVALID_PARAMETER);
}

TEST_F(ServiceApp, ForcedAndDistortedHandlers) {
  // "#1" limits each forced result to the first call of that function, so the second add and the
  // second removal behave normally.
  settings("force.service_app_add_event_handler#1=-12;force.service_app_remove_event_handler#1=-22");
  app_event_handler_h handle = nullptr;
  EXPECT_EQ(service_app_add_event_handler(&handle, 0, Handler, nullptr), APP_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(handle, nullptr);
  ASSERT_EQ(service_app_add_event_handler(&handle, 0, Handler, nullptr), APP_ERROR_NONE);
  EXPECT_EQ(service_app_remove_event_handler(handle), APP_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(service_app_remove_event_handler(handle), APP_ERROR_NONE) << "a forced removal keeps the handler";

  // The add reports success but leaves the caller's handle as it was, here null.
  settings("service_app.add.handle_unset=1");
  app_event_handler_h unset = nullptr;
  EXPECT_EQ(service_app_add_event_handler(&unset, 1, Handler, nullptr), APP_ERROR_NONE);
  EXPECT_EQ(unset, nullptr);

  int data = 0;
  // The event is delivered inside the add call itself, so Handler has run by the time it returns.
  // The delay is checked only as a lower bound, since a sleep may last longer.
  settings("service_app.event.in_add=1;service_app.add.delay_ms=30");
  const auto started = std::chrono::steady_clock::now();
  app_event_handler_h called = nullptr;
  EXPECT_EQ(service_app_add_event_handler(&called, 1, Handler, &data), APP_ERROR_NONE);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));
  EXPECT_EQ(g_handler_calls, 1);
  EXPECT_EQ(g_handler_data, &data);
  EXPECT_EQ(service_app_remove_event_handler(called), APP_ERROR_NONE);
}

TEST_F(ServiceApp, SilentOnStandardStreams) {
  // Results are ignored because only output matters here; CreateAndExit lets the run end without a
  // timer.
  veyra::test::expect_silent([this] {
    run(CreateAndExit);
    app_event_handler_h handle = nullptr;
    service_app_add_event_handler(&handle, 0, Handler, nullptr);
    service_app_remove_event_handler(handle);
  });
}

}  // namespace
