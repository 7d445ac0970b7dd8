// elm_config_engine_set: the engine "fb" set reads back as "fb"; no engine may be set too.
#include <cstring>

#include "uitest.h"

namespace {

// Holds 1 when elm_init succeeded in the startup; both purposes check it before they touch the
// configuration.
unsigned char startup_status;

void startup() { uitest::toolkit_status_startup(startup_status); }
void cleanup() { uitest::toolkit_cleanup(); }

void uitest_elm_config_engine_set_p() {
    uitest::install_sigprocess();
    // The guard has already printed and recorded the failure, so a bare return avoids a second
    // verdict.
    if (!uitest::startup_guard(startup_status)) return;
    elm_config_engine_set("fb");
    const char *engine = elm_config_engine_get();
    // The null test comes first because strcmp must not be given a null pointer.
    if (!engine || std::strcmp(engine, "fb") != 0) {
        uitest::report_fail();
        return;
    }
    uitest::report_pass();
}

void uitest_elm_config_engine_set_n() {
    uitest::install_sigprocess();
    if (!uitest::startup_guard(startup_status)) return;
    // Passes once the call returns; no value is read back.
    elm_config_engine_set(nullptr);
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_config_engine_set_p, 1},
    {uitest_elm_config_engine_set_n, 2},
    {nullptr, 0},
};
}
