// Which of the device's tone curves made a page: colour pages and halftone windows the first, gray
// and colour windows the second, other windows the third, which has no brightness.
#include "driver/scan/BlankSkipLevel.h"

#include <algorithm>
#include <cmath>

#include "driver/commands/SetWindow.h"
#include "wire/DeviceTone.h"

namespace {

constexpr uint32_t kMiddleLevel = 4;

enum class Curve { First, Second, Third };

uint32_t Unsigned(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

double Tone(Curve curve, double x, uint32_t brightness, uint32_t level) {
  switch (curve) {
    case Curve::First: return wire::ToneT1(x, brightness, level);
    case Curve::Second: return wire::ToneT2(x, brightness, level);
    case Curve::Third: break;
  }
  return wire::ToneT3(x, level);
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
  const uint32_t toneLevel = wire::ToneLevel(Unsigned(tone.Contrast));
  const uint32_t brightness = wire::ToneBrightness(Unsigned(tone.Brightness));
  const bool middle = toneLevel == kMiddleLevel && (curve == Curve::Third || brightness == 128);
  if (middle) return level;
  const double x = RawOfMiddle(curve, level);
  const double moved = std::floor(Tone(curve, x, brightness, toneLevel) + 0.5);
  return static_cast<int32_t>(std::clamp(moved, 1.0, 255.0));
}
