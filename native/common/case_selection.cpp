/*
 * Turns the program's arguments into one row of a test table without running it. keep_arguments
 * guards the reads of argv, then select_case takes the name directly or from the decoded bundle
 * and scans the table in order. The returned Selection owns a decoded name, so it must outlive
 * each use of that name.
 */
#include <veyra/case_selection.h>

#include <veyra/bundle_codec.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace veyra::launcher {

void FreeName::operator()(char* name) const noexcept { std::free(name); }

Arguments keep_arguments(int argc, char** argv) noexcept {
  // With argc 3 the count already asks for the encoded form but encoded stays null, so select_case
  // answers -1.
  return {argc, argc > 1 ? argv[1] : nullptr, argc > 3 ? argv[3] : nullptr};
}

Selection select_case(const Arguments& arguments, const tc_entry* table) {
  Selection selected;
  const char* name = arguments.name;
  if (arguments.count > 2) {
    // The name travels in the encoded bundle argument; argument 1 is not consulted.
    selected.result = -1;
    if (arguments.encoded == nullptr) {
      selected.problem = "no encoded bundle argument (argument 3); nothing run";
      return selected;
    }
    codec::Decoded decoded;
    std::string_view value;
    codec::Error error = codec::decode_text(arguments.encoded, decoded);
    if (error == codec::Error::none) error = codec::first_value(decoded.bytes(), value);
    if (error != codec::Error::none) {
      selected.problem = "malformed encoded bundle argument";
      selected.detail = codec::describe(error);
      return selected;
    }
    // The view carries no terminator and decoded ends with this block, hence a terminated copy.
    selected.copy.reset(strndup(value.data(), value.size()));
    if (selected.copy == nullptr) return selected;
    name = selected.copy.get();
    selected.result = 2;
  } else if (name == nullptr) {
    selected.problem = "no test-case name (argument 1); nothing run";
    return selected;
  }

  selected.name = name;
  const std::size_t length = std::strlen(name);
  const tc_entry* row = table;
  while (row->name != nullptr && std::strncmp(row->name, name, length) != 0) ++row;
  if (row->name != nullptr) selected.row = row;
  return selected;
}

}  // namespace veyra::launcher
