// Fuzzes both readers of serialised bundles and the base64 step in front of them: each input is
// read as serialised records and, as text, decoded first.
#include "veyra/bundle_codec.h"

#include <cstring>
#include <string>

namespace {

// Both readers on the same bytes. A strictly valid bundle also satisfies the launcher's reader,
// with the same first value, which ends at a NUL in place.
void read_both(std::span<const std::uint8_t> bytes) {
  std::string_view first;
  const bool launcher_read = veyra::codec::first_value(bytes, first) == veyra::codec::Error::none;
  if (launcher_read) {
    volatile std::size_t n = std::strlen(first.data());
    (void)n;
  }
  std::vector<veyra::codec::Record> all;
  if (veyra::codec::records(bytes, all) == veyra::codec::Error::none && !all.empty() &&
      (!launcher_read || first != all.front().value))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  read_both({data, size});
  const std::string text(reinterpret_cast<const char*>(data), size);
  veyra::codec::Decoded decoded;
  if (veyra::codec::decode_text(text.c_str(), decoded) == veyra::codec::Error::none) read_both(decoded.bytes());
  return 0;
}
