// Encoded bundle: base64 text of a sequence of key/value records.
//
// Record layout (32-bit words in the host's byte order):
//   offset 0       record size S = 16 + K + V (the whole record, this word included)
//   offset 4       value type, 1 for text
//   offset 8       key size K, including the key's terminating NUL
//   offset 12      key text, K bytes
//   offset 12 + K  value size V, including the value's terminating NUL
//   offset 16 + K  value text, V bytes
// Records follow one another up to the end of the decoded bytes.
//
// The launcher reads only the first record, and of it only the key size and the value text up
// to its first NUL (first_value). The bundle library reads every record strictly (records).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veyra::codec {

enum class Error : int {
  none = 0,
  no_text,             // null text
  empty,               // the text decodes to no bytes
  too_short,           // a fixed-size field runs past the end of the decoded bytes
  key_past_end,        // the key size reaches past the end
  value_unterminated,  // no NUL between the start of the value and the end
  value_past_end,      // the value size reaches past the end
  key_unterminated,    // the key's last byte is not NUL, or the key holds a NUL before its end
  bad_value,           // the value's last byte is not NUL, or the value holds a NUL before its end
  bad_record_size,     // the record size word does not equal 16 + K + V
};

// One-line description of an error kind, without a trailing newline.
const char* describe(Error error) noexcept;

inline constexpr std::uint32_t text_type = 1;

struct FreeBytes {
  void operator()(std::uint8_t* p) const noexcept;
};

// Bytes decoded from base64 text (owned, released with g_free).
struct Decoded {
  std::unique_ptr<std::uint8_t[], FreeBytes> data;
  std::size_t size = 0;
  std::span<const std::uint8_t> bytes() const noexcept { return {data.get(), size}; }
};

// Decodes base64 text as g_base64_decode reads it. Fails with no_text or empty.
Error decode_text(const char* text, Decoded& out);

// The value text of the first record, up to its first NUL, as a view into `bytes`.
Error first_value(std::span<const std::uint8_t> bytes, std::string_view& value) noexcept;

struct Record {
  std::string key;
  std::string value;
};

// Every record, each field checked against the record and the end of the bytes.
// No bytes at all is an empty bundle.
Error records(std::span<const std::uint8_t> bytes, std::vector<Record>& out);

// The serialised records of the pairs (without base64), or nothing when a key or value holds
// a NUL byte or a field would not fit its 32-bit size word.
std::optional<std::vector<std::uint8_t>> serialise(
    std::span<const std::pair<std::string_view, std::string_view>> pairs);

// The base64 text of the serialised pairs, or nothing as for serialise.
std::optional<std::string> encode(std::span<const std::pair<std::string_view, std::string_view>> pairs);

}  // namespace veyra::codec
