// Fuzzes both readers of serialised bundles and the base64 step in front of them.
#include "veyra/bundle_codec.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::string_view first;
  if (veyra::codec::first_value(bytes, first) == veyra::codec::Error::none) {
    volatile std::size_t n = std::strlen(first.data());  // the value must be NUL-terminated in place
    (void)n;
  }
  std::vector<veyra::codec::Record> all;
  if (veyra::codec::records(bytes, all) == veyra::codec::Error::none && !all.empty()) {
    // A strictly valid bundle also satisfies the launcher's reader, with the same first value.
    if (veyra::codec::first_value(bytes, first) != veyra::codec::Error::none || first != all.front().value)
      __builtin_trap();
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  veyra::codec::Decoded decoded;
  if (veyra::codec::decode_text(text.c_str(), decoded) == veyra::codec::Error::none)
    (void)veyra::codec::first_value(decoded.bytes(), first);
  return 0;
}
