#include <veyra/measure.h>

// The hooks mark where a measurement would be taken; they record nothing.
void ContextManagerGetMemoryAllocation() {}
void ContextManagerGetTimeOfDay() {}
void ContextManagerGetExecutionDelay(char*) {}
void ContextManagerGetMemStatus(char*) {}

void AppcoreAgentGetMemAllocation() {}
void AppcoreAgentGetTimeOfDay() {}
void AppcoreAgentExecutionDelay(char*) {}
void AppcoreAgentGetMemStatus(char*) {}
