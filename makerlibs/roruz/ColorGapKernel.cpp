#include "makerlibs/roruz/ColorGapKernel.h"

#include <immintrin.h>

#include <cstring>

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
// across three registers; x / 3 for x < 2^16 is the high half of x times 0xAAAB, halved. Widening
// and narrowing stay within each 128-bit lane, so the bytes come back in their order.
// (2 s + o + 1) / 3 on 16-bit samples.
__attribute__((target("avx2"))) inline __m256i TwoThirds(__m256i s, __m256i o) {
  const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(s, s), o), _mm256_set1_epi16(1));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(static_cast<int16_t>(0xAAAB))), 1);
}

__attribute__((target("avx2"))) uint32_t CorrectColorGapAvx2(const uint8_t* above, const uint8_t* line,
                                                               const uint8_t* below, uint8_t* out, uint8_t* keep,
                                                               uint32_t bytes) {
  __m256i takeBelow[3], takeAbove[3];
  for (int part = 0; part < 3; ++part) {
    alignas(32) int8_t b[32], a[32];
    for (int k = 0; k < 32; ++k) {
      const int channel = (32 * part + k) % 3;
      b[k] = static_cast<int8_t>(channel == 0 ? -1 : 0);
      a[k] = static_cast<int8_t>(channel == 2 ? -1 : 0);
    }
    takeBelow[part] = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
    takeAbove[part] = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
  }
  const __m256i zero = _mm256_setzero_si256();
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
      const __m256i lo = TwoThirds(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(other, zero));
      const __m256i hi = TwoThirds(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(other, zero));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), _mm256_packus_epi16(lo, hi));
    }
  }
  return i;
}

const bool kAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

void CorrectColorGapLine(const uint8_t* const* rows, uint8_t* out, uint32_t width, uint8_t* keep) {
  const uint32_t done = kAvx2 ? CorrectColorGapAvx2(rows[0], rows[1], rows[2], out, keep, 3 * width) : 0;
  if (keep) std::memcpy(keep + done, rows[2] + done, 3 * width - done);
  const uint8_t* rest[3] = {rows[0] + done, rows[1] + done, rows[2] + done};
  CorrectColorGapLinePlain(rest, out + done, width - done / 3);
}

}  // namespace roruz
