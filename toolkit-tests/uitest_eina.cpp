/*
 * Prints the phase's banner, then starts or shuts down Eina.
 */
#include "uitest_eina.h"

#include <Eina.h>

namespace uitest {

void eina_startup() {
    tet_infoline(startup_banner);
    eina_init();
}

void eina_cleanup() {
    tet_infoline(cleanup_banner);
    eina_shutdown();
}

}  // namespace uitest
