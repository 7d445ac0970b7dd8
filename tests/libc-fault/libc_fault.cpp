// Test-only preload library: makes chosen C library calls of the main program fail.
//
//   LD_PRELOAD=libveyra_libc_fault.so
//   VEYRA_MALLOC_FAIL_SIZE=N        malloc(N) returns null
//   VEYRA_CALLOC_FAIL_SIZE=N        calloc(count, size) with count * size == N returns null
//   VEYRA_FAIL_CALLS=name[,name]    fclose (closes the stream, then reports EOF), remove and rmdir
//                                   (do nothing, report -1 with EACCES)
//
// Only calls from code of the main program fail; calls from libraries (the C library itself,
// GLib, the stand-ins) are left alone. Not for sanitizer builds, whose runtime owns malloc.
#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace {

bool from_main_program(const void* address) {
  // The main program's program headers follow its ELF header.
  const auto base = reinterpret_cast<const void*>(getauxval(AT_PHDR) - sizeof(ElfW(Ehdr)));
  Dl_info info{};
  return dladdr(address, &info) != 0 && info.dli_fbase == base;
}

std::size_t size_setting(const char* name) {
  const char* text = std::getenv(name);
  return text ? static_cast<std::size_t>(std::strtoul(text, nullptr, 10)) : 0;
}

bool failing(const char* name) {
  const char* list = std::getenv("VEYRA_FAIL_CALLS");
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* item = list; *item != '\0';) {
    const char* end = std::strchr(item, ',');
    const std::size_t size = end ? static_cast<std::size_t>(end - item) : std::strlen(item);
    if (size == length && std::strncmp(item, name, length) == 0) return true;
    if (end == nullptr) break;
    item = end + 1;
  }
  return false;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  static const std::size_t fail = size_setting("VEYRA_MALLOC_FAIL_SIZE");
  if (size != 0 && size == fail && from_main_program(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  static const std::size_t fail = size_setting("VEYRA_CALLOC_FAIL_SIZE");
  if (fail != 0 && count != 0 && size == fail / count && fail % count == 0 &&
      from_main_program(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

int fclose(FILE* stream) {
  static const auto real = next<int (*)(FILE*)>("fclose");
  const int result = real(stream);
  if (!failing("fclose") || !from_main_program(__builtin_return_address(0))) return result;
  errno = EIO;
  return EOF;
}

int remove(const char* path) {
  static const auto real = next<int (*)(const char*)>("remove");
  if (!failing("remove") || !from_main_program(__builtin_return_address(0))) return real(path);
  errno = EACCES;
  return -1;
}

int rmdir(const char* path) {
  static const auto real = next<int (*)(const char*)>("rmdir");
  if (!failing("rmdir") || !from_main_program(__builtin_return_address(0))) return real(path);
  errno = EACCES;
  return -1;
}

}  // extern "C"
