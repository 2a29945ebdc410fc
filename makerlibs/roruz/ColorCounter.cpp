#include "makerlibs/roruz/ColorCounter.h"

#include <algorithm>

#include "makerlibs/roruz/ColorCountKernel.h"
#include "makerlibs/roruz/Failure.h"

namespace roruz {

namespace {

constexpr uint32_t kDefaultLevel = 2;
constexpr uint32_t kMaxFringeLines = 0xFFFF;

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
  rules.fringeLines = std::max<uint32_t>(2, yres / 75);
  // The counts of colour above each column are kept in 16 bits: a resolution of millions of lines
  // an inch is no scan's, and would need gigabytes of held lines.
  if (rules.fringeLines > kMaxFringeLines) Fail(kRorUzBadRecord);
  return rules;
}

void ColorCounter::Feed(const ImageView& piece, const ColorRules& rules) {
  if (piece.Empty()) return;
  if (piece.Bps() != 8) Fail(kRorUzBadImage);
  if (piece.Spp() == 1) return;
  const uint32_t w = piece.Width();
  const uint32_t ring = rules.fringeLines + 1;
  if (m_Fed == 0) {
    m_Width = w;
    m_Colour.assign(size_t{ring} * w, 0);
    // Above the page's first line there is no gray.
    m_Above.assign(w, static_cast<uint16_t>(rules.fringeLines));
    m_Below.resize(rules.fringeLines);
  }
  if (w != m_Width) Fail(kRorUzBadImage);
  if (piece.LineOrder()) m_Scratch.resize(3 * size_t{w});
  for (uint32_t y = 0; y < piece.Height(); ++y) {
    MarkColourPixels(piece.RgbLine(y, m_Scratch.data()), m_Colour.data() + (m_Fed % ring) * w, w, rules.grayChroma);
    ++m_Fed;
    if (m_Fed - m_Judged > rules.fringeLines) Judge(rules);
  }
}

void ColorCounter::Finish(const ColorRules& rules) {
  while (m_Judged < m_Fed) Judge(rules);
}

void ColorCounter::Judge(const ColorRules& rules) {
  const uint32_t w = m_Width;
  const uint32_t ring = rules.fringeLines + 1;
  const auto below = static_cast<uint32_t>(std::min<uint64_t>(rules.fringeLines, m_Fed - 1 - m_Judged));
  for (uint32_t k = 0; k < below; ++k) m_Below[k] = m_Colour.data() + ((m_Judged + 1 + k) % ring) * w;
  const ColourLines lines{.line = m_Colour.data() + (m_Judged % ring) * w, .below = m_Below.data(), .belowCount = below, .w = w};
  if (JudgeColourLine(lines, m_Above.data(), rules.fringeLines, rules.runPixels)) ++m_ColorLines;
  ++m_Judged;
}

}  // namespace roruz
