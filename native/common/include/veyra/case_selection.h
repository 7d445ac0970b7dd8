// The launcher's argument handling and row lookup, without running anything: what run_testcases
// (veyra/launcher.h) selects. A library of its own, which the launcher's fuzz target links alone.
#pragma once

#include <veyra/tc_entry.h>

#include <memory>

namespace veyra::launcher {

// The arguments main keeps for run_testcases: the count, argument 1 and argument 3, each only
// when the count includes it.
struct Arguments {
  int count = 0;
  const char* name = nullptr;
  const char* encoded = nullptr;
};

Arguments keep_arguments(int argc, char** argv) noexcept;

struct FreeName {
  void operator()(char* name) const noexcept;
};

// What the arguments select in `table`: the first row that begins with the name, which is
// argument 1, or with more than two arguments the first value of the encoded bundle argument,
// copied. Without a row, `result` is what run_testcases returns and `problem` (with `detail`,
// when set) the line it writes on standard error, if any.
struct Selection {
  const tc_entry* row = nullptr;
  const char* name = nullptr;            // null when there was no name to look up
  std::unique_ptr<char, FreeName> copy;  // the decoded name, which `name` then points to
  int result = 2;
  const char* problem = nullptr;
  const char* detail = nullptr;
};

Selection select_case(const Arguments& arguments, const tc_entry* table);

}  // namespace veyra::launcher
