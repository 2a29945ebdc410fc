#include "makerlibs/roruz/ColorCounter.h"

#include <algorithm>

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
  rules.fringeLines = std::max<uint32_t>(2, yres / 75);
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
    m_Above.assign(w, rules.fringeLines);
  }
  if (w != m_Width) Fail(kRorUzBadImage);
  if (piece.LineOrder()) m_Scratch.resize(3 * size_t{w});
  for (uint32_t y = 0; y < piece.Height(); ++y) {
    const uint8_t* p = piece.RgbLine(y, m_Scratch.data());
    uint8_t* colour = m_Colour.data() + (m_Fed % ring) * w;
    for (uint32_t x = 0; x < w; ++x, p += 3) {
      const uint8_t hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
      const uint32_t luma = (299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u;
      colour[x] = hi - lo > rules.grayChroma[luma] ? 1 : 0;
    }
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
  const uint8_t* line = m_Colour.data() + (m_Judged % ring) * w;
  const auto below = static_cast<uint32_t>(std::min<uint64_t>(rules.fringeLines, m_Fed - 1 - m_Judged));
  uint32_t run = 0;
  bool found = false;
  for (uint32_t x = 0; x < w; ++x) {
    bool counts = false;
    if (line[x] != 0) {
      const bool grayAbove = m_Above[x] < rules.fringeLines;
      bool grayBelow = false;
      for (uint32_t k = 1; grayAbove && !grayBelow && k <= below; ++k) {
        grayBelow = m_Colour[((m_Judged + k) % ring) * w + x] == 0;
      }
      counts = !(grayAbove && grayBelow);
    }
    run = counts ? run + 1 : 0;
    if (run >= rules.runPixels) found = true;
    m_Above[x] = line[x] != 0 ? std::min(m_Above[x] + 1, rules.fringeLines) : 0;
  }
  if (found) ++m_ColorLines;
  ++m_Judged;
}

}  // namespace roruz
