/*
 * Tests the settings reader, its boolean and integer forms, forced results and the trace. Settings
 * come from VEYRA_STANDIN, either inline or from a file named after "@", and a changed variable is
 * noticed at the next lookup. forced_result counts calls per function name. Malformed settings end
 * the process, so those cases run in child processes.
 */
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using veyra::standin::flag;
using veyra::standin::forced_result;
using veyra::standin::integer;
using veyra::standin::setting;

class StandinCore : public veyra::test::StandinTest {};

TEST_F(StandinCore, ParsesSettingStrings) {
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> value;
  };
  // Entries end at a semicolon or newline, and spaces around key and value are dropped. Only the
  // first "=" separates, so "a=b=c" gives "b=c", and the last of two equal keys wins. "a=" is an
  // empty value, not a missing one.
  const std::vector<Case> cases = {
      {"a=1", "a", "1"},
      {" a = spaced value ;b=2", "a", "spaced value"},
      {"a=1;b=2", "b", "2"},
      {"a=1\nb=2", "b", "2"},
      {";;a=1;;", "a", "1"},
      {"a=", "a", ""},
      {"a=b=c", "a", "b=c"},
      {"a=1;a=2", "a", "2"},
      {"#a=1;b=2", "a", std::nullopt},
      {"feature.http://veyra.org/feature/x=false", "feature.http://veyra.org/feature/x", "false"},
      {"a=1", "b", std::nullopt},
      {"", "a", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    settings(c.text);
    EXPECT_EQ(setting(c.key), c.value);
  }
}

TEST_F(StandinCore, ReadsASettingsFileOneEntryPerLine) {
  const auto path = dir / "settings";
  // Covers an indented entry, a CRLF line end and a last line without a newline. Inside a file a
  // semicolon belongs to the value, so b is "x;y".
  std::ofstream(path) << "# comment line\n\n  a = 1 \nb=x;y\r\nc=3";
  settings("@" + path.string());
  EXPECT_EQ(setting("a"), "1");
  EXPECT_EQ(setting("b"), "x;y");
  EXPECT_EQ(setting("c"), "3");
  EXPECT_EQ(setting("# comment line"), std::nullopt);
}

TEST_F(StandinCore, RereadsWhenTheVariableChanges) {
  ::setenv("VEYRA_STANDIN", "a=1", 1);
  // The variable is set directly, without the reset in settings(), so the lookup itself has to
  // notice each change.
  EXPECT_EQ(setting("a"), "1");
  ::setenv("VEYRA_STANDIN", "a=2", 1);
  EXPECT_EQ(setting("a"), "2");
  ::unsetenv("VEYRA_STANDIN");
  EXPECT_EQ(setting("a"), std::nullopt);
}

TEST_F(StandinCore, ReadsBooleans) {
  for (const char* yes : {"1", "true", "yes", "on"}) {
    settings(std::string("f=") + yes);
    // The default passed is the opposite of the expected answer, so the test passes only if the
    // setting was really read.
    EXPECT_TRUE(flag("f", false)) << yes;
  }
  for (const char* no : {"0", "false", "no", "off"}) {
    settings(std::string("f=") + no);
    EXPECT_FALSE(flag("f", true)) << no;
  }
  settings("");
  EXPECT_TRUE(flag("f", true));
  EXPECT_FALSE(flag("f", false));
}

TEST_F(StandinCore, ReadsIntegersIncludingHexCodesAsNegativeInts) {
  struct Case {
    const char* value;
    int expected;
  };
  // The prefix picks the base: "0x10" is 16 and "010" is octal 8. Hex codes that fill 32 bits wrap
  // to negative ints, so "0xffffffff" is -1.
  const std::vector<Case> cases = {
      {"0", 0},
      {"-22", -22},
      {"7", 7},
      {"0x10", 16},
      {"010", 8},
      {"0xFDB80001", static_cast<int>(0xFDB80001u)},
      {"0xC0000002", static_cast<int>(0xC0000002u)},
      {"0xffffffff", -1},
      {"-2147483648", INT32_MIN},
      {"256", 256},
  };
  for (const auto& c : cases) {
    settings(std::string("n=") + c.value);
    EXPECT_EQ(integer("n"), c.expected) << c.value;
  }
  EXPECT_LT(static_cast<int>(0xFDB80001u), 0);
  settings("");
  EXPECT_EQ(integer("n"), std::nullopt);
}

