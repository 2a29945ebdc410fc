/*
 * Computes one output line of a 3 x 3 median or average from three source lines. MedianLine and
 * AverageLine choose the path by processor and line width: LineAvx2 takes inner samples 32 at a
 * time, LinePlain goes sample by sample. Both gather edge columns through FilterSample, which
 * hands nine bytes to a scalar kernel. The vector kernels must give the same bytes as the scalar
 * ones, because LineAvx2 mixes the two within one line.
 */
#include "makerlibs/roruz/BandKernel.h"

#include <immintrin.h>

#include <algorithm>

namespace roruz {

namespace {

// The median of nine by a fixed exchange network (19 compare-exchanges, no branches on the data's
// order beyond each min/max).
struct MedianOfNine {
  // Works in place, so p is scratch afterwards. sort leaves the smaller value at its first index,
  // so the reversed pairs matter: sort(4, 2) keeps the smaller in p[4], sort(6, 4) the larger.
  static uint8_t Apply(uint8_t* p) {
    auto sort = [p](int a, int b) {
      const uint8_t lo = std::min(p[a], p[b]);
      p[b] = std::max(p[a], p[b]);
      p[a] = lo;
    };
    sort(1, 2), sort(4, 5), sort(7, 8), sort(0, 1), sort(3, 4), sort(6, 7), sort(1, 2), sort(4, 5), sort(7, 8);
    sort(0, 3), sort(5, 8), sort(4, 7), sort(3, 6), sort(1, 4), sort(2, 5), sort(4, 7), sort(4, 2), sort(6, 4);
    sort(4, 2);
    return p[4];
  }
};
struct AverageOfNine {
  static uint8_t Apply(const uint8_t* v) {
    uint32_t sum = 0;
    for (int i = 0; i < 9; ++i) sum += v[i];
    // Adding 4 rounds to nearest: a sum of 13 gives 17 / 9 = 1, a sum of 14 gives 18 / 9 = 2.
    return static_cast<uint8_t>((sum + 4) / 9);
  }
};

// Sample x of one channel, its samples `step` apart.
template <class Kernel>
inline uint8_t FilterSample(const uint8_t* const* rows, uint32_t x, uint32_t count, uint32_t step) {
  // In a one-pixel line left and right are both 0, so each row's sample counts three times.
  const uint32_t left = x == 0 ? 0 : x - 1;
  const uint32_t right = x + 1 == count ? x : x + 1;
  uint8_t v[9];
  for (int r = 0; r < 3; ++r) {
    v[r * 3] = rows[r][left * step];
    v[r * 3 + 1] = rows[r][x * step];
    v[r * 3 + 2] = rows[r][right * step];
  }
  return Kernel::Apply(v);
}

template <class Kernel>
void LinePlain(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, uint32_t count, uint32_t spp) {
  for (uint32_t s = 0; s < spp; ++s) {
    const uint8_t* rows[3] = {a + s, b + s, c + s};
    for (uint32_t x = 0; x < count; ++x) out[x * spp + s] = FilterSample<Kernel>(rows, x, count, spp);
  }
}

__attribute__((target("avx2"), always_inline)) inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The median of nine as the median of: the largest of the rows' smallest, the median of their
// medians, the smallest of their largest.
struct MedianAvx2 {
  __attribute__((target("avx2"), always_inline)) static void Sort3(__m256i x, __m256i y, __m256i z, __m256i& lo,
                                                                   __m256i& mid, __m256i& hi) {
    // For 5, 9, 2: l = 5, h = 9, m = 2, then hi = 9, lo = 2, mid = 5.
    const __m256i l = _mm256_min_epu8(x, y), h = _mm256_max_epu8(x, y);
    const __m256i m = _mm256_min_epu8(h, z);
    hi = _mm256_max_epu8(h, z);
    lo = _mm256_min_epu8(l, m);
    mid = _mm256_max_epu8(l, m);
  }
  __attribute__((target("avx2"), always_inline)) static __m256i Median3(__m256i x, __m256i y, __m256i z) {
    return _mm256_max_epu8(_mm256_min_epu8(x, y), _mm256_min_epu8(_mm256_max_epu8(x, y), z));
  }
  __attribute__((target("avx2"), always_inline)) static void Apply(const uint8_t* const* rows, uint32_t i,
                                                                   uint32_t step, uint8_t* out) {
    __m256i lo[3], mid[3], hi[3];
    for (int r = 0; r < 3; ++r) {
      Sort3(Load(rows[r] + i - step), Load(rows[r] + i), Load(rows[r] + i + step), lo[r], mid[r], hi[r]);
    }
    // For rows 1 2 3, 4 5 6 and 7 8 9, maxLo is 7, the median of the medians 5 and minHi 3; their
    // median is 5.
    const __m256i maxLo = _mm256_max_epu8(_mm256_max_epu8(lo[0], lo[1]), lo[2]);
    const __m256i minHi = _mm256_min_epu8(_mm256_min_epu8(hi[0], hi[1]), hi[2]);
    const __m256i v = Median3(maxLo, Median3(mid[0], mid[1], mid[2]), minHi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
  }
};

// (sum + 4) / 9 as the high half of (sum + 4) x 7282: exact for sums up to 9 x 255.
struct AverageAvx2 {
  __attribute__((target("avx2"), always_inline)) static void Apply(const uint8_t* const* rows, uint32_t i,
                                                                   uint32_t step, uint8_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    // Each 16-bit sum starts at the rounding 4 and reaches at most 2299, so it cannot overflow.
    __m256i low = _mm256_set1_epi16(4), high = low;
    for (int r = 0; r < 3; ++r) {
      for (const uint8_t* p : {rows[r] + i - step, rows[r] + i, rows[r] + i + step}) {
        const __m256i v = Load(p);
        // The unpacks interleave within each 128-bit half, and packus below packs within the same
        // halves, so the bytes return to their original order.
        low = _mm256_add_epi16(low, _mm256_unpacklo_epi8(v, zero));
        high = _mm256_add_epi16(high, _mm256_unpackhi_epi8(v, zero));
      }
    }
    // 9 x 7282 is 65538, just above 65536: 18 x 7282 has the high half 2, 17 x 7282 the high half
    // 1.
    const __m256i ninth = _mm256_set1_epi16(7282);
    const __m256i v = _mm256_packus_epi16(_mm256_mulhi_epu16(low, ninth), _mm256_mulhi_epu16(high, ninth));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
  }
};

// The samples whose neighbours all lie in the line, 32 at a time; the edge columns and the rest
// in the plain form. A sample's neighbours are the samples `spp` bytes before and after it.
template <class Kernel, class Vector>
__attribute__((target("avx2"))) void LineAvx2(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out,
                                              uint32_t count, uint32_t spp) {
  const uint8_t* rows[3] = {a, b, c};
  for (uint32_t s = 0; s < spp; ++s) {
    const uint8_t* channel[3] = {a + s, b + s, c + s};
    // The edge columns are written before the inner samples are read, so an out that shared memory
    // with a source would spoil their neighbours.
    out[s] = FilterSample<Kernel>(channel, 0, count, spp);
    out[(count - 1) * spp + s] = FilterSample<Kernel>(channel, count - 1, count, spp);
  }
  const uint32_t to = (count - 1) * spp;
  uint32_t i = spp;
  // The furthest load ends at byte i + spp + 31, which this bound keeps inside the line. For 100
  // gray pixels, to is 99: blocks start at 1, 33 and 65, and the loop below does 97 and 98.
  for (; i + 32 <= to; i += 32) Vector::Apply(rows, i, spp, out);
  for (; i < to; ++i) {
    // Starting one pixel to the left makes this sample the middle of a three-pixel line, so
    // FilterSample repeats no edge.
    const uint8_t* at[3] = {a + i - spp, b + i - spp, c + i - spp};
    out[i] = FilterSample<Kernel>(at, 1, 3, spp);
  }
}

// Only the functions marked with the avx2 target use those instructions, so this test must guard
// every way into them.
const bool kAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

void MedianLinePlain(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, uint32_t count, uint32_t spp) {
  LinePlain<MedianOfNine>(a, b, c, out, count, spp);
}

void MedianLine(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, uint32_t count, uint32_t spp) {
  // One or two pixels are all edge columns, and a count of 0 would wrap count - 1 in LineAvx2; the
  // plain form writes nothing then.
  if (kAvx2 && count >= 3) return LineAvx2<MedianOfNine, MedianAvx2>(a, b, c, out, count, spp);
  LinePlain<MedianOfNine>(a, b, c, out, count, spp);
}

void AverageLinePlain(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, uint32_t count, uint32_t spp) {
  LinePlain<AverageOfNine>(a, b, c, out, count, spp);
}

void AverageLine(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, uint32_t count, uint32_t spp) {
  if (kAvx2 && count >= 3) return LineAvx2<AverageOfNine, AverageAvx2>(a, b, c, out, count, spp);
  LinePlain<AverageOfNine>(a, b, c, out, count, spp);
}

}  // namespace roruz
