// The native launcher: one core, parameterised by a module's variant.
//
// A module provides only `tc_array` (veyra/tc_entry.h); veyra_native_module() in CMake generates
// its `main`, which calls launcher_main() with the variant named there.
#pragma once

#include <veyra/tc_entry.h>

extern "C" {

// Runs the selected row's startup, body and cleanup and writes the verdict file.
// Returns the body's result; 2 when no row matches or no name is given; -1 when the encoded
// bundle argument is missing or malformed (nothing is run, the verdict file is untouched).
int run_testcases(void);

}  // extern "C"

namespace veyra::launcher {

// Which phase lines ("%s : Start up", "%s : Body", "%s : Clean up") reach the platform log.
enum class PhaseLines {
  when_present,  // start-up and clean-up lines only for rows that have them
  always,        // all three lines, whether or not the row has a startup or cleanup
  none,          // the module does not use the platform log
};

// How main reports a failed ui_app_main.
enum class FailedStart {
  append_log,          // append the text and the two characters \n to /tmp/tclog
  print_stdout,        // print the text and the two characters \n to standard output
  append_log_leading,  // append \n (two characters), the text and a newline to /tmp/tclog
};

struct Variant {
  PhaseLines phase_lines;
  const char* verdict_file;
  FailedStart failed_start;
};

// The four launcher variants; veyra_native_module(VARIANT ...) names them without the suffix.
inline constexpr Variant integration{PhaseLines::when_present, "/tmp/tcresult", FailedStart::append_log};
inline constexpr Variant widget_viewer{PhaseLines::always, "/tmp/tcresult", FailedStart::append_log};
inline constexpr Variant unit{PhaseLines::always, "/tmp/utcresult", FailedStart::print_stdout};
inline constexpr Variant storage{PhaseLines::none, "/tmp/tcresult", FailedStart::append_log_leading};

// The module's main: first puts /dev/null on closed standard descriptors, then stores the
// arguments, runs the application main loop whose create callback runs run_testcases(), and
// returns the exit status (never a code that exits as 0 when the start failed).
int launcher_main(int argc, char** argv, const Variant& variant);

}  // namespace veyra::launcher
