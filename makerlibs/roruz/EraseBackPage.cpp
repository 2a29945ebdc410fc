/*
 * Whitens light, nearly colourless pixels of 8-bit RGB lines. A table built once per call from the
 * record's setting gives each darkest-sample level its pull towards white, and each row then
 * copies or blends its pixels by that table.
 */
#include "makerlibs/roruz/EraseBackPage.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "makerlibs/roruz/Failure.h"
#include "makerlibs/roruz/ImageRows.h"

namespace roruz {

namespace {

constexpr uint32_t kMaxSetting = 9;
constexpr int32_t kRamp = 16;

// Per darkest-sample level: how far (0..256) the pixel moves towards white.
std::array<uint16_t, 256> Pull(uint32_t setting) {
  std::array<uint16_t, 256> pull{};
  if (setting == 0) return pull;
  // Settings above 9 act as 9, so the white point never falls below 150.
  const int32_t white = 240 - 10 * static_cast<int32_t>(std::min(setting, kMaxSetting));
  for (int32_t v = 0; v < 256; ++v) {
    // With setting 4 the white point is 200 and the ramp starts above 184: level 192 gets 8 * 256
    // / 16 = 128, half way.
    if (v >= white) pull[v] = 256;
    else if (v > white - kRamp) pull[v] = static_cast<uint16_t>((v - (white - kRamp)) * 256 / kRamp);
  }
  return pull;
}

void EraseRow(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t level, const std::array<uint16_t, 256>& pull) {
  for (uint32_t i = 0; i < 3 * width; i += 3) {
    const uint8_t r = in[i], g = in[i + 1], b = in[i + 2];
    const uint8_t lo = std::min({r, g, b}), hi = std::max({r, g, b});
    const uint32_t p = pull[lo];
    if (p == 0 || uint32_t{hi} - lo > level) {
      out[i] = r;
      out[i + 1] = g;
      out[i + 2] = b;
      continue;
    }
    // Adding 128 rounds to nearest: r = 192 with p = 128 gives 192 + 32 = 224, and p = 256 gives
    // exactly 255.
    out[i] = static_cast<uint8_t>(r + ((255 - r) * p + 128) / 256);
    out[i + 1] = static_cast<uint8_t>(g + ((255 - g) * p + 128) / 256);
    out[i + 2] = static_cast<uint8_t>(b + ((255 - b) * p + 128) / 256);
  }
}

}  // namespace

void EraseShowThrough(RorUzImageInfo* dst, const RorUzImageInfo* src, const RorUzEraseBackPageRecord& record) {
  const ImageRows in(src, RowFormat::Rgb8);
  const ImageRows out(dst, RowFormat::Rgb8);
  // An empty piece skips the width check and yields height 0.
  if (in.Height() > out.Height() || (in.Height() != 0 && out.Width() != in.Width())) Fail(kRorUzBadImage);
  const std::array<uint16_t, 256> pull = Pull(record.Setting);
  for (uint32_t y = 0; y < in.Height(); ++y) EraseRow(in.Row(y), out.Row(y), in.Width(), record.Level, pull);
  dst->Height = in.Height();
}

}  // namespace roruz
