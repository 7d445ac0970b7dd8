// Queries on the test source's test list.
#include "tcm.h"

namespace {
// Answers questions about the test list by scanning it from the start to the row with a null
// function, so nothing is cached and the list may be in any order. Rows with the same icref form
// one IC. A test purpose number counts from 1 within its IC, while a test number counts from 1
// over the whole list.
template <typename F>
void each_row(F f) {
    for (const struct tet_testlist *t = tet_testlist; t->testfunc; ++t) f(*t);
}
}  // namespace

extern "C" int tet_getmaxic(void) {
    int max = 0;
    each_row([&](const struct tet_testlist &t) {
        if (t.icref > max) max = t.icref;
    });
    return max;
}

extern "C" int tet_getminic(void) {
    if (!tet_testlist[0].testfunc) return 0;
    // A negative first entry counts as 0, and later negatives are skipped. References -1, 3 give
    // 0; references 3, -1, 2 give 2.
    int min = tet_testlist[0].icref < 0 ? 0 : tet_testlist[0].icref;
    each_row([&](const struct tet_testlist &t) {
        if (t.icref >= 0 && t.icref < min) min = t.icref;
    });
    return min;
}

extern "C" int tet_isdefic(int icnum) {
    bool found = false;
    each_row([&](const struct tet_testlist &t) { found = found || t.icref == icnum; });
    return found ? 1 : 0;
}

extern "C" int tet_gettpcount(int icnum) {
    int n = 0;
    each_row([&](const struct tet_testlist &t) { n += t.icref == icnum; });
    return n;
}

extern "C" int tet_gettestnum(int icnum, int tpnum) {
    int k = 0;
    int testnum = 0;
    for (const struct tet_testlist *t = tet_testlist; t->testfunc; ++t) {
        ++testnum;
        // k advances only on rows of the wanted IC. With references 1, 2, 1, IC 1 and test purpose
        // 2 give test number 3. No match gives 0.
        if (t->icref == icnum && ++k == tpnum) return testnum;
    }
    return 0;
}

extern "C" int tet_invoketp(int icnum, int tpnum) {
    int k = 0;
    for (const struct tet_testlist *t = tet_testlist; t->testfunc; ++t)
        if (t->icref == icnum && ++k == tpnum) {
            t->testfunc();
            break;
        }
    return 0;
}

bool tcm_first_defic(long from, long to, int &found) {
    bool any = false;
    each_row([&](const struct tet_testlist &t) {
        // found is written only on a match, so the caller must test the return value before using
        // it.
        if (t.icref >= from && t.icref <= to && (!any || t.icref < found)) {
            found = t.icref;
            any = true;
        }
    });
    return any;
}

bool tcm_last_defic(long from, long to, int &found) {
    bool any = false;
    each_row([&](const struct tet_testlist &t) {
        if (t.icref >= from && t.icref <= to && (!any || t.icref > found)) {
            found = t.icref;
            any = true;
        }
    });
    return any;
}
