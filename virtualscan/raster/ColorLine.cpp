#include "virtualscan/raster/ColorLine.h"

#include <algorithm>

void DropOutLine(uint8_t* line, int code, uint32_t n) {
  if (!line || code < DROPOUT_COLOR_RED || code > DROPOUT_COLOR_BLUE) return;
  const int channel = code - DROPOUT_COLOR_RED;
  for (uint32_t p = 0; p < n; ++p, line += 3) {
    const uint8_t gray = line[channel];
    line[0] = gray;
    line[1] = gray;
    line[2] = gray;
  }
}

void EmphasisLine(uint8_t* line, int code, uint32_t n) {
  if (!line || code < DROPOUT_COLOR_RED || code > DROPOUT_COLOR_BLUE) return;
  // The two channels that are kept, by code.
  const int first = code == DROPOUT_COLOR_RED ? 1 : 0;
  const int second = code == DROPOUT_COLOR_BLUE ? 1 : 2;
  for (uint32_t p = 0; p < n; ++p, line += 3) {
    const uint8_t gray = static_cast<uint8_t>((line[first] + line[second]) / 2);
    line[0] = gray;
    line[1] = gray;
    line[2] = gray;
  }
}

namespace {

// Sums of three 8-bit samples times coefficients below this bound fit 32 bits.
constexpr int32_t kNarrowCoefficient = 1 << 21;

// A negative sum ends at 0 whether the division truncates or floors, so a shift serves.
template <class Sum>
inline uint8_t Mix(Sum c0, Sum c1, Sum c2, Sum r, Sum g, Sum b) {
  const Sum v = (c0 * r + c1 * g + c2 * b + 512) >> 10;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

template <class Sum>
void Convert(uint8_t* line, uint32_t n, const int32_t* m) {
  const Sum m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7], m8 = m[8];
  for (uint32_t p = 0; p < n; ++p, line += 3) {
    const Sum r = line[0], g = line[1], b = line[2];
    line[0] = Mix<Sum>(m0, m1, m2, r, g, b);
    line[1] = Mix<Sum>(m3, m4, m5, r, g, b);
    line[2] = Mix<Sum>(m6, m7, m8, r, g, b);
  }
}

}  // namespace

void ConvertLineToSRGB(uint8_t* line, uint32_t n, const int32_t* matrix) {
  if (!line) return;
  const int32_t* m = matrix ? matrix : kSRGBMatrix;
  const bool narrow = std::all_of(m, m + 9, [](int32_t c) { return c > -kNarrowCoefficient && c < kNarrowCoefficient; });
  if (narrow) {
    Convert<int32_t>(line, n, m);
  } else {
    Convert<int64_t>(line, n, m);
  }
}
