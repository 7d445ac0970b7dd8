// eina_unicode_utf8_get_next: code points and indices of well-formed and malformed UTF-8, a
// negative index and null arguments.
#include <Eina.h>

#include "uitest_eina.h"

namespace {

void startup() { uitest::eina_startup(); }
void cleanup() { uitest::eina_cleanup(); }

// The call under test, taken through a pointer: the declaration's non-null attributes would let
// the compiler assume away the null arguments passed below.
Eina_Unicode (*volatile const utf8_get_next)(const char *, int *) = eina_unicode_utf8_get_next;

struct Case {
    const char *bytes;
    Eina_Unicode code_point;
    int index;
};

void uitest_eina_unicode_utf8_get_next_p() {
    uitest::install_sigprocess();
    static constexpr Case cases[] = {
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xC2\x81\x70", 0x81, 2},
        {"\xFC\x84\x80\x80\x80\x80", 0x4000000, 6},
        {"\x80", 0xDC80, 1},
        {"\xBF", 0xDCBF, 1},
    };
    for (const Case &c : cases) {
        int index = 0;
        const Eina_Unicode next = utf8_get_next(c.bytes, &index);
        if (next != c.code_point || index != c.index) {
            uitest::report_fail(" Next: got=%#x, expected=%#x, Index: got=%d, expected=%d", next, c.code_point, index,
                                c.index);
            return;
        }
    }
    uitest::report_pass();
}

void uitest_eina_unicode_utf8_get_next_n() {
    uitest::install_sigprocess();
    int index = -1;
    const Eina_Unicode next = utf8_get_next("\xC2\x81\x70", &index);
    if (next != 0) {
        uitest::report_fail(" Next: got=%#x, index=%d", next, index);
        return;
    }
    uitest::report_pass();
}

void uitest_eina_unicode_utf8_get_next_n2() {
    uitest::install_sigprocess();
    int index = 0;
    if (utf8_get_next(nullptr, &index) != 0 || utf8_get_next("\x80", nullptr) != 0) {
        uitest::report_fail();
        return;
    }
    uitest::report_pass();
}

}  // namespace

extern "C" {
void (*tet_startup)(void) = startup;
void (*tet_cleanup)(void) = cleanup;
struct tet_testlist tet_testlist[] = {
    {uitest_eina_unicode_utf8_get_next_p, 1},
    {uitest_eina_unicode_utf8_get_next_n, 2},
    {uitest_eina_unicode_utf8_get_next_n2, 3},
    {nullptr, 0},
};
}
