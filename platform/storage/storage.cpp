#include "veyra/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin.h"

namespace {

constexpr const char default_root[] = "/tmp/veyra-storage";
constexpr const char* storage_names[] = {"internal", "external"};
constexpr const char* kind_names[] = {"Images", "Sounds", "Videos", "Camera", "Downloads", "Music", "Documents", "Others"};
constexpr int kind_count = 8;

// An open directory descriptor, closed when it goes.
class Directory {
 public:
  Directory() noexcept = default;
  explicit Directory(int fd) noexcept : fd_(fd) {}
  Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Directory& operator=(Directory&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Directory() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const noexcept { return fd_; }

 private:
  int fd_ = -1;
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

// Who may own a folder of the storage tree or a link on the way to it: root and the running
// user. Root is also whoever owns "/": in a user namespace that does not map root (tools/isolate
// for a user who is not root), root's files show the overflow user id instead of 0.
struct Owners {
  uid_t root_seen;
  uid_t caller;
  bool trusted(uid_t uid) const noexcept { return uid == 0 || uid == root_seen || uid == caller; }
};

// Where a folder lies: on the way to the storage root, where a sticky folder that others may
// write (such as /tmp) is allowed, or in the tree (the root and the levels below it).
enum class Place { on_the_way, tree };

// Why a folder may not be used (another user could swap what lies below it); null when it may.
const char* unsafe_folder(const struct stat& status, Place place, const Owners& owners) {
  if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(status.st_mode)) return "it is not a directory";
  if (!owners.trusted(status.st_uid)) return "it is not owned by root or the running user";
  const bool sticky = place == Place::on_the_way && (status.st_mode & S_ISVTX) != 0;
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky) return "group or others may write to it";
  return nullptr;
}

// A folder of the tree as it was found: opened (and checked), absent, or refused.
struct Found {
  Directory directory;
  bool absent = false;
  bool usable() const noexcept { return directory.fd() >= 0 || absent; }
};

// Opens `name` in `parent` as an O_PATH descriptor, without following a link; when it is missing
// and `mode` is set, makes it first with that mode. False (nothing refused yet) when it is absent.
bool open_entry(int parent, const char* name, const std::string& path, mode_t mode, Directory& entry,
                bool& refused) {
  constexpr int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
  entry = Directory(::openat(parent, name, flags));
  if (entry.fd() < 0 && errno == ENOENT && mode != 0) {
    if (::mkdirat(parent, name, mode) != 0 && errno != EEXIST) {
      refuse(path, std::strerror(errno));
      refused = true;
      return false;
    }
    entry = Directory(::openat(parent, name, flags));
  }
  if (entry.fd() >= 0) return true;
  refused = errno != ENOENT;
  if (refused) refuse(path, std::strerror(errno));
  return false;
}

// Opens the storage root through the safe-path check: every folder from "/" down to the root is
// owned by root or the running user and writable by neither group nor others (a sticky folder
// on the way is allowed), and a symbolic link on the way is followed only when root or the
// running user owns it; the root itself is no link. A missing root is made (mode 0700) when
// `make` is set, else it is absent; a missing folder on the way is refused.
Found open_root(const std::string& root, bool make, Owners& owners) {
  constexpr int max_links = 40;
  // Components still to walk, the next one last; links put their target's components there.
  std::vector<std::string> pending;
  const auto push = [&pending](std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t end = std::min(text.find('/', start), text.size());
      if (end > start) parts.emplace_back(text.substr(start, end - start));
      start = end + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  std::string shown;  // the folder walked so far, "" for "/"
  Directory current;
  struct stat status;
  const auto from_top = [&]() {
    current = Directory(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    shown.clear();
    return current.fd() >= 0 && ::fstat(current.fd(), &status) == 0;
  };
  push(root);
  if (!from_top()) {
    refuse("/", std::strerror(errno));
    return {};
  }
  owners.root_seen = status.st_uid;
  if (const char* why = unsafe_folder(status, pending.empty() ? Place::tree : Place::on_the_way, owners)) {
    refuse("/", why);
    return {};
  }
  for (int links = 0; !pending.empty();) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();  // the root's own last component
    if (name == ".") continue;
    const std::string path = name == ".." ? shown.substr(0, shown.rfind('/')) : shown + "/" + name;
    Directory entry;
    bool refused = false;
    if (!open_entry(current.fd(), name.c_str(), path, last && make ? 0700 : 0, entry, refused)) {
      if (!refused && last) return {Directory(), true};
      if (!refused) refuse(path, std::strerror(ENOENT));
      return {};
    }
    if (::fstat(entry.fd(), &status) != 0) {
      refuse(path, std::strerror(errno));
      return {};
    }
    if (S_ISLNK(status.st_mode) && !last) {
      char target[PATH_MAX];
      const ssize_t length = ::readlinkat(entry.fd(), "", target, sizeof target);
      const char* why = nullptr;
      if (!owners.trusted(status.st_uid))
        why = "it is a symbolic link not owned by root or the running user";
      else if (++links > max_links)
        why = std::strerror(ELOOP);
      else if (length <= 0 || length == sizeof target)
        why = "its link cannot be read";
      if (why != nullptr) {
        refuse(path, why);
        return {};
      }
      const std::string_view text(target, static_cast<std::size_t>(length));
      if (text.front() == '/' && !from_top()) {
        refuse("/", std::strerror(errno));
        return {};
      }
      push(text);
      continue;
    }
    if (const char* why = unsafe_folder(status, last ? Place::tree : Place::on_the_way, owners)) {
      refuse(path, why);
      return {};
    }
    current = std::move(entry);
    shown = path;
  }
  return {std::move(current)};
}

// Opens a level below the root (a storage or a kind), made first when missing and `make` is set
// (mode 0755 less the umask: never writable by group or others, so that it passes the check when
// it is asked for again), else absent; it must be a folder of the tree (unsafe_folder).
Found open_level(int parent, const char* name, const std::string& path, bool make, const Owners& owners) {
  Directory entry;
  bool refused = false;
  if (!open_entry(parent, name, path, make ? 0755 : 0, entry, refused)) return {Directory(), !refused};
  struct stat status;
  const char* const why =
      ::fstat(entry.fd(), &status) != 0 ? std::strerror(errno) : unsafe_folder(status, Place::tree, owners);
  if (why != nullptr) {
    refuse(path, why);
    return {};
  }
  return {std::move(entry)};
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
// blocker: nothing can be created inside it), or nothing. The root (open_root) and every level
// below it are checked, and made when missing unless nothing is to be made; each level is made
// and opened in the folder checked before it, without following a symbolic link. False, after
// one line on standard error, when the root or a level is refused.
bool prepare(const std::string& root, int storage_id, int kind, Make make) {
  if (root.front() != '/') {
    refuse(root, "it is not an absolute path");
    return false;
  }
  if (!plain_root(root)) return false;
  const bool making = make != Make::nothing;
  Owners owners{0, ::geteuid()};
  const Found top = open_root(root, making, owners);
  if (!top.usable()) return false;
  if (top.absent) return true;
  const std::string storage_path = root + "/" + storage_names[storage_id];
  const Found storage = open_level(top.directory.fd(), storage_names[storage_id], storage_path, making, owners);
  if (!storage.usable()) return false;
  if (storage.absent) return true;
  const std::string kind_path = storage_path + "/" + kind_names[kind];
  const int parent = storage.directory.fd();
  if (make != Make::blocker) return open_level(parent, kind_names[kind], kind_path, making, owners).usable();
  const int fd = ::openat(parent, kind_names[kind], O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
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
