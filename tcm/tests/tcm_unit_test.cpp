// In-process tests of the manager: test-list queries, IC list elements, the error hook.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tcm.h"

namespace {
// Collects one letter per test function run, so a test can check both which functions ran and in
// what order. Clear it before invoking.
std::string called;
void fa() { called += "a"; }
void fb() { called += "b"; }
void fc() { called += "c"; }
}  // namespace

extern "C" {
void (*tet_startup)(void) = nullptr;
void (*tet_cleanup)(void) = nullptr;
struct tet_testlist tet_testlist[8] = {{nullptr, 0}};
}

namespace {

// The null row ends the list, and rows left over from a longer earlier list stay behind it unread.
// The array has 8 entries, so pass at most 7 rows.
void set_list(std::initializer_list<std::pair<void (*)(), int>> rows) {
    size_t i = 0;
    for (const auto &[f, ic] : rows) tet_testlist[i++] = {f, ic};
    tet_testlist[i] = {nullptr, 0};
}

TEST(Queries, ListWithRowsOfOneICApart) {
    set_list({{fa, 2}, {fb, 1}, {fc, 2}});
    EXPECT_EQ(tet_gettpcount(2), 2);
    EXPECT_EQ(tet_gettpcount(1), 1);
    EXPECT_EQ(tet_gettpcount(3), 0);
    // The result is a position in the whole list, counted from 1: the second row of IC 2 is the
    // third row. 0 means there is no such row.
    EXPECT_EQ(tet_gettestnum(2, 2), 3);
    EXPECT_EQ(tet_gettestnum(1, 1), 2);
    EXPECT_EQ(tet_gettestnum(2, 3), 0);
    EXPECT_EQ(tet_gettestnum(2, 0), 0);
    EXPECT_EQ(tet_getminic(), 1);
    EXPECT_EQ(tet_getmaxic(), 2);
    EXPECT_EQ(tet_isdefic(2), 1);
    EXPECT_EQ(tet_isdefic(3), 0);
    called.clear();
    tet_invoketp(2, 2);
    tet_invoketp(1, 1);
    tet_invoketp(2, 1);
    // IC 1 has a single row, so asking for its second runs nothing and adds no letter.
    tet_invoketp(1, 2);
    EXPECT_EQ(called, "cba");
}

// Lowest and highest both read 0 here although IC 0 is not defined, so a caller has to ask
// tet_isdefic before using them as a range.
TEST(Queries, EmptyList) {
    set_list({});
    EXPECT_EQ(tet_getmaxic(), 0);
    EXPECT_EQ(tet_getminic(), 0);
    EXPECT_EQ(tet_isdefic(0), 0);
    EXPECT_EQ(tet_gettpcount(0), 0);
    EXPECT_EQ(tet_gettestnum(0, 1), 0);
    called.clear();
    tet_invoketp(0, 1);
    EXPECT_EQ(called, "");
}

TEST(Queries, NegativeNumbers) {
    set_list({{fa, -3}, {fb, 5}, {fc, 4}});
    EXPECT_EQ(tet_getminic(), 0);  // the first row's negative number reads 0
    set_list({{fb, 5}, {fa, -3}, {fc, 4}});
    EXPECT_EQ(tet_getminic(), 4);
    EXPECT_EQ(tet_getmaxic(), 5);
    set_list({{fa, -3}});
    EXPECT_EQ(tet_getmaxic(), 0);
}

using Elements = std::vector<std::pair<int, int>>;

// Builds the IC list of the arguments against the current test list; returns the
// elements and the IC numbers that were reported as not defined.
std::pair<Elements, std::vector<std::string>> build(std::vector<std::string> args) {
    // The list and its last end are globals that build_icl2 adds to; without this reset the
    // elements of the previous call would still be there.
    niclist = 0;
    last_icend = -1;
    FILE *journal = tmpfile();
    tet_resfp = journal;
    tet_combined_ok = 1;
    for (const auto &a : args) build_icl2(a.c_str(), tet_getminic(), tet_getmaxic());
    tet_combined_ok = 0;
    // Detached before the journal is closed below, so that no later report goes to a closed
    // stream.
    tet_resfp = nullptr;
    std::vector<std::string> messages;
    rewind(journal);
    char line[600];
    while (fgets(line, sizeof line, journal)) {
        std::string l(line);
        l.pop_back();
        // The search starts at index 4 to pass over a bar at index 3; what follows the next bar is
        // the message text.
        messages.push_back(l.substr(l.find('|', 4) + 1));
    }
    fclose(journal);
    Elements e;
    for (int i = 0; i < niclist; ++i) e.emplace_back(iclist[i].start, iclist[i].end);
    return {e, messages};
}

// Takes a long because numbers are reported as typed, before any narrowing: 4294967298 would
// become 2 in 32 bits, a defined IC, yet must be refused.
std::string nd(long n) { return "IC " + std::to_string(n) + " is not defined for this test case"; }

TEST(IcList, ElementsForICsTwoAndThree) {
    set_list({{fa, 2}, {fb, 3}});
    struct Row {
        std::vector<std::string> args;
        Elements elements;
        std::vector<std::string> messages;
    };
    // Undefined range ends are reported and the range shrinks to what is defined: "2-9" reports 9
    // and gives 2 to 3. A reversed range gives nothing, silently. "all" continues after the last
    // element's end, so "3,all" adds nothing after 3.
    const Row rows[] = {
        {{"all"}, {{2, 3}}, {}},
        {{"3"}, {{3, 3}}, {}},
        {{"1"}, {}, {nd(1)}},
        {{"1-3"}, {{2, 3}}, {nd(1)}},
        {{"2-9"}, {{2, 3}}, {nd(9)}},
        {{"3-2"}, {}, {}},
        {{"-"}, {{2, 3}}, {}},
        {{"3,2"}, {{3, 3}, {2, 2}}, {}},
        {{"3", "2"}, {{3, 3}, {2, 2}}, {}},
        {{"2,2"}, {{2, 2}, {2, 2}}, {}},
        {{"2,all"}, {{2, 2}, {3, 3}}, {}},
        {{"3,all"}, {{3, 3}}, {}},
        {{"all,all"}, {{2, 3}}, {}},
        {{"1-2-3"}, {{2, 2}}, {nd(1)}},
        {{"abc"}, {}, {nd(0)}},
        {{",,3"}, {{3, 3}}, {}},
        {{"0-9"}, {{2, 3}}, {nd(0), nd(9)}},
        {{"5-2000000000"}, {}, {nd(5)}},
        {{"4294967298"}, {}, {nd(4294967298)}},
        {{"-4294967294-3"}, {{2, 3}}, {nd(4294967294)}},
        {{"99999999999999999999999"}, {}, {nd(LONG_MAX)}},
        {{"aaaaaaaaaaaaaaaaaaaaaaaaa3"}, {}, {nd(0)}},
        {{"0000000000000000000000003"}, {{3, 3}}, {}},
    };
    for (const auto &r : rows) {
        const auto [elements, messages] = build(r.args);
        std::string label;
        for (const auto &a : r.args) label += a + " ";
        EXPECT_EQ(elements, r.elements) << label;
        EXPECT_EQ(messages, r.messages) << label;
    }
}

TEST(IcList, GapsAndTheWholeIntRange) {
    set_list({{fa, 1}, {fb, 5}, {fc, INT_MAX}});
    EXPECT_EQ(build({"all"}).first, (Elements{{1, INT_MAX}}));
    // An element stores only its two ends, so it may span gaps; "all" after 1 resumes at the next
    // defined IC, 5, not at 2.
    EXPECT_EQ(build({"1,all"}).first, (Elements{{1, 1}, {5, INT_MAX}}));
    EXPECT_EQ(build({"5,all"}).first, (Elements{{5, 5}, {INT_MAX, INT_MAX}}));
    EXPECT_EQ(build({"2-4"}).first, (Elements{}));
    // Both ends move inwards to defined ICs: 2 goes up to 5 and 6 comes down to 5.
    EXPECT_EQ(build({"2-6"}).first, (Elements{{5, 5}}));
    EXPECT_EQ(build({"1-6"}).first, (Elements{{1, 5}}));
    EXPECT_EQ(build({"2-"}).first, (Elements{{5, INT_MAX}}));
    // The result is dropped on purpose: the count below reads the global list this call leaves
    // filled.
    build({"all", "1-5"});
    EXPECT_EQ(tet_iclist_count(), 5);  // 1, 5, INT_MAX, then 1 and 5 again
}

TEST(ErrorHook, MessageFormAndBounds) {
    tet_combined_ok = 0;
    fflush(stderr);
    FILE *capture = tmpfile();
    const int saved = dup(STDERR_FILENO);
    // The hook's output is read from standard error, so the descriptor itself is redirected; the
    // saved copy restores it before the checks, which lets their failures show.
    dup2(fileno(capture), STDERR_FILENO);
    tet_dtcmerror(0, "/src/x.c", 120, "a", "b");
    tet_dtcmerror(0, "x.c", 1, "only", "");
    const std::string long_text(3000, 't');
    tet_dtcmerror(0, "x.c", 1, long_text.c_str(), "tail");
    dup2(saved, STDERR_FILENO);
    close(saved);
    // The duplicated descriptor shares its file offset with the capture file, which therefore
    // stands at the end after the writes.
    rewind(capture);
    std::vector<std::string> got;
    char line[4096];
    while (fgets(line, sizeof line, capture)) got.emplace_back(line);
    fclose(capture);
    // Fatal, unlike the checks below, because they index got[0] to got[2].
    ASSERT_EQ(got.size(), 3u);
    const std::string p = std::string(tet_progname) + ": ";
    EXPECT_EQ(got[0], p + "(x.c, 120) a b\n");
    EXPECT_EQ(got[1], p + "(x.c, 1) only\n");
    // The limit excludes the program name prefix and the newline. "(x.c, 1) " takes 9 characters,
    // leaving room for 1142 of the 3000 letters and none of "tail".
    EXPECT_EQ(got[2].size(), p.size() + 1151 + 1);
    EXPECT_EQ(got[2].substr(p.size(), 12), "(x.c, 1) ttt");
}

}  // namespace
