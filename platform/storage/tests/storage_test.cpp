// Storage stand-in: the healthy device, devices without a storage or directory, distortions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "veyra/storage.h"

namespace {

namespace fs = std::filesystem;

// Asks storage_get_directory for paths and compares the answers with paths built here and with
// what then exists on disk. ask() folds the result code and the fate of the out-pointer into one
// Answer, and directory() builds the expected path from kKinds, whose order must follow the values
// of storage_directory_e. The fixture gives each test a root that it names but does not make, so a
// test can tell whether a call made it. Keys passed to settings() choose unsupported, missing,
// blocked, distorted or forced answers.
constexpr const char* kKinds[] = {"Images", "Sounds", "Videos", "Camera", "Downloads", "Music", "Documents", "Others"};
// Recognised by its address, not its text, so no path handed out can be mistaken for it.
char kUntouched[] = "untouched";

struct Answer {
  int result;
  std::string path;  // "<null>" when no path was handed out, "<untouched>" when *path was left alone
};

Answer ask(int storage_id, int type) {
  char* path = kUntouched;
  const int result = storage_get_directory(storage_id, static_cast<storage_directory_e>(type), &path);
  // Must come before the free() below, because the marker is not heap memory. The null check
  // follows because a std::string cannot be built from null.
  if (path == kUntouched) return {result, "<untouched>"};
  if (path == nullptr) return {result, "<null>"};
  std::string text = path;
  std::free(path);
  return {result, text};
}

// Everything below a directory, in order.
std::vector<fs::path> entries(const fs::path& top) {
  std::vector<fs::path> found{fs::recursive_directory_iterator(top), fs::recursive_directory_iterator()};
  std::sort(found.begin(), found.end());
  return found;
}

void make_with_mode(const fs::path& path, fs::perms perms) {
  fs::create_directory(path);
  fs::permissions(path, perms);
}

// Builds the expected path without touching the disk: storage 0 and type 3 give
// <root>/internal/Camera.
std::string directory(const fs::path& root, int storage_id, int type) {
  return (root / (storage_id == 0 ? "internal" : "external") / kKinds[type]).string();
}

// Each test has its own storage root (VEYRA_STORAGE_ROOT) in its directory.
class Storage : public veyra::test::StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    root = dir / "storage";
    ::setenv("VEYRA_STORAGE_ROOT", root.c_str(), 1);
  }
  // The environment belongs to the whole process, so the variable is removed before another test
  // can inherit this root.
  void TearDown() override {
    ::unsetenv("VEYRA_STORAGE_ROOT");
    StandinTest::TearDown();
  }
  // The leading :: is needed because this member hides the free function of the same name.
  std::string directory(int storage_id, int type) const { return ::directory(root, storage_id, type); }

  fs::path root;
};

TEST_F(Storage, HealthyDeviceHasEveryDirectoryOfBothStorages) {
  for (const int storage_id : {STORAGE_ID_INTERNAL, STORAGE_ID_EXTERNAL}) {
    for (int type = 0; type < 8; ++type) {
      const Answer answer = ask(storage_id, type);
      EXPECT_EQ(answer.result, STORAGE_ERROR_NONE);
      EXPECT_EQ(answer.path, directory(storage_id, type));
      EXPECT_TRUE(fs::is_directory(answer.path)) << answer.path;
    }
  }
  // The directory exists by now, so mkdirat() fails with EEXIST, which open_component() accepts
  // before opening it.
  EXPECT_EQ(ask(0, 3).path, directory(0, 3)) << "asking again hands out the same directory";
  EXPECT_NE(trace().find("storage_get_directory(storage_id=1, type=7) -> 0, \"" + directory(1, 7) + "\"\n"),
            std::string::npos)
      << trace();
  struct stat status {};
  ASSERT_EQ(::stat(root.c_str(), &status), 0);
  // The mask drops the file type bits and keeps the permissions. The levels below are made with
  // 0777 less the umask, so the root is what keeps other users out.
  EXPECT_EQ(status.st_mode & 07777, 0700u) << "the stand-in makes its root for the running user alone";
}

TEST_F(Storage, WithoutASettingTheRootIsTheDefault) {
  ::unsetenv("VEYRA_STORAGE_ROOT");
  // Cleared first, so that finding the directory afterwards shows this call made it.
  fs::remove_all("/tmp/veyra-storage");
  EXPECT_EQ(ask(0, 4).path, "/tmp/veyra-storage/internal/Downloads");
  EXPECT_TRUE(fs::is_directory("/tmp/veyra-storage/internal/Downloads"));
  ::setenv("VEYRA_STORAGE_ROOT", (root.string() + "//").c_str(), 1);
  // The variable now ends in "//"; root_path() removes both slashes, so the answer equals a path
  // built from the plain root.
  EXPECT_EQ(ask(1, 0).path, directory(1, 0)) << "trailing slashes are dropped";
  fs::remove_all("/tmp/veyra-storage");
}

