// Storage permission tests: create a file or a directory in every standard storage directory.
#include "CTs-filesystem-permission.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <veyra/storage.h>
#include <veyra/tclog.h>

namespace {

using veyra::tclog::storage;

// Tests that an entry can be created and removed again in the directory the storage library
// reports for a storage id and a directory type. Each CTc_ body hands its name, a creation
// function and the two numbers to FilePermissionBody, which turns the bool verdict into an int.
// Both creation functions get the path from FilePermissionGetDirectory, which may already settle
// the verdict, join a fixed entry name to it with FilePermissionJoin, then create the entry and
// remove it at once. Paths travel as OwnedText, so every early return frees them.
constexpr const char kFileName[] = "/newFile.txt";
// Both names begin with a slash because FilePermissionJoin puts no separator between directory and
// entry.
constexpr const char kFolderName[] = "/testFolder";

// Deleter for C-allocated text: the path handed out by storage_get_directory and the buffer from
// malloc in FilePermissionJoin. A default unique_ptr would call delete, which does not match
// malloc.
struct FreeText {
  void operator()(char* text) const noexcept { std::free(text); }
};
using OwnedText = std::unique_ptr<char, FreeText>;

// Returns string literals, so callers free nothing. Codes outside the listed ones share one text,
// which is why StorageErrorInfo prints the number as well.
const char* StorageGetError(int nRet) {
  switch (nRet) {
    case STORAGE_ERROR_NONE: return "STORAGE_ERROR_NONE";
    case STORAGE_ERROR_OPERATION_FAILED: return "STORAGE_ERROR_OPERATION_FAILED";
    case STORAGE_ERROR_INVALID_PARAMETER: return "STORAGE_ERROR_INVALID_PARAMETER";
    case STORAGE_ERROR_OUT_OF_MEMORY: return "STORAGE_ERROR_OUT_OF_MEMORY";
    case STORAGE_ERROR_NOT_SUPPORTED: return "STORAGE_ERROR_NOT_SUPPORTED";
    default: return "Unknown Error";
  }
}

// What the storage library answered for a directory kind of a storage.
enum class Lookup { path, verdict_pass, verdict_fail };

// Steps shared by both creation functions: ask for the directory, judge errors and empty paths.
Lookup FilePermissionGetDirectory(int storage_id, int directory_type, OwnedText& directory) {
  // Starts as null so that a call that sets nothing leaves an empty owner below.
  char* pszDirPath = nullptr;
  const int nRet = storage_get_directory(storage_id, static_cast<storage_directory_e>(directory_type), &pszDirPath);
  // Ownership is taken before the result is judged, so a path set together with an error code is
  // freed too.
  directory.reset(pszDirPath);
  // "Not supported" is kept out of this branch because it counts as a pass below.
  if (nRet != STORAGE_ERROR_NONE && nRet != STORAGE_ERROR_NOT_SUPPORTED) {
    StorageErrorInfo("storage_get_directory", nRet);
    return Lookup::verdict_fail;
  }
  // Ends the test as passed without touching the file system, so a pass alone does not show that
  // an entry was created.
  if (nRet == STORAGE_ERROR_NOT_SUPPORTED) {
    storage(" Storage Not Supported ");
    return Lookup::verdict_pass;
  }
  // A success code is not enough: joining "/newFile.txt" to an empty path would aim at the root
  // directory.
  if (directory == nullptr || directory.get()[0] == '\0') {
    storage(" No path is found under directory");
    return Lookup::verdict_fail;
  }
  // The caller now holds a non-empty path, but whether the directory exists is still for the
  // caller to check.
  return Lookup::path;
}

// Directory path followed by the entry name, in a buffer of exactly the size they need; null
// when it cannot be allocated.
OwnedText FilePermissionJoin(const char* directory, const char* entry) {
  // The extra 1 is for the terminating zero: "/tmp" (4) and "/newFile.txt" (12) need 17 bytes.
  const std::size_t size = std::strlen(directory) + std::strlen(entry) + 1;
  OwnedText path(static_cast<char*>(std::malloc(size)));
  if (path != nullptr) std::snprintf(path.get(), size, "%s%s", directory, entry);
  return path;
}

// Inverts the verdict for the test table: true from the creation function becomes 0, false becomes
// 1. The storage id comes before the directory type; both are plain ints, so swapped arguments
// would still compile.
int FilePermissionBody(const char* name, bool (*create)(int, int), int storage_id, int directory_type) {
  storage(" Executing Testcase %s", name);
  return create(storage_id, directory_type) ? 0 : 1;
}

}  // namespace

void CTs_filesystem_permission_startup() { veyra::tclog::open_held(); }

void CTs_filesystem_permission_cleanup() { veyra::tclog::close_held(); }

