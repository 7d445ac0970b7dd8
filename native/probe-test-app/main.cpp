// Console test application: runs the case named exactly by argument 1, or, with more
// arguments, by the "smacktestkey" value of the bundle carried in them.
#include <veyra/bundle.h>
#include <veyra/standard_descriptors.h>
#include <veyra/tc_entry.h>
#include <veyra/tclog.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr char verdict_file[] = "/tmp/tcresult";
constexpr char name_key[] = "smacktestkey";
constexpr int no_case = 2;

struct FreeBundle {
  void operator()(bundle* b) const noexcept { bundle_free(b); }
};
using Bundle = std::unique_ptr<bundle, FreeBundle>;

int usage(const char* program) {
  std::printf("Usage: %s <testcase name>\n", program != nullptr ? program : "probe-test-app");
  return no_case;
}

}  // namespace

int main(int argc, char** argv) {
  veyra::ensure_standard_descriptors();
  if (argc <= 1) return usage(argc == 1 ? argv[0] : nullptr);

  Bundle held;
  const char* name = argv[1];
  if (argc > 2) {
    // A bundle that cannot be imported or carries no name leaves nothing to run.
    held.reset(bundle_import_from_argv(argc, argv));
    name = held != nullptr ? bundle_get_val(held.get(), name_key) : nullptr;
    if (name == nullptr) return usage(argv[0]);
  }

  for (const tc_entry* row = tc_array; row->name != nullptr; ++row) {
    if (std::strcmp(row->name, name) != 0) continue;
    if (row->startup != nullptr) row->startup();
    const int result = row->body();
    if (row->cleanup != nullptr) row->cleanup();
    held.reset();
    veyra::tclog::write_verdict(verdict_file, result);
    return result;
  }

  std::printf("Unknown testcase name: \"%s\"\n", name);
  return no_case;  // the bundle, if any, is freed after the line that shows its value
}
