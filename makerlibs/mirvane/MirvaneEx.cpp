// Mirvane_Ex: the fast table binarisation (see MirvaneEx.h). Eight pixels make a byte through the
// table, without a branch on the data.

#include "makerlibs/mirvane/MirvaneEx.h"

#include <array>

// Thresholds 8-bit gray lines into 1-bit lines, a set bit for white and the leftmost pixel in the
// top bit. The size check asks for full strides on all lines but the last, which needs just its
// used bytes. Brightness works against the threshold: 100 makes levels from 155 up white, and 0
// stands for 128, giving 127. Pixels left over after the groups of eight fill a last byte padded
// with 0, without reading past the width. Bad arguments return -1 before anything is written; a
// height of 0 succeeds.
MIRVANE_EXPORT int32_t Table_Bina_Ex(MirvaneSource source, MirvaneDestination destination, int32_t brightness) {
  if (source.Buffer == nullptr || destination.Buffer == nullptr || source.Width <= 0 || source.Height < 0 ||
      brightness < 0 || brightness > 255 || source.Sync < source.Width || destination.Sync < (source.Width + 7) / 8) {
    return -1;
  }
  if (source.Height > 0 &&
      uint64_t(destination.Sync) * uint64_t(source.Height - 1) + uint64_t(source.Width + 7) / 8 > destination.Size) {
    return -1;
  }
  const int32_t slice = 255 - (brightness == 0 ? 128 : brightness);
  std::array<uint8_t, 256> white{};
  for (int32_t v = 0; v < 256; ++v) white[v] = v >= slice ? 1 : 0;
  const int32_t width = source.Width;
  for (int32_t y = 0; y < source.Height; ++y) {
    const uint8_t* p = source.Buffer + int64_t{source.Sync} * y;
    uint8_t* o = destination.Buffer + int64_t{destination.Sync} * y;
    int32_t x = 0;
    for (; x + 8 <= width; x += 8, p += 8) {
      *o++ = static_cast<uint8_t>(white[p[0]] << 7 | white[p[1]] << 6 | white[p[2]] << 5 | white[p[3]] << 4 |
                                  white[p[4]] << 3 | white[p[5]] << 2 | white[p[6]] << 1 | white[p[7]]);
    }
    if (x < width) {
      uint32_t bits = 0;
      for (int32_t k = 0; k < 8; ++k) bits = bits << 1 | (x + k < width ? white[p[k]] : 0u);
      *o = static_cast<uint8_t>(bits);
    }
  }
  return 1;
}
