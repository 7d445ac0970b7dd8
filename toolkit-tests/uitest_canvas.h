// Fixtures of the canvas (Evas) and layout (Edje) programs, which do not link Elementary:
// uitest_canvas for the canvas library alone, uitest_layout for the canvas window and Edje.
#ifndef UITEST_CANVAS_H
#define UITEST_CANVAS_H

#include "uitest_core.h"

namespace uitest {

// Canvas library startup: Startup banner, then evas_init.
void canvas_library_startup();
// Canvas library cleanup: Cleanup banner first, then evas_shutdown.
void canvas_library_cleanup();

}  // namespace uitest

#endif
