/*
 * Converts 24-bit pixel-ordered images to sRGB in place, line by line. One overload consults the
 * filter key for the cancel switch and the matrix, then hands over to the other, which checks the
 * buffer and runs the lines. Images of another format count as success and stay untouched.
 */
#include "virtualscan/image/SRGBConversion.h"

#include <algorithm>
#include <cstdio>

#include "virtualscan/log/COxaLog.h"
#include "virtualscan/raster/ColorLine.h"
#include "virtualscan/raster/ImageRaster.h"
#include "virtualscan/settings/OxaRegistry.h"
#include "virtualscan/settings/RegistryValues.h"

namespace {

uint32_t FilterValue(const COxaRegistry& key, const char* name) {
  return ReadVsRegistryValue(key, VsRegistryKey::Filter, name);
}

}  // namespace

std::array<int32_t, 9> SRGBMatrixFromKey(const COxaRegistry& filterKey) {
  std::array<int32_t, 9> m;
  std::copy(std::begin(kSRGBMatrix), std::end(kSRGBMatrix), m.begin());
  if (FilterValue(filterKey, "CustomSRGB") == 0) return m;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      char name[16];
      std::snprintf(name, sizeof name, "FeederSRGB%d%d", row, column);
      // Registry values are read unsigned; the cast lets negative coefficients through, 0xFFFFFFFF
      // becoming -1.
      m[3 * row + column] = static_cast<int32_t>(FilterValue(filterKey, name));
    }
  }
  return m;
}

bool SRGBConvertImage(COxaImageRaster& image, const COxaRegistry& filterKey) {
  const VSImageInfo& info = image.Info();
  if (FilterValue(filterKey, "CancelSRGB") != 0 || info.Bps * info.Spp != 24 || info.Order != PIXEL_ORDER) return true;
  return SRGBConvertImage(image, SRGBMatrixFromKey(filterKey));
}

bool SRGBConvertImage(COxaImageRaster& image, const std::array<int32_t, 9>& matrix) {
  const VSImageInfo& info = image.Info();
  // Checked again because callers with a matrix of their own enter here directly.
  if (info.Bps * info.Spp != 24 || info.Order != PIXEL_ORDER) return true;
  if (image.GetSize() == 0 || info.Height == 0) return true;
  // Each line must hold its pixels, so a width of 100 needs a Sync of at least 300. The products
  // are taken in 64 bits so that large sizes cannot wrap past the check.
  if (info.Sync < uint64_t{info.Width} * 3 || uint64_t{info.Sync} * info.Height > image.GetSize()) return false;
  uint8_t* bytes = image.GetBuffer();
  if (!bytes) return false;
  COxaLog::GetInstance()->WriteLine("COxaBriskoFilter::SRGBConversion Start");
  for (uint32_t y = 0; y < info.Height; ++y) ConvertLineToSRGB(bytes + size_t{y} * info.Sync, info.Width, matrix.data());
  COxaLog::GetInstance()->WriteLine("COxaBriskoFilter::SRGBConversion End");
  return true;
}
