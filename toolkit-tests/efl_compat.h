// Toolkit calls the test programs use that this EFL may lack. Each is declared and provided
// here only when the configure check did not find it in the toolkit's libraries.
#ifndef EFL_COMPAT_H
#define EFL_COMPAT_H

#include <Elementary.h>

#include "efl_compat_config.h"

#ifdef __cplusplus
extern "C" {
#endif

#if !VEYRA_HAVE_ELM_WIN_PROFILES_SET
// Offers the window the profiles it may take; the older name of this call is
// elm_win_available_profiles_set.
void elm_win_profiles_set(Evas_Object *obj, const char **profiles, unsigned int count);
#endif

#if !VEYRA_HAVE_ELM_CTXPOPUP_DIRECTION_AVAILABLE_GET
// True when the direction is the first of the popup's direction priority in which the popup, at
// its position and size, fits the screen; false for a null popup and a value that is no direction.
Eina_Bool elm_ctxpopup_direction_available_get(Evas_Object *obj, Elm_Ctxpopup_Direction direction);
#endif

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && VEYRA_ELM_QUICKLAUNCH_PREPARE_CWD
// The form without a working directory: the file named by argv[0] is looked up relative to the
// process's own working directory.
inline Eina_Bool elm_quicklaunch_prepare(int argc, char **argv) { return elm_quicklaunch_prepare(argc, argv, nullptr); }
#endif

#endif
