// veyra-bundle-encode KEY VALUE [KEY VALUE...]: prints the encoded bundle of the pairs.
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "veyra/bundle_codec.h"

int main(int argc, char** argv) {
  // argc counts the program name, so complete pairs make it odd: one pair gives 3, two give 5, and
  // 4 means a key without its value.
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: %s KEY VALUE [KEY VALUE...]\n", argv[0]);
    return 2;
  }
  // Views into argv, which lasts until main returns.
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  for (int i = 1; i + 1 < argc; i += 2) pairs.emplace_back(argv[i], argv[i + 1]);
  const auto text = veyra::codec::encode(pairs);
  if (!text) {
    std::fprintf(stderr, "%s: a key or value is too long\n", argv[0]);
    return 1;
  }
  std::printf("%s\n", text->c_str());
  return 0;
}
