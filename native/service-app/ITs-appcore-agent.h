// Test cases and fixtures of the service-application module.
#pragma once

void ITs_appcore_agent_startup();
void ITs_appcore_agent_cleanup();
int ITc_appcore_agent_service_app_main_exit_p();
int ITc_appcore_agent_service_app_add_remove_event_handler_p();

// Name of a service-application error code for the test log.
const char* AppcoreAgentGetError(int error);
