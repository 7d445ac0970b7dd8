// Test cases of the console test application. The fixtures hold the test log open for the case
// and write nothing to it.
#include <veyra/tc_entry.h>
#include <veyra/tclog.h>

void ITs_testapp_startup() { veyra::tclog::open_held(); }
void ITs_testapp_cleanup() { veyra::tclog::close_held(); }

int ITc_First_p() { return 0; }
int ITc_First_n() { return 0; }

tc_entry tc_array[] = {
    {"ITc_First_p", ITc_First_p, ITs_testapp_startup, ITs_testapp_cleanup},
    {"ITc_First_n", ITc_First_n, ITs_testapp_startup, ITs_testapp_cleanup},
    {nullptr, nullptr, nullptr, nullptr},
};
