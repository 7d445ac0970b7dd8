// Writes the seed inputs of the launcher's fuzz target into the folder named by argument 1: the
// arguments after the program name, separated by NUL bytes, by name and with encoded bundles.
#include <veyra/bundle_codec.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string bundle(std::vector<std::pair<std::string_view, std::string_view>> pairs) {
  return veyra::codec::encode(pairs).value_or("");
}

std::string joined(const std::vector<std::string>& arguments) {
  std::string bytes;
  for (const std::string& argument : arguments) {
    if (!bytes.empty()) bytes.push_back('\0');
    bytes += argument;
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  const std::string marker = "__VEYRA_BUNDLE__";
  const std::vector<std::vector<std::string>> seeds = {
      {"fixture_pass"},
      {"fixture_"},
      {""},
      {"fixture_pass", marker},
      {"x", marker, bundle({{"smacktestkey", "fixture_seven"}})},
      {"x", marker, bundle({{"k", "fixture_f"}, {"other", "fixture_pass"}})},
      {"x", marker, bundle({{"k", ""}}), "z"},
      {"x", marker, bundle({{std::string(40, 'k'), "other"}}), "y", "z"},
  };
  int n = 0;
  for (const auto& arguments : seeds) {
    const std::string bytes = joined(arguments);
    std::ofstream(folder / std::to_string(n++), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
