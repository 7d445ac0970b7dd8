// Test-only preload library: makes one toolkit call misbehave when the program calls it.
//
//   UITEST_FAULT=<function>:<mode>[,<function>:<mode>...]   e.g. UITEST_FAULT=elm_win_center:skip
//   UITEST_FAULT_LOG=<path>   receives one "<function>:<mode>" line each time a fault acts
//
//   ecore_timer_add:null                        no timer is made
//   ecore_timer_add:null-4s                     no timer of 4 seconds is made
//   ecore_timer_add:after-window-del            no fault: a timer fires after its interval, but
//                                               not before the last window that the program
//                                               made is deleted (for a test that closes it from
//                                               outside while the test purpose's main-loop run
//                                               waits)
//   elm_win_add:null, elm_win_util_standard_add:null   no window is made
//   elm_win_center:skip                         the window is not moved
//   elm_win_screen_size_get:off-by-one          the screen height reads one more
//   elm_win_screen_position_get:off-by-one      the window's x reads one more
//   elm_win_profiles_set:skip                   no profile is offered
//   elm_win_profiles_set:defer                  no fault: stands in for a window manager that
//                                               negotiates profiles, so the profiles are applied
//                                               from the main loop after the call returned
//   elm_win_profile_get:null, :other            no profile, or the profile "uitest-fault"
//   elm_config_profile_list_get:empty           no configured profile
//   evas_object_smart_callback_add:skip         the callback is not registered
//   evas_object_smart_callback_add:fire         registered, and also called once from the main
//                                               loop as if the object had reported the event
//   evas_object_smart_callback_del:null         removed, but its data not given back
//   evas_object_smart_callback_call:skip        the event is not reported
//   elm_win_<property>_set:skip                 the property is not set (shaped, iconified,
//                                               sticky, fullscreen, quickpanel, override,
//                                               keyboard_win, quickpanel_zone,
//                                               quickpanel_priority_minor, _major)
//   elm_win_<flag>_get:inverted, :two           the flag reads the other state, or a set flag 2
//   elm_win_<flag>_get:as-set                   no fault: stands in for a window system that
//                                               takes every state at once, so the flag reads
//                                               what the program last set on that window
//   elm_win_<number>_get:off-by-one             the zone or priority reads one more
//   evas_render_method_list:null                no render engine listed
//   evas_render_method_lookup:zero              the engine is not available
//   elm_config_engine_set:skip                  the configured engine stays as it was
//   eina_unicode_utf8_get_next:replacement      0xFFFD for any input, nothing read
//   eina_unicode_utf8_get_next:index-short      the index left one byte short
//   eina_array_new:null                         no array is made
//   elm_ctxpopup_add:null                       no popup is made
//   elm_ctxpopup_direction_priority_set:skip    the priority stays as it was
//   elm_gengrid_add:null, elm_gengrid_item_append:null   no grid, no item
//   evas_object_textblock_add:null, evas_object_text_add:null   no object is made
//   evas_textblock_cursor_set_at_format:skip    the cursor is not moved
//   elm_config_engine_get:null, :other          no engine, or the engine "fbx"
//   elm_config_save:false                       the configuration is not saved
//   elm_init:zero                               the toolkit is not initialised
//   edje_object_file_set:record                 no fault: also logs a line
//                                               "edje_object_file_set:record=<file>"
//                                               ("(null)" for none), and the call is made
//   <call>:crash                                SIGSEGV in place of the call, for test purposes
//                                               that pass whenever it returns (elm_gengrid_page_show,
//                                               edje_extern_object_{min_size,max_size,aspect}_set,
//                                               evas_object_text_filter_{source,program}_set)
//   elm_quicklaunch_<call>:fail                 the failing result instead of the call: init and
//                                               sub_init 1, shutdown and sub_shutdown 0, prepare
//                                               false, fork 0; mode_get reads the other mode
//   elm_quicklaunch_mode_get:true               the mode reads true
//   elm_quicklaunch_mode_set:skip               the mode is not set
//   elm_quicklaunch_cleanup:abort, seed:abort   SIGABRT, as a failed assertion inside would give
//   elm_quicklaunch_fork:linger-child           the started process waits 1 s before it runs the
//                                               application
//   elm_quicklaunch_fork:hang-child             the started process leaves the program's session
//                                               and hangs for 60 s
//
// Faults that show a negative test purpose making the call it tests: SIGSEGV where the toolkit
// would have ignored the invalid argument, as a toolkit without the check would crash.
//   <call>:crash-on-null                        a null object (window, grid, layout or text object,
//                                               textblock cursor, UTF-8 buffer, engine name):
//                                               elm_win_center, elm_win_profiles_set,
//                                               elm_win_<property>_set, elm_win_<property>_get,
//                                               elm_gengrid_page_show, elm_config_engine_set,
//                                               edje_extern_object_{min_size,max_size,aspect}_set,
//                                               evas_object_text_filter_{source,program}_set,
//                                               evas_textblock_cursor_set_at_format,
//                                               eina_unicode_utf8_get_next
//   elm_win_profiles_set:crash-on-non-window, elm_win_<property>_set:crash-on-non-window
//                                               an object that is not a window
//   elm_win_<priority>_set:crash-on-negative    a negative priority for a window
//   elm_gengrid_page_show:crash-on-negative     a negative page number for a grid
//   evas_textblock_cursor_set_at_format:crash-on-null-format   no format node
//   eina_unicode_utf8_get_next:crash-on-null-index, :crash-on-negative-index   no index, or one
//                                               below 0
// elm_ctxpopup_direction_available_get is missing from this toolkit: the program's own
// compatibility shim (efl_compat.cpp) serves its calls, and a preload library cannot replace it.
//
// Only calls made from the program's own code are affected (the return address lies in the main
// executable); the toolkit's internal calls of the same function go to the real one. Inline
// toolkit functions cannot be replaced this way.
#include <Elementary.h>

