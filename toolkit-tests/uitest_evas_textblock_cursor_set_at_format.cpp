// evas_textblock_cursor_set_at_format: a cursor set at a format node stands on that node.
#include <Evas.h>

#include "uitest_core.h"

namespace {

Evas *evas;
Evas_Textblock_Cursor *cur;
// Borrowed from the textblock, which owns it, so cleanup does not free it.
const Evas_Object_Textblock_Node_Format *node;
// Set only at the end of startup; after an early return it stays 0 and both test purposes report
// FAIL.
unsigned char inited;

void startup() {
    tet_infoline(uitest::startup_banner);
    evas_init();
    evas = evas_new();
    if (!evas) {
        uitest::print_text("[TET_MSG]:: %s[%d] : Evas object is not created..");
        return;
    }
    Evas_Object *textblock = evas_object_textblock_add(evas);
    if (!textblock) {
        uitest::print_text("[TET_MSG]:: %s[%d] : Textblock Evas_Object is not created..");
        return;
    }
    cur = evas_object_textblock_cursor_new(textblock);
    if (!cur) {
        uitest::print_text("[TET_MSG]:: %s[%d] : Evas_Textblock_Cursor is not created..");
        return;
    }
    // The call returns the length of the text added, 4 for "test".
    if (evas_textblock_cursor_text_prepend(cur, "test") != 4) {
        uitest::print_text("[TET_MSG]:: %s[%d] : Text is not prepended to cursor..");
        return;
    }
    evas_textblock_cursor_format_prepend(cur, "+ wrap=mixed");
    // Remembers the node of the format just added; both test purposes use this pointer.
    node = evas_textblock_cursor_format_get(cur);
    if (!node) {
        uitest::print_text("[TET_MSG]:: %s[%d] : Evas_Object_Textblock_Node_Format is NULL..");
        return;
    }
    inited = 1;
}

void cleanup() {
    tet_infoline(uitest::cleanup_banner);
    // The cursor goes first because it refers to the textblock, which is deleted with the canvas;
    // the library is shut down last.
    evas_textblock_cursor_free(cur);
    cur = nullptr;
    evas_free(evas);
    evas = nullptr;
    evas_shutdown();
}

void uitest_evas_textblock_cursor_set_at_format_p_01() {
    if (!inited) {
        uitest::report_fail();
        return;
    }
    // Moves the cursor to the start of the text, so that a match below comes from the call under
    // test and not from where startup left the cursor.
    evas_textblock_cursor_pos_set(cur, 0);
    evas_textblock_cursor_set_at_format(cur, node);
    const Evas_Object_Textblock_Node_Format *under = evas_textblock_cursor_format_get(cur);
    // Nodes are compared by address: the cursor must stand on the very node that was passed, not
    // on one with an equal format.
    if (!under || under != node) {
        uitest::report_fail();
        return;
    }
    uitest::report_pass();
}

void uitest_evas_textblock_cursor_set_at_format_n_01() {
    if (!inited) {
        uitest::report_fail();
        return;
    }
    uitest::install_sigprocess();
    // Each argument is null in turn while the other is valid, so both null cases are reached
    // separately.
    evas_textblock_cursor_set_at_format(nullptr, node);
    evas_textblock_cursor_set_at_format(cur, nullptr);
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_evas_textblock_cursor_set_at_format_p_01, 1},
    {uitest_evas_textblock_cursor_set_at_format_n_01, 2},
    {nullptr, 0},
};
}