// Whether a file can be given to another user here: not so in a user namespace that maps one
// user id only (tools/isolate for a user who is not root).
bool owners_can_change(const fs::path& folder) {
  const fs::path probe = folder / "owner-probe";
  std::ofstream(probe) << "";
  const bool can = ::chown(probe.c_str(), 65534, 65534) == 0;
  fs::remove(probe);
  return can;
}

// A root or a component below it that is not a directory of the running user's, a root that
// others may write or that is named with "." or "..": nothing is made or handed out, the call
// fails, one line on standard error names what was refused.
TEST_F(Storage, AnUnusableTreeIsRefused) {
  const fs::path elsewhere = dir / "elsewhere";
  struct Row {
    const char* label;
    void (*plant)(const fs::path& root, const fs::path& elsewhere);
    std::string refused;  // below the root
    const char* why;
    bool missing_kind;    // asked for a kind that is not made (storage.0.missing)
    bool other_user = false;  // planted as another user's
    std::string named = "";   // appended to the root in VEYRA_STORAGE_ROOT
  };
  const auto link_to_elsewhere = [](const fs::path& r, const fs::path& e) { fs::create_symlink(e, r); };
  const auto kind_open_to_all = [](const fs::path& r, const fs::path&) {
    fs::create_directories(r / "internal");
    make_with_mode(r / "internal" / "Images", fs::perms::all);
  };
  const Row rows[] = {
      {"root a link", [](const fs::path& r, const fs::path& e) { fs::create_symlink(e, r); }, "",
       "it is a symbolic link", false},
      {"root a link, kind not made", [](const fs::path& r, const fs::path& e) { fs::create_symlink(e, r); }, "",
       "it is a symbolic link", true},
      {"root a dangling link", [](const fs::path& r, const fs::path& e) { fs::create_symlink(e / "none", r); },
       "", "it is a symbolic link", false},
      {"root a file", [](const fs::path& r, const fs::path&) { std::ofstream(r) << "x"; }, "",
       "it is not a directory", false},
      {"root of another user",
       [](const fs::path& r, const fs::path&) {
         fs::create_directory(r);
         ASSERT_EQ(::chown(r.c_str(), 65534, 65534), 0);
       },
       "", "it is not owned by root or the running user", false, true},
      {"root of another user, kind not made",
       [](const fs::path& r, const fs::path&) {
         fs::create_directory(r);
         ASSERT_EQ(::chown(r.c_str(), 65534, 65534), 0);
       },
       "", "it is not owned by root or the running user", true, true},
      {"storage a link",
       [](const fs::path& r, const fs::path& e) {
         fs::create_directory(r);
         fs::create_symlink(e, r / "internal");
       },
       "/internal", "it is a symbolic link", false},
      {"kind a link",
       [](const fs::path& r, const fs::path& e) {
         fs::create_directories(r / "internal");
         fs::create_symlink(e, r / "internal" / "Images");
       },
       "/internal/Images", "it is a symbolic link", false},
      {"root a link named with /.", link_to_elsewhere, "", "it has a . or .. component", false, false, "/."},
      {"root a link named with /sub/..",
       [](const fs::path& r, const fs::path& e) {
         fs::create_directory(e / "sub");
         fs::create_symlink(e, r);
       },
       "", "it has a . or .. component", false, false, "/sub/.."},
      {"root named with /., kind not made", link_to_elsewhere, "", "it has a . or .. component", true, false, "/."},
      {"root others may write", [](const fs::path& r, const fs::path&) { make_with_mode(r, fs::perms::all); }, "",
       "group or others may write to it", false},
      {"root the group may write",
       [](const fs::path& r, const fs::path&) { make_with_mode(r, fs::perms::owner_all | fs::perms::group_all); }, "",
       "group or others may write to it", false},
      {"root others may write, kind not made", [](const fs::path& r, const fs::path&) { make_with_mode(r, fs::perms::all); },
       "", "group or others may write to it", true},
      {"storage of another user",
       [](const fs::path& r, const fs::path&) {
         fs::create_directories(r / "internal");
         ASSERT_EQ(::chown((r / "internal").c_str(), 65534, 65534), 0);
       },
       "/internal", "it is not owned by root or the running user", false, true},
      {"storage others may write",
       [](const fs::path& r, const fs::path&) {
         fs::create_directory(r);
         make_with_mode(r / "internal", fs::perms::all);
       },
       "/internal", "group or others may write to it", false},
      {"kind others may write", kind_open_to_all, "/internal/Images", "group or others may write to it", false},
      {"kind others may write, sticky (allowed only on the way to the root)",
       [](const fs::path& r, const fs::path&) {
         fs::create_directories(r / "internal");
         make_with_mode(r / "internal" / "Images", fs::perms::all | fs::perms::sticky_bit);
       },
       "/internal/Images", "group or others may write to it", false},
      {"kind others may write, kind not made", kind_open_to_all, "/internal/Images", "group or others may write to it",
       true},
      {"kind of another user",
       [](const fs::path& r, const fs::path&) {
         fs::create_directories(r / "internal" / "Images");
         ASSERT_EQ(::chown((r / "internal" / "Images").c_str(), 65534, 65534), 0);
       },
       "/internal/Images", "it is not owned by root or the running user", false, true},
  };
  const bool other_users = owners_can_change(dir);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    if (row.other_user && !other_users) {
      std::printf("not run here: %s (no other user can own a file)\n", row.label);
      continue;
    }
    fs::remove_all(root);
    fs::remove_all(elsewhere);
    fs::create_directory(elsewhere);
    row.plant(root, elsewhere);
    const std::vector<fs::path> planted = entries(elsewhere);
    settings(row.missing_kind ? "storage.0.missing=0" : "");
    ::setenv("VEYRA_STORAGE_ROOT", (root.string() + row.named).c_str(), 1);
    ::testing::internal::CaptureStderr();
    const Answer answer = ask(0, 0);
    ::setenv("VEYRA_STORAGE_ROOT", root.c_str(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "storage stand-in: " + root.string() + row.named + row.refused + " refused: " + row.why + "\n");
    EXPECT_EQ(answer.result, STORAGE_ERROR_OPERATION_FAILED);
    EXPECT_EQ(answer.path, "<untouched>");
    EXPECT_EQ(entries(elsewhere), planted) << "nothing is made outside the root";
  }
  EXPECT_NE(trace().find("storage_get_directory(storage_id=0, type=0) -> -131054 (storage tree refused)\n"),
            std::string::npos)
      << trace();

  fs::remove_all(root);
  ::setenv("VEYRA_STORAGE_ROOT", "relative/storage", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ask(0, 0).result, STORAGE_ERROR_OPERATION_FAILED);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "storage stand-in: relative/storage refused: it is not an absolute path\n");
  EXPECT_FALSE(fs::exists("relative"));
}

