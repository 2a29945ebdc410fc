#pragma once
// What the simulator's vector line kernels share: whether the processor has them, sixteen
// interleaved pixels as planes, their gray, and the sensor noise's hashes sixteen pixels a step.
// Each kernel that uses them has a plain form that is its reference.

#include <immintrin.h>

#include <cstdint>

namespace m470sim::pages {

inline bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

__attribute__((target("avx2"), always_inline)) inline __m128i PickBytes(__m128i v0, __m128i v1, __m128i v2,
                                                                        __m128i m0, __m128i m1, __m128i m2) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, m0), _mm_shuffle_epi8(v1, m1)), _mm_shuffle_epi8(v2, m2));
}

// Sixteen interleaved pixels (forty-eight bytes) as three planes of sixteen bytes.
__attribute__((target("avx2"), always_inline)) inline void Deinterleave16(const uint8_t* rgb, __m128i& r, __m128i& g,
                                                                           __m128i& b) {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
  r = PickBytes(v0, v1, v2, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1),
                _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13));
  g = PickBytes(v0, v1, v2, _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1),
                _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14));
  b = PickBytes(v0, v1, v2, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1),
                _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15));
}

// floor(s / 1000) for s below 2^18, in sixteen-bit lanes: floor(floor(s / 8) / 125), the second
// as (t 33555) >> 22, exact for t below 59000 (t (33555 - 2^22 / 125) 125 < 2^22).
__attribute__((target("avx2"), always_inline)) inline __m256i Thousandths(__m256i low, __m256i high) {
  const __m256i eighths = _mm256_packus_epi32(_mm256_srli_epi32(low, 3), _mm256_srli_epi32(high, 3));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(eighths, _mm256_set1_epi16(static_cast<int16_t>(33555))), 6);
}

// The gray of sixteen pixels, their levels (0 to 255) in sixteen-bit lanes in order:
// (299 r + 587 g + 114 b + 500) / 1000, as sixteen bytes in order.
__attribute__((target("avx2"), always_inline)) inline __m128i Gray16(__m256i r, __m256i g, __m256i b) {
  const __m256i redGreen = _mm256_set1_epi32(587 << 16 | 299);
  const __m256i blueHalf = _mm256_set1_epi32(500 << 16 | 114);
  const __m256i one = _mm256_set1_epi16(1);
  // Per 128-bit half, low: pixels 0-3 | 8-11, high: 4-7 | 12-15; packing puts them back in order.
  const __m256i low = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(r, g), redGreen),
                                       _mm256_madd_epi16(_mm256_unpacklo_epi16(b, one), blueHalf));
  const __m256i high = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(r, g), redGreen),
                                        _mm256_madd_epi16(_mm256_unpackhi_epi16(b, one), blueHalf));
  const __m256i words = Thousandths(low, high);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0xD8));
}

}  // namespace m470sim::pages
