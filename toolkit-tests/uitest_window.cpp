/*
 * Runs the set-and-read checks shared by the window programs, and the startup that makes a window
 * under the software X11 engine. Each check tests the guard, calls install_sigprocess and stops at
 * its first failure. The timer-driven and focus-driven checks first store the window and the
 * flag's calls in file-level variables, because their callbacks take nothing from their data
 * argument. Those variables hold one check at a time, so two such checks must not overlap.
 */
#include "uitest_window.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace uitest {

namespace {

// What the timer and focus callbacks of the running test purpose act on.
Evas_Object *pattern_win;
FlagCalls pattern_flag;
Eina_Bool *pattern_read;

// Returning EINA_FALSE makes the timer fire once only, as with the other timer callbacks here.
Eina_Bool _set_timer_cb_p(void *) {
    pattern_flag.set(pattern_win, EINA_TRUE);
    return EINA_FALSE;
}

Eina_Bool _set_timer_cb_p2(void *) {
    pattern_flag.set(pattern_win, EINA_FALSE);
    return EINA_FALSE;
}

// Reads the flag before it quits the loop, so the caller finds the value ready when the run
// returns.
Eina_Bool _get_and_quit_timer_cb_p(void *) {
    *pattern_read = pattern_flag.get(pattern_win);
    ecore_main_loop_quit();
    return EINA_FALSE;
}

void _main_win_focus_cb(void *, Evas_Object *, void *) { pattern_flag.set(pattern_win, EINA_FALSE); }

void _main_win_focus_cb2(void *, Evas_Object *, void *) { pattern_flag.set(pattern_win, EINA_TRUE); }

// Raises "focus,in" by hand, so the test does not depend on the window system giving the window
// focus.
Eina_Bool _call_timer_cb(void *) {
    evas_object_smart_callback_call(pattern_win, "focus,in", nullptr);
    return EINA_FALSE;
}

// A marker that is never dereferenced. Removing a callback gives back its data, or null when none
// matched, so a non-null value tells the two apart.
void *const focus_data = reinterpret_cast<void *>(std::intptr_t{1});

}  // namespace

void timed_flag_test(Evas_Object *win, FlagCalls flag, std::source_location loc) {
    if (!guard(win)) return;
    install_sigprocess(loc);
    // True comes first, so that the later false has to be a real change.
    for (const Eina_Bool value : {EINA_TRUE, EINA_FALSE}) {
        flag.set(win, value);
        if (!arm_quit_timer(2.0, quit_timer_cb, loc)) return;
        ecore_main_loop_begin();
        if (flag.get(win) != value) {
            report(TET_FAIL, fail_text, {}, loc);
            return;
        }
    }
    report(TET_PASS, pass_text, {}, loc);
}

void timer_driven_flag_test(Evas_Object *win, Eina_Bool is_inited, Eina_Bool &ret, FlagCalls flag,
                            std::source_location loc) {
    // A startup that did not finish is treated like a missing window, even if a window was made.
    if (!guard(is_inited ? win : nullptr)) return;
    install_sigprocess(loc);
    pattern_win = win;
    pattern_flag = flag;
    pattern_read = &ret;
    struct Step {
        Ecore_Task_Cb set;
        Eina_Bool expected;
    };
    for (const Step step : {Step{_set_timer_cb_p, EINA_TRUE}, Step{_set_timer_cb_p2, EINA_FALSE}}) {
        // The flag is set at 0.5 s and read at 1.0 s, which leaves half a second for the change to
        // take effect.
        run_main_loop({{0.5, step.set}, {1.0, _get_and_quit_timer_cb_p}});
        if (ret != step.expected) {
            report(TET_FAIL, fail_text, {}, loc);
            return;
        }
    }
    report(TET_PASS, pass_text, {}, loc);
}