TEST_F(StandinCore, ForcesResultsPerCallAndForEveryCall) {
  // A "#n" entry beats the plain one for that call only, so f gives 7, -5, 7. g has no plain
  // entry, so its second call is not forced.
  settings("force.f#2=-5;force.f=7;force.g#1=0x10");
  EXPECT_EQ(forced_result("f"), 7);
  EXPECT_EQ(forced_result("f"), -5);
  EXPECT_EQ(forced_result("f"), 7);
  EXPECT_EQ(forced_result("g"), 16);
  EXPECT_EQ(forced_result("g"), std::nullopt);
  EXPECT_EQ(forced_result("h"), std::nullopt);
}

TEST_F(StandinCore, CallCountsRestartWhenTheSettingsChange) {
  settings("force.f#1=3");
  EXPECT_EQ(forced_result("f"), 3);
  EXPECT_EQ(forced_result("f"), std::nullopt);
  ::setenv("VEYRA_STANDIN", "force.f#1=4", 1);
  EXPECT_EQ(forced_result("f"), 4);
}

TEST_F(StandinCore, TraceAppendsOneLinePerCall) {
  veyra::standin::trace("f", "1, \"x\"", "0");
  veyra::standin::trace("g", "", "-5");
  EXPECT_EQ(trace(), "f(1, \"x\") -> 0\ng() -> -5\n");
  ::unsetenv("VEYRA_STANDIN_TRACE");
  veyra::standin::trace("h", "", "0");
  // trace() reads the path kept in the fixture, so it still finds the file and shows that h added
  // nothing.
  EXPECT_EQ(trace(), "f(1, \"x\") -> 0\ng() -> -5\n");
}

using StandinCoreDeathTest = StandinCore;

TEST_F(StandinCoreDeathTest, BadSettingsAbortWithOneLine) {
  // This style starts the test binary afresh for each death test, so SetUp runs again in the
  // child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* text;
    const char* message;
    bool as_integer;
  };
  // The first three entries are malformed in themselves, whichever reader is used. The rest parse
  // but fail conversion: 0x1FFFFFFFF needs 33 bits, and -2147483649 is one below the smallest int.
  const std::vector<Case> cases = {
      {"novalue", "malformed entry \"novalue\"", false},
      {"a=1;junk", "malformed entry \"junk\"", false},
      {"=v", "malformed entry \"=v\"", false},
      {"n=maybe", "\"n\" wants a boolean", false},
      {"n=12abc", "\"n\" wants a 32-bit integer", true},
      {"n=", "\"n\" wants a 32-bit integer", true},
      {"n=0x1FFFFFFFF", "\"n\" wants a 32-bit integer", true},
      {"n=-2147483649", "\"n\" wants a 32-bit integer", true},
      {"n=99999999999999999999", "\"n\" wants a 32-bit integer", true},
  };
  // Each statement runs in a child that set up a directory of its own and ends without tearing
  // it down: it removes the directory first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The expected text is matched as a regular expression, so a new message with special
    // characters would need escaping.
    EXPECT_DEATH(
        {
          std::filesystem::remove_all(dir);
          settings(c.text);
          if (c.as_integer)
            (void)integer("n");
          else
            (void)flag("n", false);
        },
        std::string("VEYRA_STANDIN: ") + c.message);
  }
  EXPECT_DEATH(
      {
        std::filesystem::remove_all(dir);
        settings("@" + (dir / "missing").string());
        (void)setting("a");
      },
      "VEYRA_STANDIN: cannot read settings file");
}

}  // namespace
