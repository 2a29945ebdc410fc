#include "makerlibs/roruz/ColorGapKernel.h"

#include <immintrin.h>

#include <cstring>

#include "makerlibs/roruz/KernelForms.h"

namespace roruz {

void CorrectColorGapLinePlain(const uint8_t* const* rows, uint8_t* out, uint32_t width) {
  const uint8_t *above = rows[0], *line = rows[1], *below = rows[2];
  for (uint32_t i = 0; i < 3 * width; i += 3) {
    out[i] = static_cast<uint8_t>((2 * line[i] + below[i] + 1) / 3);
    out[i + 1] = line[i + 1];
    out[i + 2] = static_cast<uint8_t>((2 * line[i + 2] + above[i + 2] + 1) / 3);
  }
}

namespace {

// Every sample is (2 s + o + 1) / 3 with o the sample below (red), above (blue) or itself (green,
// which keeps it exactly). 96 bytes a step, the channel pattern repeating every 48 and so every 96
// across three registers. s and o interleaved, one multiply-add of byte pairs by (2, 1) gives
// x = 2 s + o <= 765; (x + 1) / 3 is then (x × 10923 + 2^14) >> 15, the rounded high multiply:
// 10923 / 2^15 = 1/3 + 1/98304, and x / 98304 < 0.008 never carries past the rounding's half.
// Unpacking and packing stay within each 128-bit lane, so the bytes come back in their order.
constexpr int16_t kTwoAndOne = 0x0102;  // the byte pair (2, 1)
constexpr int16_t kThird = 10923;

__attribute__((target("avx2"))) inline __m256i TwoThirds(__m256i sAndO) {
  return _mm256_mulhrs_epi16(_mm256_maddubs_epi16(sAndO, _mm256_set1_epi16(kTwoAndOne)), _mm256_set1_epi16(kThird));
}

// Byte k of part p of a step is channel (32 p + k) % 3.
constexpr int Channel(int part, int k) { return (32 * part + k) % 3; }

__attribute__((target("avx2"))) uint32_t CorrectColorGapAvx2(const uint8_t* above, const uint8_t* line,
                                                               const uint8_t* below, uint8_t* out, uint8_t* keep,
                                                               uint32_t bytes) {
  __m256i takeBelow[3], takeAbove[3];
  for (int part = 0; part < 3; ++part) {
    alignas(32) int8_t b[32], a[32];
    for (int k = 0; k < 32; ++k) {
      b[k] = static_cast<int8_t>(Channel(part, k) == 0 ? -1 : 0);
      a[k] = static_cast<int8_t>(Channel(part, k) == 2 ? -1 : 0);
    }
    takeBelow[part] = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
    takeAbove[part] = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
  }
  uint32_t i = 0;
  for (; i + 96 <= bytes; i += 96) {
    for (int part = 0; part < 3; ++part) {
      const uint32_t at = i + 32 * part;
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + at));
      const __m256i up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + at));
      const __m256i down = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + at));
      if (keep) _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + at), down);
      const __m256i other =
          _mm256_blendv_epi8(_mm256_blendv_epi8(s, down, takeBelow[part]), up, takeAbove[part]);
      const __m256i lo = TwoThirds(_mm256_unpacklo_epi8(s, other));
      const __m256i hi = TwoThirds(_mm256_unpackhi_epi8(s, other));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), _mm256_packus_epi16(lo, hi));
    }
  }
  return i;
}

}  // namespace

void CorrectColorGapLine(const uint8_t* const* rows, uint8_t* out, uint32_t width, uint8_t* keep) {
  // No 64-byte form: one measured slower on whole pages than this one (the correction streams
  // five lines through memory, and a 64-byte store at any offset but 0 spans two cache lines).
  const uint32_t done = UseAvx2() ? CorrectColorGapAvx2(rows[0], rows[1], rows[2], out, keep, 3 * width) : 0;
  if (keep) std::memcpy(keep + done, rows[2] + done, 3 * width - done);
  const uint8_t* rest[3] = {rows[0] + done, rows[1] + done, rows[2] + done};
  CorrectColorGapLinePlain(rest, out + done, width - done / 3);
}

}  // namespace roruz