void focus_driven_flag_test(Evas_Object *win, FlagCalls flag, std::source_location loc) {
    if (!guard(win)) return;
    install_sigprocess(loc);
    pattern_win = win;
    pattern_flag = flag;
    struct Pass {
        Evas_Smart_Cb callback;
        Eina_Bool expected;
    };
    for (const Pass pass : {Pass{_main_win_focus_cb, EINA_FALSE}, Pass{_main_win_focus_cb2, EINA_TRUE}}) {
        evas_object_smart_callback_add(win, "focus,in", pass.callback, focus_data);
        // The signal comes at 2.0 s and the run ends at 4.0 s, so the flag has two seconds to
        // settle before it is read.
        if (!ecore_timer_add(2.0, _call_timer_cb, nullptr)) {
            report_fail_with(no_call_timer_text, loc);
            return;
        }
        if (!arm_quit_timer(4.0, quit_timer_cb, loc)) return;
        ecore_main_loop_begin();
        if (flag.get(win) != pass.expected) {
            report(TET_FAIL, fail_text, {}, loc);
            return;
        }
        // Besides being checked, the removal keeps the passes apart: with the clearing callback
        // still registered, the second pass would have both acting on one signal.
        if (evas_object_smart_callback_del(win, "focus,in", pass.callback) != focus_data) {
            report_fail_with(callback_del_text, loc);
            return;
        }
    }
    report(TET_PASS, pass_text, {}, loc);
}

void priority_test(Evas_Object *win, Setter<int> set, Getter<int> get, std::source_location loc) {
    if (!guard(win)) return;
    install_sigprocess(loc);
    // The priority belongs to quick-panel windows, so the window is made one before the setter is
    // called.
    elm_win_quickpanel_set(win, EINA_TRUE);
    set(win, 3);
    if (get(win) == 3) {
        report(TET_PASS, pass_text, {}, loc);
        return;
    }
    report(TET_FAIL, fail_text, {}, loc);
}

namespace {

constexpr const char software_x11[] = "software_x11";

// The configured engine calls are deprecated in this toolkit, and they are what the startup uses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
const char *configured_engine() { return elm_config_engine_get(); }
void configure_engine(const char *name) { elm_config_engine_set(name); }
#pragma GCC diagnostic pop

Evas_Object *add_shown_window() {
    static_assert(ELM_WIN_DIALOG_BASIC == 1);
    Evas_Object *win = elm_win_add(nullptr, "main", ELM_WIN_DIALOG_BASIC);
    if (win) {
        evas_object_resize(win, 320, 480);
        evas_object_show(win);
    }
    return win;
}

}  // namespace

// Every early return leaves is_inited as it was, so a non-null win alone does not show that the
// startup succeeded.
void engine_switch_startup(Evas_Object *&win, Eina_Bool &is_inited, std::source_location loc) {
    toolkit_startup();
    Eina_List *engines = evas_render_method_list();
    if (!engines) {
        print_verdict(fail_text, "No available engines", loc);
        return;
    }
    tet_printf("Available Evas Engines:\n");
    for (const Eina_List *l = engines; l; l = eina_list_next(l))
        tet_printf("%s\n", static_cast<const char *>(eina_list_data_get(l)));
    // Freed only after the loop, as the names printed there belong to the list.
    evas_render_method_list_free(engines);

    win = add_shown_window();
    if (!win) {
        print_text(no_window_text, loc);
        return;
    }
    // The lookup gives 0 for an engine that Evas does not know; this is tested before the
    // configuration is touched.
    if (evas_render_method_lookup(software_x11) == 0) {
        print_verdict(fail_text, "No software_x11 engine", loc);
        return;
    }
    // The name is copied because the configuration owns the string and is about to be changed; an
    // empty optional stands for no configured name.
    std::optional<std::string> configured;
    if (const char *name = configured_engine()) configured = name;

    configure_engine(software_x11);
    // The setter's effect is checked by reading the name back.
    const char *now = configured_engine();
    if (!now || std::strcmp(now, software_x11) != 0) {
        print_verdict(fail_text, "Can't set software_x11 engine", loc);
        return;
    }
    // The first window stays; the toolkit's shutdown deletes it.
    win = add_shown_window();
    if (!win) {
        print_text(no_window_text, loc);
        return;
    }
    // Restored only once the second window exists, because a window takes the engine configured
    // when it is made.
    configure_engine(configured ? configured->c_str() : nullptr);
    is_inited = EINA_TRUE;
}

}  // namespace uitest
