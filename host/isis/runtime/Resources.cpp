// The runtime's own resources: the check-box pictures of the framework's check list, registered
// when the library is loaded, under the module name "dv1".
#include <cstdint>

#include "platform/ui/Resources.h"

namespace {

constexpr int kSide = 16;
constexpr int kPictures = 6;  // clear, checked; unavailable clear, checked; fixed clear, checked
constexpr uint32_t kMask = 0xFF008080;  // teal, the list's mask colour
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kDark = 0xFF808080;
constexpr uint32_t kLight = 0xFFC0C0C0;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A 13-pixel box at (1, 1) of each 16-pixel picture; the check is a hook of three strokes.
platform::ui::ImageResource CheckPictures() {
  platform::ui::ImageResource image;
  image.width = kSide * kPictures;
  image.height = kSide;
  image.pixels.assign(size_t(image.width) * kSide, kMask);
  for (int p = 0; p < kPictures; ++p) {
    const bool checked = (p % 2) == 1;
    const bool unavailable = p / 2 == 1;
    const bool fixed = p / 2 == 2;
    const uint32_t frame = unavailable ? kDark : kBlack;
    const uint32_t inside = unavailable || fixed ? kLight : kWhite;
    const uint32_t mark = unavailable ? kDark : kBlack;
    auto at = [&](int x, int y) -> uint32_t& { return image.pixels[size_t(y) * size_t(image.width) + size_t(p * kSide + x)]; };
    for (int y = 1; y <= 13; ++y) {
      for (int x = 1; x <= 13; ++x) at(x, y) = (x == 1 || y == 1 || x == 13 || y == 13) ? frame : inside;
    }
    if (!checked) continue;
    for (int k = 0; k < 3; ++k) {
      for (int d = 0; d < 3; ++d) at(4 + k, 6 + k + d) = mark;    // down stroke
      for (int d = 0; d < 3; ++d) at(7 + k, 8 - k + d) = mark;    // up stroke
    }
    for (int d = 0; d < 3; ++d) at(10, 5 + d) = mark;
  }
  return image;
}

const bool g_Registered = [] {
  platform::ui::AddBitmap(platform::ui::RegisterModule("dv1"), "IDC_IMG_CHECKLIST", CheckPictures());
  return true;
}();

}  // namespace
