#pragma once
// Colour or gray: counts the lines of a page that hold colour.
//
// A pixel is colour when its chroma (largest sample minus smallest) is above the largest chroma
// still taken for gray at its lightness (luma 299/587/114): the caller's table in table mode, or
// one level of kChromaForLevel for the whole range in two-level mode (level 1 the most sensitive).
// A line is a colour line when it holds a run of colour pixels a quarter millimetre long (at least
// two), so that the colour fringe of a black stroke or a single noisy pixel does not count. Nor does
// the fringe a horizontal edge leaves, where the three samples are read a little apart down the
// page (the edge of a hole or of the sheet on the dark backing): a colour pixel with gray within
// a third of a millimetre (at least two lines) both above and below it is part of a band too thin
// to be colour, and does not count. A line is judged once the lines below it are in. The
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
  uint32_t fringeLines;  // gray this near above and below: a fringe
};

// The rules a record asks for at the given resolution (a vertical resolution above 4,915,199 is
// refused).
ColorRules RulesOf(const RorUzColorRecord& record, uint32_t xres, uint32_t yres);

class ColorCounter {
 public:
  // Counts the piece's colour lines; a piece of other than 8 bits per sample, or of another width
  // than the page's first, is refused, and so are rules whose fringe differs from the first piece's.
  void Feed(const ImageView& piece, const ColorRules& rules);
  // The page's last lines, with nothing below them.
  void Finish(const ColorRules& rules);
  uint32_t ColorLines() const { return m_ColorLines; }

 private:
  void CheckFringe(const ColorRules& rules) const;
  // One pass: the new line's marks (rgb null: none) and the judgement of the line fringeLines above.
  void Step(const uint8_t* rgb, const ColorRules& rules);
  template <class Count>
  bool StepWith(std::vector<Count>& counts, const uint8_t* rgb, const ColorRules& rules);

  uint32_t m_ColorLines = 0;
  std::vector<uint8_t> m_Scratch;
  // The colour pixels (1) of the line to judge and the fringe lines below it, a ring.
  std::vector<uint8_t> m_Colour;
  // Per column, the colour pixels right above the line to judge, then those in a row up to the
  // newest line, each at most fringeLines: bytes when that fits one.
  std::vector<uint8_t> m_Counts8;
  std::vector<uint16_t> m_Counts16;
  uint32_t m_Width = 0, m_Fringe = 0;
  uint64_t m_Fed = 0, m_Judged = 0;
};

}  // namespace roruz
