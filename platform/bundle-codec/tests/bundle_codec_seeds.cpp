// Writes the seed inputs of the codec's fuzz target into the folder named by argument 1: bundles
// of one to eight records with keys and values of several sizes, each serialised (N.raw) and as
// base64 text (N.b64).
#include "veyra/bundle_codec.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::vector<Pairs> bundles() {
  std::vector<Pairs> all = {
      {{"smacktestkey", "ITc_First_p"}},
      {{"k", ""}},
      {{"", "v"}},
      {{"key", std::string(64, 'a')}},
      {{"a", "1"}, {"bb", "22"}, {"ccc", std::string(300, 'c')}},
      {{std::string(200, 'k'), std::string(1000, 'v')}},
  };
  Pairs sizes;
  for (std::size_t i = 0; i < 8; ++i) sizes.emplace_back("key" + std::to_string(i), std::string((1u << i) >> 1, 'x'));
  all.push_back(sizes);
  return all;
}

void write(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  int n = 0;
  for (const Pairs& pairs : bundles()) {
    const std::vector<std::pair<std::string_view, std::string_view>> views(pairs.begin(), pairs.end());
    const auto raw = veyra::codec::serialise(views);
    const auto text = veyra::codec::encode(views);
    if (!raw || !text) return 1;
    write(folder / (std::to_string(n) + ".raw"), {reinterpret_cast<const char*>(raw->data()), raw->size()});
    write(folder / (std::to_string(n) + ".b64"), *text);
    ++n;
  }
  return 0;
}
