// 1000 test purposes in 10 ICs, each reporting a verdict text and PASS like the toolkit programs.
#include <cstddef>

#include "tet_api.h"

namespace {
constexpr std::size_t tp_count = 1000;
constexpr int ic_count = 10;

void tp() {
    tet_printf("[TET_PASS]:: %s[%d] : Test has passed..", "tcm_bench_tps", 12);
    tet_result(TET_PASS);
}
}  // namespace

extern "C" {
void (*tet_startup)(void) = nullptr;
void (*tet_cleanup)(void) = nullptr;
struct tet_testlist tet_testlist[tp_count + 1];
}

namespace {
// Fills the test list before the manager reads it.
const bool filled = [] {
    for (std::size_t i = 0; i < tp_count; ++i) tet_testlist[i] = {tp, static_cast<int>(i % ic_count) + 1};
    tet_testlist[tp_count] = {nullptr, 0};
    return true;
}();
}  // namespace
