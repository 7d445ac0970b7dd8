// Common core of the platform stand-ins: settings from VEYRA_STANDIN and the call trace.
//
// VEYRA_STANDIN holds "key=value" pairs separated by ';' (or newlines), or "@PATH" naming a
// file of such lines ('#' starts a comment line). Settings are re-read whenever the variable
// changes, so in-process tests can switch them with setenv().
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veyra::standin {

// The value of a key, or nothing when the key is not set.
std::optional<std::string> setting(std::string_view key);

// A key read as a boolean ("1", "true", "yes", "on" / "0", "false", "no", "off").
bool flag(std::string_view key, bool fallback);

// A key read as an integer (decimal, 0x hex or 0 octal; wraps to 32 bits as the platform's
// int codes do, so 0xFDB80001 reads as a negative code; values outside -2^31..2^32-1 are
// malformed), or nothing when the key is not set.
std::optional<int> integer(std::string_view key);

// Counts one call of `function` and returns the result forced for it, if any:
// "force.<function>#<n>=<code>" forces the n-th call (1-based), "force.<function>=<code>" every call.
std::optional<int> forced_result(std::string_view function);

// Appends "function(args) -> result" to the file named by VEYRA_STANDIN_TRACE, if set.
void trace(std::string_view function, std::string_view args, std::string_view result);

// Drops cached settings and call counts (for in-process tests).
void reset();

}  // namespace veyra::standin
