/*
 * Checks the bundle codec against serialised bytes built by hand. A helper builds one well-formed
 * record, a table damages or varies it, and each entry goes through two readers: first_value,
 * which yields the first value, and records, which also holds the size fields and NULs to account.
 * The remaining tests take pairs through encode, decode_text and back, compare the layout byte for
 * byte, and cover refused input and error texts.
 */
#include "veyra/bundle_codec.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using veyra::codec::Error;
using Bytes = std::vector<std::uint8_t>;
using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

// Builder for hand-made serialised data.
struct Data {
  Bytes bytes;
  // The bytes go in as the host stores them, so the hand-made data has the byte order of the
  // machine running the test. Returning *this lets calls be chained in layout order.
  Data& word(std::uint32_t v) {
    std::uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
    return *this;
  }
  Data& text(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Data& nul() {
    bytes.push_back(0);
    return *this;
  }
};

// 18 is the fixed cost of a record: four 4-byte words plus the two NULs. For "key" and "ITc_name"
// the size word is 18 + 3 + 8 = 29, and the inner sizes, which count the NUL, are 4 and 9.
Data record(std::string_view key, std::string_view value) {
  Data d;
  d.word(static_cast<std::uint32_t>(18 + key.size() + value.size())).word(1);
  d.word(static_cast<std::uint32_t>(key.size() + 1)).text(key).nul();
  d.word(static_cast<std::uint32_t>(value.size() + 1)).text(value).nul();
  return d;
}

std::string base64(const Bytes& b) {
  gchar* t = g_base64_encode(b.data(), b.size());
  std::string s(t);
  g_free(t);
  return s;
}

// Copies into an exactly sized heap buffer so that ASan sees any read past the end.
Error first_value_exact(const Bytes& b, std::string& value) {
  auto buf = std::make_unique<std::uint8_t[]>(b.size());
  // An empty vector may give a null data(), which memcpy must not receive even for zero bytes.
  if (!b.empty()) std::memcpy(buf.get(), b.data(), b.size());
  std::string_view v;
  const Error e = veyra::codec::first_value({buf.get(), b.size()}, v);
  // A view owns no text, so it is turned into a string before buf is freed on return.
  value = std::string(v);
  return e;
}

Error records_exact(const Bytes& b, std::vector<veyra::codec::Record>& out) {
  auto buf = std::make_unique<std::uint8_t[]>(b.size());
  if (!b.empty()) std::memcpy(buf.get(), b.data(), b.size());
  return veyra::codec::records({buf.get(), b.size()}, out);
}

struct Case {
  const char* what;
  Bytes bytes;
  Error first;    // what the launcher's reader says
  Error all;      // what the strict reader says
  // Compared only when first is Error::none.
  const char* value = "";
};

std::vector<Case> cases() {
  const Bytes good = record("key", "ITc_name").bytes;
  // The sizes still count the missing NUL: 29 for the record and 9 for the value, while only 28
  // and 8 bytes are there.
  const Bytes no_nul = Data().word(29).word(1).word(4).text("key").nul().word(9).text("ITc_name").bytes;
  Bytes key_huge = good;
  // Bytes 8 to 11 hold the key size, after the two leading words. With all bits set, an end
  // computed in 32 bits would wrap round, so this entry tests the bound check.
  key_huge[8] = 0xff, key_huge[9] = 0xff, key_huge[10] = 0xff, key_huge[11] = 0xff;
  Bytes trailing = good;
  trailing.push_back(7);
  return {
      {"empty", {}, Error::empty, Error::none},
      {"one byte", {1}, Error::too_short, Error::too_short},
      {"eleven bytes", Bytes(11, 0), Error::too_short, Error::too_short},
      {"header only, key size 0", Data().word(0).word(0).word(0).bytes, Error::too_short, Error::key_unterminated},
      {"key size one past the end", Data().word(0).word(0).word(2).text("k").bytes, Error::key_past_end,
       Error::key_past_end},
      {"key size 0xffffffff", key_huge, Error::key_past_end, Error::key_past_end},
      {"key fits, value size word cut short", Data().word(0).word(1).word(2).text("k").nul().text("ab").bytes,
       Error::too_short, Error::too_short},
      {"value size word but no value byte", Data().word(20).word(1).word(2).text("k").nul().word(1).bytes,
       Error::value_unterminated, Error::value_past_end},
      {"value without its NUL", no_nul, Error::value_unterminated, Error::value_past_end},
      {"value size says 1, text longer", Data().word(20).word(1).word(2).text("k").nul().word(1).text("ab").nul().bytes,
       Error::none, Error::bad_value, "ab"},
      {"value size past the end, NUL present", Data().word(99).word(1).word(2).text("k").nul().word(50).text("ab").nul().bytes,
       Error::none, Error::value_past_end, "ab"},
      {"key without its NUL", Data().word(20).word(1).word(2).text("kk").word(2).text("v").nul().bytes, Error::none,
       Error::key_unterminated, "v"},
      {"record size wrong", Data().word(21).word(1).word(2).text("k").nul().word(2).text("v").nul().bytes,
       Error::none, Error::bad_record_size, "v"},
      {"empty value", record("k", "").bytes, Error::none, Error::none, ""},
      {"trailing byte after a record", trailing, Error::none, Error::too_short, "ITc_name"},
      {"well formed", good, Error::none, Error::none, "ITc_name"},
  };
}

TEST(BundleCodec, MalformedAndEdgeInputsTable) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    std::string value;
    EXPECT_EQ(first_value_exact(c.bytes, value), c.first);
    if (c.first == Error::none) {
      EXPECT_EQ(value, c.value);
    }
    std::vector<veyra::codec::Record> out;
    EXPECT_EQ(records_exact(c.bytes, out), c.all);
  }
}

