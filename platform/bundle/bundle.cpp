#include "veyra/bundle.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "standin.h"
#include "veyra/bundle_codec.h"

struct veyra_bundle {
  std::vector<veyra::codec::Record> records;
};

namespace {

// Live bundles: a stale or foreign handle is rejected, never dereferenced.
struct Registry {
  std::mutex lock;
  std::set<const bundle*> live;
};

Registry& registry() {
  static Registry r;
  return r;
}

bool is_live(const bundle* b) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  return r.live.contains(b);
}

std::string quoted(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

bundle* fail(const std::string& args, const std::string& why) {
  veyra::standin::trace("bundle_import_from_argv", args, "null (" + why + ")");
  return nullptr;
}

}  // namespace

extern "C" bundle* bundle_import_from_argv(int argc, char** argv) {
  const std::string args = "argc=" + std::to_string(argc);
  if (const auto forced = veyra::standin::forced_result("bundle_import_from_argv"); forced && *forced != 0)
    return fail(args, "forced " + std::to_string(*forced));
  if (argc < 1 || !argv) return fail(args, "no argument vector");

  const char* text = nullptr;
  // The bound i + 1 < argc keeps argv[i + 1] inside the vector, so a marker in last place counts
  // as absent. With program NAME marker ENCODED, argc is 4, the match is at i = 2 and text is
  // argv[3].
  for (int i = 1; i + 1 < argc && !text; ++i)
    if (argv[i] && std::strcmp(argv[i], VEYRA_BUNDLE_ARGV_MARKER) == 0) text = argv[i + 1];
  if (!text) return fail(args, "no " VEYRA_BUNDLE_ARGV_MARKER " argument");

  veyra::codec::Decoded decoded;
  // Held by unique_ptr so that a failed decode frees the partly filled bundle.
  auto made = std::make_unique<bundle>();
  auto error = veyra::codec::decode_text(text, decoded);
  if (error == veyra::codec::Error::none) error = veyra::codec::records(decoded.bytes(), made->records);
  if (error != veyra::codec::Error::none) return fail(args, veyra::codec::describe(error));

  bundle* b = made.release();
  {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.live.insert(b);
  }
  veyra::standin::trace("bundle_import_from_argv", args, "bundle(" + std::to_string(b->records.size()) + " records)");
  return b;
}

extern "C" const char* bundle_get_val(bundle* b, const char* key) {
  const std::string args = std::string(b ? "bundle" : "null") + ", " + quoted(key);
  const char* value = nullptr;
  const auto forced = veyra::standin::forced_result("bundle_get_val");
  if ((!forced || *forced == 0) && key && is_live(b)) {
    // With duplicate keys the first record wins.
    for (const auto& record : b->records)
      if (record.key == key) {
        value = record.value.c_str();
        break;
      }
  }
  veyra::standin::trace("bundle_get_val", args, quoted(value));
  return value;
}

extern "C" int bundle_free(bundle* b) {
  bool was_live = false;
  {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Erasing under the lock settles ownership: of two calls with the same handle only one gets 1
    // and deletes.
    was_live = r.live.erase(b) == 1;
  }
  if (was_live) delete b;
  const int result = was_live ? BUNDLE_ERROR_NONE : BUNDLE_ERROR_INVALID_PARAMETER;
  veyra::standin::trace("bundle_free", b ? "bundle" : "null", std::to_string(result));
  return result;
}
