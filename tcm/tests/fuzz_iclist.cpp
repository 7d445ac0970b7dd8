// libFuzzer target for the IC-list parser: the input picks a test list (first byte) and
// holds the IC specifications (the rest, NUL-separated, one per argument). Every element
// added must name defined ICs in order, and building and counting must end promptly.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tcm.h"

namespace {
void tp() {}

const std::vector<std::vector<int>> layouts = {
    {2, 3}, {1, 5, INT_MAX}, {0, 7, 7, 3, -4}, {}, {INT_MAX}, {-4, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
};
}  // namespace

extern "C" {
void (*tet_startup)(void) = nullptr;
void (*tet_cleanup)(void) = nullptr;
struct tet_testlist tet_testlist[16];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    static FILE *sink = fopen("/dev/null", "w");
    tet_resfp = sink;
    tet_combined_ok = 1;

    const auto &layout = layouts[data[0] % layouts.size()];
    size_t n = 0;
    for (const int ic : layout) tet_testlist[n++] = {tp, ic};
    tet_testlist[n] = {nullptr, 0};

    std::vector<std::string> args;
    std::string current;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);

    niclist = 0;
    last_icend = -1;
    const int icmin = tet_getminic();
    const int icmax = tet_getmaxic();
    // build_iclist builds nothing for an empty list and ends the process on an undefined
    // lowest or highest IC.
    if (!tet_isdefic(icmin) || !tet_isdefic(icmax)) return 0;
    for (const auto &a : args) build_icl2(a.c_str(), icmin, icmax);
    for (int i = 0; i < niclist; ++i) {
        const icl_element &e = iclist[i];
        if (!tet_isdefic(e.start) || !tet_isdefic(e.end) || e.start > e.end) abort();
    }
    if (tet_iclist_count() < niclist) abort();
    return 0;
}
