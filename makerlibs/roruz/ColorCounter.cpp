#include "makerlibs/roruz/ColorCounter.h"

#include <algorithm>

#include "makerlibs/roruz/ColorRunKernel.h"
#include "makerlibs/roruz/Failure.h"

namespace roruz {

namespace {

constexpr uint32_t kDefaultLevel = 2;

uint32_t LevelOf(uint32_t level) { return level >= 1 && level <= 7 ? level : kDefaultLevel; }

}  // namespace

ColorRules RulesOf(const RorUzColorRecord& record, uint32_t xres, uint32_t yres) {
  ColorRules rules{};
  if (record.ThresholdMode == kColorThresholdTable) {
    std::copy(std::begin(record.Table), std::end(record.Table), rules.grayChroma.begin());
  } else {
    rules.grayChroma.fill(kChromaForLevel[LevelOf(record.Level1)]);
  }
  rules.runPixels = std::max<uint32_t>(2, xres / 100);
  const uint64_t tenths = kAmountTenthMm[LevelOf(record.Level2)];
  rules.linesNeeded = static_cast<uint32_t>(std::max<uint64_t>(1, (tenths * yres + 253) / 254));
  return rules;
}

void ColorCounter::Feed(const ImageView& piece, const ColorRules& rules) {
  if (piece.Empty()) return;
  if (piece.Bps() != 8) Fail(kRorUzBadImage);
  if (piece.Spp() == 1) return;
  const uint32_t w = piece.Width();
  if (piece.LineOrder()) m_Scratch.resize(3 * size_t{w});
  for (uint32_t y = 0; y < piece.Height(); ++y) {
    if (HasColourRun(piece.RgbLine(y, m_Scratch.data()), w, rules.grayChroma, rules.runPixels)) ++m_ColorLines;
  }
}

}  // namespace roruz
