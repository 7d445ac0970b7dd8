// Widget service stand-in: pixel sizes of the widget size types.
#include <veyra/widget_service.h>

#include <string>

#include "standin.h"

namespace {

// For example, type 0x20 is four cells by three: 175 + 3 * 179 = 712 wide and 175 + 2 * 179 = 533
// high.
struct Size {
  int type;
  int width;
  int height;
};

// One size per type: a 1x1 cell is 175 pixels, cells add 179 pixels each.
constexpr Size sizes[] = {
    {0x01, 175, 175}, {0x02, 354, 175}, {0x04, 354, 354}, {0x08, 712, 175},
    {0x10, 712, 354}, {0x20, 712, 533}, {0x40, 712, 712},
};

// Tells the trace only whether a pointer was given; the value behind it may not be set yet.
std::string out(const int* p) { return p ? "out" : "null"; }

}  // namespace

// A forced result comes first and writes nothing. Otherwise both pointers must be given and the
// type must equal a table entry, so the outputs are set together or not at all.
extern "C" int widget_service_get_size(int type, int* width, int* height) {
  const std::string args = std::to_string(type) + ", " + out(width) + ", " + out(height);
  if (const auto forced = veyra::standin::forced_result("widget_service_get_size")) {
    veyra::standin::trace("widget_service_get_size", args, std::to_string(*forced) + " (forced)");
    return *forced;
  }
  if (width != nullptr && height != nullptr) {
    for (const Size& size : sizes) {
      if (size.type != type) continue;
      *width = size.width;
      *height = size.height;
      veyra::standin::trace("widget_service_get_size", args,
                            "0 " + std::to_string(size.width) + "x" + std::to_string(size.height));
      return WIDGET_ERROR_NONE;
    }
  }
  veyra::standin::trace("widget_service_get_size", args, std::to_string(WIDGET_ERROR_INVALID_PARAMETER));
  return WIDGET_ERROR_INVALID_PARAMETER;
}
