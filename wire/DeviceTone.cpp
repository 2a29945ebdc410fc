/*
 * Maps contrast to a level of 1 to 7 and brightness to 1 to 255, with 0 meaning the middle for
 * both, and evaluates three power curves whose results are neither rounded nor clamped.
 */
#include "wire/DeviceTone.h"

#include <algorithm>
#include <cmath>

namespace wire {

namespace {

constexpr double kInverse2_2 = 0.45454545454545453;
constexpr double kInverse1_2 = 0.8333333333333334;

// Stretches 1 to 255 to -128 to 128, with 128 giving 0.
double BrightnessShift(uint32_t b) { return (static_cast<double>(b) - 128.0) * 128.0 / 127.0; }

const ToneLevelValues& Level(uint32_t level) { return kToneLevels[std::clamp<uint32_t>(level, 1, 7)]; }

}  // namespace

uint32_t ToneLevel(uint32_t contrast) {
  if (contrast == 0) return 4;
  // Contrast 128 gives 896 / 255 + 1 = 4; 255 gives 8, which the clamp brings to 7.
  return std::clamp<uint32_t>(7 * contrast / 255 + 1, 1, 7);
}

uint32_t ToneBrightness(uint32_t brightness) { return brightness == 0 ? 128 : std::min<uint32_t>(brightness, 255); }

double ToneT1(double x, uint32_t brightness, uint32_t level) {
  const ToneLevelValues& l = Level(level);
  return std::pow(x, kInverse2_2) * l.k1 * 345 - 55 + BrightnessShift(brightness) + l.o1;
}

double ToneT2(double x, uint32_t brightness, uint32_t level) {
  const ToneLevelValues& l = Level(level);
  return std::pow(x, kInverse1_2) * l.k2 * 290 + BrightnessShift(brightness) + 8 + l.o2;
}

double ToneT3(double x, uint32_t level) {
  const ToneLevelValues& l = Level(level);
  return std::pow(x, 1.0 / l.g3) * 280 + l.o3;
}

}  // namespace wire
