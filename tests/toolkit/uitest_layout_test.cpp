// The layout test file named from the working directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "uitest_layout.h"

// Defined by the test case manager in a program; the fixture's library refers to it.
extern "C" {
sigset_t tet_blockable_sigs;
}

namespace {

struct Case {
    std::string cwd;
    const char *machine;
    const char *path;  // null: no file
};

TEST(LayoutTestFile, NamedBesideTheFirstTetTmpDirComponent) {
    const Case cases[] = {
        {"/x/tet_tmp_dir/y", "armv7l", "/x/edje/data/edje_test_arm.edj"},
        {"/x/tet_tmp_dir/y", "x86_64", "/x/edje/data/edje_test_i386.edj"},
        {"/a/b/tet_tmp_dir/c/d", "arm", "/a/b/edje/data/edje_test_arm.edj"},
        {"/x/tet_tmp_dir/y", "aarch64", "/x/edje/data/edje_test_i386.edj"},
        {"/p/tet_tmp_dir/q/tet_tmp_dir/r", "i686", "/p/edje/data/edje_test_i386.edj"},
        {"/tet_tmp_dir/", "x86_64", "/edje/data/edje_test_i386.edj"},
        {"/x/tet_tmp_dir", "x86_64", nullptr},
        {"/x/y", "x86_64", nullptr},
        {"/x/my_tet_tmp_dir/y", "x86_64", nullptr},
    };
    for (const Case &c : cases) {
        char buffer[4096] = {};
        std::memcpy(buffer, c.cwd.data(), c.cwd.size());
        const char *path = uitest::layout_test_file(buffer, sizeof buffer, c.machine);
        if (c.path) {
            ASSERT_EQ(path, buffer) << c.cwd;
            EXPECT_STREQ(path, c.path) << c.cwd;
        } else {
            EXPECT_EQ(path, nullptr) << c.cwd;
        }
    }
}

TEST(LayoutTestFile, NeverWritesPastTheBuffer) {
    // The slash that opens the component stands where the name and its NUL just fit the
    // 64-byte buffer, or one byte later, where they do not.
    const std::string name = "edje/data/edje_test_i386.edj";
    constexpr std::size_t size = 64;
    for (const std::size_t late : {0, 1}) {
        const std::size_t slash = size - name.size() - 2 + late;
        const std::string cwd = "/" + std::string(slash - 1, 'd') + "/tet_tmp_dir/";
        char buffer[size + 8];
        std::memset(buffer, '#', sizeof buffer);
        std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
        const char *path = uitest::layout_test_file(buffer, size, "x86_64");
        if (late) {
            EXPECT_EQ(path, nullptr);
            EXPECT_EQ(std::string(buffer), cwd);
        } else {
            ASSERT_EQ(path, buffer);
            EXPECT_EQ(std::string(buffer), cwd.substr(0, slash + 1) + name);
        }
        for (std::size_t i = size; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
    }
}

}  // namespace