// The way from "/" to the root: every folder on it is owned by root or the running user and
// writable by neither group nor others unless it is sticky; a link on it is followed only when
// root or the running user owns it. The tree is made, and its path handed out as named, only when
// the whole way passes.
TEST_F(Storage, TheWayToTheRootIsChecked) {
  struct Row {
    const char* label;
    void (*plant)(const fs::path& dir);
    const char* root;     // VEYRA_STORAGE_ROOT, below the test's directory
    const char* made_in;  // where the root is then made, below the test's directory; null: refused
    std::string refused = "";  // below the test's directory
    const char* why = "";
    bool other_user = false;
  };
  const auto own_link = [](const fs::path& d) {
    fs::create_directory(d / "real");
    fs::create_directory_symlink(d / "real", d / "via");
  };
  const auto theirs = [](const fs::path& d) {
    fs::create_directory(d / "theirs");
    ASSERT_EQ(::chown((d / "theirs").c_str(), 65534, 65534), 0);
  };
  const Row rows[] = {
      {"own link on the way", own_link, "via/storage", "real/storage"},
      {"own relative link on the way",
       [](const fs::path& d) {
         fs::create_directory(d / "real");
         fs::create_directory_symlink("real", d / "via");
       },
       "via/storage", "real/storage"},
      {"own link with .. in its target",
       [](const fs::path& d) {
         fs::create_directories(d / "a" / "b");
         fs::create_directory_symlink("a/b/..", d / "via");
       },
       "via/storage", "a/storage"},
      {"sticky folder others may write on the way",
       [](const fs::path& d) { make_with_mode(d / "sticky", fs::perms::all | fs::perms::sticky_bit); },
       "sticky/storage", "sticky/storage"},
      {"folder others may write on the way", [](const fs::path& d) { make_with_mode(d / "open", fs::perms::all); },
       "open/storage", nullptr, "/open", "group or others may write to it"},
      {"folder the group may write on the way",
       [](const fs::path& d) { make_with_mode(d / "open", fs::perms::owner_all | fs::perms::group_all); },
       "open/storage", nullptr, "/open", "group or others may write to it"},
      {"own link to a folder others may write",
       [](const fs::path& d) {
         make_with_mode(d / "open", fs::perms::all);
         fs::create_directory_symlink(d / "open", d / "via");
       },
       "via/storage", nullptr, "/open", "group or others may write to it"},
      {"missing folder on the way", [](const fs::path&) {}, "none/storage", nullptr, "/none",
       "No such file or directory"},
      {"own link to a file on the way",
       [](const fs::path& d) {
         std::ofstream(d / "file") << "x";
         fs::create_symlink(d / "file", d / "via");
       },
       "via/storage", nullptr, "/file", "it is not a directory"},
      {"link loop on the way", [](const fs::path& d) { fs::create_symlink("loop", d / "loop"); }, "loop/storage",
       nullptr, "/loop", "Too many levels of symbolic links"},
      {"another user's link on the way",
       [](const fs::path& d) {
         fs::create_directory(d / "real");
         fs::create_directory_symlink(d / "real", d / "via");
         ASSERT_EQ(::lchown((d / "via").c_str(), 65534, 65534), 0);
       },
       "via/storage", nullptr, "/via", "it is a symbolic link not owned by root or the running user", true},
      {"another user's folder on the way", theirs, "theirs/storage", nullptr, "/theirs",
       "it is not owned by root or the running user", true},
      {"own link to another user's folder",
       [](const fs::path& d) {
         fs::create_directory(d / "theirs");
         ASSERT_EQ(::chown((d / "theirs").c_str(), 65534, 65534), 0);
         fs::create_directory_symlink(d / "theirs", d / "via");
       },
       "via/storage", nullptr, "/theirs", "it is not owned by root or the running user", true},
  };
  const bool other_users = owners_can_change(dir);
  const fs::path way = dir / "way";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    if (row.other_user && !other_users) {
      std::printf("not run here: %s (no other user can own a file)\n", row.label);
      continue;
    }
    fs::remove_all(way);
    fs::create_directory(way);
    row.plant(way);
    const std::vector<fs::path> planted = entries(way);
    const std::string named = (way / row.root).string();
    ::setenv("VEYRA_STORAGE_ROOT", named.c_str(), 1);
    ::testing::internal::CaptureStderr();
    const Answer answer = ask(0, 0);
    const std::string stderr_text = ::testing::internal::GetCapturedStderr();
    if (row.made_in != nullptr) {
      EXPECT_EQ(stderr_text, "");
      EXPECT_EQ(answer.result, STORAGE_ERROR_NONE);
      EXPECT_EQ(answer.path, named + "/internal/Images") << "the path is handed out as named";
      EXPECT_TRUE(fs::is_directory(way / row.made_in / "internal" / "Images"));
    } else {
      EXPECT_EQ(stderr_text, "storage stand-in: " + way.string() + row.refused + " refused: " + row.why + "\n");
      EXPECT_EQ(answer.result, STORAGE_ERROR_OPERATION_FAILED);
      EXPECT_EQ(answer.path, "<untouched>");
      EXPECT_EQ(entries(way), planted) << "nothing is made";
    }
  }
}

