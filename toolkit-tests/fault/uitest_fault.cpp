// Test-only preload library: makes one toolkit call misbehave when the program calls it.
//
//   UITEST_FAULT=<function>:<mode>[,<function>:<mode>...]   e.g. UITEST_FAULT=elm_win_center:skip
//   UITEST_FAULT_LOG=<path>   receives one "<function>:<mode>" line each time a fault acts
//
//   ecore_timer_add:null                        no timer is made
//   elm_win_add:null, elm_win_util_standard_add:null   no window is made
//   elm_win_center:skip                         the window is not moved
//   elm_win_center:crash-on-null                SIGSEGV for a null window instead of ignoring it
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
//
// The quick-launch calls: <call>:fail gives the failing result without calling the toolkit
// (init and sub_init 1, shutdown and sub_shutdown 0, prepare false, fork 0, mode_get the opposite
// of the mode); elm_quicklaunch_mode_get:true always gives true; elm_quicklaunch_mode_set:skip
// drops the call; elm_quicklaunch_cleanup:abort and
// elm_quicklaunch_seed:abort raise SIGABRT as a failed assertion inside the toolkit would.
// elm_quicklaunch_fork:linger-child keeps the started process busy for 1 s before it runs the
// application; :hang-child moves it to a session of its own and keeps it for 60 s.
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
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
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

// True when UITEST_FAULT names this function and mode and the call comes from the program.
bool fault(std::string_view function, std::string_view mode, void *return_address) {
    const char *value = std::getenv("UITEST_FAULT");
    if (!value) return false;
    std::string_view rest(value);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const auto colon = entry.find(':');
        if (colon == std::string_view::npos || entry.substr(0, colon) != function || entry.substr(colon + 1) != mode)
            continue;
        if (!from_program(return_address)) return false;
        log_fault(entry);
        return true;
    }
    return false;
}

template <typename Fn>
Fn real(Fn, const char *name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}


}  // namespace

extern "C" {

Ecore_Timer *ecore_timer_add(double in, Ecore_Task_Cb func, const void *data) {
    static const auto next = real(&ecore_timer_add, "ecore_timer_add");
    if (fault("ecore_timer_add", "null", __builtin_return_address(0))) return nullptr;
    return next(in, func, data);
}

Evas_Object *elm_win_add(Evas_Object *parent, const char *name, Elm_Win_Type type) {
    static const auto next = real(&elm_win_add, "elm_win_add");
    if (fault("elm_win_add", "null", __builtin_return_address(0))) return nullptr;
    return next(parent, name, type);
}

Evas_Object *elm_win_util_standard_add(const char *name, const char *title) {
    static const auto next = real(&elm_win_util_standard_add, "elm_win_util_standard_add");
    if (fault("elm_win_util_standard_add", "null", __builtin_return_address(0))) return nullptr;
    return next(name, title);
}

void elm_win_center(Evas_Object *obj, Eina_Bool h, Eina_Bool v) {
    static const auto next = real(&elm_win_center, "elm_win_center");
    void *caller = __builtin_return_address(0);
    if (fault("elm_win_center", "skip", caller)) return;
    if (!obj && fault("elm_win_center", "crash-on-null", caller)) std::raise(SIGSEGV);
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

}  // extern "C"
