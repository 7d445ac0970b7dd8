/*
 * Answers feature queries from settings and a table of known keys. The exported function decides
 * in a fixed order: null arguments, then a forced result, then the key's own value. Each path
 * leaves through answer(), which writes the flag, appends the trace line and hands the result
 * back.
 */
#include "veyra/system_information.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "standin.h"

namespace {

constexpr std::array<std::string_view, 4> known_features = {
    VEYRA_FEATURE_ACTIVITY_RECOGNITION,
    VEYRA_FEATURE_GESTURE_RECOGNITION,
    VEYRA_FEATURE_OPENGLES_1_1,
    VEYRA_FEATURE_OPENGLES_2_0,
};

// The feature's value: "feature.<key>" when set, else true for a known key.
std::optional<bool> feature(std::string_view key) {
  const std::string setting = "feature." + std::string(key);
  // The setting is looked up before the table, so it can switch a known key off or make an
  // unlisted key known.
  if (veyra::standin::setting(setting)) return veyra::standin::flag(setting, false);
  for (const auto known : known_features)
    if (key == known) return true;
  return std::nullopt;
}

int answer(const std::string& args, int result, bool* value, std::optional<bool> written) {
  if (written && value) *value = *written;
  veyra::standin::trace("system_info_get_platform_bool", args,
                        std::to_string(result) + ", flag " + (written ? (*written ? "true" : "false") : "unwritten"));
  return result;
}

}  // namespace

extern "C" int system_info_get_platform_bool(const char* key, bool* value) {
  const std::string args = (key ? "\"" + std::string(key) + "\"" : std::string("null")) + (value ? ", flag" : ", null");
  // Returns before flag_on_error is read, so a null argument leaves the flag unwritten whatever
  // the settings say.
  if (!key || !value) return answer(args, SYSTEM_INFO_ERROR_INVALID_PARAMETER, value, std::nullopt);

  // An error result may still write a flag when the test asks for it.
  std::optional<bool> on_error;
  if (veyra::standin::setting("system_info.flag_on_error")) on_error = veyra::standin::flag("system_info.flag_on_error", false);

  const auto forced = veyra::standin::forced_result("system_info_get_platform_bool");
  // A forced 0 falls through to the normal lookup, so the flag is still written.
  if (forced && *forced != SYSTEM_INFO_ERROR_NONE) return answer(args, *forced, value, on_error);
  const auto present = feature(key);
  if (!present) return answer(args, SYSTEM_INFO_ERROR_INVALID_PARAMETER, value, on_error);
  return answer(args, SYSTEM_INFO_ERROR_NONE, value, present);
}