// True for whatever stat can reach, a regular file as well as a directory, with symbolic links
// followed. False means that stat failed for whatever reason, not only that the entry is missing.
bool IsPathValid(const char* path) {
  struct stat status;
  return ::stat(path, &status) == 0;
}

void StorageErrorInfo(const char* api_name, int error) {
  storage(" %s is failed, error returned = %s (%d)\n", api_name, StorageGetError(error), error);
}

// The verdict rests on the exclusive fopen; the steps before it can end the test early, and those
// after it only tidy up and log.
bool FilePermissionCreateFile(int storage_id, int directory_type) {
  OwnedText directory;
  // Anything but Lookup::path is already a verdict: verdict_pass returns true and verdict_fail
  // returns false.
  if (const Lookup found = FilePermissionGetDirectory(storage_id, directory_type, directory); found != Lookup::path)
    return found == Lookup::verdict_pass;
  const char* const pszDirPath = directory.get();
  // A reported directory that does not exist is a pass. The check has to come before fopen, whose
  // failure in a missing directory would count as a fail.
  if (!IsPathValid(pszDirPath)) {
    storage(" Directory does not exist");
    return true;
  }
  storage(" Storage Directory : %s", pszDirPath);
  const OwnedText path = FilePermissionJoin(pszDirPath, kFileName);
  if (path == nullptr) {
    // Nothing was tried: a test that could not run has not passed.
    storage("pszPath is NULL");
    return false;
  }
  // Exclusive creation: a file of that name that is already there is neither truncated nor removed.
  FILE* const file = std::fopen(path.get(), "w+x");
  // Null covers denied access as well as a newFile.txt that is already there.
  if (file == nullptr) {
    storage(" File is not created in %s", pszDirPath);
    return false;
  }
  // Close and remove failures are logged but leave the verdict at pass, since the file was
  // created.
  if (std::fclose(file) != 0) storage(" File close is failed in %s", pszDirPath);
  // A file left behind would make the exclusive fopen of the next run fail.
  if (std::remove(path.get()) != 0) storage(" File remove is failed in %s", pszDirPath);
  storage(" File is created in %s", path.get());
  return true;
}

// Follows the same path as the file variant, but joins the entry name before it checks that the
// directory exists. A failed allocation therefore fails the test even where a missing directory
// would have passed it.
bool FilePermissionCreateDirectory(int storage_id, int directory_type) {
  OwnedText directory;
  if (const Lookup found = FilePermissionGetDirectory(storage_id, directory_type, directory); found != Lookup::path)
    return found == Lookup::verdict_pass;
  const char* const pszDirPath = directory.get();
  storage(" Storage Directory : %s", pszDirPath);
  const OwnedText path = FilePermissionJoin(pszDirPath, kFolderName);
  if (path == nullptr) {
    storage("pszPath is NULL");
    return false;
  }
  if (!IsPathValid(pszDirPath)) {
    storage(" Directory does not exist");
    return true;
  }
  // The umask narrows the requested mode: with 022, 0777 becomes 0755. An entry of that name that
  // already exists makes mkdir fail, so the rmdir below is reached only for a folder made here.
  if (::mkdir(path.get(), 0777) != 0) {
    storage(" Directory is not created in %s", path.get());
    return false;
  }
  // rmdir removes only an empty directory; a failure is logged and the test still passes.
  if (::rmdir(path.get()) != 0) storage(" Directory remove is failed in %s", path.get());
  storage(" Directory is created in %s", path.get());
  return true;
}

