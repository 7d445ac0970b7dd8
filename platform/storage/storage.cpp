#include "veyra/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "standin.h"

namespace {

constexpr const char root[] = "/tmp/veyra-storage";
constexpr const char* storage_names[] = {"internal", "external"};
constexpr const char* kind_names[] = {"Images", "Sounds", "Videos", "Camera", "Downloads", "Music", "Documents", "Others"};
constexpr int kind_count = 8;

[[noreturn]] void bad_setting(const std::string& key, const std::string& value) {
  std::fprintf(stderr, "VEYRA_STANDIN: \"%s\" wants a comma-separated list of directory types 0-7, got \"%s\"\n",
               key.c_str(), value.c_str());
  std::abort();
}

// Whether the list setting "storage.<id>.<what>" names the directory type.
bool listed(int storage_id, std::string_view what, int type) {
  const std::string key = "storage." + std::to_string(storage_id) + "." + std::string(what);
  const auto value = veyra::standin::setting(key);
  if (!value) return false;
  std::string_view rest = *value;
  bool found = false;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    int n = -1;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), n);
    if (error != std::errc{} || end != item.data() + item.size() || n < 0 || n >= kind_count)
      bad_setting(key, *value);
    found = found || n == type;
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return found;
}

void make_directory(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0777);
  ::mkdir(path.c_str(), 0777);
}

// A regular file where the directory should be: nothing can be created inside it.
void make_blocker(const std::string& path) {
  make_directory(path.substr(0, path.rfind('/')));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) ::close(fd);
}

int finish(const std::string& args, int result, const char* path = nullptr, const char* note = "") {
  std::string text = std::to_string(result);
  if (result == STORAGE_ERROR_NONE) text += path ? ", \"" + std::string(path) + "\"" : std::string(", null");
  veyra::standin::trace("storage_get_directory", args, text + note);
  return result;
}

}  // namespace

extern "C" int storage_get_directory(int storage_id, storage_directory_e type, char** path) {
  const int kind = static_cast<int>(type);
  const std::string args = "storage_id=" + std::to_string(storage_id) + ", type=" + std::to_string(kind);
  if (const auto forced = veyra::standin::forced_result("storage_get_directory"); forced && *forced != 0)
    return finish(args, *forced, nullptr, " (forced)");
  if (path == nullptr || kind < 0 || kind >= kind_count ||
      (storage_id != STORAGE_ID_INTERNAL && storage_id != STORAGE_ID_EXTERNAL))
    return finish(args, STORAGE_ERROR_INVALID_PARAMETER);
  if (storage_id == STORAGE_ID_EXTERNAL && !veyra::standin::flag("storage.external", true))
    return finish(args, STORAGE_ERROR_NOT_SUPPORTED);
  if (listed(storage_id, "unsupported", kind)) return finish(args, STORAGE_ERROR_NOT_SUPPORTED);

  const std::string directory = std::string(root) + "/" + storage_names[storage_id] + "/" + kind_names[kind];
  if (listed(storage_id, "blocked", kind))
    make_blocker(directory);
  else if (!listed(storage_id, "missing", kind))
    make_directory(directory);

  const auto distortion = veyra::standin::setting("storage.path");
  if (distortion && *distortion != "null" && *distortion != "empty") {
    std::fprintf(stderr, "VEYRA_STANDIN: \"storage.path\" wants null or empty, got \"%s\"\n", distortion->c_str());
    std::abort();
  }
  if (distortion && *distortion == "null") {
    *path = nullptr;
    return finish(args, STORAGE_ERROR_NONE);
  }
  char* const text = ::strdup(distortion && *distortion == "empty" ? "" : directory.c_str());
  if (text == nullptr) return finish(args, STORAGE_ERROR_OUT_OF_MEMORY);
  *path = text;
  return finish(args, STORAGE_ERROR_NONE, text);
}
