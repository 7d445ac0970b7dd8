#include "standin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace veyra::standin {
namespace {

// The lock guards all the other fields. The transparent std::less<> lets find take a string_view
// without building a std::string.
struct State {
  std::mutex lock;
  std::string source;  // the VEYRA_STANDIN text the settings were parsed from
  bool parsed = false;
  std::map<std::string, std::string, std::less<>> settings;
  std::map<std::string, unsigned, std::less<>> calls;
};

// A function-local static is built on first use, so callers running during static initialisation
// of other files get a ready State.
State& state() {
  static State s;
  return s;
}

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

[[noreturn]] void bad_setting(const std::string& what) {
  std::fprintf(stderr, "VEYRA_STANDIN: %s\n", what.c_str());
  std::abort();
}

// The first '=' splits an entry, so "a=b=c" gives key "a" and value "b=c". A repeated key keeps
// its last value, "a=" stores an empty value, and "=1" aborts.
void parse_entries(std::string_view text, char separator,
                   std::map<std::string, std::string, std::less<>>& out) {
  while (!text.empty()) {
    const auto end = text.find(separator);
    const std::string_view entry = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (entry.empty() || entry.front() == '#') continue;
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos || trim(entry.substr(0, eq)).empty())
      bad_setting("malformed entry \"" + std::string(entry) + "\" (want key=value)");
    out.insert_or_assign(std::string(trim(entry.substr(0, eq))), std::string(trim(entry.substr(eq + 1))));
  }
}

// Parses VEYRA_STANDIN if it changed since the last call. Caller holds the lock.
void refresh(State& s) {
  const char* env = std::getenv("VEYRA_STANDIN");
  const std::string source = env ? env : "";
  // Only the variable's text is compared, so edits to a file behind the same "@PATH" go unseen
  // until reset().
  if (s.parsed && source == s.source) return;
  s.settings.clear();
  // Call counts restart with new settings, so "#1" means the first call after the change.
  s.calls.clear();
  s.source = source;
  s.parsed = true;
  if (!source.empty() && source.front() == '@') {
    std::ifstream file(source.substr(1));
    if (!file) bad_setting("cannot read settings file " + source.substr(1));
    std::stringstream text;
    text << file.rdbuf();
    parse_entries(text.str(), '\n', s.settings);
  } else {
    // Both separators become ';' here; in a settings file ';' stays part of the value.
    std::string text = source;
    for (char& c : text)
      if (c == '\n') c = ';';
    parse_entries(text, ';', s.settings);
  }
}

std::optional<int> to_int(std::string_view key, const std::string& value) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(value.c_str(), &end, 0);
  // Codes are 32-bit: accept the int range and the unsigned spelling of negative codes.
  if (value.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX))
    bad_setting("\"" + std::string(key) + "\" wants a 32-bit integer, got \"" + value + "\"");
  // Keeps the low 32 bits: 0xFDB80001 parses as 4256694273 and comes out as -38273023, while -22
  // stays -22.
  return static_cast<int>(static_cast<unsigned long long>(v) & 0xFFFFFFFFull);
}

}  // namespace

// Returns a copy, because a later refresh may clear the map once the lock is released.
std::optional<std::string> setting(std::string_view key) {
  State& s = state();
  std::lock_guard guard(s.lock);
  refresh(s);
  const auto it = s.settings.find(key);
  if (it == s.settings.end()) return std::nullopt;
  return it->second;
}

bool flag(std::string_view key, bool fallback) {
  const auto v = setting(key);
  if (!v) return fallback;
  if (*v == "1" || *v == "true" || *v == "yes" || *v == "on") return true;
  if (*v == "0" || *v == "false" || *v == "no" || *v == "off") return false;
  bad_setting("\"" + std::string(key) + "\" wants a boolean, got \"" + *v + "\"");
}

std::optional<int> integer(std::string_view key) {
  const auto v = setting(key);
  if (!v) return std::nullopt;
  return to_int(key, *v);
}

// The inner scope must end before integer() runs: that call locks the same non-recursive mutex
// through setting(). The count rises even when nothing is forced.
std::optional<int> forced_result(std::string_view function) {
  unsigned n = 0;
  {
    State& s = state();
    std::lock_guard guard(s.lock);
    refresh(s);
    auto it = s.calls.find(function);
    if (it == s.calls.end()) it = s.calls.emplace(std::string(function), 0).first;
    n = ++it->second;
  }
  const std::string base = "force." + std::string(function);
  // The numbered key wins over the general one: with "force.f=-5;force.f#2=0", calls 1 and 3 give
  // -5 and call 2 gives 0.
  if (auto v = integer(base + "#" + std::to_string(n))) return v;
  return integer(base);
}

void trace(std::string_view function, std::string_view args, std::string_view result) {
  const char* path = std::getenv("VEYRA_STANDIN_TRACE");
  if (!path || !*path) return;
  std::string line;
  line.reserve(function.size() + args.size() + result.size() + 8);
  line.append(function).append("(").append(args).append(") -> ").append(result).append("\n");
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

void reset() {
  State& s = state();
  std::lock_guard guard(s.lock);
  // Clearing this flag alone makes the next lookup parse again, even though source keeps its old
  // text.
  s.parsed = false;
  s.settings.clear();
  s.calls.clear();
}

}  // namespace veyra::standin