// The levels the stand-in makes pass its own check whatever the umask: a second run asks again.
TEST_F(Storage, LevelsAreMadeWithoutGroupOrOtherWrite) {
  const mode_t saved = ::umask(0);
  const Answer first = ask(1, 3);
  const Answer second = ask(1, 3);
  ::umask(saved);
  EXPECT_EQ(first.result, STORAGE_ERROR_NONE);
  EXPECT_EQ(second.result, STORAGE_ERROR_NONE);
  for (const fs::path& level : {root, root / "external", root / "external" / "Camera"}) {
    struct stat status {};
    ASSERT_EQ(::stat(level.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH), 0u) << level;
  }
}

TEST_F(Storage, InvalidArgumentsAreRejected) {
  struct Row {
    int storage_id;
    int type;
  };
  // Each row has one value just outside its range: storage ids are 0 and 1, types 0 to 7.
  for (const Row row : {Row{2, 0}, Row{-1, 0}, Row{0, 8}, Row{1, -1}}) {
    const Answer answer = ask(row.storage_id, row.type);
    EXPECT_EQ(answer.result, STORAGE_ERROR_INVALID_PARAMETER) << row.storage_id << "/" << row.type;
    EXPECT_EQ(answer.path, "<untouched>");
  }
  EXPECT_EQ(storage_get_directory(0, STORAGE_DIRECTORY_IMAGES, nullptr), STORAGE_ERROR_INVALID_PARAMETER);
  // Arguments are checked before the tree is prepared, so not even the root was made.
  EXPECT_FALSE(fs::exists(root));
}

