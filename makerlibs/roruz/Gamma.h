#pragma once
// Tone curves and their application.
//
// GetGammaData fills `levels` entries (entry i for the input level i x 255 / (levels - 1)) with
// one of the M-470's curves, by kind (b = brightness offset + 128, held to 0..255; L = contrast
// level, held to 1..7; x = the input level / 255; each value + 0.5, held to 0..255, truncated):
//   kGammaColor, kGammaHalftone:  x^(1/2.2) K1[L] 345 - 55 + (b - 128) 128 / 127 + O1[L]
//   kGammaGray:                   x^(1/1.2) K2[L] 290 + (b - 128) 128 / 127 + 8 + O2[L]
//   kGammaBinary:                 x^(1/G3[L]) 280 + O3[L]
// GammaFuncEx maps every sample through its channel's table (256 entries): an 8-bit gray image
// through Red, a 24-bit one through Red, Green and Blue (pixel or line order).

#include <cstdint>

#include "makerlibs/roruz/RorUz.h"

namespace roruz {

void FillGammaTable(uint8_t* table, uint32_t levels, uint32_t bits, uint32_t kind, int32_t brightnessOffset,
                    uint32_t contrastLevel);
void ApplyGamma(RorUzImageInfo* dst, const RorUzImageInfo* src, const RorUzGammaRecord& record);

}  // namespace roruz
