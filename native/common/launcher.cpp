#include <veyra/bundle_codec.h>
#include <veyra/launcher.h>
#include <veyra/app_framework.h>
#include <veyra/platform_log.h>
#include <veyra/tclog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

using veyra::launcher::FailedStart;
using veyra::launcher::PhaseLines;
using veyra::launcher::Variant;

// Launcher state: written by launcher_main before the main loop starts, read by run_testcases.
int tc_arg_count = 0;
const char* tc_name_arg = nullptr;     // argument 1
const char* tc_encoded_arg = nullptr;  // argument 3
const Variant* tc_variant = &veyra::launcher::integration;

constexpr char phase_tag[] = "NativeVRK";
constexpr std::string_view failed_start_text =
    "Unable to execute test cases: ui_app_main API call gets failed";

struct FreeName {
  void operator()(char* p) const noexcept { std::free(p); }
};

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
  std::fclose(log);
  return failure_status(code);
}

}  // namespace

extern "C" int run_testcases(void) {
  const char* name = tc_name_arg;
  std::unique_ptr<char, FreeName> copy;

  if (tc_arg_count > 2) {
    // The name travels in the encoded bundle argument; argument 1 is not consulted.
    if (tc_encoded_arg == nullptr) {
      diagnose("no encoded bundle argument (argument 3); nothing run");
      return -1;
    }
    veyra::codec::Decoded decoded;
    std::string_view value;
    veyra::codec::Error error = veyra::codec::decode_text(tc_encoded_arg, decoded);
    if (error == veyra::codec::Error::none) error = veyra::codec::first_value(decoded.bytes(), value);
    if (error != veyra::codec::Error::none) {
      diagnose("malformed encoded bundle argument", veyra::codec::describe(error));
      return -1;
    }
    copy.reset(strndup(value.data(), value.size()));
    if (copy == nullptr) return -1;
    name = copy.get();
  } else if (name == nullptr) {
    diagnose("no test-case name (argument 1); nothing run");
    return 2;
  }

  const std::size_t length = std::strlen(name);
  const tc_entry* row = tc_array;
  while (row->name != nullptr && std::strncmp(row->name, name, length) != 0) ++row;
  if (row->name == nullptr) return 2;

  phase_line(row->startup != nullptr, "%s : Start up", name);
  if (row->startup != nullptr) row->startup();
  phase_line(true, "%s : Body", name);
  const int result = row->body();
  phase_line(row->cleanup != nullptr, "%s : Clean up", name);
  if (row->cleanup != nullptr) row->cleanup();
  copy.reset();

  veyra::tclog::write_verdict(tc_variant->verdict_file, result);
  return result;
}

namespace veyra::launcher {

int launcher_main(int argc, char** argv, const Variant& variant) {
  tc_variant = &variant;
  tc_arg_count = argc;
  tc_name_arg = argc > 1 ? argv[1] : nullptr;
  tc_encoded_arg = argc > 3 ? argv[3] : nullptr;

  ui_app_lifecycle record{};
  record.create = launcher_app_create;
  const int code = ui_app_main(argc, argv, &record, nullptr);
  if (code == 0) return 0;
  return report_failed_start(code);
}

}  // namespace veyra::launcher
