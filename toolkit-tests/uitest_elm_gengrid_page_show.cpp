// elm_gengrid_page_show: showing a page of a grid with one item, page -1 and a null grid.
#include "uitest.h"

namespace {

Evas_Object *main_win;
Evas_Object *gengrid;
Elm_Object_Item *item;
// Items are appended with a pointer to this class, so it has static storage and outlives them.
Elm_Gengrid_Item_Class gic;

// This program's own verdict texts: "[TET_PASS]:: %s[%d] : %s" with "Test has passed." and
// "[TET_FAIL]:: %s[%d] : %s" with "Test has failed.".
void grid_pass(std::source_location loc = std::source_location::current()) {
    uitest::report(TET_PASS, "[TET_PASS]:: %s[%d] : ", "Test has passed.", loc);
}
void grid_fail(std::source_location loc = std::source_location::current()) {
    uitest::report(TET_FAIL, "[TET_FAIL]:: %s[%d] : ", "Test has failed.", loc);
}

// Stops at the first object that cannot be made, leaving the later pointers null for grid_made to
// find. Failures are printed here but not recorded; the purposes that need the grid record them.
void startup() {
    tet_infoline(uitest::startup_banner);
    elm_init(0, nullptr);
    main_win = elm_win_add(nullptr, "main", ELM_WIN_DIALOG_BASIC);
    if (!main_win) {
        uitest::print_text(uitest::no_window_text);
        return;
    }
    evas_object_show(main_win);
    gengrid = elm_gengrid_add(main_win);
    if (!gengrid) {
        uitest::print_text("[TET_FAIL]:: %s[%d] : Unable to add a gengrid widget to the main window..");
        return;
    }
    evas_object_show(gengrid);
    gic.item_style = "default";
    // Without callbacks the item supplies no text or content and needs no clean-up of its own.
    gic.func.text_get = nullptr;
    gic.func.content_get = nullptr;
    gic.func.del = nullptr;
    item = elm_gengrid_item_append(gengrid, &gic, nullptr, nullptr, nullptr);
    if (!item) uitest::print_text("[TET_FAIL]:: %s[%d] : Unable to append an item in the gengrid widget..");
}

void cleanup() {
    // The item goes before the window, because deleting the window takes the grid and its items
    // along and would leave this pointer dangling.
    if (item) elm_object_item_del(item);
    uitest::main_window_cleanup(main_win);
}

bool grid_made() { return main_win && gengrid && item; }

void uitest_elm_gengrid_page_show_p_01() {
    if (!grid_made()) {
        grid_fail();
        return;
    }
    uitest::install_sigprocess();
    int h = 0, v = 0;
    // A relative size of 1.0 makes a page as wide as the viewport, and 0.0 turns vertical paging
    // off.
    elm_gengrid_page_relative_set(gengrid, 1.0, 0.0);
    elm_gengrid_current_page_get(gengrid, &h, &v);
    // Asks for the page to the right of the current one: from 0,0 that is 1,0. With a single item
    // that page need not exist, and the purpose passes once the call returns.
    elm_gengrid_page_show(gengrid, h + 1, v);
    grid_pass();
}

void uitest_elm_gengrid_page_show_n_01() {
    if (!grid_made()) {
        grid_fail();
        return;
    }
    uitest::install_sigprocess();
    elm_gengrid_page_show(gengrid, -1, -1);
    grid_pass();
}

// Needs nothing from the startup, so grid_made is not asked.
void uitest_elm_gengrid_page_show_n_02() {
    uitest::install_sigprocess();
    elm_gengrid_page_show(nullptr, 0, 0);
    grid_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_elm_gengrid_page_show_p_01, 1},
    {uitest_elm_gengrid_page_show_n_01, 2},
    {uitest_elm_gengrid_page_show_n_02, 3},
    {nullptr, 0},
};
}
