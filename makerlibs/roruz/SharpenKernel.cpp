#include "makerlibs/roruz/SharpenKernel.h"

#include <immintrin.h>

#include "makerlibs/roruz/KernelForms.h"

namespace roruz {

namespace {

inline uint8_t Sharpen(int32_t c, int32_t left, int32_t right, int32_t above, int32_t below, int32_t strength) {
  const int32_t detail = 4 * c - left - right - above - below;
  const int32_t v = c + (strength * detail + (detail >= 0 ? 128 : -128)) / 256;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Samples [from, to) of a line, all with both neighbours inside the line, 32 and then 16 at a
// time in 16-bit lanes; the rest of the range in the plain form. The rounding of the plain form,
// half away from zero and then truncated, is |detail| x strength rounded half up, given detail's sign:
// mulhrs(|detail|, 128 strength) = (|detail| strength + 128) >> 8 (strength <= 255 keeps
// 128 strength in 16 bits; |detail| <= 1020).
__attribute__((target("avx2"), always_inline)) inline __m256i Widen16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Half of a 32-byte step in 16-bit lanes: the low or high eight bytes of each 128-bit half, as
// unpacking with zero gives them (pack after it puts them back in order).
__attribute__((target("avx2"), always_inline)) inline __m256i SharpenHalf(__m256i c, __m256i around, __m256i scale) {
  const __m256i detail = _mm256_sub_epi16(_mm256_slli_epi16(c, 2), around);
  const __m256i step = _mm256_sign_epi16(_mm256_mulhrs_epi16(_mm256_abs_epi16(detail), scale), detail);
  return _mm256_add_epi16(c, step);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) void SharpenInteriorAvx2(const uint8_t* above, const uint8_t* line,
                                                          const uint8_t* below, uint8_t* out, uint32_t spp,
                                                          uint32_t from, uint32_t to, int32_t strength) {
  const __m256i scale = _mm256_set1_epi16(static_cast<int16_t>(128 * strength));
  const __m256i zero = _mm256_setzero_si256();
  uint32_t i = from;
  for (; i + 32 <= to; i += 32) {
    const __m256i c = Load32(line + i), l = Load32(line + i - spp), r = Load32(line + i + spp);
    const __m256i a = Load32(above + i), b = Load32(below + i);
    const __m256i aroundLo =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(r, zero)),
                         _mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero)));
    const __m256i aroundHi =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(r, zero)),
                         _mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero)));
    const __m256i vlo = SharpenHalf(_mm256_unpacklo_epi8(c, zero), aroundLo, scale);
    const __m256i vhi = SharpenHalf(_mm256_unpackhi_epi8(c, zero), aroundHi, scale);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(vlo, vhi));
  }
  for (; i + 16 <= to; i += 16) {
    const __m256i c = Widen16(line + i);
    const __m256i around = _mm256_add_epi16(_mm256_add_epi16(Widen16(line + i - spp), Widen16(line + i + spp)),
                                            _mm256_add_epi16(Widen16(above + i), Widen16(below + i)));
    const __m256i v = SharpenHalf(c, around, scale);
    const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
  for (; i < to; ++i) out[i] = Sharpen(line[i], line[i - spp], line[i + spp], above[i], below[i], strength);
}

#define RORUZ_AVX512 __attribute__((target("avx512f,avx512bw")))

// SharpenHalf on 64-byte registers, which have no sign instruction: the step is taken off where
// the detail is negative instead of added.
RORUZ_AVX512 inline __m512i SharpenHalf512(__m512i c, __m512i around, __m512i scale) {
  const __m512i detail = _mm512_sub_epi16(_mm512_slli_epi16(c, 2), around);
  const __m512i step = _mm512_mulhrs_epi16(_mm512_abs_epi16(detail), scale);
  return _mm512_mask_sub_epi16(_mm512_add_epi16(c, step), _mm512_movepi16_mask(detail), c, step);
}

