#include "simulator/pages/LineFormats.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "simulator/pages/VectorLanes.h"

namespace m470sim::pages {

namespace {

constexpr uint8_t kCovered = 255;

__attribute__((target("avx2"))) uint32_t CopyCoveredAvx2(const uint8_t* rgba, uint32_t pixels, uint8_t* rgb) {
  const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128i covers = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  uint32_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    const auto* in = reinterpret_cast<const __m128i*>(rgba + 4 * size_t{x});
    const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
    const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
    const __m128i all = _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d));
    if (!_mm_test_all_ones(_mm_or_si128(all, _mm_xor_si128(covers, _mm_set1_epi32(-1))))) break;
    const __m128i s0 = _mm_shuffle_epi8(a, drop), s1 = _mm_shuffle_epi8(b, drop);
    const __m128i s2 = _mm_shuffle_epi8(c, drop), s3 = _mm_shuffle_epi8(d, drop);
    auto* out = reinterpret_cast<__m128i*>(rgb + 3 * size_t{x});
    _mm_storeu_si128(out, _mm_or_si128(s0, _mm_slli_si128(s1, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(s1, 4), _mm_slli_si128(s2, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(s2, 8), _mm_slli_si128(s3, 4)));
  }
  return x;
}

constexpr uintptr_t kRowsAhead = 2;

// Where pixels of a turned line sample the sheet: the index of the sheet pixel of each of four.
struct TurnedIndex {
  __m256d u0, du, hw, px, v0, dv, hl, py;
  __m128i lastColumn, lastRow, width;

  __attribute__((target("avx2"))) explicit TurnedIndex(const TurnedLine& l)
      : u0(_mm256_set1_pd(l.u0)), du(_mm256_set1_pd(l.du)), hw(_mm256_set1_pd(l.hw)), px(_mm256_set1_pd(l.px)),
        v0(_mm256_set1_pd(l.v0)), dv(_mm256_set1_pd(l.dv)), hl(_mm256_set1_pd(l.hl)), py(_mm256_set1_pd(l.py)),
        lastColumn(_mm_set1_epi32(l.width - 1)), lastRow(_mm_set1_epi32(l.length - 1)), width(_mm_set1_epi32(l.width)) {}

  __attribute__((target("avx2"), always_inline)) __m128i At(__m128i pixels, __m128i& row) const {
    const __m128i zero = _mm_setzero_si128();
    const __m256d xs = _mm256_cvtepi32_pd(pixels);
    const __m256d u = _mm256_add_pd(u0, _mm256_mul_pd(xs, du));
    const __m256d v = _mm256_add_pd(v0, _mm256_mul_pd(xs, dv));
    const __m128i sx = _mm_min_epi32(_mm_max_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(u, hw), px)), zero),
                                     lastColumn);
    row = _mm_min_epi32(_mm_max_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(v, hl), py)), zero), lastRow);
    return _mm_add_epi32(_mm_mullo_epi32(row, width), sx);
  }
};

// Four pixels a step: their sheet pixels gathered, copied while all four are covered; sixteen at
// once where they read sixteen neighbours of one sheet row.
__attribute__((target("avx2"))) uint32_t SampleTurnedAvx2(const uint8_t* rgba, const TurnedLine& l, uint32_t first,
                                                           uint32_t last, uint8_t* rgb) {
  const TurnedIndex index(l);
  const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128i covers = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i neighbours = _mm_setr_epi32(0, 1, 2, 3);
  const uintptr_t ahead = kRowsAhead * 4 * static_cast<uintptr_t>(l.width);
  // The sheet column moves by less than one from pixel to pixel, never back, and so does the row,
  // one way: where the two ends of sixteen pixels read one row fifteen columns apart, the sixteen
  // read sixteen neighbours. The margin keeps rounding from making a step of one into two. Turned
  // further, rows change too often for such runs to be worth looking for.
  const bool runs = l.du > 0 && l.du * l.px < 1 - 1e-9 && std::fabs(l.dv * l.py) < 1.0 / 24;
  uint32_t x = first;
  while (x + 4 <= last) {
    // The lines below read the sheet's next rows about where this one reads: asked for ahead,
    // they come from memory while this line is worked on, where a turned sheet's reading, row
    // after row in short runs, leaves the processor's own prefetching behind.
    if (runs && x + 16 <= last) {
      __m128i rows;
      const __m128i ends = index.At(_mm_setr_epi32(static_cast<int>(x), static_cast<int>(x + 15), 0, 0), rows);
      const int start = _mm_cvtsi128_si32(ends);
      if (_mm_extract_epi32(rows, 0) == _mm_extract_epi32(rows, 1) && _mm_extract_epi32(ends, 1) - start == 15) {
        const uint8_t* from = rgba + 4 * static_cast<size_t>(start);
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(from) + ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(from) + ahead + 63), _MM_HINT_T0);
        if (CopyCoveredAvx2(from, 16, rgb + 3 * size_t{x}) == 16) {
          x += 16;
          continue;
        }
      }
    }
    __m128i rows;
    const __m128i at = index.At(_mm_add_epi32(_mm_set1_epi32(static_cast<int>(x)), neighbours), rows);
    // Nearly straight, four pixels mostly read four neighbours of one sheet row: one load then,
    // far cheaper than a gather on the processors that microcode it.
    const int lead = _mm_cvtsi128_si32(at);
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(rgba + 4 * static_cast<size_t>(lead)) + ahead),
                 _MM_HINT_T0);
    const __m128i pixels =
        _mm_movemask_epi8(_mm_cmpeq_epi32(at, _mm_add_epi32(_mm_set1_epi32(lead), neighbours))) == 0xFFFF
            ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * static_cast<size_t>(lead)))
            : _mm_i32gather_epi32(reinterpret_cast<const int*>(rgba), at, 4);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(pixels, covers), covers)) != 0xFFFF) break;
    const __m128i bytes = _mm_shuffle_epi8(pixels, drop);
    uint8_t* p = rgb + 3 * size_t{x};
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
    const int tail = _mm_extract_epi32(bytes, 2);
    std::memcpy(p + 8, &tail, 4);
    x += 4;
  }
  return x;
}

