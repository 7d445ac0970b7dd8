// Test-only preload library: makes one toolkit call misbehave when the program calls it.
//
//   UITEST_FAULT=<function>:<mode>[,<function>:<mode>...]   e.g. UITEST_FAULT=elm_win_center:skip
//   UITEST_FAULT_LOG=<path>   receives one "<function>:<mode>" line each time a fault acts
//
// evas_object_smart_callback_add:fire registers the callback and also calls it once from the main
// loop, as if the object had reported the event.
// The mode elm_win_available_profiles_set:defer is no fault but stands in for a window manager
// that negotiates profiles: the profiles are applied from the main loop, after the call returned,
// as such a window manager's answer would be.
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
    Elm_Win *obj;
    std::vector<std::string> names;
    std::vector<bool> present;  // the caller's null slots stay null
};

}  // namespace

void elm_win_available_profiles_set(Elm_Win *obj, const char **profiles, unsigned int count) {
    static const auto next = real(&elm_win_available_profiles_set, "elm_win_available_profiles_set");
    static const auto job_add = real(&ecore_job_add, "ecore_job_add");
    void *caller = __builtin_return_address(0);
    if (fault("elm_win_available_profiles_set", "skip", caller)) return;
    if (fault("elm_win_available_profiles_set", "defer", caller)) {
        auto *d = new DeferredProfiles{obj, {}, {}};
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
                next(d->obj, ptrs.data(), static_cast<unsigned int>(ptrs.size()));
                delete d;
            },
            d);
        return;
    }
    next(obj, profiles, count);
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

}  // extern "C"
