// Test-case table of the service-application module.
#include <veyra/tc_entry.h>

#include "ITs-appcore-agent.h"

// Table that pairs each test name with its body and the startup and cleanup both cases share; a
// row of nulls closes it.
tc_entry tc_array[] = {
    {"ITc_appcore_agent_service_app_main_exit_p", ITc_appcore_agent_service_app_main_exit_p, ITs_appcore_agent_startup, ITs_appcore_agent_cleanup},
    {"ITc_appcore_agent_service_app_add_remove_event_handler_p", ITc_appcore_agent_service_app_add_remove_event_handler_p, ITs_appcore_agent_startup, ITs_appcore_agent_cleanup},
    {nullptr, nullptr, nullptr, nullptr},
};
