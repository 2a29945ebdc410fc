#pragma once
// Device-independent bitmaps from outside (files, the device, callers): the header is checked before
// any pixel is read, and no row is read past the size the header gives.

#include <cstddef>
#include <cstdint>

#include "platform/ui/gdi/Gdi.h"

namespace platform::ui::gdi {

inline constexpr int kMaxBitmapSide = 32768;
inline constexpr int64_t kMaxBitmapPixels = int64_t(1) << 26;

struct DibLayout {
  int width = 0;
  int height = 0;  // rows, always positive
  bool topDown = false;
  int bitsPerPixel = 0;
  size_t stride = 0;  // bytes per row, padded to 4
  const RGBQUAD* colours = nullptr;
  int colourCount = 0;
};

// False when the header is not one we can read: an odd size, compression, depth or table.
bool ParseDib(const BITMAPINFO* info, DibLayout* layout);

// Row `row` (0 = top) of the DIB, columns [x, x + count), as opaque BGRA pixels.
void DecodeDibRow(const DibLayout& layout, const uint8_t* rowBits, int x, int count, uint32_t* out);

// Whether a width and height make a bitmap we allocate.
bool SaneBitmapSize(int width, int height);

}  // namespace platform::ui::gdi
