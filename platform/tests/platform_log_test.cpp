/*
 * Tests dlog_print through its return value, the file named by VEYRA_DLOG_FILE and the trace. The
 * return value is the length of the formatted message alone, without priority, tag or newline.
 */
#include "veyra/platform_log.h"

#include <string>

#include "test_support.h"

namespace {

class PlatformLog : public veyra::test::StandinTest {};

TEST_F(PlatformLog, AppendsPriorityTagMessageLines) {
  const auto log = dir / "dlog";
  ::setenv("VEYRA_DLOG_FILE", log.c_str(), 1);
  const char* format = "%s : Body";
  veyra::test::expect_silent([&] {
    // "ITc_x" has 5 characters and " : Start up" has 11, which makes 16.
    EXPECT_EQ(dlog_print(4, "NativeVRK", "%s : Start up", "ITc_x"), 16);
    EXPECT_EQ(dlog_print(4, "NativeVRK", format, "ITc"), 10);
    // The doubled backslash puts a backslash and an n into the message, not a line break, so
    // "a|b\n-1" counts 7.
    EXPECT_EQ(dlog_print(PLATFORM_LOG_ERROR, "T", "a|b\\n%d", -1), 7);
  });
  EXPECT_EQ(veyra::test::read_file(log), "4|NativeVRK|ITc_x : Start up\n4|NativeVRK|ITc : Body\n6|T|a|b\\n-1\n");
  EXPECT_EQ(trace(),
            "dlog_print(4, \"NativeVRK\", \"ITc_x : Start up\") -> 16\n"
            "dlog_print(4, \"NativeVRK\", \"ITc : Body\") -> 10\n"
            "dlog_print(6, \"T\", \"a|b\\n-1\") -> 7\n");
}

TEST_F(PlatformLog, DiscardsLinesWithoutALogFile) {
  veyra::test::expect_silent([] { EXPECT_EQ(dlog_print(4, "NativeVRK", "%s : Body", "x"), 8); });
  EXPECT_FALSE(std::filesystem::exists(dir / "dlog"));
}

TEST_F(PlatformLog, ReportsBadArgumentsUnwritableFileAndForcedResults) {
  const auto log = dir / "dlog";
  ::setenv("VEYRA_DLOG_FILE", log.c_str(), 1);
  EXPECT_EQ(dlog_print(4, nullptr, "x"), PLATFORM_LOG_ERROR_INVALID_PARAMETER);
  // settings() restarts the call counts, so "#1" means the next call and not the one above.
  settings("force.dlog_print#1=-1");
  EXPECT_EQ(dlog_print(4, "T", "forced"), -1);
  EXPECT_EQ(dlog_print(4, "T", "kept"), 4);
  EXPECT_EQ(veyra::test::read_file(log), "4|T|kept\n");
  ::setenv("VEYRA_DLOG_FILE", (dir / "no" / "such" / "dir").c_str(), 1);
  EXPECT_EQ(dlog_print(4, "T", "lost"), PLATFORM_LOG_ERROR_IO);
}

}  // namespace
