#pragma once
// What the simulator's vector line kernels share: whether the processor has them, sixteen
// interleaved pixels as planes, their gray, and the hashes (Documents.h) of a run of neighbouring
// numbers four at a step, which give the sensor's noise and a photograph's grain.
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

// Hash's constants: it is seed K0 ^ (a + A) K1 ^ (b + B) K2, then two rounds of shift and multiply.
inline constexpr uint64_t kHashSeedFactor = 0x9E3779B97F4A7C15ull;
inline constexpr uint64_t kHashA = 0x632BE59BD9B4E019ull, kHashAFactor = 0xBF58476D1CE4E5B9ull;
inline constexpr uint64_t kHashB = 0x8CB92BA72F3D8DD7ull, kHashBFactor = 0x94D049BB133111EBull;
inline constexpr uint64_t kHashRound1 = 0xBF58476D1CE4E5B9ull, kHashRound2 = 0x94D049BB133111EBull;

// The low 64 bits of x times a constant, four lanes: AVX2 multiplies 32 by 32 bits.
__attribute__((target("avx2"), always_inline)) inline __m256i Multiply64(__m256i x, uint64_t factor) {
  const __m256i low = _mm256_set1_epi64x(static_cast<int64_t>(factor & 0xFFFFFFFFu));
  const __m256i high = _mm256_set1_epi64x(static_cast<int64_t>(factor >> 32));
  const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), low), _mm256_mul_epu32(x, high));
  return _mm256_add_epi64(_mm256_mul_epu32(x, low), _mm256_slli_epi64(cross, 32));
}

// Hash(seed, a, b) for a = first, first + 1, ... four at a step, in the four 64-bit lanes.
class HashLanes {
 public:
  __attribute__((target("avx2"))) HashLanes(uint64_t seed, uint64_t first, uint64_t b)
      // (a + A) K1 for the four hashes of a step; it grows by 4 K1 a step.
      : m_Column(_mm256_set_epi64x(static_cast<int64_t>((first + 3 + kHashA) * kHashAFactor),
                                   static_cast<int64_t>((first + 2 + kHashA) * kHashAFactor),
                                   static_cast<int64_t>((first + 1 + kHashA) * kHashAFactor),
                                   static_cast<int64_t>((first + kHashA) * kHashAFactor))),
        m_Stride(_mm256_set1_epi64x(static_cast<int64_t>(4 * kHashAFactor))),
        m_Line(_mm256_set1_epi64x(static_cast<int64_t>(seed * kHashSeedFactor ^ (b + kHashB) * kHashBFactor))) {}

  __attribute__((target("avx2"), always_inline)) __m256i Next() {
    __m256i z = _mm256_xor_si256(m_Column, m_Line);
    m_Column = _mm256_add_epi64(m_Column, m_Stride);
    z = Multiply64(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), kHashRound1);
    z = Multiply64(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), kHashRound2);
    return _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
  }

 private:
  __m256i m_Column, m_Stride, m_Line;
};

}  // namespace m470sim::pages
