/*
 * Converts between key/value pairs and their base64 form. Reading goes through decode_text to raw
 * bytes, which then go to first_value for the lenient view or to records for the strict one;
 * writing goes through serialise and then encode. The readers compare each size with the bytes
 * that remain before using it, so the order of their checks matters. Failures come back as an
 * Error or an empty optional.
 */
#include "veyra/bundle_codec.h"

#include <glib.h>

#include <cstring>
#include <limits>

namespace veyra::codec {
namespace {

constexpr std::size_t word = 4;

// The caller has to ensure that four bytes exist at the offset. Copying avoids an unaligned load:
// a key of size 3 puts the value size at offset 15.
std::uint32_t read_word(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
  std::uint32_t v;
  std::memcpy(&v, bytes.data() + offset, word);
  return v;
}

void append_word(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t raw[word];
  std::memcpy(raw, &v, word);
  out.insert(out.end(), raw, raw + word);
}

// A text field of `size` bytes at `offset`: its last byte is its only NUL.
bool whole_text(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) noexcept {
  // A size of zero has no last byte, and size - 1 below would point in front of the field.
  if (size == 0) return false;
  const void* nul = std::memchr(bytes.data() + offset, 0, size);
  return nul == bytes.data() + offset + size - 1;
}

}  // namespace

const char* describe(Error error) noexcept {
  switch (error) {
    case Error::none: return "no error";
    case Error::no_text: return "no bundle text";
    case Error::empty: return "bundle text decodes to nothing";
    case Error::too_short: return "bundle data too short for its fields";
    case Error::key_past_end: return "bundle key size runs past the end of the data";
    case Error::value_unterminated: return "bundle value has no terminating NUL";
    case Error::value_past_end: return "bundle value size runs past the end of the data";
    case Error::key_unterminated: return "bundle key is not a NUL-terminated text of its size";
    case Error::bad_value: return "bundle value is not a NUL-terminated text of its size";
    case Error::bad_record_size: return "bundle record size does not match its fields";
  }
  return "unknown bundle error";
}

void FreeBytes::operator()(std::uint8_t* p) const noexcept { g_free(p); }

Error decode_text(const char* text, Decoded& out) {
  out = {};
  if (!text) return Error::no_text;
  gsize size = 0;
  out.data.reset(g_base64_decode(text, &size));
  out.size = size;
  // Text that decodes to nothing may still come with a buffer, so the size is checked too and the
  // buffer is released.
  if (!out.data || out.size == 0) {
    out = {};
    return Error::empty;
  }
  return Error::none;
}

Error first_value(std::span<const std::uint8_t> bytes, std::string_view& value) noexcept {
  value = {};
  if (bytes.empty()) return Error::empty;
  if (bytes.size() < 3 * word) return Error::too_short;
  const std::size_t key_size = read_word(bytes, 2 * word);
  // Subtracting from the known length cannot wrap, as at least 12 bytes are present, whereas
  // adding to an untested size might. With 40 bytes the key may take up to 28.
  if (key_size > bytes.size() - 3 * word) return Error::key_past_end;
  const std::size_t value_size_at = 3 * word + key_size;
  if (bytes.size() - value_size_at < word) return Error::too_short;
  const std::size_t value_at = value_size_at + word;
  const std::size_t room = bytes.size() - value_at;
  const void* nul = room ? std::memchr(bytes.data() + value_at, 0, room) : nullptr;
  if (!nul) return Error::value_unterminated;
  // The view points into the caller's bytes and is valid only as long as they are. Its terminating
  // NUL stays in place right behind it.
  value = {reinterpret_cast<const char*>(bytes.data() + value_at),
           static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (bytes.data() + value_at))};
  return Error::none;
}

// On an error, out keeps the records read before the bad one, so callers have to look at the
// result first.
Error records(std::span<const std::uint8_t> bytes, std::vector<Record>& out) {
  out.clear();
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto rest = bytes.subspan(at);
    if (rest.size() < 3 * word) return Error::too_short;
    const std::size_t record_size = read_word(rest, 0);
    const std::size_t key_size = read_word(rest, 2 * word);
    if (key_size > rest.size() - 3 * word) return Error::key_past_end;
    if (!whole_text(rest, 3 * word, key_size)) return Error::key_unterminated;
    const std::size_t value_size_at = 3 * word + key_size;
    if (rest.size() - value_size_at < word) return Error::too_short;
    const std::size_t value_size = read_word(rest, value_size_at);
    const std::size_t value_at = value_size_at + word;
    if (value_size > rest.size() - value_at) return Error::value_past_end;
    if (!whole_text(rest, value_at, value_size)) return Error::bad_value;
    // value_at is 16 + K, so key "k" with an empty value needs 16 + 2 + 1 = 19. The match also
    // guarantees that the step below moves forward, by at least 18, and stays within the bytes.
    if (record_size != value_at + value_size) return Error::bad_record_size;
    out.push_back({std::string(reinterpret_cast<const char*>(rest.data() + 3 * word), key_size - 1),
                   std::string(reinterpret_cast<const char*>(rest.data() + value_at), value_size - 1)});
    at += record_size;
  }
  return Error::none;
}

std::optional<std::vector<std::uint8_t>> serialise(
    std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint8_t> out;
  for (const auto& [key, value] : pairs) {
    // An embedded NUL would end the text early for a reader, and records would reject it.
    if (key.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos)
      return std::nullopt;
    // Tested on the full-width sizes, before the casts below could cut them to 32 bits.
    if (16 + (key.size() + 1) + (value.size() + 1) > limit) return std::nullopt;
    const auto key_size = static_cast<std::uint32_t>(key.size() + 1);
    const auto value_size = static_cast<std::uint32_t>(value.size() + 1);
    append_word(out, 16 + key_size + value_size);
    append_word(out, text_type);
    append_word(out, key_size);
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
    append_word(out, value_size);
    out.insert(out.end(), value.begin(), value.end());
    out.push_back(0);
  }
  return out;
}

std::optional<std::string> encode(std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  const auto bytes = serialise(pairs);
  if (!bytes) return std::nullopt;
  // GLib allocates this text, so it is copied into the string and then released with g_free.
  gchar* text = g_base64_encode(bytes->data(), bytes->size());
  std::string result(text);
  g_free(text);
  return result;
}

}  // namespace veyra::codec
