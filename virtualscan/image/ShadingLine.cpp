#include "virtualscan/image/ShadingLine.h"

#include <emmintrin.h>

#include <algorithm>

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

void ShadeLine8(uint8_t* dst, const uint8_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n) {
  const __m128i zero = _mm_setzero_si128();
  uint32_t i = 0;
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
  for (uint32_t i = 0; i < n; ++i) dst[i] = Shade16(src[i], black[i], gain[i]);
}

void ShadeLineFlat8(uint8_t* dst, const uint8_t* src, uint16_t black, uint16_t gain, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dst[i] = Shade8(src[i], black, gain);
}

void ShadePlanesToPixels8(uint8_t* dst, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                          const ShadingPlanes& s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i, dst += 3) {
    const uint32_t b = s.black[i];
    dst[0] = Shade8(red[i], b, s.gainRed[i]);
    dst[1] = Shade8(green[i], b, s.gainGreen[i]);
    dst[2] = Shade8(blue[i], b, s.gainBlue[i]);
  }
}

void ShadePlanesToPixels16(uint8_t* dst, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                           const ShadingPlanes& s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i, dst += 3) {
    const uint32_t b = s.black[i];
    dst[0] = Shade16(red[i], b, s.gainRed[i]);
    dst[1] = Shade16(green[i], b, s.gainGreen[i]);
    dst[2] = Shade16(blue[i], b, s.gainBlue[i]);
  }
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
