// edje_extern_object_min_size_set: the minimum size hint of a layout object.
#include <Edje.h>

#include <sys/utsname.h>
#include <unistd.h>

#include "uitest_layout.h"

namespace {

Ecore_Evas *ee;

void startup() { uitest::canvas_window_startup(ee); }
void cleanup() { uitest::canvas_window_cleanup(ee); }

// The layout test file beside the TETware temporary directory, or null.
const char *get_edj() {
    // Static storage keeps a pointer into the buffer valid after the return; the next call
    // overwrites it.
    static char buffer[4096];
    utsname system{};
    uname(&system);
    // Fails when the working directory and its terminator do not fit into 4096 bytes.
    if (!getcwd(buffer, sizeof buffer)) return nullptr;
    // The buffer goes in holding the working directory, so getcwd has to come first.
    return uitest::layout_test_file(buffer, sizeof buffer, system.machine);
}

void uitest_edje_extern_object_min_size_set_p_1() {
    Evas_Object *layout = edje_object_add(ecore_evas_get(ee));
    edje_object_file_set(layout, get_edj(), "tc/edje_box/group1");
    evas_object_show(layout);
    edje_extern_object_min_size_set(layout, 1, 1);
    uitest::report_pass();
}

// With a null object the verdict depends on the call returning; sigprocess records FAIL on a
// segmentation fault.
void uitest_edje_extern_object_min_size_set_n_1() {
    uitest::install_sigprocess();
    edje_extern_object_min_size_set(nullptr, 1, 1);
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_edje_extern_object_min_size_set_p_1, 1},
    {uitest_edje_extern_object_min_size_set_n_1, 2},
    {nullptr, 0},
};
}
