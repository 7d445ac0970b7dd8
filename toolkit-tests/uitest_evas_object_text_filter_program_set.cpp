// evas_object_text_filter_program_set: a text object given the filter program "invalid argument".
#include <Evas.h>

#include "uitest_canvas.h"

namespace {

void startup() { uitest::canvas_library_startup(); }
void cleanup() { uitest::canvas_library_cleanup(); }

void uitest_evas_object_text_filter_program_set_p_1() {
    // The canvas is made without an output engine, as the text object needs only a canvas to
    // belong to.
    Evas *canvas = evas_new();
    Evas_Object *text = evas_object_text_add(canvas);
    if (!text) {
        // The canvas is freed on this path too, since cleanup is not given it.
        evas_free(canvas);
        uitest::report_fail(" Text Evas_Object is not created..");
        return;
    }
    // No result is read, so PASS means that the call returned with this program.
    evas_object_text_filter_program_set(text, "invalid argument");
    // Freeing the canvas deletes the text object with it.
    evas_free(canvas);
    uitest::report_pass();
}

void uitest_evas_object_text_filter_program_set_n_1() {
    uitest::install_sigprocess();
    evas_object_text_filter_program_set(nullptr, "invalid argument");
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_evas_object_text_filter_program_set_p_1, 1},
    {uitest_evas_object_text_filter_program_set_n_1, 2},
    {nullptr, 0},
};
}
