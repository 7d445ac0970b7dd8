// Fixture of the layout (Edje) programs: a 1x1 canvas window of the default engine.
#ifndef UITEST_LAYOUT_H
#define UITEST_LAYOUT_H

#include <Ecore_Evas.h>

#include <cstddef>

#include "uitest_core.h"

namespace uitest {

// Startup banner; ecore_evas_init, edje_init; a 1x1 canvas window at 0,0 made and shown
// (results not tested).
void canvas_window_startup(Ecore_Evas *&ee);
// The canvas window freed (and forgotten), ecore_evas_shutdown, edje_shutdown; Cleanup banner last.
void canvas_window_cleanup(Ecore_Evas *&ee);

// The layout test file beside the TETware temporary directory: buffer holds a working directory
// of that many bytes (NUL included); the file name for the machine replaces what follows the
// slash that opens its first "/tet_tmp_dir/" component. Null without such a component, and when
// the name and its NUL would not fit the buffer (nothing is written then).
const char *layout_test_file(char *buffer, std::size_t size, const char *machine);

}  // namespace uitest

#endif