// 64 samples a step as SharpenInteriorAvx2 does 32; it takes the rest of the range.
RORUZ_AVX512 void SharpenInteriorAvx512(const uint8_t* above, const uint8_t* line, const uint8_t* below,
                                        uint8_t* out, uint32_t spp, uint32_t from, uint32_t to, int32_t strength) {
  const __m512i scale = _mm512_set1_epi16(static_cast<int16_t>(128 * strength));
  const __m512i zero = _mm512_setzero_si512();
  uint32_t i = from;
  for (; i + 64 <= to; i += 64) {
    const __m512i c = _mm512_loadu_si512(line + i), l = _mm512_loadu_si512(line + i - spp),
                  r = _mm512_loadu_si512(line + i + spp);
    const __m512i a = _mm512_loadu_si512(above + i), b = _mm512_loadu_si512(below + i);
    const __m512i aroundLo =
        _mm512_add_epi16(_mm512_add_epi16(_mm512_unpacklo_epi8(l, zero), _mm512_unpacklo_epi8(r, zero)),
                         _mm512_add_epi16(_mm512_unpacklo_epi8(a, zero), _mm512_unpacklo_epi8(b, zero)));
    const __m512i aroundHi =
        _mm512_add_epi16(_mm512_add_epi16(_mm512_unpackhi_epi8(l, zero), _mm512_unpackhi_epi8(r, zero)),
                         _mm512_add_epi16(_mm512_unpackhi_epi8(a, zero), _mm512_unpackhi_epi8(b, zero)));
    const __m512i vlo = SharpenHalf512(_mm512_unpacklo_epi8(c, zero), aroundLo, scale);
    const __m512i vhi = SharpenHalf512(_mm512_unpackhi_epi8(c, zero), aroundHi, scale);
    _mm512_storeu_si512(out + i, _mm512_packus_epi16(vlo, vhi));
  }
  SharpenInteriorAvx2(above, line, below, out, spp, i, to, strength);
}

void SharpenInteriorPlain(const uint8_t* above, const uint8_t* line, const uint8_t* below, uint8_t* out,
                          uint32_t spp, uint32_t from, uint32_t to, int32_t strength) {
  for (uint32_t i = from; i < to; ++i) {
    out[i] = Sharpen(line[i], line[i - spp], line[i + spp], above[i], below[i], strength);
  }
}

}  // namespace

// The first and last pixel of a line have themselves as the missing neighbour.
void SharpenLinePlain(const uint8_t* const* rows, uint8_t* out, uint32_t width, uint32_t spp, int32_t strength) {
  const uint8_t *above = rows[0], *line = rows[1], *below = rows[2];
  const uint32_t n = width * spp;
  if (width == 1) {
    for (uint32_t i = 0; i < n; ++i) out[i] = Sharpen(line[i], line[i], line[i], above[i], below[i], strength);
    return;
  }
  for (uint32_t i = 0; i < spp; ++i) out[i] = Sharpen(line[i], line[i], line[i + spp], above[i], below[i], strength);
  for (uint32_t i = spp; i + spp < n; ++i) {
    out[i] = Sharpen(line[i], line[i - spp], line[i + spp], above[i], below[i], strength);
  }
  for (uint32_t i = n - spp; i < n; ++i) out[i] = Sharpen(line[i], line[i - spp], line[i], above[i], below[i], strength);
}

void SharpenLine(const uint8_t* const* rows, uint8_t* out, uint32_t width, uint32_t spp, int32_t strength) {
  if (width < 2) {
    SharpenLinePlain(rows, out, width, spp, strength);
    return;
  }
  const uint8_t *above = rows[0], *line = rows[1], *below = rows[2];
  const uint32_t n = width * spp;
  for (uint32_t i = 0; i < spp; ++i) out[i] = Sharpen(line[i], line[i], line[i + spp], above[i], below[i], strength);
  if (UseAvx512() && strength >= 0 && strength <= 255) {
    SharpenInteriorAvx512(above, line, below, out, spp, spp, n - spp, strength);
  } else if (UseAvx2() && strength >= 0 && strength <= 255) {
    SharpenInteriorAvx2(above, line, below, out, spp, spp, n - spp, strength);
  } else {
    SharpenInteriorPlain(above, line, below, out, spp, spp, n - spp, strength);
  }
  for (uint32_t i = n - spp; i < n; ++i) out[i] = Sharpen(line[i], line[i - spp], line[i], above[i], below[i], strength);
}

}  // namespace roruz
