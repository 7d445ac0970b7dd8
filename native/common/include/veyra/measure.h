// Measurement hooks around measured platform calls. The hooks do nothing; what is fixed is the
// order in which they are called.
#pragma once

#include <utility>

namespace veyra::measure {

struct Hooks {
  void (*memory_allocation)();
  void (*time_of_day)();
  void (*execution_delay)(char*);
  void (*memory_status)(char*);
};

namespace detail {

// Runs `call`, then `after` (also when the call returns nothing); returns what the call returns.
template <typename Call, typename After>
decltype(auto) then(Call&& call, After after) {
  struct Finally {
    After after;
    ~Finally() { after(); }
  } finally{after};
  return std::forward<Call>(call)();
}

}  // namespace detail

// Measured pair, first half: allocation, time of day, the first call, execution delay.
template <typename Call>
decltype(auto) measured_first(const Hooks& hooks, char* delay, Call&& call) {
  hooks.memory_allocation();
  hooks.time_of_day();
  return detail::then(std::forward<Call>(call), [&] { hooks.execution_delay(delay); });
}

// Measured pair, second half (only when the test reaches the second call): time of day, the
// second call, execution delay, memory status.
template <typename Call>
decltype(auto) measured_second(const Hooks& hooks, char* delay, char* status, Call&& call) {
  hooks.time_of_day();
  return detail::then(std::forward<Call>(call), [&] {
    hooks.execution_delay(delay);
    hooks.memory_status(status);
  });
}

// Single form: allocation, time of day, the call, execution delay, memory status.
// Returns what the call returns.
template <typename Call>
decltype(auto) measured_call(const Hooks& hooks, char* delay, char* status, Call&& call) {
  hooks.memory_allocation();
  return measured_second(hooks, delay, status, std::forward<Call>(call));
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
