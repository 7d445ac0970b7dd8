// Test-only preload library: makes the main program's malloc of one size fail.
//
//   LD_PRELOAD=libveyra_malloc_fail.so
//   VEYRA_MALLOC_FAIL_SIZE=N   malloc(N) called from code of the main program returns null
//
// Calls from libraries (the C library, GLib, the stand-ins) are never failed. Not for sanitizer
// builds, whose runtime owns malloc.
#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);

namespace {

std::size_t fail_size() {
  static const std::size_t size = [] {
    const char* text = std::getenv("VEYRA_MALLOC_FAIL_SIZE");
    return text ? static_cast<std::size_t>(std::strtoul(text, nullptr, 10)) : 0;
  }();
  return size;
}

bool from_main_program(const void* address) {
  // The main program's program headers follow its ELF header.
  const auto base = reinterpret_cast<const void*>(getauxval(AT_PHDR) - sizeof(ElfW(Ehdr)));
  Dl_info info{};
  return dladdr(address, &info) != 0 && info.dli_fbase == base;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (size != 0 && size == fail_size() && from_main_program(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
