// Integer RGB <-> HSV of the dialog library (hexcone model), rounded to the nearest step.

#include "makerlibs/derizi/ColorConversion.h"

#include <algorithm>

namespace {

constexpr int32_t kFull = 255;
constexpr int32_t kSector = 60;  // degrees of one of the six hue sectors

// Rounds half away from zero; d > 0.
int32_t RoundDiv(int32_t n, int32_t d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }

}  // namespace

DERIZI_EXPORT void ColorRGBtoHSV(uint32_t colour, int32_t* hue, int32_t* saturation, int32_t* value) {
  const int32_t r = static_cast<int32_t>(colour & 0xFF);
  const int32_t g = static_cast<int32_t>((colour >> 8) & 0xFF);
  const int32_t b = static_cast<int32_t>((colour >> 16) & 0xFF);
  const int32_t high = std::max({r, g, b});
  const int32_t low = std::min({r, g, b});
  const int32_t spread = high - low;

  int32_t h = 0;
  // A grey has no spread to divide by and keeps hue 0. When two components tie for the largest,
  // the earlier branch wins.
  if (spread != 0) {
    if (high == r) {
      // Red 255, green 128, blue 0 gives 7680 / 255, rounded to hue 30.
      h = RoundDiv((g - b) * kSector, spread);
    } else if (high == g) {
      h = 2 * kSector + RoundDiv((b - r) * kSector, spread);
    } else {
      h = 4 * kSector + RoundDiv((r - g) * kSector, spread);
    }
    // More blue than green under a leading red gives a negative angle: 255, 0, 128 comes to -30,
    // which becomes 330.
    if (h < 0) h += 360;
    if (h >= 360) h -= 360;
  }
  if (hue) *hue = h;
  if (saturation) *saturation = high == 0 ? 0 : RoundDiv(spread * kFull, high);
  if (value) *value = high;
}

DERIZI_EXPORT uint32_t ColorHSVtoRGB(int32_t hue, int32_t saturation, int32_t value) {
  // The remainder keeps the sign of the hue, so 360 is added before the second one: -30 becomes
  // 330.
  const int32_t h = (hue % 360 + 360) % 360;
  const int32_t s = std::clamp(saturation, 0, kFull);
  const int32_t v = std::clamp(value, 0, kFull);
  const int32_t f = h % kSector;
  // p is the smallest component; q falls and t rises across the sector. Hue 30 at full saturation
  // and value gives p 0 and q and t 128, so the colour is 255, 128, 0.
  const int32_t p = RoundDiv(v * (kFull - s), kFull);
  const int32_t q = RoundDiv(v * (kFull * kSector - s * f), kFull * kSector);
  const int32_t t = RoundDiv(v * (kFull * kSector - s * (kSector - f)), kFull * kSector);

  int32_t r = v, g = v, b = v;
  switch (h / kSector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}
