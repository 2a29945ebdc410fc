/*
 * Finds where paper starts and ends, down each column and along each line. The level functions
 * bring gray, RGB or planar samples to 16-bit levels; the crossing passes compare two successive
 * lines of levels, and the run searches look along one line for three columns in a row above the
 * threshold. The forms without Plain in their name take an AVX2 loop where the processor and the
 * threshold allow it, then finish the remaining columns one at a time. The caller keeps top and
 * bottom from line to line, with top starting as NaN.
 */
#include "makerlibs/roruz/CrossingKernel.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "makerlibs/roruz/LevelKernel.h"

namespace roruz {

namespace {

// The crossing lies between fy - 0.5 (the line before) and fy + 0.5 (this line). With was 100, cur
// 200, threshold 150 and fy 10 it is 10 - 0.5 + 50 / 100 = 10. The first rise is kept as top,
// while each later fall overwrites bottom, so bottom ends as the last one. The two levels lie on
// different sides of the threshold in either branch, so the divisor is never zero.
inline void MarkColumn(uint32_t was, uint32_t cur, uint32_t threshold, float fy, float* top, float* bottom) {
  const float t = static_cast<float>(threshold);
  if (was <= threshold && cur > threshold) {
    if (std::isnan(*top)) *top = fy - 0.5f + (t - was) / static_cast<float>(cur - was);
  } else if (was > threshold && cur <= threshold) {
    *bottom = fy - 0.5f + (was - t) / static_cast<float>(was - cur);
  }
}

void MarkFrom(const uint16_t* was, const uint16_t* cur, uint32_t from, uint32_t w, uint32_t threshold, float fy,
              float* top, float* bottom) {
  for (uint32_t x = from; x < w; ++x) MarkColumn(was[x], cur[x], threshold, fy, top + x, bottom + x);
}

// 16 columns a step: most steps cross nowhere, and only the columns that do are looked at. The
// compare is unsigned (both sides biased by 0x8000 for the signed compare), as a 16-bit sample
// may use all its bits.
__attribute__((target("avx2"))) uint32_t MarkCrossingsAvx2(const uint16_t* was, const uint16_t* cur, uint32_t w,
                                                           uint32_t threshold, float fy, float* top, float* bottom) {
  const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  // The cast keeps 16 bits, so a threshold above 0xFFFF must not get here; MarkCrossings sends
  // those to the plain form.
  const __m256i t = _mm256_set1_epi16(static_cast<int16_t>(threshold ^ 0x8000u));
  uint32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m256i a = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(was + x)), bias);
    const __m256i b = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + x)), bias);
    // Set where the column changed sides, in either direction; MarkColumn then tells a rise from a
    // fall.
    const __m256i changed = _mm256_xor_si256(_mm256_cmpgt_epi16(a, t), _mm256_cmpgt_epi16(b, t));
    // Two bits a column; the lower of each pair marks it.
    uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(changed)) & 0x55555555u;
    while (bits != 0) {
      const uint32_t k = static_cast<uint32_t>(std::countr_zero(bits)) / 2;
      MarkColumn(was[x + k], cur[x + k], threshold, fy, top + x + k, bottom + x + k);
      // Clears the lowest set bit, so the loop runs once for each crossing column.
      bits &= bits - 1;
    }
  }
  return x;
}

// The levels of 32 pixels a step, stored and compared with the threshold as bytes while in
// registers (threshold below 255); the line before is compared as MarkCrossingsAvx2 does. The last
// step may go over columns done before: it marks them again as they were.
__attribute__((target("avx2"))) uint32_t RgbLevelsMarkCrossingsAvx2(const uint8_t* rgb, const uint16_t* was,
                                                                    uint16_t* cur, uint32_t w, uint32_t threshold,
                                                                    float fy, float* top, float* bottom) {
  const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  const __m256i t = _mm256_set1_epi16(static_cast<int16_t>(threshold ^ 0x8000u));
  // A level is above the threshold when it is at least threshold + 1, which the byte maximum below
  // can test without a sign bias. A threshold of 255 would wrap to 0 here and make every level
  // pass.
  const __m256i above = _mm256_set1_epi8(static_cast<char>(threshold + 1));
  return ForRgbSteps32(rgb, w, [&](uint32_t x, uint32_t back, const RgbThirds& thirds)
                           __attribute__((target("avx2"), always_inline)) {
    const __m256i levels = RgbLevels32(rgb + size_t{x} * 3 - back, thirds);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cur + x), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(levels)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cur + x + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(levels, 1)));
    const __m256i curAbove = _mm256_cmpeq_epi8(_mm256_max_epu8(levels, above), levels);
    // The line before is read after cur has been stored, so was and cur must not overlap.
    const __m256i low = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(was + x)), bias);
    const __m256i high = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(was + x + 16)), bias);
    // The pack interleaves the halves by lane; the permute puts the columns back in order.
    const __m256i wasAbove =
        _mm256_permute4x64_epi64(_mm256_packs_epi16(_mm256_cmpgt_epi16(low, t), _mm256_cmpgt_epi16(high, t)), 0xD8);
    uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_xor_si256(curAbove, wasAbove)));
    while (bits != 0) {
      const uint32_t k = static_cast<uint32_t>(std::countr_zero(bits));
      MarkColumn(was[x + k], cur[x + k], threshold, fy, top + x + k, bottom + x + k);
      bits &= bits - 1;
    }
  });
}

