// elm_config_save: the toolkit saves the configuration it loaded.
#include "uitest.h"

namespace {

unsigned char startup_status;

void startup() { uitest::toolkit_status_startup(startup_status); }
void cleanup() { uitest::toolkit_cleanup(); }

void uitest_elm_config_save_p() {
    uitest::install_sigprocess();
    // On a failed startup the guard has recorded FAIL itself, so nothing more is reported here.
    if (!uitest::startup_guard(startup_status)) return;
    // The returned flag alone decides the verdict; the saved configuration is not loaded again for
    // comparison.
    if (!elm_config_save()) {
        uitest::report_fail();
        return;
    }
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_config_save_p, 1},
    {nullptr, 0},
};
}
