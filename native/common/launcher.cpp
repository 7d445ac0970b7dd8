#include <veyra/launcher.h>
#include <veyra/app_framework.h>
#include <veyra/case_selection.h>
#include <veyra/platform_log.h>
#include <veyra/standard_descriptors.h>
#include <veyra/tclog.h>

#include <cstdio>
#include <string_view>

namespace {

using veyra::launcher::FailedStart;
using veyra::launcher::PhaseLines;
using veyra::launcher::Variant;

// Launcher state: written by launcher_main before the main loop starts, read by run_testcases.
int tc_arg_count = 0;
const char* tc_name_arg = nullptr;     // argument 1
const char* tc_encoded_arg = nullptr;  // argument 3
// Holds only the address, so the variant given to launcher_main must live until the launcher has
// finished.
const Variant* tc_variant = &veyra::launcher::integration;

constexpr char phase_tag[] = "NativeVRK";
constexpr std::string_view failed_start_text =
    "Unable to execute test cases: ui_app_main API call gets failed";

void diagnose(const char* what, const char* detail = nullptr) {
  if (detail != nullptr)
    std::fprintf(stderr, "native launcher: %s: %s\n", what, detail);
  else
    std::fprintf(stderr, "native launcher: %s\n", what);
}

void phase_line(bool present, const char* format, const char* name) {
  const PhaseLines policy = tc_variant->phase_lines;
  if (policy == PhaseLines::none || (policy == PhaseLines::when_present && !present)) return;
  dlog_print(PLATFORM_LOG_INFO, phase_tag, format, name);
}

bool launcher_app_create(void*) {
  run_testcases();
  return false;
}

// A failed start must not exit as success: exit statuses keep only the low 8 bits.
int failure_status(int code) { return (code & 0xff) == 0 ? 1 : code; }

void write_all(FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

int report_failed_start(int code) {
  if (tc_variant->failed_start == FailedStart::print_stdout) {
    write_all(stdout, failed_start_text);
    write_all(stdout, "\\n");
    std::fflush(stdout);
    return failure_status(code);
  }
  FILE* log = veyra::tclog::open_fixed(veyra::tclog::path, "a");
  if (log == nullptr) return 1;
  if (tc_variant->failed_start == FailedStart::append_log_leading) {
    write_all(log, "\\n");
    write_all(log, failed_start_text);
    write_all(log, "\n");
  } else {
    write_all(log, failed_start_text);
    write_all(log, "\\n");
  }
  veyra::tclog::close_fixed(log, veyra::tclog::path);
  return failure_status(code);
}

}  // namespace

extern "C" int run_testcases(void) {
  // Must stay alive while the phases run, since name may point into its copy.
  veyra::launcher::Selection selected =
      veyra::launcher::select_case({tc_arg_count, tc_name_arg, tc_encoded_arg}, tc_array);
  if (selected.problem != nullptr) diagnose(selected.problem, selected.detail);
  const tc_entry* const row = selected.row;
  // Leaves before any phase, so the verdict file keeps its earlier content for 2 as well as for
  // -1.
  if (row == nullptr) return selected.result;
  const char* const name = selected.name;

  phase_line(row->startup != nullptr, "%s : Start up", name);
  if (row->startup != nullptr) row->startup();
  phase_line(true, "%s : Body", name);
  const int result = row->body();
  phase_line(row->cleanup != nullptr, "%s : Clean up", name);
  if (row->cleanup != nullptr) row->cleanup();
  selected.copy.reset();

  // Written only after the cleanup has returned, so a cleanup that ends the process leaves no
  // verdict from this run.
  veyra::tclog::write_verdict(tc_variant->verdict_file, result);
  return result;
}

namespace veyra::launcher {

int launcher_main(int argc, char** argv, const Variant& variant) {
  veyra::ensure_standard_descriptors();
  tc_variant = &variant;
  const Arguments kept = keep_arguments(argc, argv);
  tc_arg_count = kept.count;
  tc_name_arg = kept.name;
  tc_encoded_arg = kept.encoded;

  ui_app_lifecycle record{};
  record.create = launcher_app_create;
  const int code = ui_app_main(argc, argv, &record, nullptr);
  if (code == 0) return 0;
  return report_failed_start(code);
}

}  // namespace veyra::launcher
