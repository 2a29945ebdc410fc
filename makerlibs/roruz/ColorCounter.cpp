#include "makerlibs/roruz/ColorCounter.h"

#include <algorithm>

#include "makerlibs/roruz/ColorCountKernel.h"
#include "makerlibs/roruz/Failure.h"

namespace roruz {

namespace {

constexpr uint32_t kDefaultLevel = 2;
constexpr uint32_t kMaxFringeLines = 0xFFFF;
constexpr uint32_t kByteFringe = 0xFF;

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
    m_Fringe = rules.fringeLines;
    m_Colour.assign(size_t{ring} * w, 0);
    // Above the page's first line there is no gray, nor before it.
    if (rules.fringeLines <= kByteFringe) {
      m_Counts8.assign(2 * size_t{w}, static_cast<uint8_t>(rules.fringeLines));
    } else {
      m_Counts16.assign(2 * size_t{w}, static_cast<uint16_t>(rules.fringeLines));
    }
  }
  if (w != m_Width) Fail(kRorUzBadImage);
  CheckFringe(rules);
  if (piece.LineOrder()) m_Scratch.resize(3 * size_t{w});
  for (uint32_t y = 0; y < piece.Height(); ++y) Step(piece.RgbLine(y, m_Scratch.data()), rules);
}

void ColorCounter::Finish(const ColorRules& rules) {
  if (m_Fed != 0) CheckFringe(rules);
  while (m_Judged < m_Fed) Step(nullptr, rules);
}

// The held lines and counts are sized by the first piece's fringe: a record whose resolution
// changes in the middle of a page would have them read past their ends.
void ColorCounter::CheckFringe(const ColorRules& rules) const {
  if (rules.fringeLines != m_Fringe) Fail(kRorUzBadRecord);
}

void ColorCounter::Step(const uint8_t* rgb, const ColorRules& rules) {
  const bool counts = rules.fringeLines <= kByteFringe ? StepWith(m_Counts8, rgb, rules) : StepWith(m_Counts16, rgb, rules);
  if (counts) ++m_ColorLines;
}

template <class Count>
bool ColorCounter::StepWith(std::vector<Count>& counts, const uint8_t* rgb, const ColorRules& rules) {
  const uint32_t w = m_Width;
  const uint32_t ring = rules.fringeLines + 1;
  const uint64_t fed = m_Fed + (rgb != nullptr ? 1 : 0);
  // A line is judged once fringeLines lines are in below it, or at the page's end.
  const bool judge = rgb == nullptr || fed - m_Judged > rules.fringeLines;
  const ColourStep<Count> step{
      .rgb = rgb,
      .mark = rgb != nullptr ? m_Colour.data() + (m_Fed % ring) * w : nullptr,
      .line = judge ? m_Colour.data() + (m_Judged % ring) * w : nullptr,
      .above = counts.data(),
      .sinceGray = counts.data() + w,
      .belowCount = judge ? static_cast<uint32_t>(fed - 1 - m_Judged) : 0,
      .w = w};
  const bool colour = MarkAndJudgeColourLine(step, rules.grayChroma, rules.fringeLines, rules.runPixels);
  m_Fed = fed;
  if (judge) ++m_Judged;
  return colour;
}

}  // namespace roruz
