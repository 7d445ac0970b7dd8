// Test purposes shared by the window property programs: a property set on the startup's window
// and read back, either at once or after main-loop runs that let the window system act; the
// setter and getter calls on a null window; the engine-switch startup of the shaped programs.
//
// Each takes the caller's std::source_location, so that its verdict texts carry the test source's
// name and the line of the test purpose's statement that runs the pattern.
#ifndef UITEST_WINDOW_H
#define UITEST_WINDOW_H

#include <initializer_list>
#include <source_location>

#include "uitest.h"

namespace uitest {

inline constexpr const char no_call_timer_text[] =
    "[TET_FAIL]:: %s[%d] : Unable to create a timer to call the callback function..";
inline constexpr const char callback_del_text[] =
    "[TET_FAIL]:: %s[%d] : Unable to delete (unregister) a callback function..";

template <typename Value>
using Setter = void (*)(Evas_Object *, Value);
template <typename Value>
using Getter = Value (*)(const Evas_Object *);

// A window flag (one of the toolkit's one-byte booleans) with its setter and getter.
struct FlagCalls {
    Setter<Eina_Bool> set;
    Getter<Eina_Bool> get;
};

// Window guard, sigprocess, then each value set and read back at once: the read must give the
// value exactly, else FAIL; PASS when all came back.
template <typename Value>
void round_trip_test(Evas_Object *win, Setter<Value> set, Getter<Value> get, std::initializer_list<Value> values,
                     std::source_location loc = std::source_location::current()) {
    if (!guard(win)) return;
    install_sigprocess(loc);
    for (const Value value : values) {
        set(win, value);
        if (get(win) != value) {
            report(TET_FAIL, fail_text, {}, loc);
            return;
        }
    }
    report(TET_PASS, pass_text, {}, loc);
}

// Direct flag pattern: the flag set to 1 and read back at once, then cleared and read back.
inline void direct_flag_test(Evas_Object *win, FlagCalls flag,
                             std::source_location loc = std::source_location::current()) {
    round_trip_test<Eina_Bool>(win, flag.set, flag.get, {EINA_TRUE, EINA_FALSE}, loc);
}

// Timed-flag pattern: as the direct flag pattern, with a 2-second main-loop run (its quit timer
// tested) between each set and its read.
void timed_flag_test(Evas_Object *win, FlagCalls flag, std::source_location loc = std::source_location::current());

// Timer-driven pattern: main-loop runs whose timers set the flag at 0.5 s and read it into `ret`
// at 1.0 s, which ends the run; first to 1, then to 0. Guarded on the window and `is_inited`.
void timer_driven_flag_test(Evas_Object *win, Eina_Bool is_inited, Eina_Bool &ret, FlagCalls flag,
                            std::source_location loc = std::source_location::current());

// Focus-driven pattern: a "focus,in" callback (registered with data 1) clears the flag, a timer
// at 2.0 s reports "focus,in" on the window, the run ends at 4.0 s; the flag must read 0 and the
// callback's removal must give back 1. Then the same with a callback that sets the flag.
void focus_driven_flag_test(Evas_Object *win, FlagCalls flag,
                            std::source_location loc = std::source_location::current());

// Priority pattern: the window made a quick panel, its priority (minor or major) set to 3; the
// getter must give 3.
void priority_test(Evas_Object *win, Setter<int> set, Getter<int> get,
                   std::source_location loc = std::source_location::current());

// Setter on null: sigprocess, the setter with a null window and the value; PASS when it returns.
template <typename Value>
void setter_on_null_test(Setter<Value> set, Value value, std::source_location loc = std::source_location::current()) {
    install_sigprocess(loc);
    set(nullptr, value);
    report(TET_PASS, pass_text, {}, loc);
}

// Getter on null: sigprocess; the getter on a null window must give `expected`, else FAIL; PASS.
template <typename Value>
void getter_on_null_test(Getter<Value> get, Value expected,
                         std::source_location loc = std::source_location::current()) {
    install_sigprocess(loc);
    if (get(nullptr) != expected) {
        report(TET_FAIL, fail_text, {}, loc);
        return;
    }
    report(TET_PASS, pass_text, {}, loc);
}

// Engine-switch startup: Startup banner, toolkit, the list of render engines printed, a first
// window, then `win` made while the software X11 engine is configured, the configured engine
// restored; `is_inited` set when all of it succeeded.
void engine_switch_startup(Evas_Object *&win, Eina_Bool &is_inited,
                           std::source_location loc = std::source_location::current());

}  // namespace uitest

#endif
