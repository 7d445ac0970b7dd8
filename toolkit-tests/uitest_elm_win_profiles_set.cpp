// elm_win_profiles_set: a window offered the first configured profile takes it and reports it.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "efl_compat.h"
#include "uitest.h"

namespace {

Evas_Object *win;
// Raised by the "profile,changed" callback and tested once the loop has ended.
int is_profile_set;
// The profile name as the window reports it; it is not freed here, unlike expected_ret, which is a
// copy of its own.
const char *ret;
char *expected_ret;

void startup() { uitest::toolkit_startup(); }
void cleanup() { uitest::main_window_cleanup(win); }

void _win_profile_changed_cb(void *, Evas_Object *, void *) { is_profile_set = 1; }

// Reads the profile two seconds into the loop, which leaves time for the change to arrive, and
// ends the loop itself, so no separate quit timer is needed.
Eina_Bool _set_timer_cb_p(void *) {
    ret = elm_win_profile_get(win);
    ecore_main_loop_quit();
    return EINA_FALSE;
}

void uitest_elm_win_profiles_set_p_1() {
    uitest::install_sigprocess();
    win = elm_win_util_standard_add("config", "Configuration");
    if (!win) {
        uitest::report_fail("Win wasn't created");
        return;
    }
    uitest::forget_on_del(win);
    elm_win_autodel_set(win, EINA_TRUE);

    Eina_List *profiles = elm_config_profile_list_get();
    const unsigned int n = eina_list_count(profiles);
    // One slot for each configured profile, but only the first is given a name; with three
    // profiles the array is {first, null, null} and the count passed on is still 3.
    std::vector<char *> names(n, nullptr);
    // Resetting the pointer as well as freeing it keeps an empty profile list from leaving an old
    // name to compare with.
    free(expected_ret);
    expected_ret = nullptr;
    if (profiles) {
        const auto *first = static_cast<const char *>(eina_list_data_get(profiles));
        // Two copies are needed because the list is freed before either is used: one is offered to
        // the window and freed after the show, the other lives on for the comparison.
        names[0] = strdup(first);
        expected_ret = strdup(first);
    }
    elm_config_profile_list_free(profiles);

    elm_win_profiles_set(win, const_cast<const char **>(names.data()), n);
    // Registered before the loop runs, so that a change reported during it is caught.
    evas_object_smart_callback_add(win, "profile,changed", _win_profile_changed_cb, win);
    evas_object_resize(win, 480, 400);
    evas_object_show(win);
    for (char *name : names) free(name);

    uitest::run_main_loop({{2.0, _set_timer_cb_p}});

    if (is_profile_set != 1) {
        uitest::report_fail();
        return;
    }
    if (!ret) {
        uitest::report_fail();
        return;
    }
    // Without a configured profile there is no name to compare with.
    if (!expected_ret) {
        uitest::report_fail();
        return;
    }
    if (std::strcmp(ret, expected_ret) != 0) {
        uitest::report_fail("%s_%s", ret, expected_ret);
        return;
    }
    uitest::report_pass();
}

void uitest_elm_win_profiles_set_n_1() {
    uitest::install_sigprocess();
    const char *profiles[] = {"profile"};
    // A button is a valid object but not a window; the null window follows. Nothing is read back,
    // so PASS means that both calls returned.
    elm_win_profiles_set(elm_button_add(win), profiles, 1);
    elm_win_profiles_set(nullptr, profiles, 1);
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_win_profiles_set_p_1, 1},
    {uitest_elm_win_profiles_set_n_1, 2},
    {nullptr, 0},
};
}