__attribute__((target("avx2"))) uint32_t GrayLevelsAvx2(const uint8_t* gray, uint16_t* out, uint32_t w) {
  uint32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_cvtepu8_epi16(v));
  }
  return x;
}

__attribute__((target("avx2"))) uint32_t PlaneLevelsAvx2(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                                         uint16_t* out, uint32_t w) {
  uint32_t x = 0;
  for (; x + 32 <= w; x += 32) {
    const __m256i red = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + x));
    const __m256i green = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + x));
    const __m256i blue = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
    // The maximum is taken while the samples are still bytes, 32 to a register, and only the
    // result is widened.
    const __m256i top = _mm256_max_epu8(_mm256_max_epu8(red, green), blue);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(top)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(top, 1)));
  }
  return x;
}

inline bool Above(const uint16_t* l, uint32_t x, uint32_t threshold) { return l[x] > threshold; }
// Reads as far as x + 2, so the caller keeps x + 3 <= w.
inline bool RunAt(const uint16_t* l, uint32_t x, uint32_t threshold) {
  return Above(l, x, threshold) && Above(l, x + 1, threshold) && Above(l, x + 2, threshold);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Above16(const uint16_t* l, __m256i bias, __m256i t) {
  return _mm256_cmpgt_epi16(_mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(l)), bias), t);
}

// The 16 bits of the columns x .. x + 15 whose run of three starts there (all read columns < w).
__attribute__((target("avx2"), always_inline)) inline uint32_t RunBits(const uint16_t* l, uint32_t x, __m256i bias,
                                                                       __m256i t) {
  // Three loads, each one column further on, are combined so that bit k stands for columns x + k
  // to x + k + 2. The last column read is x + 17.
  const __m256i run =
      _mm256_and_si256(_mm256_and_si256(Above16(l + x, bias, t), Above16(l + x + 1, bias, t)), Above16(l + x + 2, bias, t));
  const __m128i bytes = _mm_packs_epi16(_mm256_castsi256_si128(run), _mm256_extracti128_si256(run, 1));
  return static_cast<uint32_t>(_mm_movemask_epi8(bytes));
}

// Both searches 16 columns a step from their end; the columns the steps leave in the plain form.
__attribute__((target("avx2"))) uint32_t FirstPaperRunAvx2(const uint16_t* l, uint32_t w, uint32_t threshold) {
  const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  const __m256i t = _mm256_set1_epi16(static_cast<int16_t>(threshold ^ 0x8000u));
  uint32_t x = 0;
  // A step tests 16 starts but reads 18 columns, hence 18 and not 16 here.
  for (; x + 18 <= w; x += 16) {
    const uint32_t bits = RunBits(l, x, bias, t);
    // Bit 0 is the leftmost start, so the lowest set bit is the first run.
    if (bits != 0) return x + static_cast<uint32_t>(std::countr_zero(bits));
  }
  for (; x + 3 <= w; ++x) {
    if (RunAt(l, x, threshold)) return x;
  }
  return w;
}

__attribute__((target("avx2"))) uint32_t LastPaperRunAvx2(const uint16_t* l, uint32_t w, uint32_t threshold) {
  const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  const __m256i t = _mm256_set1_epi16(static_cast<int16_t>(threshold ^ 0x8000u));
  // Must come before the subtraction: w - 2 is unsigned and would wrap for a width of 0 or 1.
  if (w < 3) return w;
  uint32_t end = w - 2;  // runs may start below end
  for (; end >= 16; end -= 16) {
    const uint32_t bits = RunBits(l, end - 16, bias, t);
    // The highest set bit is the last run. With w = 20, end is 18 and the step covers starts 2 to
    // 17; bits 0x0005 have 29 leading zeros, giving 2 + 31 - 29 = 4.
    if (bits != 0) return end - 16 + 31 - static_cast<uint32_t>(std::countl_zero(bits));
  }
  // The test comes before the decrement, so start 0 is still tried.
  while (end-- > 0) {
    if (RunAt(l, end, threshold)) return end;
  }
  return w;
}

