/*
 * Prints the phase's banner, then raises or drops the Evas library's initialisation count.
 */
#include "uitest_canvas.h"

#include <Evas.h>

namespace uitest {

void canvas_library_startup() {
    tet_infoline(startup_banner);
    evas_init();
}

void canvas_library_cleanup() {
    tet_infoline(cleanup_banner);
    evas_shutdown();
}

}  // namespace uitest
