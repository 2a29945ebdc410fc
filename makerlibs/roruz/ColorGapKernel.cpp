#include "makerlibs/roruz/ColorGapKernel.h"

#include <immintrin.h>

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
// which keeps it exactly). 48 bytes a step, the channel pattern repeating every 48; x / 3 for
// x < 2^16 is the high half of x times 0xAAAB, halved.
__attribute__((target("avx2"))) uint32_t CorrectColorGapAvx2(const uint8_t* above, const uint8_t* line,
                                                               const uint8_t* below, uint8_t* out, uint32_t bytes) {
  __m128i takeBelow[3], takeAbove[3];
  for (int part = 0; part < 3; ++part) {
    alignas(16) int8_t b[16], a[16];
    for (int k = 0; k < 16; ++k) {
      const int channel = (16 * part + k) % 3;
      b[k] = static_cast<int8_t>(channel == 0 ? -1 : 0);
      a[k] = static_cast<int8_t>(channel == 2 ? -1 : 0);
    }
    takeBelow[part] = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
    takeAbove[part] = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
  }
  const __m256i one = _mm256_set1_epi16(1), third = _mm256_set1_epi16(static_cast<int16_t>(0xAAAB));
  uint32_t i = 0;
  for (; i + 48 <= bytes; i += 48) {
    for (int part = 0; part < 3; ++part) {
      const uint32_t at = i + 16 * part;
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
      const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + at));
      const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + at));
      const __m128i other = _mm_blendv_epi8(_mm_blendv_epi8(s, down, takeBelow[part]), up, takeAbove[part]);
      const __m256i wide = _mm256_cvtepu8_epi16(s);
      const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(wide, wide), _mm256_cvtepu8_epi16(other)),
                                           one);
      const __m256i v = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, third), 1);
      const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), packed);
    }
  }
  return i;
}

const bool kAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

void CorrectColorGapLine(const uint8_t* const* rows, uint8_t* out, uint32_t width) {
  const uint32_t done = kAvx2 ? CorrectColorGapAvx2(rows[0], rows[1], rows[2], out, 3 * width) : 0;
  const uint8_t* rest[3] = {rows[0] + done, rows[1] + done, rows[2] + done};
  CorrectColorGapLinePlain(rest, out + done, width - done / 3);
}

}  // namespace roruz
