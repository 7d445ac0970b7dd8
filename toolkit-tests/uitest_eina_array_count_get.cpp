// eina_array_count_get: the element count of an array while it is filled and after it is cleaned.
#include <Eina.h>

#include "uitest_eina.h"

namespace {

void startup() { uitest::eina_startup(); }
void cleanup() { uitest::eina_cleanup(); }

// The array stores these pointers, not copies of the text; string literals outlive it.
constexpr const char *values[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};

void uitest_eina_array_count_get_p_1() {
    // The 10 is the step by which the storage grows, not an element count, so the new array counts
    // 0.
    Eina_Array *array = eina_array_new(10);
    if (!array) {
        uitest::report_fail();
        return;
    }
    for (unsigned int i = 0; i < 10; ++i) {
        // The count is read before the push, so it equals the number of earlier passes: with i =
        // 2, "one" and "two" are in and 2 is expected.
        if (eina_array_count_get(array) != i) {
            eina_array_free(array);
            uitest::report_fail();
            return;
        }
        eina_array_push(array, values[i]);
    }
    eina_array_free(array);
    uitest::report_pass();
}

void uitest_eina_array_count_get_p_2() {
    Eina_Array *array = eina_array_new(10);
    if (!array) {
        uitest::report_fail();
        return;
    }
    for (const char *value : values) eina_array_push(array, value);
    eina_array_clean(array);
    // Cleaning empties the array but does not release it, so the count can still be read here,
    // before the free.
    const unsigned int count = eina_array_count_get(array);
    eina_array_free(array);
    if (count != 0) {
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
    {uitest_eina_array_count_get_p_1, 1},
    {uitest_eina_array_count_get_p_2, 2},
    {nullptr, 0},
};
}