#include <dlfcn.h>
#include <link.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <utility>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

struct Range {
    std::uintptr_t begin, end;
};
Range program_code[8];
int program_code_count = -1;

int first_object(dl_phdr_info *info, std::size_t, void *) {
    program_code_count = 0;
    for (int i = 0; i < info->dlpi_phnum && program_code_count < 8; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X))
            program_code[program_code_count++] = {info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz};
    }
    return 1;  // the main program comes first
}

bool from_program(void *return_address) {
    if (program_code_count < 0) dl_iterate_phdr(first_object, nullptr);
    const auto a = reinterpret_cast<std::uintptr_t>(return_address);
    for (int i = 0; i < program_code_count; ++i)
        if (a >= program_code[i].begin && a < program_code[i].end) return true;
    return false;
}

void log_fault(std::string_view entry) {
    const char *path = std::getenv("UITEST_FAULT_LOG");
    if (!path) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string line(entry);
    line += '\n';
    [[maybe_unused]] const ssize_t n = write(fd, line.data(), line.size());
    close(fd);
}

// True when UITEST_FAULT names this function and mode.
bool selected(std::string_view function, std::string_view mode) {
    const char *value = std::getenv("UITEST_FAULT");
    if (!value) return false;
    std::string_view rest(value);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const auto colon = entry.find(':');
        if (colon != std::string_view::npos && entry.substr(0, colon) == function && entry.substr(colon + 1) == mode)
            return true;
    }
    return false;
}

// True when UITEST_FAULT names this function and mode and the call comes from the program.
bool fault(std::string_view function, std::string_view mode, void *return_address) {
    if (!selected(function, mode) || !from_program(return_address)) return false;
    std::string entry(function);
    entry += ':';
    entry += mode;
    log_fault(entry);
    return true;
}

template <typename Fn>
Fn real(Fn, const char *name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// SIGSEGV when the argument is invalid and UITEST_FAULT names this function and mode.
void crash_if(bool invalid, std::string_view function, std::string_view mode, void *caller) {
    if (invalid && fault(function, mode, caller)) std::raise(SIGSEGV);
}

bool is_window(const Evas_Object *obj) { return efl_isa(obj, EFL_UI_WIN_CLASS); }


}  // namespace

// Window properties: the setter and getter faults listed at the top.
namespace {

// The value each window last had set by the program, per setter: what a getter in the mode
// as-set gives back.
std::map<std::pair<const Evas_Object *, std::string>, int> last_set;

template <typename Value>
void set_property(void (*next)(Evas_Object *, Value), const char *name, Evas_Object *obj, Value value,
                  void *caller) {
    if (fault(name, "skip", caller)) return;
    crash_if(!obj, name, "crash-on-null", caller);
    crash_if(obj && !is_window(obj), name, "crash-on-non-window", caller);
    if constexpr (std::is_signed_v<Value>) crash_if(obj && value < 0, name, "crash-on-negative", caller);
    if (from_program(caller)) last_set[{obj, name}] = value;
    next(obj, value);
}

// The setter's name for a getter's.
std::string setter_of(std::string_view getter) {
    std::string name(getter);
    name.replace(name.size() - 3, 3, "set");
    return name;
}

Eina_Bool get_flag(Eina_Bool (*next)(const Evas_Object *), const char *name, const Evas_Object *obj,
                   void *caller) {
    crash_if(!obj, name, "crash-on-null", caller);
    const Eina_Bool value = next(obj);
    if (fault(name, "as-set", caller)) {
        const auto found = last_set.find({obj, setter_of(name)});
        return found == last_set.end() ? value : static_cast<Eina_Bool>(found->second);
    }
    if (fault(name, "inverted", caller)) return !value;
    if (value && fault(name, "two", caller)) return 2;
    return value;
}

int get_number(int (*next)(const Evas_Object *), const char *name, const Evas_Object *obj, void *caller) {
    crash_if(!obj, name, "crash-on-null", caller);
    const int value = next(obj);
    if (fault(name, "off-by-one", caller)) return value + 1;
    return value;
}

}  // namespace

