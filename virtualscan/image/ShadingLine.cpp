#include "virtualscan/image/ShadingLine.h"

#include <immintrin.h>

#include <algorithm>

#include "virtualscan/image/VectorSupport.h"

void ShadingSpanLine(uint16_t* white, const uint16_t* black, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) white[i] = static_cast<uint16_t>(black[i] < white[i] ? white[i] - black[i] : 0);
}

uint16_t ShadingGain(uint32_t whiteLevel, uint32_t target) {
  if (target == 0) return 0;
  if (whiteLevel == 0 || uint64_t{target} >= uint64_t{whiteLevel} * 16) return 0xFFFF;
  return static_cast<uint16_t>(uint64_t{target} * kShadingUnity / whiteLevel);
}

void ShadingGainLine(uint16_t* levels, uint32_t n, uint32_t target) {
  for (uint32_t i = 0; i < n; ++i) levels[i] = ShadingGain(levels[i], target);
}

namespace {

inline uint8_t Shade8(uint32_t d, uint32_t b, uint32_t g) {
  const uint32_t e = d > b ? d - b : 0;
  return static_cast<uint8_t>(std::min<uint32_t>(255, (e * g) >> 12));
}

inline uint8_t Shade16(uint32_t d, uint32_t b, uint32_t g) {
  const uint64_t e = d > b ? d - b : 0;
  return static_cast<uint8_t>(std::min<uint64_t>(255, (e * g) >> 16));
}

// Eight 8-bit samples (in the low halves of 16-bit lanes) corrected: (e × g) >> 12 is at most 255
// exactly when the product's high 16 bits are below 16.
inline __m128i Shade8x8(__m128i d, __m128i b, __m128i g) {
  const __m128i e = _mm_subs_epu16(d, b);
  const __m128i hi = _mm_mulhi_epu16(e, g);
  const __m128i lo = _mm_mullo_epi16(e, g);
  const __m128i hiClamped = _mm_sub_epi16(hi, _mm_subs_epu16(hi, _mm_set1_epi16(16)));
  return _mm_or_si128(_mm_slli_epi16(hiClamped, 4), _mm_srli_epi16(lo, 12));
}

}  // namespace

void ShadeLine8Plain(uint8_t* dst, const uint8_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dst[i] = Shade8(src[i], black[i], gain[i]);
}

void ShadeLine16Plain(uint8_t* dst, const uint16_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dst[i] = Shade16(src[i], black[i], gain[i]);
}

void ShadeLineFlat8(uint8_t* dst, const uint8_t* src, uint16_t black, uint16_t gain, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dst[i] = Shade8(src[i], black, gain);
}

void ShadePlanesToPixels8Plain(uint8_t* dst, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                               const ShadingPlanes& s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i, dst += 3) {
    const uint32_t b = s.black[i];
    dst[0] = Shade8(red[i], b, s.gainRed[i]);
    dst[1] = Shade8(green[i], b, s.gainGreen[i]);
    dst[2] = Shade8(blue[i], b, s.gainBlue[i]);
  }
}

void ShadePlanesToPixels16Plain(uint8_t* dst, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                                const ShadingPlanes& s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i, dst += 3) {
    const uint32_t b = s.black[i];
    dst[0] = Shade16(red[i], b, s.gainRed[i]);
    dst[1] = Shade16(green[i], b, s.gainGreen[i]);
    dst[2] = Shade16(blue[i], b, s.gainBlue[i]);
  }
}

namespace {

// Sixteen samples of a plane corrected: (e × g) >> 16 is the high half of the 16-bit product.
__attribute__((target("avx2"), always_inline)) inline __m128i Shade16x16(const uint16_t* d, const uint16_t* b,
                                                                           const uint16_t* g) {
  const __m256i e = _mm256_subs_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
  const __m256i v = _mm256_min_epu16(_mm256_mulhi_epu16(e, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g))),
                                     _mm256_set1_epi16(255));
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08));
}

// Sixteen 8-bit samples corrected, as Shade8x8 does, in 16-bit lanes (above 255 where they clamp).
__attribute__((target("avx2"), always_inline)) inline __m256i Shade8Words(const uint8_t* d, const uint16_t* b,
                                                                            const uint16_t* g) {
  const __m256i e = _mm256_subs_epu16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d))),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
  const __m256i gain = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g));
  const __m256i hi = _mm256_min_epu16(_mm256_mulhi_epu16(e, gain), _mm256_set1_epi16(16));
  return _mm256_or_si256(_mm256_slli_epi16(hi, 4), _mm256_srli_epi16(_mm256_mullo_epi16(e, gain), 12));
}

// Sixteen 8-bit samples of a plane corrected.
__attribute__((target("avx2"), always_inline)) inline __m128i Shade8x16(const uint8_t* d, const uint16_t* b,
                                                                          const uint16_t* g) {
  const __m256i v = Shade8Words(d, b, g);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08));
}

