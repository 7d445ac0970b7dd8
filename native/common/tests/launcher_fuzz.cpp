// Fuzzes the launcher's argument handling through to the row lookup: the input, split at its NUL
// bytes, is the argument vector after the program name (at most five arguments).
#include <veyra/bundle_codec.h>
#include <veyra/case_selection.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

int body() { return 0; }

// Rows whose names begin alike, so that shortened names select among them.
const tc_entry table[] = {
    {"fixture_pass", body, nullptr, nullptr},
    {"fixture_fail", body, nullptr, nullptr},
    {"fixture_seven", body, nullptr, nullptr},
    {"other", body, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

bool begins(const tc_entry& row, const char* name) { return std::strncmp(row.name, name, std::strlen(name)) == 0; }

// The first row that the name begins, by a walk of its own.
const tc_entry* first_row(const char* name) {
  for (const tc_entry* row = table; row->name != nullptr; ++row)
    if (begins(*row, name)) return row;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t most = 5;
  std::vector<std::string> texts;
  const char* const chars = reinterpret_cast<const char*>(data);
  for (std::size_t at = 0; at < size && texts.size() < most;) {
    const void* nul = std::memchr(chars + at, 0, size - at);
    const std::size_t end = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - chars) : size;
    texts.emplace_back(chars + at, end - at);
    at = end + 1;
  }
  std::vector<char*> argv{const_cast<char*>("launcher-fuzz")};
  for (std::string& text : texts) argv.push_back(text.data());
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);

  const veyra::launcher::Arguments kept = veyra::launcher::keep_arguments(argc, argv.data());
  const veyra::launcher::Selection selected = veyra::launcher::select_case(kept, table);

  // Without a name nothing is looked up and the result is -1 or 2; with one, the lookup finds the
  // first row that the name begins.
  if (selected.name == nullptr) {
    if (selected.row != nullptr || (selected.result != -1 && selected.result != 2)) __builtin_trap();
    if (argc == 2 || (argc > 3 && selected.problem == nullptr)) __builtin_trap();
    return 0;
  }
  if (selected.row != first_row(selected.name)) __builtin_trap();
  if (selected.row == nullptr && selected.result != 2) __builtin_trap();
  if (argc <= 2) {
    if (selected.name != argv[1]) __builtin_trap();
    return 0;
  }
  // With more than two arguments the name is the first value of a strictly valid bundle.
  veyra::codec::Decoded decoded;
  std::vector<veyra::codec::Record> records;
  if (veyra::codec::decode_text(kept.encoded, decoded) == veyra::codec::Error::none &&
      veyra::codec::records(decoded.bytes(), records) == veyra::codec::Error::none && !records.empty() &&
      records.front().value != selected.name)
    __builtin_trap();
  return 0;
}
