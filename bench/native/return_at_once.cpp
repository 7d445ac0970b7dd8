// The native case of the benchmark: one row whose body returns at once.
#include <veyra/tc_entry.h>

namespace {
int return_at_once() { return 0; }
}  // namespace

tc_entry tc_array[] = {
    {"bench_return_at_once", return_at_once, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
