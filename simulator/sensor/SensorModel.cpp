#include "simulator/sensor/SensorModel.h"

#include <algorithm>
#include <cmath>

namespace m470sim::sensor {

namespace {

constexpr double kGainLimit = 78.0;
constexpr double kOffsetZero = 128.0;
// The channel amplifier's scale: the tool's gain search assumes amplification 1 / (335 - k).
constexpr double kChannelScale = 335.0;

// A repeatable value in -1..1 for a column: the sensor's chips differ, smoothly within a chip.
double Variation(uint32_t seed, uint32_t side, uint32_t channel, uint32_t x) {
  const double t = static_cast<double>(x);
  const double phase = static_cast<double>((seed * 7919u + side * 104729u + channel * 1299709u) % 1000u) / 159.0;
  return 0.6 * std::sin(t / 97.0 + phase) + 0.4 * std::sin(t / 13.0 + 2.0 * phase);
}

}  // namespace

const std::vector<SensorModel::Column>& SensorModel::Columns(uint32_t px) const {
  if (m_ColumnsPx != px || m_Columns.empty()) {
    const SensorProfile& p = *m_Profile;
    m_Columns.resize(size_t{2} * px);
    for (uint32_t side = 0; side < 2; ++side) {
      for (uint32_t x = 0; x < px; ++x) {
        Column& col = m_Columns[size_t{side} * px + x];
        col.dark = p.darkLevel + p.darkSpread * Variation(p.seed, side, 3, x);
        for (uint32_t c = 0; c < 3; ++c) {
          col.response[c] = p.response[c] * (1.0 + p.responseSpread * Variation(p.seed, side, c, x));
        }
      }
    }
    m_ColumnsPx = px;
  }
  return m_Columns;
}

void SensorModel::Expose(uint32_t side, uint32_t planes, uint32_t px, uint32_t xres, uint32_t bits, bool lampsOn,
                         uint16_t* levels, uint8_t grayLamps) const {
  const size_t count = size_t{planes} * px;
  if (!m_Profile) {
    if (!lampsOn) std::fill(levels, levels + count, uint16_t{0});
    return;
  }
  const wire::AdjustSide& reg = side == 0 ? m_Adjust.front : m_Adjust.back;
  const double g = std::min<double>(reg.gain, kGainLimit);
  // The channel gain trims the amplification relative to the gain register's own value, so that a
  // tool sending the same value in both (its lamp adjustment) gets the register's amplification.
  const double channel = (kChannelScale - std::min<double>(reg.gain, kChannelScale - 1.0)) /
                         (kChannelScale - m_ChannelGain[side == 0 ? 0 : 1]);
  const double amplify = 79.0 / (79.0 - g) * channel * m_Faults.gainPercent / 100.0;
  const double offset = kOffsetStep * (static_cast<double>(reg.offset) - kOffsetZero) + m_Faults.darkShift;
  const double lamp = m_Faults.lampPercent / 100.0;
  // LED fields: red, green, blue, then the opposite red, green, blue.
  std::array<double, 3> power{};
  for (uint32_t c = 0; c < 3; ++c) power[c] = lampsOn ? lamp * (reg.leds[c] + reg.leds[c + 3]) / 2.0 : 0.0;
  std::array<double, 3> grayPower{};
  for (uint32_t c = 0; c < 3; ++c) grayPower[c] = (grayLamps & (1u << c)) ? power[c] : 0.0;
  const double resolution = xres > 300 ? 0.5 : 1.0;
  const std::vector<Column>& columns = Columns(px);
  const Column* cols = columns.data() + (side > 0 ? size_t{px} : size_t{0});
  const double full = bits == 8 ? 255.0 : static_cast<double>(kFullScale);
  const uint32_t narrow = bits == 8 ? 4 : 0;
  // The dead columns of this side: [deadFirst, deadEnd) of colour deadColour.
  uint32_t deadFirst = 0, deadEnd = 0, deadColour = 0;
  if (m_Dead && m_Dead->side == side) {
    deadColour = m_Dead->colour;
    deadFirst = std::min(m_Dead->first, px);
    deadEnd = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_Dead->first} + m_Dead->count, px));
  }
  for (uint32_t p = 0; p < planes; ++p) {
    uint16_t* line = levels + size_t{p} * px;
    for (uint32_t x = 0; x < px; ++x) {
      const double reflectance = std::min(1.0, line[x] / full);
      const Column& col = cols[x];
      const bool dead = x >= deadFirst && x < deadEnd;
      double light = 0.0;
      if (planes == 3) {
        if (!(dead && p == deadColour)) light = col.response[p] * power[p];
      } else {
        for (uint32_t c = 0; c < 3; ++c) {
          if (!(dead && c == deadColour)) light += col.response[c] * grayPower[c];
        }
      }
      const double raw = amplify * (col.dark + offset + light * resolution * reflectance);
      line[x] = static_cast<uint16_t>(static_cast<uint32_t>(std::clamp(raw, 0.0, double{kFullScale})) >> narrow);
    }
  }
}

}  // namespace m470sim::sensor
