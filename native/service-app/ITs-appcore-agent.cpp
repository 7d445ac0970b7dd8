// Service-application lifecycle tests: the service main loop ended by an alarm, event handlers.
#include "ITs-appcore-agent.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <source_location>
#include <string_view>

#include <veyra/measure.h>
#include <veyra/service_app.h>
#include <veyra/tclog.h>

namespace {

using veyra::tclog::service_app;
namespace measure = veyra::measure;

constexpr unsigned kAlarmSeconds = 4;
constexpr int kIterations = 1;
constexpr int kEventTypes[] = {0, 1};
constexpr int kEventTypeCount = 2;
constexpr int kArgumentSlots = 20;

char kAppName[] = "service_app";

// A per-message log message formatted at compile time, so that a signal handler can write it
// with nothing but open, write and close: the bytes are those of the service_app prefix with
// the reporting line, followed by the text.
struct SignalSafeMessage {
  char text[160];
  std::size_t length;
};

consteval SignalSafeMessage AppcoreAgentSignalMessage(std::string_view message, unsigned line) {
  SignalSafeMessage m{};
  const auto append = [&m](std::string_view part) {
    for (const char c : part) m.text[m.length++] = c;
  };
  char digits[12]{};
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + line % 10);
    line /= 10;
  } while (line != 0);
  append("\\n[Line : ");
  while (count > 0) m.text[m.length++] = digits[--count];
  append("][AppcoreAgent_ITc]");
  append(message);
  return m;
}

void AppcoreAgentSignalSafeLog(const SignalSafeMessage& message) {
  const int saved_errno = errno;
  const int fd = veyra::tclog::open_fixed_fd(veyra::tclog::path, veyra::tclog::Opening::append);
  if (fd >= 0) veyra::tclog::write_and_close(fd, veyra::tclog::path, message.text, message.length);
  errno = saved_errno;
}

bool AppCreateCb(void*) { return true; }
void AppTerminateCb(void*) {}
void AppControlCb(app_control_h, void*) {}

void AppEventHandlerCb(app_event_info_h, void*) { service_app(" Inside Callback AppEventHandlerCb "); }

// Runs in signal context: writes its message without stdio and ends the service main loop.
void SigHandler(int) {
  static constexpr SignalSafeMessage kMessage =
      AppcoreAgentSignalMessage(" Inside SigHandler", std::source_location::current().line());
  AppcoreAgentSignalSafeLog(kMessage);
  measure::measured_call(measure::appcore_agent, nullptr, nullptr, [] { service_app_exit(); });
}

struct FreeArgv {
  void operator()(char** argv) const noexcept { std::free(argv); }
};

}  // namespace

const char* AppcoreAgentGetError(int error) {
  switch (error) {
    case APP_ERROR_INVALID_PARAMETER: return "APP_ERROR_INVALID_PARAMETER";
    case APP_ERROR_OUT_OF_MEMORY: return "APP_ERROR_OUT_OF_MEMORY";
    case APP_ERROR_INVALID_CONTEXT: return "APP_ERROR_INVALID_CONTEXT";
    case APP_ERROR_NO_SUCH_FILE: return "APP_ERROR_NO_SUCH_FILE";
    case APP_ERROR_ALREADY_RUNNING: return "APP_ERROR_ALREADY_RUNNING";
    default: return "Unknown Error";
  }
}

void ITs_appcore_agent_startup() {
  veyra::tclog::remove_stale_log();
  alarm(kAlarmSeconds);
}

void ITs_appcore_agent_cleanup() { alarm(0); }

int ITc_appcore_agent_service_app_main_exit_p() {
  service_app(" Starting test : %s\\n", "ITc_appcore_agent_service_app_main_exit_p");
  // Zeroed, so the vector ends with a null entry after the one argument.
  std::unique_ptr<char*[], FreeArgv> argv(static_cast<char**>(std::calloc(kArgumentSlots, sizeof(char*))));
  if (argv == nullptr) {
    service_app(" Memory Allocation Failed");
    return 1;
  }
  argv[0] = kAppName;
  signal(SIGALRM, SigHandler);
  // The alarm ends the service main loop: a signal mask inherited with SIGALRM blocked would
  // keep it pending, and the loop would never end.
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
  service_app_lifecycle_callback_s stCallback{AppCreateCb, AppTerminateCb, AppControlCb};

  int nFailCount = 0;
  for (int nLoopCount = 0; nLoopCount < kIterations; ++nLoopCount) {
    const int nRet = measure::measured_call(measure::appcore_agent, nullptr, nullptr,
                                            [&] { return service_app_main(1, argv.get(), &stCallback, nullptr); });
    if (nRet != APP_ERROR_NONE) {
      service_app("service_app_main failed on iteration %d, error returned = %s ", nLoopCount, AppcoreAgentGetError(nRet));
      ++nFailCount;
    }
  }
  argv.reset();
  if (nFailCount > 0) {
    service_app(" %s failed %d times, out of %d times\\n", "service_app_main", nFailCount, kIterations);
    return 1;
  }
  return 0;
}

int ITc_appcore_agent_service_app_add_remove_event_handler_p() {
  // No handler ends this case: the startup's alarm must not end the process before its verdict.
  alarm(0);
  service_app(" Starting test : %s\\n", "ITc_appcore_agent_service_app_add_remove_event_handler_p");
  int nAddFailCount = 0;
  int nRemoveFailCount = 0;
  for (const int nEventType : kEventTypes) {
    for (int nLoopCount = 0; nLoopCount < kIterations; ++nLoopCount) {
      app_event_handler_h hHandler = nullptr;
      int nRet = measure::measured_call(measure::appcore_agent, nullptr, nullptr, [&] {
        return service_app_add_event_handler(&hHandler, nEventType, AppEventHandlerCb, nullptr);
      });
      if (nRet != APP_ERROR_NONE) {
        service_app("service_app_add_event_handler failed on iteration %d, error returned = %s ", nLoopCount,
                    AppcoreAgentGetError(nRet));
        ++nAddFailCount;
        continue;
      }
      nRet = measure::measured_call(measure::appcore_agent, nullptr, nullptr,
                                    [&] { return service_app_remove_event_handler(hHandler); });
      if (nRet != APP_ERROR_NONE) {
        service_app("service_app_remove_event_handler failed on iteration %d, error returned = %s ", nLoopCount,
                    AppcoreAgentGetError(nRet));
        ++nRemoveFailCount;
      }
    }
  }
  if (nAddFailCount > 0 || nRemoveFailCount > 0) {
    service_app(" %s failed %d times, %s failed %d times out of %d times\\n", "service_app_add_event_handler",
                nAddFailCount, "service_app_remove_event_handler", nRemoveFailCount, kEventTypeCount);
    return 1;
  }
  return 0;
}