__attribute__((target("avx2"))) uint32_t LumaAvx2(const uint8_t* rgb, uint32_t pixels, uint8_t* gray) {
  uint32_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    __m128i r, g, b;
    Deinterleave16(rgb + 3 * size_t{x}, r, g, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(gray + x),
                     Gray16(_mm256_cvtepu8_epi16(r), _mm256_cvtepu8_epi16(g), _mm256_cvtepu8_epi16(b)));
  }
  return x;
}

__attribute__((target("avx2"))) uint32_t SplitPlanesAvx2(const uint8_t* rgb, uint32_t pixels, uint8_t* out) {
  uint32_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    __m128i r, g, b;
    Deinterleave16(rgb + 3 * size_t{x}, r, g, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pixels + x), g);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * size_t{pixels} + x), b);
  }
  return x;
}

void SplitPlanesFrom(const uint8_t* rgb, uint32_t first, uint32_t pixels, uint8_t* out) {
  for (uint32_t x = first; x < pixels; ++x) {
    for (uint32_t k = 0; k < 3; ++k) out[k * size_t{pixels} + x] = rgb[3 * size_t{x} + k];
  }
}

uint8_t Luma(const uint8_t* p) { return static_cast<uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u); }

}  // namespace

uint32_t CopyCoveredPixelsPlain(const uint8_t* rgba, uint32_t pixels, uint8_t* rgb) {
  uint32_t x = 0;
  for (; x < pixels && rgba[4 * size_t{x} + 3] == kCovered; ++x) std::memcpy(rgb + 3 * size_t{x}, rgba + 4 * size_t{x}, 3);
  return x;
}

uint32_t CopyCoveredPixels(const uint8_t* rgba, uint32_t pixels, uint8_t* rgb) {
  const uint32_t done = HasAvx2() ? CopyCoveredAvx2(rgba, pixels, rgb) : 0;
  return done + CopyCoveredPixelsPlain(rgba + 4 * size_t{done}, pixels - done, rgb + 3 * size_t{done});
}

uint32_t SampleTurnedPixelsPlain(const uint8_t* rgba, const TurnedLine& l, uint32_t first, uint32_t last,
                                 uint8_t* rgb) {
  uint32_t x = first;
  for (; x < last; ++x) {
    const double u = l.u0 + x * l.du, v = l.v0 + x * l.dv;
    const int64_t sx = std::clamp<int64_t>(static_cast<int64_t>((u + l.hw) * l.px), 0, l.width - 1);
    const int64_t sy = std::clamp<int64_t>(static_cast<int64_t>((v + l.hl) * l.py), 0, l.length - 1);
    const uint8_t* q = rgba + 4 * static_cast<size_t>(sy * l.width + sx);
    if (q[3] != kCovered) break;
    std::memcpy(rgb + 3 * size_t{x}, q, 3);
  }
  return x;
}

uint32_t SampleTurnedPixels(const uint8_t* rgba, const TurnedLine& line, uint32_t first, uint32_t last, uint8_t* rgb) {
  // The vector form indexes the sheet's pixels in 32 bits.
  const bool indexed = int64_t{line.width} * line.length <= INT32_MAX;
  const uint32_t done = HasAvx2() && indexed ? SampleTurnedAvx2(rgba, line, first, last, rgb) : first;
  return SampleTurnedPixelsPlain(rgba, line, done, last, rgb);
}

void LumaLinePlain(const uint8_t* rgb, uint32_t pixels, uint8_t* gray) {
  for (uint32_t x = 0; x < pixels; ++x) gray[x] = Luma(rgb + 3 * size_t{x});
}

void LumaLine(const uint8_t* rgb, uint32_t pixels, uint8_t* gray) {
  const uint32_t done = HasAvx2() ? LumaAvx2(rgb, pixels, gray) : 0;
  LumaLinePlain(rgb + 3 * size_t{done}, pixels - done, gray + done);
}

void SplitPlanesPlain(const uint8_t* rgb, uint32_t pixels, uint8_t* out) { SplitPlanesFrom(rgb, 0, pixels, out); }

void SplitPlanes(const uint8_t* rgb, uint32_t pixels, uint8_t* out) {
  SplitPlanesFrom(rgb, HasAvx2() ? SplitPlanesAvx2(rgb, pixels, out) : 0, pixels, out);
}

void FillPixels(uint8_t* rgb, uint32_t pixels, uint8_t r, uint8_t g, uint8_t b) {
  const size_t bytes = 3 * size_t{pixels};
  if (bytes == 0) return;
  rgb[0] = r, rgb[1] = g, rgb[2] = b;
  // The pattern doubles itself: a few copies instead of a store per byte.
  for (size_t filled = 3; filled < bytes;) {
    const size_t n = std::min(filled, bytes - filled);
    std::memcpy(rgb + filled, rgb, n);
    filled += n;
  }
}

}  // namespace m470sim::pages
