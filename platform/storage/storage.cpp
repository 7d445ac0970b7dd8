#include "veyra/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "standin.h"

namespace {

constexpr const char default_root[] = "/tmp/veyra-storage";
constexpr const char* storage_names[] = {"internal", "external"};
constexpr const char* kind_names[] = {"Images", "Sounds", "Videos", "Camera", "Downloads", "Music", "Documents", "Others"};
constexpr int kind_count = 8;

// An open directory descriptor, closed when it goes.
class Directory {
 public:
  explicit Directory(int fd = -1) noexcept : fd_(fd) {}
  Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Directory() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const noexcept { return fd_; }

 private:
  int fd_;
};

// The storage root: VEYRA_STORAGE_ROOT, or the default when it is unset or empty; trailing
// slashes dropped.
std::string root_path() {
  const char* const set = std::getenv("VEYRA_STORAGE_ROOT");
  std::string root = set != nullptr && *set != '\0' ? set : default_root;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// A directory of the storage tree that cannot be used: one line on standard error naming it.
void refuse(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "storage stand-in: %s refused: %s\n", path.c_str(), why.c_str());
}

// What a status shows that keeps an entry from being a directory of the tree; null when none.
const char* not_a_directory(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(status.st_mode)) return "it is not a directory";
  return nullptr;
}

// Why `name` in `parent` could not be opened as a directory.
std::string refusal(int parent, const char* name, int error) {
  struct stat status;
  if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
    if (const char* why = not_a_directory(status)) return why;
  return std::strerror(error);
}

// Opens directory `name` in `parent`, made first with `mode` when missing, never through a
// symbolic link.
Directory open_component(int parent, const char* name, const std::string& path, mode_t mode) {
  if (::mkdirat(parent, name, mode) != 0 && errno != EEXIST) {
    refuse(path, std::strerror(errno));
    return Directory();
  }
  Directory directory(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (directory.fd() < 0) refuse(path, refusal(parent, name, errno));
  return directory;
}

// Whether the root may be used: a directory, not a symbolic link, owned by the running user,
// and writable by no one else (who could swap what lies below it for a link).
bool usable_root(const std::string& root, const struct stat& status) {
  const char* why = not_a_directory(status);
  if (why == nullptr && status.st_uid != ::geteuid()) why = "it is not owned by the running user";
  if (why == nullptr && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) why = "group or others may write to it";
  if (why != nullptr) refuse(root, why);
  return why == nullptr;
}

// Whether a root names its directory without "." or ".." components, which would resolve
// through a link before them.
bool plain_root(const std::string& root) {
  for (std::size_t start = 0; start < root.size();) {
    const std::size_t end = std::min(root.find('/', start), root.size());
    const std::string_view component(root.data() + start, end - start);
    if (component == "." || component == "..") {
      refuse(root, "it has a . or .. component");
      return false;
    }
    start = end + 1;
  }
  return true;
}

// Opens a directory below the root (open_component) that must also be the running user's.
Directory open_level(int parent, const char* name, const std::string& path) {
  Directory directory = open_component(parent, name, path, 0777);
  if (directory.fd() < 0) return directory;
  struct stat status;
  if (::fstat(directory.fd(), &status) != 0) {
    refuse(path, std::strerror(errno));
    return Directory();
  }
  if (status.st_uid != ::geteuid()) {
    refuse(path, "it is not owned by the running user");
    return Directory();
  }
  return directory;
}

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

// What becomes of a kind's directory when its path is handed out.
enum class Make { directory, blocker, nothing };

// Makes the kind's directory of a storage below the root, or a regular file in its place (a
// blocker: nothing can be created inside it), or nothing. The root is made (mode 0700) when
// missing unless nothing is to be made; every component is made and opened without following a
// symbolic link. False, after one line on standard error, when the root or a component is refused.
bool prepare(const std::string& root, int storage_id, int kind, Make make) {
  if (root.front() != '/') {
    refuse(root, "it is not an absolute path");
    return false;
  }
  if (!plain_root(root)) return false;
  struct stat status;
  if (make == Make::nothing) {
    // Nothing is made, but a root that is there must still be one the module may use.
    if (::lstat(root.c_str(), &status) == 0) return usable_root(root, status);
    if (errno == ENOENT) return true;
    refuse(root, std::strerror(errno));
    return false;
  }
  const Directory top = open_component(AT_FDCWD, root.c_str(), root, 0700);
  if (top.fd() < 0) return false;
  if (::fstat(top.fd(), &status) != 0) {
    refuse(root, std::strerror(errno));
    return false;
  }
  if (!usable_root(root, status)) return false;
  const std::string storage_path = root + "/" + storage_names[storage_id];
  const Directory storage = open_level(top.fd(), storage_names[storage_id], storage_path);
  if (storage.fd() < 0) return false;
  const std::string kind_path = storage_path + "/" + kind_names[kind];
  if (make == Make::directory) return open_level(storage.fd(), kind_names[kind], kind_path).fd() >= 0;
  const int fd = ::openat(storage.fd(), kind_names[kind], O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    refuse(kind_path, std::strerror(errno));
    return false;
  }
  ::close(fd);
  return true;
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

  const std::string root = root_path();
  const Make make = listed(storage_id, "blocked", kind)   ? Make::blocker
                    : listed(storage_id, "missing", kind) ? Make::nothing
                                                          : Make::directory;
  if (!prepare(root, storage_id, kind, make))
    return finish(args, STORAGE_ERROR_OPERATION_FAILED, nullptr, " (storage tree refused)");
  const std::string directory = root + "/" + storage_names[storage_id] + "/" + kind_names[kind];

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
