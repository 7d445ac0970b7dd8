/*
 * Brings the Edje canvas window up and down and finds the layout file for a machine. The window
 * pointer belongs to the caller and is set to null once freed.
 */
#include "uitest_layout.h"

#include <Edje.h>

#include <cstring>
#include <string_view>

namespace uitest {

void canvas_window_startup(Ecore_Evas *&ee) {
    tet_infoline(startup_banner);
    ecore_evas_init();
    edje_init();
    ee = ecore_evas_new(nullptr, 0, 0, 1, 1, nullptr);
    ecore_evas_show(ee);
}

void canvas_window_cleanup(Ecore_Evas *&ee) {
    ecore_evas_free(ee);
    ee = nullptr;
    ecore_evas_shutdown();
    edje_shutdown();
    tet_infoline(cleanup_banner);
}

const char *layout_test_file(char *buffer, std::size_t size, const char *machine) {
    const std::string_view cwd(buffer, strnlen(buffer, size));
    const auto at = cwd.find("/tet_tmp_dir/");
    if (at == std::string_view::npos) return nullptr;
    const std::string_view file = std::strstr(machine, "arm") ? "edje/data/edje_test_arm.edj"
                                                               : "edje/data/edje_test_i386.edj";
    // Keeps the opening slash: in "/opt/run/tet_tmp_dir/x" the match is at 8, so the name is
    // written from 9, after "/opt/run/".
    const std::size_t offset = at + 1;
    // The match lies within size, so the subtraction cannot wrap.
    if (file.size() + 1 > size - offset) return nullptr;
    std::memcpy(buffer + offset, file.data(), file.size());
    buffer[offset + file.size()] = '\0';
    return buffer;
}

}  // namespace uitest