TEST_F(Storage, WithoutExternalStorageItsKindsAreNotSupported) {
  settings("storage.external=0");
  for (int type = 0; type < 8; ++type) {
    const Answer answer = ask(STORAGE_ID_EXTERNAL, type);
    EXPECT_EQ(answer.result, STORAGE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(answer.path, "<untouched>");
  }
  // The refusal comes before prepare(). This is checked ahead of the internal request below, which
  // does make the root.
  EXPECT_FALSE(fs::exists(root / "external"));
  EXPECT_EQ(ask(STORAGE_ID_INTERNAL, 0).result, STORAGE_ERROR_NONE);
}

TEST_F(Storage, ListedKindsAreUnsupportedMissingOrBlocked) {
  // The blank in "1, 4" is deliberate input: listed() trims spaces around each item, so type 4
  // must still be found.
  settings("storage.0.unsupported=1, 4;storage.1.missing=2;storage.0.blocked=6");
  EXPECT_EQ(ask(0, 1).result, STORAGE_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(ask(0, 4).result, STORAGE_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(ask(1, 1).result, STORAGE_ERROR_NONE) << "the list belongs to one storage";

  // The path is handed out as usual, but prepare() makes nothing for it. The external directory
  // may exist from the request above; only Videos is absent.
  const Answer missing = ask(1, 2);
  EXPECT_EQ(missing.result, STORAGE_ERROR_NONE);
  EXPECT_EQ(missing.path, directory(1, 2));
  EXPECT_FALSE(fs::exists(missing.path));

  const Answer blocked = ask(0, 6);
  EXPECT_EQ(blocked.result, STORAGE_ERROR_NONE);
  EXPECT_TRUE(fs::is_regular_file(blocked.path));
  // A regular file stands where the directory should be, so creating anything below it fails
  // whatever the user's permissions are.
  EXPECT_EQ(std::fopen((blocked.path + "/newFile.txt").c_str(), "w"), nullptr);
  EXPECT_NE(::mkdir((blocked.path + "/testFolder").c_str(), 0777), 0);
}

TEST_F(Storage, SuccessWithoutAUsablePath) {
  settings("storage.path=null");
  EXPECT_EQ(ask(0, 0).result, STORAGE_ERROR_NONE);
  EXPECT_EQ(ask(0, 0).path, "<null>");
  settings("storage.path=empty");
  // An empty text is still an allocated string, so ask() frees it and reports "" and not "<null>".
  EXPECT_EQ(ask(1, 0).path, "");
  EXPECT_EQ(ask(1, 0).result, STORAGE_ERROR_NONE);
}

TEST_F(Storage, ForcedResults) {
  // "#2" forces only the second call, so the requests before and after it succeed.
  settings("force.storage_get_directory#2=-131054");
  EXPECT_EQ(ask(0, 0).result, STORAGE_ERROR_NONE);
  const Answer forced = ask(0, 1);
  EXPECT_EQ(forced.result, STORAGE_ERROR_OPERATION_FAILED);
  EXPECT_EQ(forced.path, "<untouched>");
  // The forced result returns before prepare(), so the Sounds directory is never made.
  EXPECT_FALSE(fs::exists(directory(0, 1))) << "a failed call makes nothing";
  EXPECT_EQ(ask(0, 2).result, STORAGE_ERROR_NONE);

  // Only a nonzero forced value cuts the call short; 0 falls through to the normal path.
  settings("force.storage_get_directory=0");
  EXPECT_EQ(ask(1, 5).path, directory(1, 5)) << "a forced 0 answers normally";
  EXPECT_NE(trace().find("storage_get_directory(storage_id=0, type=1) -> -131054 (forced)\n"), std::string::npos)
      << trace();
}

TEST_F(Storage, MalformedListsStopTheProcess) {
  settings("storage.0.missing=8");
  // EXPECT_DEATH runs the call in a child process, so the abort() does not end the test program.
  // Type 8 is one past the last kind, and the list is rejected even though type 0 was asked for.
  EXPECT_DEATH(ask(0, 0), "wants a comma-separated list of directory types 0-7");
  settings("storage.path=nowhere");
  EXPECT_DEATH(ask(0, 0), "wants null or empty");
}

TEST_F(Storage, SilentOnStandardStreams) {
  settings("storage.external=0");
  // Covers one success and one unsupported storage. Neither may print, unlike a refused tree,
  // which writes a line to standard error.
  veyra::test::expect_silent([] {
    ask(0, 0);
    ask(1, 0);
  });
}

}  // namespace