// Sixteen pixels a step: three planes of sixteen samples to 48 pixel-ordered bytes (each output
// byte t takes byte t / 3 of plane t % 3).
template <class Sample, __m128i (*ShadeStep)(const Sample*, const uint16_t*, const uint16_t*)>
__attribute__((target("avx2"))) uint32_t ShadePlanesToPixelsAvx2(uint8_t* dst, const Sample* red, const Sample* green,
                                                                   const Sample* blue, const ShadingPlanes& s,
                                                                   uint32_t n) {
  __m128i from[3][3];
  for (int part = 0; part < 3; ++part) {
    for (int plane = 0; plane < 3; ++plane) {
      alignas(16) int8_t mask[16];
      for (int k = 0; k < 16; ++k) {
        const int t = 16 * part + k;
        mask[k] = static_cast<int8_t>(t % 3 == plane ? t / 3 : -1);
      }
      from[part][plane] = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
    }
  }
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i planes[3] = {ShadeStep(red + i, s.black + i, s.gainRed + i),
                               ShadeStep(green + i, s.black + i, s.gainGreen + i),
                               ShadeStep(blue + i, s.black + i, s.gainBlue + i)};
    for (int part = 0; part < 3; ++part) {
      const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(planes[0], from[part][0]),
                                                      _mm_shuffle_epi8(planes[1], from[part][1])),
                                         _mm_shuffle_epi8(planes[2], from[part][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t{i} * 3 + 16 * part), bytes);
    }
  }
  return i;
}

__attribute__((target("avx2"))) uint32_t ShadeLine16Avx2(uint8_t* dst, const uint16_t* src, const uint16_t* black,
                                                           const uint16_t* gain, uint32_t n) {
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Shade16x16(src + i, black + i, gain + i));
  }
  return i;
}

// Thirty-two samples a step: two halves of sixteen packed into one register.
__attribute__((target("avx2"))) uint32_t ShadeLine8Avx2(uint8_t* dst, const uint8_t* src, const uint16_t* black,
                                                          const uint16_t* gain, uint32_t n) {
  uint32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i low = Shade8Words(src + i, black + i, gain + i);
    const __m256i high = Shade8Words(src + i + 16, black + i + 16, gain + i + 16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
  }
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Shade8x16(src + i, black + i, gain + i));
  }
  return i;
}

}  // namespace

void ShadeLine8(uint8_t* dst, const uint8_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n) {
  const __m128i zero = _mm_setzero_si128();
  uint32_t i = HasAvx2() ? ShadeLine8Avx2(dst, src, black, gain, n) : 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(black + i));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(black + i + 8));
    const __m128i g0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gain + i));
    const __m128i g1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gain + i + 8));
    const __m128i r0 = Shade8x8(_mm_unpacklo_epi8(d, zero), b0, g0);
    const __m128i r1 = Shade8x8(_mm_unpackhi_epi8(d, zero), b1, g1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r0, r1));
  }
  ShadeLine8Plain(dst + i, src + i, black + i, gain + i, n - i);
}

void ShadeLine16(uint8_t* dst, const uint16_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n) {
  const uint32_t done = HasAvx2() ? ShadeLine16Avx2(dst, src, black, gain, n) : 0;
  ShadeLine16Plain(dst + done, src + done, black + done, gain + done, n - done);
}

void ShadePlanesToPixels8(uint8_t* dst, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                          const ShadingPlanes& s, uint32_t n) {
  const uint32_t done = HasAvx2() ? ShadePlanesToPixelsAvx2<uint8_t, Shade8x16>(dst, red, green, blue, s, n) : 0;
  ShadePlanesToPixels8Plain(dst + size_t{done} * 3, red + done, green + done, blue + done,
                            {.black = s.black + done,
                             .gainRed = s.gainRed + done,
                             .gainGreen = s.gainGreen + done,
                             .gainBlue = s.gainBlue + done},
                            n - done);
}

void ShadePlanesToPixels16(uint8_t* dst, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                           const ShadingPlanes& s, uint32_t n) {
  const uint32_t done = HasAvx2() ? ShadePlanesToPixelsAvx2<uint16_t, Shade16x16>(dst, red, green, blue, s, n) : 0;
  ShadePlanesToPixels16Plain(dst + size_t{done} * 3, red + done, green + done, blue + done,
                             {.black = s.black + done,
                              .gainRed = s.gainRed + done,
                              .gainGreen = s.gainGreen + done,
                              .gainBlue = s.gainBlue + done},
                             n - done);
}

void NarrowLine16(uint8_t* dst, const uint16_t* src, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t v = src[i];
    dst[i] = static_cast<uint8_t>(v < 4096 ? (v * 16) >> 8 : 0xFF);
  }
}

uint32_t AverageLevel(const uint16_t* values, uint32_t n) {
  if (n == 0) return 0;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += values[i];
  return static_cast<uint32_t>(sum / n);
}