// Probed once at start-up. Until then it reads as false, which merely selects the plain forms.
const bool kAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

void MarkCrossingsPlain(const uint16_t* was, const uint16_t* cur, uint32_t w, uint32_t threshold, uint32_t y,
                        float* top, float* bottom) {
  MarkFrom(was, cur, 0, w, threshold, static_cast<float>(y), top, bottom);
}

void MarkCrossings(const uint16_t* was, const uint16_t* cur, uint32_t w, uint32_t threshold, uint32_t y, float* top,
                   float* bottom) {
  const float fy = static_cast<float>(y);
  // The vector loop takes whole groups of 16 and returns how many columns it did: for w = 40 it
  // does 32, and the plain loop marks columns 32 to 39.
  const uint32_t done = kAvx2 && threshold <= 0xFFFF ? MarkCrossingsAvx2(was, cur, w, threshold, fy, top, bottom) : 0;
  MarkFrom(was, cur, done, w, threshold, fy, top, bottom);
}

void RgbLevelsMarkCrossingsPlain(const uint8_t* rgb, const uint16_t* was, uint16_t* cur, uint32_t w,
                                 uint32_t threshold, uint32_t y, float* top, float* bottom) {
  RgbLevelsPlain(rgb, cur, w);
  MarkCrossingsPlain(was, cur, w, threshold, y, top, bottom);
}

void RgbLevelsMarkCrossings(const uint8_t* rgb, const uint16_t* was, uint16_t* cur, uint32_t w, uint32_t threshold,
                            uint32_t y, float* top, float* bottom) {
  const float fy = static_cast<float>(y);
  const uint32_t done =
      kAvx2 && threshold < 255 ? RgbLevelsMarkCrossingsAvx2(rgb, was, cur, w, threshold, fy, top, bottom) : 0;
  // The remaining levels must be written before MarkFrom, which reads them from cur.
  RgbLevelsPlain(rgb + size_t{done} * 3, cur + done, w - done);
  MarkFrom(was, cur, done, w, threshold, fy, top, bottom);
}

uint32_t FirstPaperRunPlain(const uint16_t* levels, uint32_t w, uint32_t threshold) {
  uint32_t run = 0;
  for (uint32_t x = 0; x < w; ++x) {
    run = levels[x] > threshold ? run + 1 : 0;
    // The third column in a row is x, so the run began at x - 2.
    if (run == 3) return x - 2;
  }
  return w;
}

uint32_t FirstPaperRun(const uint16_t* levels, uint32_t w, uint32_t threshold) {
  // No 16-bit level can exceed a threshold above 0xFFFF; the plain form then finds nothing and
  // returns w.
  return kAvx2 && threshold <= 0xFFFF ? FirstPaperRunAvx2(levels, w, threshold)
                                      : FirstPaperRunPlain(levels, w, threshold);
}

uint32_t LastPaperRunPlain(const uint16_t* levels, uint32_t w, uint32_t threshold) {
  uint32_t run = 0;
  for (uint32_t x = w; x-- > 0;) {
    run = levels[x] > threshold ? run + 1 : 0;
    // Going leftwards, the third column reached is the leftmost of the run, so x itself is its
    // start.
    if (run == 3) return x;
  }
  return w;
}

uint32_t LastPaperRun(const uint16_t* levels, uint32_t w, uint32_t threshold) {
  return kAvx2 && threshold <= 0xFFFF ? LastPaperRunAvx2(levels, w, threshold)
                                      : LastPaperRunPlain(levels, w, threshold);
}

void GrayLevelsPlain(const uint8_t* gray, uint16_t* out, uint32_t w) {
  for (uint32_t x = 0; x < w; ++x) out[x] = gray[x];
}

void GrayLevels(const uint8_t* gray, uint16_t* out, uint32_t w) {
  // Fewer than 16 columns remain after the vector loop, or the whole line without AVX2.
  const uint32_t done = kAvx2 ? GrayLevelsAvx2(gray, out, w) : 0;
  GrayLevelsPlain(gray + done, out + done, w - done);
}

void PlaneLevelsPlain(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint16_t* out, uint32_t w) {
  for (uint32_t x = 0; x < w; ++x) out[x] = std::max({r[x], g[x], b[x]});
}

void PlaneLevels(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint16_t* out, uint32_t w) {
  // A line narrower than 32 pixels gets no vector step and is done wholly by the plain form.
  const uint32_t done = kAvx2 ? PlaneLevelsAvx2(r, g, b, out, w) : 0;
  PlaneLevelsPlain(r + done, g + done, b + done, out + done, w - done);
}

}  // namespace roruz