// Bodies: each logs its own name and runs its creation function on one storage directory.
int CTc_CreateFileToImages_p() { return FilePermissionBody("CTc_CreateFileToImages_p", FilePermissionCreateFile, 0, 0); }
// The last two arguments are storage id and directory type, here storage 0 and type 1.
int CTc_CreateFileToSounds_p() { return FilePermissionBody("CTc_CreateFileToSounds_p", FilePermissionCreateFile, 0, 1); }
int CTc_CreateFileToVideos_p() { return FilePermissionBody("CTc_CreateFileToVideos_p", FilePermissionCreateFile, 0, 2); }
int CTc_CreateFileToCamera_p() { return FilePermissionBody("CTc_CreateFileToCamera_p", FilePermissionCreateFile, 0, 3); }
int CTc_CreateFileToDownloads_p() { return FilePermissionBody("CTc_CreateFileToDownloads_p", FilePermissionCreateFile, 0, 4); }
int CTc_CreateFileToMusic_p() { return FilePermissionBody("CTc_CreateFileToMusic_p", FilePermissionCreateFile, 0, 5); }
int CTc_CreateFileToDocuments_p() { return FilePermissionBody("CTc_CreateFileToDocuments_p", FilePermissionCreateFile, 0, 6); }
int CTc_CreateFileToOthers_p() { return FilePermissionBody("CTc_CreateFileToOthers_p", FilePermissionCreateFile, 0, 7); }
// From here the storage id is 1, and the directory types run from 0 to 7 again in the same order.
int CTc_CreateFileToExternalImages_p() { return FilePermissionBody("CTc_CreateFileToExternalImages_p", FilePermissionCreateFile, 1, 0); }
int CTc_CreateFileToExternalSounds_p() { return FilePermissionBody("CTc_CreateFileToExternalSounds_p", FilePermissionCreateFile, 1, 1); }
int CTc_CreateFileToExternalVideos_p() { return FilePermissionBody("CTc_CreateFileToExternalVideos_p", FilePermissionCreateFile, 1, 2); }
int CTc_CreateFileToExternalCamera_p() { return FilePermissionBody("CTc_CreateFileToExternalCamera_p", FilePermissionCreateFile, 1, 3); }
int CTc_CreateFileToExternalDownloads_p() { return FilePermissionBody("CTc_CreateFileToExternalDownloads_p", FilePermissionCreateFile, 1, 4); }
int CTc_CreateFileToExternalMusic_p() { return FilePermissionBody("CTc_CreateFileToExternalMusic_p", FilePermissionCreateFile, 1, 5); }
int CTc_CreateFileToExternalDocuments_p() { return FilePermissionBody("CTc_CreateFileToExternalDocuments_p", FilePermissionCreateFile, 1, 6); }
int CTc_CreateFileToExternalOthers_p() { return FilePermissionBody("CTc_CreateFileToExternalOthers_p", FilePermissionCreateFile, 1, 7); }
// The same sixteen pairs of storage id and directory type as above, now with
// FilePermissionCreateDirectory.
int CTc_CreateFolderToImages_p() { return FilePermissionBody("CTc_CreateFolderToImages_p", FilePermissionCreateDirectory, 0, 0); }
int CTc_CreateFolderToSounds_p() { return FilePermissionBody("CTc_CreateFolderToSounds_p", FilePermissionCreateDirectory, 0, 1); }
int CTc_CreateFolderToVideos_p() { return FilePermissionBody("CTc_CreateFolderToVideos_p", FilePermissionCreateDirectory, 0, 2); }
int CTc_CreateFolderToCamera_p() { return FilePermissionBody("CTc_CreateFolderToCamera_p", FilePermissionCreateDirectory, 0, 3); }
int CTc_CreateFolderToDownloads_p() { return FilePermissionBody("CTc_CreateFolderToDownloads_p", FilePermissionCreateDirectory, 0, 4); }
int CTc_CreateFolderToMusic_p() { return FilePermissionBody("CTc_CreateFolderToMusic_p", FilePermissionCreateDirectory, 0, 5); }
int CTc_CreateFolderToDocuments_p() { return FilePermissionBody("CTc_CreateFolderToDocuments_p", FilePermissionCreateDirectory, 0, 6); }
int CTc_CreateFolderToOthers_p() { return FilePermissionBody("CTc_CreateFolderToOthers_p", FilePermissionCreateDirectory, 0, 7); }
int CTc_CreateFolderToExternalImages_p() { return FilePermissionBody("CTc_CreateFolderToExternalImages_p", FilePermissionCreateDirectory, 1, 0); }
int CTc_CreateFolderToExternalSounds_p() { return FilePermissionBody("CTc_CreateFolderToExternalSounds_p", FilePermissionCreateDirectory, 1, 1); }
int CTc_CreateFolderToExternalVideos_p() { return FilePermissionBody("CTc_CreateFolderToExternalVideos_p", FilePermissionCreateDirectory, 1, 2); }
int CTc_CreateFolderToExternalCamera_p() { return FilePermissionBody("CTc_CreateFolderToExternalCamera_p", FilePermissionCreateDirectory, 1, 3); }
int CTc_CreateFolderToExternalDownloads_p() { return FilePermissionBody("CTc_CreateFolderToExternalDownloads_p", FilePermissionCreateDirectory, 1, 4); }
int CTc_CreateFolderToExternalMusic_p() { return FilePermissionBody("CTc_CreateFolderToExternalMusic_p", FilePermissionCreateDirectory, 1, 5); }
int CTc_CreateFolderToExternalDocuments_p() { return FilePermissionBody("CTc_CreateFolderToExternalDocuments_p", FilePermissionCreateDirectory, 1, 6); }
int CTc_CreateFolderToExternalOthers_p() { return FilePermissionBody("CTc_CreateFolderToExternalOthers_p", FilePermissionCreateDirectory, 1, 7); }
