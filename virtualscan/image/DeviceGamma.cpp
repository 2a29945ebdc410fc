#include "virtualscan/image/DeviceGamma.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kInverse2_2 = 0.45454545454545453;
constexpr double kInverse1_2 = 0.8333333333333334;

uint8_t Entry(double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

double BrightnessShift(uint32_t b) { return (static_cast<double>(b) - 128.0) * 128.0 / 127.0; }

const GammaLevelValues& Level(uint32_t level) { return kGammaLevels[std::clamp<uint32_t>(level, 1, 7)]; }

}  // namespace

uint32_t GammaLevel(uint32_t contrast) {
  if (contrast == 0) return 4;
  return std::clamp<uint32_t>(7 * contrast / 255 + 1, 1, 7);
}

uint32_t GammaBrightness(uint32_t brightness) { return brightness == 0 ? 128 : std::min<uint32_t>(brightness, 255); }

void BuildGammaT1(GammaTable& table, uint32_t brightness, uint32_t level) {
  const GammaLevelValues& l = Level(level);
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    table[i] = Entry(std::pow(x, kInverse2_2) * l.k1 * 345 - 55 + BrightnessShift(brightness) + l.o1);
  }
}

void BuildGammaT2(GammaTable& table, uint32_t brightness, uint32_t level) {
  const GammaLevelValues& l = Level(level);
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    table[i] = Entry(std::pow(x, kInverse1_2) * l.k2 * 290 + BrightnessShift(brightness) + 8 + l.o2);
  }
}

void BuildGammaT3(GammaTable& table, uint32_t level) {
  const GammaLevelValues& l = Level(level);
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    table[i] = Entry(std::pow(x, 1.0 / l.g3) * 280 + l.o3);
  }
}

void BuildInternalGamma(GammaTable& table, const GammaChoice& choice) {
  const uint32_t b = GammaBrightness(choice.brightness), level = GammaLevel(choice.contrast);
  if (choice.colour) {
    BuildGammaT1(table, b, level);
  } else if (choice.destinationGrayOrColour || choice.sourceBinary) {
    BuildGammaT2(table, b, level);
  } else if (choice.destinationHalftone) {
    BuildGammaT1(table, b, level);
  } else {
    BuildGammaT3(table, level);
  }
  if (choice.filterMode == 0) return;
  switch (choice.filterMode) {
    case 1: BuildGammaT3(table, level); break;
    case 2: BuildGammaT1(table, b, level); break;
    default:
      for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
      break;
  }
  table[255] = 255;
}

void ApplyGammaLine(uint8_t* line, uint32_t n, const GammaTable& table) {
  for (uint32_t i = 0; i < n; ++i) line[i] = table[line[i]];
}

void ApplyGammaRGBLine(uint8_t* line, uint32_t n, const GammaTable& red, const GammaTable& green,
                       const GammaTable& blue) {
  for (uint32_t i = 0; i < n; ++i, line += 3) {
    line[0] = red[line[0]];
    line[1] = green[line[1]];
    line[2] = blue[line[2]];
  }
}

bool CBriskoColorOrGrayThreshold::Build(uint8_t* table, uint32_t count) {
  if (!table || count != 256 || m_Level < 1 || m_Level > 7) return false;
  const double c = kGammaLevels[m_Level].c;
  for (int i = 0; i < 256; ++i) {
    table[i] = static_cast<uint8_t>(i);
    const double x = i;
    const double v = std::pow(x / 255.0, kInverse2_2) * 347 - 55;
    if (v <= 45) continue;
    const double w = v - (5 / (v - 45) + c) * v;
    if (w < 0 || i == 0) continue;
    const double y = std::pow((w + 55) / 347, 2.2) * 255;
    const int n = static_cast<int>(x * ((x - y) / x) + 0.5);
    const int m = std::min(i, n);
    table[i] = static_cast<uint8_t>(m < 0 ? 0 : m);
  }
  return true;
}
