/*
 * Turns 24-bit colour lines into 8-bit gray, whitening or darkening the pixels whose hue lies near
 * one chosen hue. A session carries the setting from call to call: SetColorDrop stores hue, range
 * and mode in it, and DropColor reads them for each image. The handle must therefore be created
 * and set before the first drop, which otherwise fails with kRorUzBadPhase.
 */
#include "makerlibs/roruz/ColorDrop.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/Handles.h"
#include "makerlibs/roruz/ImageRows.h"

namespace roruz {

namespace {

class ColorDropSetting : public Session {
 public:
  bool set = false;
  uint32_t mode = kFullColorDropOut;
  int32_t hue = 0;
  int32_t range = 0;
};

inline uint8_t Gray(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint8_t>(std::min<uint32_t>(255, (299 * r + 587 * g + 114 * b) / 1000));
}

inline bool HueNear(int32_t hue, int32_t target, int32_t range) {
  // Both hues lie in 0..359. For 350 and 10 the plain difference is 340, so the shorter way round
  // is 360 - 340 = 20.
  int32_t d = std::abs(hue - target);
  if (d > 180) d = 360 - d;
  return d <= range;
}

}  // namespace

int32_t HueOf(uint8_t red, uint8_t green, uint8_t blue) {
  const int32_t r = red, g = green, b = blue;
  const int32_t hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const int32_t chroma = hi - lo;
  if (chroma == 0) return 0;
  // Sixths of the circle, in sixtieths of a degree, rounded to the nearest degree.
  int32_t h;
  // Here h is twice the hue, leaving a bit to round with: (255, 128, 0) gives 60 * 128 * 2 / 255 =
  // 60, then (60 + 1) / 2 = 30.
  if (hi == r) h = 60 * (g - b) * 2 / chroma;
  else if (hi == g) h = 60 * (b - r) * 2 / chroma + 240;
  else h = 60 * (r - g) * 2 / chroma + 480;
  h = (h + (h >= 0 ? 1 : -1)) / 2;
  // With red largest and blue above green h is negative; -30 becomes 330.
  return ((h % 360) + 360) % 360;
}

uintptr_t CreateColorDrop() { return OpenSession(std::make_unique<ColorDropSetting>()); }

void SetColorDrop(RorUzFullColorDropRecord& record) {
  ColorDropSetting& s = SessionOf<ColorDropSetting>(record.Handle);
  if (record.Color == nullptr || record.Count < 1 || record.Mode > kFullColorDropOut) Fail(kRorUzBadRecord);
  const uint32_t colour = *record.Color;
  s.hue = HueOf(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  // No two hues are more than 180 apart, and the cap keeps a huge unsigned range from turning
  // negative in the cast.
  s.range = static_cast<int32_t>(std::min<uint32_t>(record.Range, 180));
  s.mode = record.Mode;
  s.set = true;
}

void DropColor(RorUzImageInfo* dst, const RorUzImageInfo* src, const RorUzFullColorDropRecord& record) {
  const ColorDropSetting& s = SessionOf<ColorDropSetting>(record.Handle);
  if (!s.set) Fail(kRorUzBadPhase);
  const ImageRows in(src, RowFormat::Rgb8);
  const ImageRows out(dst, RowFormat::Gray8);
  if (in.Height() > out.Height() || (in.Height() != 0 && out.Width() != in.Width())) Fail(kRorUzBadImage);
  const bool drop = s.mode == kFullColorDropOut;
  for (uint32_t y = 0; y < in.Height(); ++y) {
    const uint8_t* p = in.Row(y);
    uint8_t* o = out.Row(y);
    for (uint32_t x = 0; x < in.Width(); ++x, p += 3) {
      const uint8_t gray = Gray(p[0], p[1], p[2]);
      const int32_t chroma = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
      const bool match = chroma >= kMinChroma && HueNear(HueOf(p[0], p[1], p[2]), s.hue, s.range);
      o[x] = !match ? gray : drop ? 255 : static_cast<uint8_t>(gray / 4);
    }
  }
  dst->Height = in.Height();
}

void ReleaseColorDrop(RorUzFullColorDropRecord& record) {
  if (record.Handle != 0 && !CloseSession(record.Handle)) Fail(kRorUzBadHandle);
  record.Handle = 0;
}

}  // namespace roruz