TEST(BundleCodec, DecodeTextRejectsNullAndTextThatDecodesToNothing) {
  veyra::codec::Decoded d;
  EXPECT_EQ(veyra::codec::decode_text(nullptr, d), Error::no_text);
  // Each text yields no bytes, and size must read 0 even though d is reused from one call to the
  // next.
  for (const char* text : {"", "!!!", "A", "*="}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(veyra::codec::decode_text(text, d), Error::empty);
    EXPECT_EQ(d.size, 0u);
  }
  ASSERT_EQ(veyra::codec::decode_text("AAAA", d), Error::none);
  EXPECT_EQ(d.size, 3u);
}

TEST(BundleCodec, EncodeThenReadGivesEveryPairAndTheFirstValue) {
  // The last pair checks that an empty key and value survive as a record of their own rather than
  // being dropped.
  const Pairs pairs = {{"smacktestkey", "ITc_First_n"}, {"other", "x y"}, {"", ""}};
  const auto text = veyra::codec::encode(pairs);
  ASSERT_TRUE(text);
  veyra::codec::Decoded d;
  ASSERT_EQ(veyra::codec::decode_text(text->c_str(), d), Error::none);
  std::string_view first;
  ASSERT_EQ(veyra::codec::first_value(d.bytes(), first), Error::none);
  EXPECT_EQ(first, "ITc_First_n");
  std::vector<veyra::codec::Record> out;
  ASSERT_EQ(veyra::codec::records(d.bytes(), out), Error::none);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].key, "smacktestkey");
  EXPECT_EQ(out[1].value, "x y");
  EXPECT_EQ(out[2].key, "");
}

TEST(BundleCodec, EncodedLayoutIsTheDocumentedOne) {
  const Pairs pairs = {{"key", "ITc_name"}};
  const auto bytes = veyra::codec::serialise(pairs);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, record("key", "ITc_name").bytes);
  EXPECT_EQ(veyra::codec::encode(pairs), base64(record("key", "ITc_name").bytes));
}

TEST(BundleCodec, EncodeRefusesEmbeddedNul) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NUL inside the view: this key is 3 characters long, where a plain
  // literal would end at "k".
  EXPECT_FALSE(veyra::codec::encode(Pairs{{"k\0x"sv, "v"}}));
  EXPECT_FALSE(veyra::codec::encode(Pairs{{"k", "v\0"sv}}));
  EXPECT_EQ(veyra::codec::encode(Pairs{}), "");
}

TEST(BundleCodec, EveryErrorHasADescription) {
  // The loop relies on bad_record_size being the last enumerator; one added after it would go
  // unchecked until this bound is moved.
  for (int e = 0; e <= static_cast<int>(Error::bad_record_size); ++e)
    EXPECT_STRNE(veyra::codec::describe(static_cast<Error>(e)), "unknown bundle error");
}

}  // namespace
