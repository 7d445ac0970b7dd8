#include "veyra/bundle.h"

#include <glib.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"
#include "veyra/bundle_codec.h"

namespace {

class Bundle : public veyra::test::StandinTest {};

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

// An argument vector that owns its texts.
struct Args {
  std::vector<std::string> texts;
  std::vector<char*> ptrs;
  // ptrs points into the strings held by texts, so texts must be in place first and must not
  // change afterwards. Copying an Args would leave the copy's pointers aimed at the original's
  // strings.
  explicit Args(std::vector<std::string> t) : texts(std::move(t)) {
    for (auto& s : texts) ptrs.push_back(s.data());
    // Ends the vector with null as argv requires. Three texts give four pointers, while argc()
    // stays 3.
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(texts.size()); }
  char** argv() { return ptrs.data(); }
};

// Dereferences the codec's result unchecked, so the pairs must be encodable.
std::string encoded(const Pairs& pairs) { return *veyra::codec::encode(pairs); }

TEST_F(Bundle, ImportsEveryRecordAndLooksUpValues) {
  const auto text = encoded({{"first", "1"}, {"smacktestkey", "ITc_First_n"}, {"empty", ""}});
  Args args({"probe", "ITc_First_p", VEYRA_BUNDLE_ARGV_MARKER, text});
  veyra::test::expect_silent([&] {
    bundle* b = bundle_import_from_argv(args.argc(), args.argv());
    // ASSERT_NE leaves only this lambda on failure; the trace comparison below still runs.
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(bundle_get_val(b, "smacktestkey"), "ITc_First_n");
    EXPECT_STREQ(bundle_get_val(b, "first"), "1");
    // An empty value comes back as "", which callers can tell from the null of a missing key.
    EXPECT_STREQ(bundle_get_val(b, "empty"), "");
    EXPECT_EQ(bundle_get_val(b, "missing"), nullptr);
    EXPECT_EQ(bundle_get_val(b, nullptr), nullptr);
    EXPECT_EQ(bundle_free(b), BUNDLE_ERROR_NONE);
  });
  EXPECT_EQ(trace(),
            "bundle_import_from_argv(argc=4) -> bundle(3 records)\n"
            "bundle_get_val(bundle, \"smacktestkey\") -> \"ITc_First_n\"\n"
            "bundle_get_val(bundle, \"first\") -> \"1\"\n"
            "bundle_get_val(bundle, \"empty\") -> \"\"\n"
            "bundle_get_val(bundle, \"missing\") -> null\n"
            "bundle_get_val(bundle, null) -> null\n"
            "bundle_free(bundle) -> 0\n");
}

TEST_F(Bundle, FindsTheMarkerAnywhereAfterTheProgramName) {
  const auto text = encoded({{"k", "v"}});
  // The second vector also has an argument after the text, which must not disturb the import.
  for (const auto& vector : std::vector<std::vector<std::string>>{
           {"p", VEYRA_BUNDLE_ARGV_MARKER, text},
           {"p", "a", "b", "c", VEYRA_BUNDLE_ARGV_MARKER, text, "tail"},
       }) {
    Args args(vector);
    bundle* b = bundle_import_from_argv(args.argc(), args.argv());
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(bundle_get_val(b, "k"), "v");
    bundle_free(b);
  }
}

TEST_F(Bundle, RejectsArgumentsThatCarryNoWellFormedBundle) {
  auto bytes = *veyra::codec::serialise(Pairs{{"smacktestkey", "ITc_First_n"}});
  bytes.pop_back();  // the value loses its NUL
  // The shortened bytes are encoded again, so the base64 itself is valid and the refusal has to
  // come from reading the record. GLib allocates the text, so it is copied into a string and then
  // released with g_free.
  gchar* cut = g_base64_encode(bytes.data(), bytes.size());
  const std::string unterminated = cut;
  g_free(cut);
  const std::string good = encoded({{"k", "v"}});
  // "marker as program name" shows that the search skips argv[0], and "marker last" that a marker
  // with no text after it is refused.
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"no marker", {"p", "ITc_First_p", "x", good}},
      {"marker last", {"p", "ITc_First_p", VEYRA_BUNDLE_ARGV_MARKER}},
      {"marker as program name", {VEYRA_BUNDLE_ARGV_MARKER, good}},
      {"empty text", {"p", VEYRA_BUNDLE_ARGV_MARKER, ""}},
      {"not base64", {"p", VEYRA_BUNDLE_ARGV_MARKER, "!!!!"}},
      {"too short", {"p", VEYRA_BUNDLE_ARGV_MARKER, "AAAA"}},
      {"value without NUL", {"p", VEYRA_BUNDLE_ARGV_MARKER, unterminated}},
      {"garbage after a record", {"p", VEYRA_BUNDLE_ARGV_MARKER, good + "AAAA"}},
  };
  for (const auto& [what, vector] : cases) {
    SCOPED_TRACE(what);
    Args args(vector);
    veyra::test::expect_silent([&] { EXPECT_EQ(bundle_import_from_argv(args.argc(), args.argv()), nullptr); });
  }
  EXPECT_EQ(bundle_import_from_argv(0, nullptr), nullptr);
}

