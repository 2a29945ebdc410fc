#include "simulator/pages/InkLine.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "simulator/pages/VectorLanes.h"

namespace m470sim::pages {

namespace {

constexpr uint8_t kInkCoverage = 128;

void InkPixel(uint8_t a, uint8_t* p, uint8_t level) {
  for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] - (p[k] - level) * a / 255);
}

void Widen(InkSpan& span, uint32_t first, uint32_t last) {
  if (span.first == span.last) {
    span = {first, last};
  } else {
    span.first = std::min(span.first, first);
    span.last = std::max(span.last, last);
  }
}

// The pixels [from, pixels) the plain way.
void InkRest(uint8_t* coverage, uint8_t* rgba, uint32_t from, uint32_t pixels, uint8_t level, uint8_t* ink,
             InkSpan& span) {
  for (uint32_t x = from; x < pixels; ++x) {
    const uint8_t a = coverage[x];
    if (a == 0) continue;
    coverage[x] = 0;
    InkPixel(a, rgba + 4 * size_t{x}, level);
    if (a >= kInkCoverage) {
      if (ink) ink[x] = 1;
      Widen(span, x, x + 1);
    }
  }
}

// Sixteen levels of eight pixels a step in sixteen-bit lanes. The quotient n / 255 of n = |p -
// level| a (at most 65025) is (n + 1 + (n >> 8)) >> 8, exact over that range; its sign is p -
// level's, which the subtraction takes back.
__attribute__((target("avx2"), always_inline)) inline __m256i InkLanes(__m256i p, __m256i a, __m256i level) {
  const __m256i d = _mm256_sub_epi16(p, level);
  const __m256i n = _mm256_mullo_epi16(_mm256_abs_epi16(d), a);
  const __m256i q = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(n, _mm256_set1_epi16(1)),
                                                       _mm256_srli_epi16(n, 8)), 8);
  return _mm256_sub_epi16(p, _mm256_sign_epi16(q, d));
}

// Eight pixels whose coverage is not all zero.
__attribute__((target("avx2"), always_inline)) inline void InkEight(uint64_t eight, uint8_t* rgba, uint32_t x,
                                                                     __m256i levels, uint8_t* ink, InkSpan& span) {
  // Each pixel's coverage for its red, green and blue, none for its cover byte; per 128-bit half
  // pixels 0-3 and 4-7.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1,  //
                                          4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<int64_t>(eight)), spread);
  __m256i* at = reinterpret_cast<__m256i*>(rgba + 4 * size_t{x});
  const __m256i p = _mm256_loadu_si256(at);
  const __m256i low = InkLanes(_mm256_unpacklo_epi8(p, zero), _mm256_unpacklo_epi8(a, zero), levels);
  const __m256i high = InkLanes(_mm256_unpackhi_epi8(p, zero), _mm256_unpackhi_epi8(a, zero), levels);
  _mm256_storeu_si256(at, _mm256_packus_epi16(low, high));
  // The top bit of each coverage byte: half or more.
  const uint64_t top = eight & 0x8080808080808080ull;
  if (top == 0) return;
  if (ink) {
    for (uint32_t i = 0; i < 8; ++i) {
      if (top >> (8 * i + 7) & 1) ink[x + i] = 1;
    }
  }
  Widen(span, x + static_cast<uint32_t>(__builtin_ctzll(top)) / 8,
        x + 8 - static_cast<uint32_t>(__builtin_clzll(top)) / 8);
}

// Returns the pixels done: a whole number of steps.
__attribute__((target("avx2"))) uint32_t InkLineAvx2(uint8_t* coverage, uint8_t* rgba, uint32_t pixels,
                                                      uint8_t level, uint8_t* ink, InkSpan& span) {
  const __m256i levels = _mm256_set1_epi16(level);
  uint32_t x = 0;
  for (; x + 32 <= pixels; x += 32) {
    __m256i* at = reinterpret_cast<__m256i*>(coverage + x);
    const __m256i all = _mm256_loadu_si256(at);
    // Most of a sheet's rows are bare between the lines of text.
    if (_mm256_testz_si256(all, all)) continue;
    for (uint32_t i = 0; i < 32; i += 8) {
      uint64_t eight;
      std::memcpy(&eight, coverage + x + i, sizeof eight);
      if (eight != 0) InkEight(eight, rgba, x + i, levels, ink, span);
    }
    _mm256_storeu_si256(at, _mm256_setzero_si256());
  }
  return x;
}

}  // namespace

InkSpan InkLinePlain(uint8_t* coverage, uint8_t* rgba, uint32_t pixels, uint8_t level, uint8_t* ink) {
  InkSpan span;
  InkRest(coverage, rgba, 0, pixels, level, ink, span);
  return span;
}

InkSpan InkLine(uint8_t* coverage, uint8_t* rgba, uint32_t pixels, uint8_t level, uint8_t* ink) {
  InkSpan span;
  const uint32_t done = HasAvx2() ? InkLineAvx2(coverage, rgba, pixels, level, ink, span) : 0;
  InkRest(coverage, rgba, done, pixels, level, ink, span);
  return span;
}

}  // namespace m470sim::pages
