// The text binarisation of BinalizeRectEx (mode 8) and the slice level of a brightness.
//
// Slice level: the driver binarises the grays the device would otherwise binarise itself (deskew
// straightens a page read in gray first) and passes 255 - brightness. The level is the device's
// own for that brightness, so that the page comes out the same either way: 245 at brightness 0,
// one less for each further brightness but at the listed ones, where it repeats.
//
// Method: a pixel's level v is sharpened against the mean m of its left and right neighbours,
// v' = v + (v - m) x contrast / 4, so that thin strokes and the edges of glyphs stand out from a
// paper that is not quite white; v' at or above the slice level is white (a set bit, as every
// bi-level output of this library). Only the pixel's own line is read: pieces of any height give
// the page's bytes.

#include <algorithm>
#include <array>

#include "makerlibs/roruz/Binalize.h"
#include "makerlibs/roruz/ExportGuard.h"
#include "makerlibs/roruz/ImageRows.h"

namespace roruz {

void BinalizeText(const ImageRows& in, const ImageRows& out, const RorUzBinalizeRecord& record) {
  const int32_t slice = static_cast<int32_t>(std::min<uint32_t>(record.Slice1, 256));
  const int32_t contrast = static_cast<int32_t>(std::clamp<uint32_t>(record.Slice2, 1, 7));
  const uint32_t width = in.Width();
  for (uint32_t y = 0; y < in.Height(); ++y) {
    const uint8_t* p = in.Row(y);
    uint8_t* o = out.Row(y);
    uint32_t bits = 0;
    for (uint32_t x = 0; x < width; ++x) {
      const int32_t left = p[x == 0 ? 0 : x - 1], right = p[x + 1 < width ? x + 1 : x];
      const int32_t v = p[x];
      // 4 v' = 4 v + (2 v - left - right) x contrast / 2
      const int32_t sharpened4 = 4 * v + (2 * v - left - right) * contrast / 2;
      bits = (bits << 1) | (sharpened4 >= 4 * slice ? 1u : 0u);
      if ((x & 7) == 7) o[x >> 3] = static_cast<uint8_t>(bits), bits = 0;
    }
    if (const uint32_t rest = width & 7; rest != 0) o[width >> 3] = static_cast<uint8_t>(bits << (8 - rest));
  }
}

namespace {

constexpr std::array<uint8_t, 50> kRepeatsAt = {
    5,   14,  23,  32,  41,  50,  59,  68,  78,  87,  96,  105, 114, 123, 128, 130, 134,
    138, 141, 145, 148, 152, 156, 159, 163, 167, 170, 174, 177, 181, 185, 188, 192, 196,
    199, 203, 207, 210, 214, 217, 221, 225, 228, 232, 236, 239, 243, 246, 250, 254,
};

constexpr std::array<uint8_t, 256> MakeSliceLevels() {
  std::array<uint8_t, 256> levels{};
  levels[0] = 245;
  for (int b = 1; b < 256; ++b) {
    const bool repeats = std::find(kRepeatsAt.begin(), kRepeatsAt.end(), b) != kRepeatsAt.end();
    levels[b] = static_cast<uint8_t>(repeats ? levels[b - 1] : levels[b - 1] - 1);
  }
  return levels;
}

// By brightness.
constexpr std::array<uint8_t, 256> kSliceLevels = MakeSliceLevels();
static_assert(kSliceLevels[128] == 132 && kSliceLevels[255] == 40);

}  // namespace

}  // namespace roruz

using namespace roruz;

RORUZ_EXPORT int32_t BrightnessToSlicelevel(int32_t inverseBrightness) {
  int32_t level = 0;
  GuardExport([&] { level = kSliceLevels[255 - std::clamp(inverseBrightness, 0, 255)]; });
  return level;
}
