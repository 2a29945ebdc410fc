// The device's tone curves as continuous functions of the raw sample (0..1): colour pages and
// halftone windows take the first, gray and colour windows the second, other windows the third,
// which has no brightness. Their levels 1..7 come from the contrast.
#include "driver/scan/BlankSkipLevel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "driver/commands/SetWindow.h"

namespace {

struct ToneLevelValues {
  double k1, o1, k2, o2, g3, o3;
};
// Levels 1..7 (index 0 unused).
constexpr std::array<ToneLevelValues, 8> kToneLevels = {{
    {},
    {.k1 = 0.7, .o1 = 75, .k2 = 0.7, .o2 = 49, .g3 = 0.3, .o3 = 0},
    {.k1 = 0.8, .o1 = 50, .k2 = 0.8, .o2 = 32, .g3 = 0.5, .o3 = 0},
    {.k1 = 0.9, .o1 = 25, .k2 = 0.9, .o2 = 16, .g3 = 0.7, .o3 = 0},
    {.k1 = 1.0, .o1 = 0, .k2 = 1.0, .o2 = 0, .g3 = 1.0, .o3 = 0},
    {.k1 = 1.2, .o1 = -51, .k2 = 1.1, .o2 = -17, .g3 = 1.5, .o3 = -10},
    {.k1 = 1.4, .o1 = -101, .k2 = 1.2, .o2 = -33, .g3 = 2.0, .o3 = -10},
    {.k1 = 1.6, .o1 = -152, .k2 = 1.3, .o2 = -49, .g3 = 3.0, .o3 = -10},
}};
constexpr int32_t kMiddleBrightness = 128;
constexpr int32_t kMiddleLevel = 4;

enum class Curve { First, Second, Third };

int32_t ToneLevel(int32_t contrast) {
  if (contrast <= 0) return kMiddleLevel;
  return std::clamp(7 * std::min(contrast, 255) / 255 + 1, 1, 7);
}

double Shift(int32_t brightness) {
  const int32_t b = brightness <= 0 ? kMiddleBrightness : std::min(brightness, 255);
  return (b - 128.0) * 128.0 / 127.0;
}

double Tone(Curve curve, double x, int32_t brightness, int32_t level) {
  const ToneLevelValues& l = kToneLevels[level];
  switch (curve) {
    case Curve::First: return std::pow(x, 1 / 2.2) * l.k1 * 345 - 55 + Shift(brightness) + l.o1;
    case Curve::Second: return std::pow(x, 1 / 1.2) * l.k2 * 290 + Shift(brightness) + 8 + l.o2;
    case Curve::Third: break;
  }
  return std::pow(x, 1 / l.g3) * 280 + l.o3;
}

// The raw sample that the middle tone makes `level`.
double RawOfMiddle(Curve curve, int32_t level) {
  const double v = static_cast<double>(level);
  switch (curve) {
    case Curve::First: return std::pow(std::max(0.0, (v + 55) / 345), 2.2);
    case Curve::Second: return std::pow(std::max(0.0, (v - 8) / 290), 1.2);
    case Curve::Third: break;
  }
  return v / 280;
}

}  // namespace

int32_t BlankLevelUnderTone(int32_t level, const WindowToneC& tone, int32_t samples) {
  const Curve curve = samples == 3 || tone.Composition == kCompositionHalftone ? Curve::First
                      : tone.Composition == kCompositionGrey || tone.Composition == kCompositionColour
                          ? Curve::Second
                          : Curve::Third;
  const int32_t toneLevel = ToneLevel(tone.Contrast);
  const bool middle = toneLevel == kMiddleLevel &&
                      (curve == Curve::Third || Shift(tone.Brightness) == 0.0);
  if (middle) return level;
  const double x = RawOfMiddle(curve, level);
  const double moved = std::floor(Tone(curve, x, tone.Brightness, toneLevel) + 0.5);
  return static_cast<int32_t>(std::clamp(moved, 1.0, 255.0));
}
