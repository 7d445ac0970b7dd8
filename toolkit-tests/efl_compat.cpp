#include "efl_compat.h"

extern "C" {

#if !VEYRA_HAVE_ELM_WIN_PROFILES_SET
void elm_win_profiles_set(Evas_Object *obj, const char **profiles, unsigned int count) {
    elm_win_available_profiles_set(obj, profiles, count);
}
#endif

}
