#pragma once
// Colour or gray: counts the lines of a page that hold colour.
//
// A pixel is colour when its chroma (largest sample minus smallest) is above the largest chroma
// still taken for gray at its lightness (luma 299/587/114): the caller's table in table mode, or
// one level of kChromaForLevel for the whole range in two-level mode (level 1 the most sensitive).
// A line is a colour line when it holds a run of colour pixels a quarter millimetre long (at least
// two), so that the colour fringe of a black stroke or a single noisy pixel does not count. The
// page is colour when its colour lines add up to the amount of level 2: kAmountTenthMm[level]
// tenths of a millimetre of the page's length (level 0 counts as the default 2). Gray images
// (one sample per pixel) have no colour.

#include <array>
#include <cstdint>
#include <vector>

#include "makerlibs/roruz/ImageAccess.h"
#include "makerlibs/roruz/RorUz.h"

namespace roruz {

inline constexpr std::array<uint8_t, 8> kChromaForLevel = {13, 8, 13, 20, 28, 38, 47, 56};
inline constexpr std::array<uint32_t, 8> kAmountTenthMm = {10, 5, 10, 20, 30, 50, 70, 100};

struct ColorRules {
  std::array<uint8_t, 256> grayChroma;  // by lightness
  uint32_t runPixels;
  uint32_t linesNeeded;
};

// The rules a record asks for at the given resolution.
ColorRules RulesOf(const RorUzColorRecord& record, uint32_t xres, uint32_t yres);

class ColorCounter {
 public:
  // Counts the piece's colour lines; a piece of other than 8 bits per sample is refused.
  void Feed(const ImageView& piece, const ColorRules& rules);
  uint32_t ColorLines() const { return m_ColorLines; }

 private:
  uint32_t m_ColorLines = 0;
  std::vector<uint8_t> m_Scratch;
};

}  // namespace roruz
