// Fixture of the Eina utility programs, which link Eina and nothing else of the toolkit.
#ifndef UITEST_EINA_H
#define UITEST_EINA_H

#include "uitest_core.h"

namespace uitest {

// Startup banner, then eina_init (result ignored).
void eina_startup();
// Cleanup banner first, then eina_shutdown (result ignored).
void eina_cleanup();

}  // namespace uitest

#endif