TEST_F(Bundle, StaleAndForeignHandlesAreRejected) {
  Args args({"p", VEYRA_BUNDLE_ARGV_MARKER, encoded({{"k", "v"}})});
  bundle* b = bundle_import_from_argv(args.argc(), args.argv());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(bundle_free(b), BUNDLE_ERROR_NONE);
  // b now points to a freed bundle. Lookup must give null and a second free an error code, not a
  // crash.
  EXPECT_EQ(bundle_get_val(b, "k"), nullptr);
  EXPECT_EQ(bundle_free(b), BUNDLE_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(bundle_free(nullptr), BUNDLE_ERROR_INVALID_PARAMETER);
  // The address of a plain int stands for a pointer that no import returned.
  int foreign = 0;
  EXPECT_EQ(bundle_get_val(reinterpret_cast<bundle*>(&foreign), "k"), nullptr);
}

TEST_F(Bundle, ForcedFailures) {
  Args args({"p", VEYRA_BUNDLE_ARGV_MARKER, encoded({{"k", "v"}})});
  // Calls are counted per function, so "#1" fails the first import and, separately, the first
  // lookup. bundle_get_val returns a pointer, so its forced code shows up as null.
  settings("force.bundle_import_from_argv#1=-22;force.bundle_get_val#1=-126");
  EXPECT_EQ(bundle_import_from_argv(args.argc(), args.argv()), nullptr);
  bundle* b = bundle_import_from_argv(args.argc(), args.argv());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(bundle_get_val(b, "k"), nullptr);
  EXPECT_STREQ(bundle_get_val(b, "k"), "v");
  bundle_free(b);
}

// A word for the shell that stands for text as it is (spaces and quotes included).
std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the encoder tool; returns its exit status and standard output.
std::pair<int, std::string> run_encoder(const std::string& args) {
  const std::string command = shell_quoted(VEYRA_BUNDLE_ENCODE) + " " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST_F(Bundle, EncoderToolPrintsWhatImportReads) {
  const auto [status, out] = run_encoder("smacktestkey ITc_First_n 'other key' 'a value'");
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  // The tool ends its output with a newline that is not part of the bundle text.
  const std::string text = out.substr(0, out.size() - 1);
  EXPECT_EQ(text, encoded({{"smacktestkey", "ITc_First_n"}, {"other key", "a value"}}));
  Args args({"p", "x", VEYRA_BUNDLE_ARGV_MARKER, text});
  bundle* b = bundle_import_from_argv(args.argc(), args.argv());
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(bundle_get_val(b, "other key"), "a value");
  bundle_free(b);
  // Zero, one and three arguments cannot be split into key and value pairs.
  for (const char* bad : {"", "onlykey", "k v extra"}) {
    SCOPED_TRACE(bad);
    const auto [bad_status, bad_out] = run_encoder(bad);
    EXPECT_EQ(bad_status, 2);
    EXPECT_EQ(bad_out, "");
  }
}

}  // namespace
