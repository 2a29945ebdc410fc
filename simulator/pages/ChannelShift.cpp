#include "simulator/pages/ChannelShift.h"

#include <immintrin.h>

#include <cstring>

namespace m470sim::pages {

namespace {

// std::lround of a value at or above zero: the fraction is exact.
inline uint8_t RoundHalfUp(double v) {
  const auto whole = static_cast<int64_t>(v);
  return static_cast<uint8_t>(whole + (v - static_cast<double>(whole) >= 0.5 ? 1 : 0));
}

bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// Four samples: v × keep + w × take, rounded half up (values from 0 to 255), as four int32.
__attribute__((target("avx2"), always_inline)) inline __m128i Blend4(__m128i v, __m128i w, __m256d keep,
                                                                        __m256d take) {
  const __m256d sum = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(v), keep),
                                    _mm256_mul_pd(_mm256_cvtepi32_pd(w), take));
  const __m128i whole = _mm256_cvttpd_epi32(sum);
  const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(sum, _mm256_cvtepi32_pd(whole)), _mm256_set1_pd(0.5), _CMP_GE_OQ);
  // A true lane is all ones: subtracting it adds one.
  return _mm_sub_epi32(whole, _mm256_cvtpd_epi32(_mm256_and_pd(up, _mm256_set1_pd(-1.0))));
}

// Four pixels (twelve samples) a step; returns the pixels done.
__attribute__((target("avx2"))) size_t ShiftChannelsAvx2(uint8_t* rgb, const uint8_t* next, size_t pixels,
                                                          const std::array<double, 3>& f) {
  // Sample j of a step is channel j % 3.
  __m256d keep[3], take[3];
  for (int group = 0; group < 3; ++group) {
    alignas(32) double k[4], t[4];
    for (int j = 0; j < 4; ++j) {
      const double c = f[static_cast<size_t>((4 * group + j) % 3)];
      k[j] = 1 - c;
      t[j] = c;
    }
    keep[group] = _mm256_load_pd(k);
    take[group] = _mm256_load_pd(t);
  }
  size_t p = 0;
  // The loads read sixteen bytes: the last step stops where they would pass the line.
  for (; p + 4 <= pixels && 3 * p + 16 <= 3 * pixels; p += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * p));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + 3 * p));
    const __m128i r0 = Blend4(_mm_cvtepu8_epi32(v), _mm_cvtepu8_epi32(w), keep[0], take[0]);
    const __m128i r1 = Blend4(_mm_cvtepu8_epi32(_mm_srli_si128(v, 4)), _mm_cvtepu8_epi32(_mm_srli_si128(w, 4)),
                              keep[1], take[1]);
    const __m128i r2 = Blend4(_mm_cvtepu8_epi32(_mm_srli_si128(v, 8)), _mm_cvtepu8_epi32(_mm_srli_si128(w, 8)),
                              keep[2], take[2]);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r2));
    alignas(16) uint8_t out[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), bytes);
    std::memcpy(rgb + 3 * p, out, 12);
  }
  return p;
}

}  // namespace

void ShiftChannelsLinePlain(uint8_t* rgb, const uint8_t* next, size_t pixels, const std::array<double, 3>& f) {
  const size_t n = 3 * pixels;
  for (uint32_t k = 0; k < 3; ++k) {
    if (f[k] == 0) continue;
    for (size_t i = k; i < n; i += 3) rgb[i] = RoundHalfUp(rgb[i] * (1 - f[k]) + next[i] * f[k]);
  }
}

void ShiftChannelsLine(uint8_t* rgb, const uint8_t* next, size_t pixels, const std::array<double, 3>& f) {
  const size_t done = HasAvx2() ? ShiftChannelsAvx2(rgb, next, pixels, f) : 0;
  ShiftChannelsLinePlain(rgb + 3 * done, next + 3 * done, pixels - done, f);
}

}  // namespace m470sim::pages
