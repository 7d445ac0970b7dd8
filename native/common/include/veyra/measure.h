// Measurement hooks around measured platform calls. The hooks do nothing; what is fixed is the
// order in which they are called.
#pragma once

#include <type_traits>
#include <utility>

namespace veyra::measure {

struct Hooks {
  void (*memory_allocation)();
  void (*time_of_day)();
  void (*execution_delay)(char*);
  void (*memory_status)(char*);
};

// Single form: allocation, time of day, the call, execution delay, memory status.
// Returns what the call returns.
template <typename Call>
decltype(auto) measured_call(const Hooks& hooks, char* delay, char* status, Call&& call) {
  hooks.memory_allocation();
  hooks.time_of_day();
  if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
    std::forward<Call>(call)();
    hooks.execution_delay(delay);
    hooks.memory_status(status);
  } else {
    auto result = std::forward<Call>(call)();
    hooks.execution_delay(delay);
    hooks.memory_status(status);
    return result;
  }
}

// Measured pair, first half: allocation, time of day, the first call, execution delay.
template <typename Call>
decltype(auto) measured_first(const Hooks& hooks, char* delay, Call&& call) {
  hooks.memory_allocation();
  hooks.time_of_day();
  if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
    std::forward<Call>(call)();
    hooks.execution_delay(delay);
  } else {
    auto result = std::forward<Call>(call)();
    hooks.execution_delay(delay);
    return result;
  }
}

// Measured pair, second half (only when the test reaches the second call): time of day, the
// second call, execution delay, memory status.
template <typename Call>
decltype(auto) measured_second(const Hooks& hooks, char* delay, char* status, Call&& call) {
  hooks.time_of_day();
  if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
    std::forward<Call>(call)();
    hooks.execution_delay(delay);
    hooks.memory_status(status);
  } else {
    auto result = std::forward<Call>(call)();
    hooks.execution_delay(delay);
    hooks.memory_status(status);
    return result;
  }
}

}  // namespace veyra::measure

// The hook sets of the two measuring modules.
void ContextManagerGetMemoryAllocation();
void ContextManagerGetTimeOfDay();
void ContextManagerGetExecutionDelay(char* delay);
void ContextManagerGetMemStatus(char* status);

void AppcoreAgentGetMemAllocation();
void AppcoreAgentGetTimeOfDay();
void AppcoreAgentExecutionDelay(char* delay);
void AppcoreAgentGetMemStatus(char* status);

namespace veyra::measure {
inline constexpr Hooks context_manager{&ContextManagerGetMemoryAllocation, &ContextManagerGetTimeOfDay,
                                       &ContextManagerGetExecutionDelay, &ContextManagerGetMemStatus};
inline constexpr Hooks appcore_agent{&AppcoreAgentGetMemAllocation, &AppcoreAgentGetTimeOfDay,
                                     &AppcoreAgentExecutionDelay, &AppcoreAgentGetMemStatus};
}  // namespace veyra::measure
