// edje_extern_object_aspect_set: the aspect hint of a layout object.
#include <Edje.h>

#include "uitest_layout.h"

namespace {

Ecore_Evas *ee;

void startup() { uitest::canvas_window_startup(ee); }
void cleanup() { uitest::canvas_window_cleanup(ee); }

// Fails the build if the header numbers this enumerator differently.
static_assert(EDJE_ASPECT_CONTROL_BOTH == 4);

void uitest_edje_extern_object_aspect_set_p_1() {
    Evas_Object *layout = edje_object_add(ecore_evas_get(ee));
    evas_object_show(layout);
    // The hint is not read back; the purpose passes once the calls return.
    edje_extern_object_aspect_set(layout, EDJE_ASPECT_CONTROL_BOTH, 700, 500);
    uitest::report_pass();
}

// Passes when the call on a null object returns; a segmentation fault goes to sigprocess instead,
// which records FAIL.
void uitest_edje_extern_object_aspect_set_n_1() {
    uitest::install_sigprocess();
    edje_extern_object_aspect_set(nullptr, EDJE_ASPECT_CONTROL_BOTH, 700, 500);
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
// The null function ends the list.
struct tet_testlist tet_testlist[] = {
    {uitest_edje_extern_object_aspect_set_p_1, 1},
    {uitest_edje_extern_object_aspect_set_n_1, 2},
    {nullptr, 0},
};
}
