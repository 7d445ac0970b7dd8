/*
 * Tests system_info_get_platform_bool for its result, for whether it writes the caller's flag, and
 * for its trace line. The table test goes through query(), which calls twice and folds both
 * outcomes into an Answer. Tests that depend on the call number or on null arguments call the
 * function directly.
 */
#include "veyra/system_information.h"

#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

class SystemInformation : public veyra::test::StandinTest {};

struct Answer {
  int result;
  std::optional<bool> flag;  // nothing: the flag was left as it was
  // Compares the optional as well, so an unwritten flag differs from a written false.
  bool operator==(const Answer&) const = default;
};

// Lets GoogleTest print a readable Answer when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << "{" << a.result << ", " << (a.flag ? (*a.flag ? "true" : "false") : "unwritten") << "}";
}

// Queries twice, with the flag false and true beforehand, to tell a written flag from an unwritten one.
Answer query(const char* key) {
  bool from_false = false;
  bool from_true = true;
  const int first = system_info_get_platform_bool(key, &from_false);
  const int second = system_info_get_platform_bool(key, &from_true);
  // Both calls must give the same result, so a setting for one call number, such as "#2", cannot
  // be tested through this helper.
  EXPECT_EQ(first, second);
  // A written flag overwrites both starting values and makes them equal. If nothing is written
  // they stay false and true, and the answer holds no flag.
  if (from_false == from_true) return {first, from_false};
  // Values that differ but have swapped places mean the function negated the caller's flag.
  EXPECT_TRUE(!from_false && from_true) << "flag inverted";
  return {first, std::nullopt};
}

TEST_F(SystemInformation, AnswersBySettings) {
  const std::string act = VEYRA_FEATURE_ACTIVITY_RECOGNITION;
  const std::string fn = "force.system_info_get_platform_bool";
  struct Case {
    std::string settings;
    const char* key;
    Answer expected;
  };
  // A feature setting changes its own key only, and can make an unlisted key known. Forcing 0 does
  // not stop the lookup, so a feature set to false is still written as false. flag_on_error counts
  // only when the result is an error: with a successful query the feature's own value is written.
  const std::vector<Case> cases = {
      {"", VEYRA_FEATURE_ACTIVITY_RECOGNITION, {0, true}},
      {"", VEYRA_FEATURE_GESTURE_RECOGNITION, {0, true}},
      {"", VEYRA_FEATURE_OPENGLES_1_1, {0, true}},
      {"", VEYRA_FEATURE_OPENGLES_2_0, {0, true}},
      {"feature." + act + "=false", VEYRA_FEATURE_ACTIVITY_RECOGNITION, {0, false}},
      {"feature." + act + "=false", VEYRA_FEATURE_GESTURE_RECOGNITION, {0, true}},
      {"", "http://veyra.org/feature/unknown", {SYSTEM_INFO_ERROR_INVALID_PARAMETER, std::nullopt}},
      {"feature.custom/feature/x=on", "custom/feature/x", {0, true}},
      {fn + "=-5", VEYRA_FEATURE_ACTIVITY_RECOGNITION, {SYSTEM_INFO_ERROR_IO_ERROR, std::nullopt}},
      {fn + "=-12", VEYRA_FEATURE_OPENGLES_2_0, {SYSTEM_INFO_ERROR_OUT_OF_MEMORY, std::nullopt}},
      {fn + "=0xC0000002", VEYRA_FEATURE_OPENGLES_2_0, {static_cast<int>(0xC0000002u), std::nullopt}},
      {fn + "=0;feature." + act + "=false", VEYRA_FEATURE_ACTIVITY_RECOGNITION, {0, false}},
      {fn + "=-5;system_info.flag_on_error=true", VEYRA_FEATURE_ACTIVITY_RECOGNITION, {-5, true}},
      {fn + "=-5;system_info.flag_on_error=false", VEYRA_FEATURE_ACTIVITY_RECOGNITION, {-5, false}},
      {"system_info.flag_on_error=true", "unknown", {SYSTEM_INFO_ERROR_INVALID_PARAMETER, true}},
      {"system_info.flag_on_error=true", VEYRA_FEATURE_OPENGLES_1_1, {0, true}},
      {"system_info.flag_on_error=true;feature." + act + "=no", VEYRA_FEATURE_ACTIVITY_RECOGNITION, {0, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings + " / " + c.key);
    settings(c.settings);
    EXPECT_EQ(query(c.key), c.expected);
  }
}

TEST_F(SystemInformation, ForcesTheNthCallOnly) {
  settings("force.system_info_get_platform_bool#2=-5");
  bool flag = false;
  EXPECT_EQ(system_info_get_platform_bool(VEYRA_FEATURE_OPENGLES_1_1, &flag), 0);
  EXPECT_TRUE(flag);
  // Cleared again, because the true left by the first call would hide whether the forced failure
  // wrote anything.
  flag = false;
  EXPECT_EQ(system_info_get_platform_bool(VEYRA_FEATURE_OPENGLES_1_1, &flag), -5);
  EXPECT_FALSE(flag);
  EXPECT_EQ(system_info_get_platform_bool(VEYRA_FEATURE_OPENGLES_1_1, &flag), 0);
  EXPECT_TRUE(flag);
}

TEST_F(SystemInformation, NullArgumentsAreInvalidAndTouchNothing) {
  // flag_on_error would write true on other errors, so a flag that stays false shows that null
  // arguments bypass it.
  settings("system_info.flag_on_error=true");
  bool flag = false;
  EXPECT_EQ(system_info_get_platform_bool(nullptr, &flag), SYSTEM_INFO_ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(flag);
  EXPECT_EQ(system_info_get_platform_bool(VEYRA_FEATURE_OPENGLES_1_1, nullptr), SYSTEM_INFO_ERROR_INVALID_PARAMETER);
}

TEST_F(SystemInformation, TracesEveryCallAndStaysSilent) {
  settings("force.system_info_get_platform_bool#2=-5");
  bool flag = false;
  veyra::test::expect_silent([&] {
    // Results are not checked here because the trace below records them, including "unwritten" for
    // the forced second call and the null key.
    system_info_get_platform_bool(VEYRA_FEATURE_GESTURE_RECOGNITION, &flag);
    system_info_get_platform_bool(VEYRA_FEATURE_GESTURE_RECOGNITION, &flag);
    system_info_get_platform_bool(nullptr, &flag);
  });
  // The key macros expand to string literals, which the compiler joins with their neighbours into
  // one expected text.
  EXPECT_EQ(trace(),
            "system_info_get_platform_bool(\"" VEYRA_FEATURE_GESTURE_RECOGNITION "\", flag) -> 0, flag true\n"
            "system_info_get_platform_bool(\"" VEYRA_FEATURE_GESTURE_RECOGNITION "\", flag) -> -5, flag unwritten\n"
            "system_info_get_platform_bool(null, flag) -> -22, flag unwritten\n");
}

}  // namespace