// ecore_timer_add:after-window-del
namespace {

// The last window that the program made, while it lives.
Evas_Object *live_window = nullptr;

Evas_Object *watch_window(Evas_Object *win, void *caller) {
    if (!win || !selected("ecore_timer_add", "after-window-del") || !from_program(caller)) return win;
    live_window = win;
    evas_object_event_callback_add(
        win, EVAS_CALLBACK_DEL,
        [](void *, Evas *, Evas_Object *obj, void *) {
            if (obj == live_window) live_window = nullptr;
        },
        nullptr);
    return win;
}

struct HeldTimer {
    Ecore_Task_Cb func;
    const void *data;
    double interval;
    Ecore_Timer *timer;
};

// Looks again every 50 ms while the window lives, then runs the program's callback.
Eina_Bool held_timer_cb(void *data) {
    auto *held = static_cast<HeldTimer *>(data);
    if (live_window) {
        ecore_timer_interval_set(held->timer, 0.05);
        return ECORE_CALLBACK_RENEW;
    }
    ecore_timer_interval_set(held->timer, held->interval);
    const Eina_Bool again = held->func(const_cast<void *>(held->data));
    if (!again) delete held;
    return again;
}

}  // namespace

extern "C" {

Ecore_Timer *ecore_timer_add(double in, Ecore_Task_Cb func, const void *data) {
    static const auto next = real(&ecore_timer_add, "ecore_timer_add");
    void *caller = __builtin_return_address(0);
    if (fault("ecore_timer_add", "null", caller)) return nullptr;
    if (in == 4.0 && fault("ecore_timer_add", "null-4s", caller)) return nullptr;
    if (fault("ecore_timer_add", "after-window-del", caller)) {
        auto *held = new HeldTimer{func, data, in, nullptr};
        held->timer = next(in, held_timer_cb, held);
        Ecore_Timer *const timer = held->timer;
        if (!timer) delete held;
        return timer;
    }
    return next(in, func, data);
}

Evas_Object *elm_win_add(Evas_Object *parent, const char *name, Elm_Win_Type type) {
    static const auto next = real(&elm_win_add, "elm_win_add");
    void *caller = __builtin_return_address(0);
    if (fault("elm_win_add", "null", caller)) return nullptr;
    return watch_window(next(parent, name, type), caller);
}

Evas_Object *elm_win_util_standard_add(const char *name, const char *title) {
    static const auto next = real(&elm_win_util_standard_add, "elm_win_util_standard_add");
    void *caller = __builtin_return_address(0);
    if (fault("elm_win_util_standard_add", "null", caller)) return nullptr;
    return watch_window(next(name, title), caller);
}

void elm_win_center(Evas_Object *obj, Eina_Bool h, Eina_Bool v) {
    static const auto next = real(&elm_win_center, "elm_win_center");
    void *caller = __builtin_return_address(0);
    if (fault("elm_win_center", "skip", caller)) return;
    crash_if(!obj, "elm_win_center", "crash-on-null", caller);
    next(obj, h, v);
}

void elm_win_screen_size_get(const Evas_Object *obj, int *x, int *y, int *w, int *h) {
    static const auto next = real(&elm_win_screen_size_get, "elm_win_screen_size_get");
    void *caller = __builtin_return_address(0);
    next(obj, x, y, w, h);
    if (h && fault("elm_win_screen_size_get", "off-by-one", caller)) *h += 1;
}

void elm_win_screen_position_get(const Evas_Object *obj, int *x, int *y) {
    static const auto next = real(&elm_win_screen_position_get, "elm_win_screen_position_get");
    void *caller = __builtin_return_address(0);
    next(obj, x, y);
    if (x && fault("elm_win_screen_position_get", "off-by-one", caller)) *x += 1;
}

namespace {

struct DeferredProfiles {
    void (*apply)(Elm_Win *, const char **, unsigned int);
    Elm_Win *obj;
    std::vector<std::string> names;
    std::vector<bool> present;  // the caller's null slots stay null
};

// The faults of elm_win_profiles_set, for whichever toolkit function serves the program's call.
void profiles_set(void (*next)(Elm_Win *, const char **, unsigned int), Elm_Win *obj, const char **profiles,
                  unsigned int count, void *caller) {
    static const auto job_add = real(&ecore_job_add, "ecore_job_add");
    if (fault("elm_win_profiles_set", "skip", caller)) return;
    crash_if(!obj, "elm_win_profiles_set", "crash-on-null", caller);
    crash_if(obj && !is_window(obj), "elm_win_profiles_set", "crash-on-non-window", caller);
    if (fault("elm_win_profiles_set", "defer", caller)) {
        auto *d = new DeferredProfiles{next, obj, {}, {}};
        for (unsigned int i = 0; i < count; ++i) {
            d->present.push_back(profiles[i] != nullptr);
            d->names.emplace_back(profiles[i] ? profiles[i] : "");
        }
        job_add(
            [](void *data) {
                auto *d = static_cast<DeferredProfiles *>(data);
                std::vector<const char *> ptrs;
                for (std::size_t i = 0; i < d->names.size(); ++i)
                    ptrs.push_back(d->present[i] ? d->names[i].c_str() : nullptr);
                d->apply(d->obj, ptrs.data(), static_cast<unsigned int>(ptrs.size()));
                delete d;
            },
            d);
        return;
    }
    next(obj, profiles, count);
}

}  // namespace

// This toolkit's name of the call (the programs' compatibility shim calls it) ...
void elm_win_available_profiles_set(Elm_Win *obj, const char **profiles, unsigned int count) {
    static const auto next = real(&elm_win_available_profiles_set, "elm_win_available_profiles_set");
    profiles_set(next, obj, profiles, count, __builtin_return_address(0));
}

// ... and the name of toolkits that have it (not called in this process otherwise).
void elm_win_profiles_set(Evas_Object *obj, const char **profiles, unsigned int count) {
    static const auto next = reinterpret_cast<void (*)(Elm_Win *, const char **, unsigned int)>(
        dlsym(RTLD_NEXT, "elm_win_profiles_set"));
    if (next) profiles_set(next, obj, profiles, count, __builtin_return_address(0));
}

const char *elm_win_profile_get(const Evas_Object *obj) {
    static const auto next = real(&elm_win_profile_get, "elm_win_profile_get");
    void *caller = __builtin_return_address(0);
    if (fault("elm_win_profile_get", "null", caller)) return nullptr;
    if (fault("elm_win_profile_get", "other", caller)) return "uitest-fault";
    return next(obj);
}

Eina_List *elm_config_profile_list_get(void) {
    static const auto next = real(&elm_config_profile_list_get, "elm_config_profile_list_get");
    if (fault("elm_config_profile_list_get", "empty", __builtin_return_address(0))) return nullptr;
    return next();
}

void evas_object_smart_callback_add(Evas_Object *obj, const char *event, Evas_Smart_Cb func, const void *data) {
    static const auto next = real(&evas_object_smart_callback_add, "evas_object_smart_callback_add");
    static const auto job_add = real(&ecore_job_add, "ecore_job_add");
    void *caller = __builtin_return_address(0);
    if (fault("evas_object_smart_callback_add", "skip", caller)) return;
    next(obj, event, func, data);
    // The object reports the event once from the main loop, whatever happened.
    if (fault("evas_object_smart_callback_add", "fire", caller)) {
        struct Pending {
            Evas_Smart_Cb func;
            const void *data;
            Evas_Object *obj;
        };
        job_add(
            [](void *p) {
                auto *e = static_cast<Pending *>(p);
                e->func(const_cast<void *>(e->data), e->obj, nullptr);
                delete e;
            },
            new Pending{func, data, obj});
    }
}

// Eina utility programs. eina_array_count_get, eina_array_push and eina_array_clean are inline
// in Eina's header and cannot be replaced; the array's creation can.

// Deprecated in this Eina, and declared with non-null arguments that the programs do pass null for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#pragma GCC diagnostic ignored "-Wnonnull-compare"
Eina_Unicode eina_unicode_utf8_get_next(const char *buf, int *iindex) {
    static const auto next = real(&eina_unicode_utf8_get_next, "eina_unicode_utf8_get_next");
    void *caller = __builtin_return_address(0);
    crash_if(!buf, "eina_unicode_utf8_get_next", "crash-on-null", caller);
    crash_if(!iindex, "eina_unicode_utf8_get_next", "crash-on-null-index", caller);
    crash_if(iindex && *iindex < 0, "eina_unicode_utf8_get_next", "crash-on-negative-index", caller);
    // A decoder that reads nothing and answers the replacement character.
    if (fault("eina_unicode_utf8_get_next", "replacement", caller)) return 0xFFFD;
    const Eina_Unicode code_point = next(buf, iindex);
    // The index left one byte short of what was decoded.
    if (iindex && *iindex > 0 && fault("eina_unicode_utf8_get_next", "index-short", caller)) *iindex -= 1;
    return code_point;
}
#pragma GCC diagnostic pop

Eina_Array *eina_array_new(unsigned int step) {
    static const auto next = real(&eina_array_new, "eina_array_new");
    if (fault("eina_array_new", "null", __builtin_return_address(0))) return nullptr;
    return next(step);
}

// Widget programs.

Evas_Object *elm_ctxpopup_add(Evas_Object *parent) {
    static const auto next = real(&elm_ctxpopup_add, "elm_ctxpopup_add");
    if (fault("elm_ctxpopup_add", "null", __builtin_return_address(0))) return nullptr;
    return next(parent);
}

void elm_ctxpopup_direction_priority_set(Elm_Ctxpopup *obj, Elm_Ctxpopup_Direction first, Elm_Ctxpopup_Direction second,
                                         Elm_Ctxpopup_Direction third, Elm_Ctxpopup_Direction fourth) {
    static const auto next = real(&elm_ctxpopup_direction_priority_set, "elm_ctxpopup_direction_priority_set");
    if (fault("elm_ctxpopup_direction_priority_set", "skip", __builtin_return_address(0))) return;
    next(obj, first, second, third, fourth);
}

Evas_Object *elm_gengrid_add(Evas_Object *parent) {
    static const auto next = real(&elm_gengrid_add, "elm_gengrid_add");
    if (fault("elm_gengrid_add", "null", __builtin_return_address(0))) return nullptr;
    return next(parent);
}

Elm_Object_Item *elm_gengrid_item_append(Evas_Object *obj, const Elm_Gengrid_Item_Class *itc, const void *data,
                                         Evas_Smart_Cb func, const void *func_data) {
    static const auto next = real(&elm_gengrid_item_append, "elm_gengrid_item_append");
    if (fault("elm_gengrid_item_append", "null", __builtin_return_address(0))) return nullptr;
    return next(obj, itc, data, func, func_data);
}

void elm_quicklaunch_mode_set(Eina_Bool ql_on) {
    static const auto next = real(&elm_quicklaunch_mode_set, "elm_quicklaunch_mode_set");
    if (fault("elm_quicklaunch_mode_set", "skip", __builtin_return_address(0))) return;
    next(ql_on);
}

Eina_Bool elm_quicklaunch_mode_get(void) {
    static const auto next = real(&elm_quicklaunch_mode_get, "elm_quicklaunch_mode_get");
    const Eina_Bool mode = next();
    void *caller = __builtin_return_address(0);
    if (fault("elm_quicklaunch_mode_get", "fail", caller)) return !mode;
    if (fault("elm_quicklaunch_mode_get", "true", caller)) return EINA_TRUE;
    return mode;
}

int elm_quicklaunch_init(int argc, char **argv) {
    static const auto next = real(&elm_quicklaunch_init, "elm_quicklaunch_init");
    if (fault("elm_quicklaunch_init", "fail", __builtin_return_address(0))) return 1;
    return next(argc, argv);
}

int elm_quicklaunch_sub_init(int argc, char **argv) {
    static const auto next = real(&elm_quicklaunch_sub_init, "elm_quicklaunch_sub_init");
    if (fault("elm_quicklaunch_sub_init", "fail", __builtin_return_address(0))) return 1;
    return next(argc, argv);
}

int elm_quicklaunch_sub_shutdown(void) {
    static const auto next = real(&elm_quicklaunch_sub_shutdown, "elm_quicklaunch_sub_shutdown");
    if (fault("elm_quicklaunch_sub_shutdown", "fail", __builtin_return_address(0))) return 0;
    return next();
}

int elm_quicklaunch_shutdown(void) {
    static const auto next = real(&elm_quicklaunch_shutdown, "elm_quicklaunch_shutdown");
    if (fault("elm_quicklaunch_shutdown", "fail", __builtin_return_address(0))) return 0;
    return next();
}

Eina_Bool elm_quicklaunch_prepare(int argc, char **argv, const char *cwd) {
    static const auto next = real(&elm_quicklaunch_prepare, "elm_quicklaunch_prepare");
    if (fault("elm_quicklaunch_prepare", "fail", __builtin_return_address(0))) return EINA_FALSE;
    return next(argc, argv, cwd);
}

int elm_quicklaunch_fork(int argc, char **argv, char *cwd, void (*postfork_func)(void *data), void *postfork_data) {
    static const auto next = real(&elm_quicklaunch_fork, "elm_quicklaunch_fork");
    void *caller = __builtin_return_address(0);
    if (fault("elm_quicklaunch_fork", "fail", caller)) return 0;
    if (fault("elm_quicklaunch_fork", "linger-child", caller))
        return next(argc, argv, cwd, [](void *) { sleep(1); }, nullptr);
    if (fault("elm_quicklaunch_fork", "hang-child", caller))
        return next(argc, argv, cwd,
                    [](void *) {
                        setsid();  // out of the program's process group, as the application will be
                        sleep(60);
                    },
                    nullptr);
    return next(argc, argv, cwd, postfork_func, postfork_data);
}

void elm_quicklaunch_cleanup(void) {
    static const auto next = real(&elm_quicklaunch_cleanup, "elm_quicklaunch_cleanup");
    if (fault("elm_quicklaunch_cleanup", "abort", __builtin_return_address(0))) std::raise(SIGABRT);
    next();
}

void elm_quicklaunch_seed(void) {
    static const auto next = real(&elm_quicklaunch_seed, "elm_quicklaunch_seed");
    if (fault("elm_quicklaunch_seed", "abort", __builtin_return_address(0))) std::raise(SIGABRT);
    next();
}
void elm_win_shaped_set(Evas_Object *obj, Eina_Bool value) {
    static const auto next = real(&elm_win_shaped_set, "elm_win_shaped_set");
    set_property(next, "elm_win_shaped_set", obj, value, __builtin_return_address(0));
}

Eina_Bool elm_win_shaped_get(const Evas_Object *obj) {
    static const auto next = real(&elm_win_shaped_get, "elm_win_shaped_get");
    return get_flag(next, "elm_win_shaped_get", obj, __builtin_return_address(0));
}

void elm_win_iconified_set(Evas_Object *obj, Eina_Bool value) {
    static const auto next = real(&elm_win_iconified_set, "elm_win_iconified_set");
    set_property(next, "elm_win_iconified_set", obj, value, __builtin_return_address(0));
}

Eina_Bool elm_win_iconified_get(const Evas_Object *obj) {
    static const auto next = real(&elm_win_iconified_get, "elm_win_iconified_get");
    return get_flag(next, "elm_win_iconified_get", obj, __builtin_return_address(0));
}

void elm_win_sticky_set(Evas_Object *obj, Eina_Bool value) {
    static const auto next = real(&elm_win_sticky_set, "elm_win_sticky_set");
    set_property(next, "elm_win_sticky_set", obj, value, __builtin_return_address(0));
}

Eina_Bool elm_win_sticky_get(const Evas_Object *obj) {
    static const auto next = real(&elm_win_sticky_get, "elm_win_sticky_get");
    return get_flag(next, "elm_win_sticky_get", obj, __builtin_return_address(0));
}

void elm_win_fullscreen_set(Evas_Object *obj, Eina_Bool value) {
    static const auto next = real(&elm_win_fullscreen_set, "elm_win_fullscreen_set");
    set_property(next, "elm_win_fullscreen_set", obj, value, __builtin_return_address(0));
}

Eina_Bool elm_win_fullscreen_get(const Evas_Object *obj) {
    static const auto next = real(&elm_win_fullscreen_get, "elm_win_fullscreen_get");
    return get_flag(next, "elm_win_fullscreen_get", obj, __builtin_return_address(0));
}

void elm_win_quickpanel_set(Evas_Object *obj, Eina_Bool value) {
    static const auto next = real(&elm_win_quickpanel_set, "elm_win_quickpanel_set");
    set_property(next, "elm_win_quickpanel_set", obj, value, __builtin_return_address(0));
}

Eina_Bool elm_win_quickpanel_get(const Evas_Object *obj) {
    static const auto next = real(&elm_win_quickpanel_get, "elm_win_quickpanel_get");
    return get_flag(next, "elm_win_quickpanel_get", obj, __builtin_return_address(0));
}

void elm_win_override_set(Evas_Object *obj, Eina_Bool value) {
    static const auto next = real(&elm_win_override_set, "elm_win_override_set");
    set_property(next, "elm_win_override_set", obj, value, __builtin_return_address(0));
}

Eina_Bool elm_win_override_get(const Evas_Object *obj) {
    static const auto next = real(&elm_win_override_get, "elm_win_override_get");
    return get_flag(next, "elm_win_override_get", obj, __builtin_return_address(0));
}

void elm_win_keyboard_win_set(Evas_Object *obj, Eina_Bool value) {
    static const auto next = real(&elm_win_keyboard_win_set, "elm_win_keyboard_win_set");
    set_property(next, "elm_win_keyboard_win_set", obj, value, __builtin_return_address(0));
}

Eina_Bool elm_win_keyboard_win_get(const Evas_Object *obj) {
    static const auto next = real(&elm_win_keyboard_win_get, "elm_win_keyboard_win_get");
    return get_flag(next, "elm_win_keyboard_win_get", obj, __builtin_return_address(0));
}

void elm_win_quickpanel_zone_set(Evas_Object *obj, int value) {
    static const auto next = real(&elm_win_quickpanel_zone_set, "elm_win_quickpanel_zone_set");
    set_property(next, "elm_win_quickpanel_zone_set", obj, value, __builtin_return_address(0));
}

int elm_win_quickpanel_zone_get(const Evas_Object *obj) {
    static const auto next = real(&elm_win_quickpanel_zone_get, "elm_win_quickpanel_zone_get");
    return get_number(next, "elm_win_quickpanel_zone_get", obj, __builtin_return_address(0));
}

void elm_win_quickpanel_priority_minor_set(Evas_Object *obj, int value) {
    static const auto next = real(&elm_win_quickpanel_priority_minor_set, "elm_win_quickpanel_priority_minor_set");
    set_property(next, "elm_win_quickpanel_priority_minor_set", obj, value, __builtin_return_address(0));
}

int elm_win_quickpanel_priority_minor_get(const Evas_Object *obj) {
    static const auto next = real(&elm_win_quickpanel_priority_minor_get, "elm_win_quickpanel_priority_minor_get");
    return get_number(next, "elm_win_quickpanel_priority_minor_get", obj, __builtin_return_address(0));
}

void elm_win_quickpanel_priority_major_set(Evas_Object *obj, int value) {
    static const auto next = real(&elm_win_quickpanel_priority_major_set, "elm_win_quickpanel_priority_major_set");
    set_property(next, "elm_win_quickpanel_priority_major_set", obj, value, __builtin_return_address(0));
}

int elm_win_quickpanel_priority_major_get(const Evas_Object *obj) {
    static const auto next = real(&elm_win_quickpanel_priority_major_get, "elm_win_quickpanel_priority_major_get");
    return get_number(next, "elm_win_quickpanel_priority_major_get", obj, __builtin_return_address(0));
}

void *evas_object_smart_callback_del(Evas_Object *obj, const char *event, Evas_Smart_Cb func) {
    static const auto next = real(&evas_object_smart_callback_del, "evas_object_smart_callback_del");
    void *data = next(obj, event, func);
    if (fault("evas_object_smart_callback_del", "null", __builtin_return_address(0))) return nullptr;
    return data;
}

void evas_object_smart_callback_call(Evas_Object *obj, const char *event, void *event_info) {
    static const auto next = real(&evas_object_smart_callback_call, "evas_object_smart_callback_call");
    if (fault("evas_object_smart_callback_call", "skip", __builtin_return_address(0))) return;
    next(obj, event, event_info);
}

Eina_List *evas_render_method_list(void) {
    static const auto next = real(&evas_render_method_list, "evas_render_method_list");
    if (fault("evas_render_method_list", "null", __builtin_return_address(0))) return nullptr;
    return next();
}

int evas_render_method_lookup(const char *name) {
    static const auto next = real(&evas_render_method_lookup, "evas_render_method_lookup");
    if (fault("evas_render_method_lookup", "zero", __builtin_return_address(0))) return 0;
    return next(name);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void elm_gengrid_page_show(const Evas_Object *obj, int h_pagenumber, int v_pagenumber) {
    static const auto next = real(&elm_gengrid_page_show, "elm_gengrid_page_show");
    void *caller = __builtin_return_address(0);
    if (fault("elm_gengrid_page_show", "crash", caller)) std::raise(SIGSEGV);
    crash_if(!obj, "elm_gengrid_page_show", "crash-on-null", caller);
    crash_if(obj && (h_pagenumber < 0 || v_pagenumber < 0), "elm_gengrid_page_show", "crash-on-negative", caller);
    next(obj, h_pagenumber, v_pagenumber);
}
#pragma GCC diagnostic pop

// Layout and text object programs.

void evas_textblock_cursor_set_at_format(Evas_Textblock_Cursor *cur, const Evas_Object_Textblock_Node_Format *n) {
    static const auto next = real(&evas_textblock_cursor_set_at_format, "evas_textblock_cursor_set_at_format");
    void *caller = __builtin_return_address(0);
    if (fault("evas_textblock_cursor_set_at_format", "skip", caller)) return;
    crash_if(!cur, "evas_textblock_cursor_set_at_format", "crash-on-null", caller);
    crash_if(!n, "evas_textblock_cursor_set_at_format", "crash-on-null-format", caller);
    next(cur, n);
}

Evas_Object *evas_object_textblock_add(Evas *e) {
    static const auto next = real(&evas_object_textblock_add, "evas_object_textblock_add");
    if (fault("evas_object_textblock_add", "null", __builtin_return_address(0))) return nullptr;
    return next(e);
}

Evas_Object *evas_object_text_add(Evas *e) {
    static const auto next = real(&evas_object_text_add, "evas_object_text_add");
    if (fault("evas_object_text_add", "null", __builtin_return_address(0))) return nullptr;
    return next(e);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void evas_object_text_filter_source_set(Evas_Object *obj, const char *name, Evas_Object *source) {
    static const auto next = real(&evas_object_text_filter_source_set, "evas_object_text_filter_source_set");
    void *caller = __builtin_return_address(0);
    if (fault("evas_object_text_filter_source_set", "crash", caller)) std::raise(SIGSEGV);
    crash_if(!obj, "evas_object_text_filter_source_set", "crash-on-null", caller);
    next(obj, name, source);
}

void evas_object_text_filter_program_set(Evas_Object *obj, const char *program) {
    static const auto next = real(&evas_object_text_filter_program_set, "evas_object_text_filter_program_set");
    void *caller = __builtin_return_address(0);
    if (fault("evas_object_text_filter_program_set", "crash", caller)) std::raise(SIGSEGV);
    crash_if(!obj, "evas_object_text_filter_program_set", "crash-on-null", caller);
    next(obj, program);
}

Eina_Bool edje_object_file_set(Evas_Object *obj, const char *file, const char *group) {
    static const auto next = real(&edje_object_file_set, "edje_object_file_set");
    if (fault("edje_object_file_set", "record", __builtin_return_address(0)))
        log_fault(std::string("edje_object_file_set:record=") + (file ? file : "(null)"));
    return next(obj, file, group);
}

void edje_extern_object_min_size_set(Evas_Object *obj, Evas_Coord minw, Evas_Coord minh) {
    static const auto next = real(&edje_extern_object_min_size_set, "edje_extern_object_min_size_set");
    void *caller = __builtin_return_address(0);
    if (fault("edje_extern_object_min_size_set", "crash", caller)) std::raise(SIGSEGV);
    crash_if(!obj, "edje_extern_object_min_size_set", "crash-on-null", caller);
    next(obj, minw, minh);
}

void edje_extern_object_max_size_set(Evas_Object *obj, Evas_Coord maxw, Evas_Coord maxh) {
    static const auto next = real(&edje_extern_object_max_size_set, "edje_extern_object_max_size_set");
    void *caller = __builtin_return_address(0);
    if (fault("edje_extern_object_max_size_set", "crash", caller)) std::raise(SIGSEGV);
    crash_if(!obj, "edje_extern_object_max_size_set", "crash-on-null", caller);
    next(obj, maxw, maxh);
}

void edje_extern_object_aspect_set(Evas_Object *obj, Edje_Aspect_Control aspect, Evas_Coord aw, Evas_Coord ah) {
    static const auto next = real(&edje_extern_object_aspect_set, "edje_extern_object_aspect_set");
    void *caller = __builtin_return_address(0);
    if (fault("edje_extern_object_aspect_set", "crash", caller)) std::raise(SIGSEGV);
    crash_if(!obj, "edje_extern_object_aspect_set", "crash-on-null", caller);
    next(obj, aspect, aw, ah);
}

// Toolkit configuration programs.

void elm_config_engine_set(const char *engine) {
    static const auto next = real(&elm_config_engine_set, "elm_config_engine_set");
    void *caller = __builtin_return_address(0);
    if (fault("elm_config_engine_set", "skip", caller)) return;
    crash_if(!engine, "elm_config_engine_set", "crash-on-null", caller);
    next(engine);
}

const char *elm_config_engine_get(void) {
    static const auto next = real(&elm_config_engine_get, "elm_config_engine_get");
    void *caller = __builtin_return_address(0);
    if (fault("elm_config_engine_get", "null", caller)) return nullptr;
    if (fault("elm_config_engine_get", "other", caller)) return "fbx";
    return next();
}
#pragma GCC diagnostic pop

Eina_Bool elm_config_save(void) {
    static const auto next = real(&elm_config_save, "elm_config_save");
    if (fault("elm_config_save", "false", __builtin_return_address(0))) return EINA_FALSE;
    return next();
}

int elm_init(int argc, char **argv) {
    static const auto next = real(&elm_init, "elm_init");
    if (fault("elm_init", "zero", __builtin_return_address(0))) return 0;
    return next(argc, argv);
}

}  // extern "C"
