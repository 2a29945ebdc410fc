#include "simulator/pages/ChannelShift.h"

#include <immintrin.h>

#include <cstring>
#include <optional>

#include "simulator/pages/VectorLanes.h"

namespace m470sim::pages {

namespace {

// std::lround of a value at or above zero: the fraction is exact.
inline uint8_t RoundHalfUp(double v) {
  const auto whole = static_cast<int64_t>(v);
  return static_cast<uint8_t>(whole + (v - static_cast<double>(whole) >= 0.5 ? 1 : 0));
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

// A lag of a whole number of thirds of a line (the sensor's own: 0, 1/3, 2/3) in integers: with
// f = t / 3 the rounded blend is ((3 - t) v + t w + 1) / 3, exactly what the doubles round to for
// every pair of levels; the division is (n 21846) >> 16 for n up to 767. The thirds, or nothing.
std::optional<std::array<int16_t, 3>> Thirds(const std::array<double, 3>& f) {
  std::array<int16_t, 3> thirds{};
  for (size_t k = 0; k < 3; ++k) {
    if (f[k] == 0.0) {
      thirds[k] = 0;
    } else if (f[k] == 1.0 / 3) {
      thirds[k] = 1;
    } else if (f[k] == 2.0 / 3) {
      thirds[k] = 2;
    } else {
      return std::nullopt;
    }
  }
  return thirds;
}

// Sixteen pixels (forty-eight samples) a step; returns the pixels done.
__attribute__((target("avx2"))) size_t ShiftThirdsAvx2(uint8_t* rgb, const uint8_t* next, size_t pixels,
                                                        const std::array<int16_t, 3>& thirds) {
  // Sample j of a step is channel j % 3; thirds per sample for each sixteen of them.
  __m256i t[3];
  for (int part = 0; part < 3; ++part) {
    alignas(32) int16_t lanes[16];
    for (int j = 0; j < 16; ++j) lanes[j] = thirds[static_cast<size_t>((16 * part + j) % 3)];
    t[part] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
  }
  const __m256i one = _mm256_set1_epi16(1), third = _mm256_set1_epi16(21846);
  size_t p = 0;
  for (; p + 16 <= pixels; p += 16) {
    for (int part = 0; part < 3; ++part) {
      auto* at = reinterpret_cast<__m128i*>(rgb + 3 * p + 16 * size_t(part));
      const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(at));
      const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(next + 3 * p + 16 * size_t(part))));
      // 3 v + t (w - v) + 1, from 1 to 766.
      const __m256i n = _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(v, _mm256_add_epi16(v, v)), one),
                                         _mm256_mullo_epi16(t[part], _mm256_sub_epi16(w, v)));
      const __m256i blended = _mm256_mulhi_epu16(n, third);
      const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(blended, blended), 0xD8);
      _mm_storeu_si128(at, _mm256_castsi256_si128(bytes));
    }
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
  size_t done = 0;
  if (HasAvx2()) {
    const std::optional<std::array<int16_t, 3>> thirds = Thirds(f);
    done = thirds ? ShiftThirdsAvx2(rgb, next, pixels, *thirds) : ShiftChannelsAvx2(rgb, next, pixels, f);
  }
  ShiftChannelsLinePlain(rgb + 3 * done, next + 3 * done, pixels - done, f);
}

}  // namespace m470sim::pages
