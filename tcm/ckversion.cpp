// The API library version check.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tcm.h"

namespace {

// Stops the program when the API library it is linked with is not the expected one. The version is
// a list of words ended by null; the check walks both lists in step and, on a difference, prints
// both and exits with status 1.
const char *const expected_version[] = {"Single-threaded", "3.7-lite", nullptr};

void rptversion(const char *label, const char *const *words) {
    fprintf(stderr, "%s: %s version:", tet_progname, label);
    for (; *words; ++words) fprintf(stderr, " %s", *words);
    fputc('\n', stderr);
    fflush(stderr);
}

}  // namespace

extern "C" void tet_check_apilib_version(void) {
    const char *const *want = expected_version;
    const char *const *have = tet_apilib_version;
    while (*want && *have && std::strcmp(*want, *have) == 0) {
        ++want;
        ++have;
    }
    // Both lists must end together. If one is only the beginning of the other, one pointer still
    // rests on a word and the versions differ.
    if (!*want && !*have) return;
    fprintf(stderr, "%s: using wrong version of the API library\n", tet_progname);
    rptversion("expected", expected_version);
    rptversion("found   ", tet_apilib_version);
    std::exit(1);
}
