#include "makerlibs/pagegeometry/Turn.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pagegeometry {

namespace {

constexpr int kShift = 16;
constexpr int64_t kOne = int64_t{1} << kShift;

int64_t Fixed(double v) { return static_cast<int64_t>(std::llround(v * kOne)); }

double Cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Destination pixel u of a line whose source point is (px, py), interpolated between its four
// neighbours: the plain form, with every edge case. Nothing is written for a point outside.
struct MultiLine {
  const Raster& src;
  int64_t maxX, maxY, plane, dplane;
  int step, dstep;
};

template <int Samples>
inline void PixelMulti(const MultiLine& l, uint8_t* out, int32_t u, int64_t px, int64_t py) {
  constexpr int64_t half = kOne / 2;
  if (px < -half || py < -half || px >= l.maxX - half || py >= l.maxY - half) return;
  int64_t ix = px >> kShift, iy = py >> kShift;
  int64_t fx = px & (kOne - 1), fy = py & (kOne - 1);
  if (ix < 0) ix = 0, fx = 0;
  if (iy < 0) iy = 0, fy = 0;
  const int64_t nx = ix + 1 < l.src.width ? 1 : 0;
  const int64_t ny = iy + 1 < l.src.height ? l.src.LinePitch() : 0;
  const uint8_t* p = l.src.Line(static_cast<int32_t>(iy)) + ix * l.step;
  const int64_t dx = nx * l.step;
  for (int c = 0; c < Samples; ++c) {
    const uint8_t* q = p + c * l.plane;
    const int64_t top = q[0] * (kOne - fx) + q[dx] * fx;
    const int64_t bottom = q[ny] * (kOne - fx) + q[ny + dx] * fx;
    const int64_t value = (top * (kOne - fy) + bottom * fy + (int64_t{1} << (2 * kShift - 1))) >> (2 * kShift);
    out[u * l.dstep + c * l.dplane] = static_cast<uint8_t>(value);
  }
}

MultiLine MultiOf(const Raster& src, const Raster& dst, int samples) {
  const bool planar = src.bits == kPlanarColour;
  return {src,
          int64_t{src.width} << kShift,
          int64_t{src.height} << kShift,
          planar ? src.pitch : 1,
          dst.bits == kPlanarColour ? dst.pitch : 1,
          planar ? 1 : samples,
          dst.bits == kPlanarColour ? 1 : samples};
}

// The start of line v's walk: the source point of the centre of destination pixel x0, less half
// a pixel for the grid of source centres (`centred`), or the centre itself for nearest pixels.
void LineStart(const Frame& f, int32_t x0, int32_t v, bool centred, int64_t& px, int64_t& py) {
  const int64_t less = centred ? kOne / 2 : 0;
  px = Fixed(f.origin.x + (x0 + 0.5) * f.along.x + (v + 0.5) * f.down.x) - less;
  py = Fixed(f.origin.y + (x0 + 0.5) * f.along.y + (v + 0.5) * f.down.y) - less;
}

template <int Samples>
void ResampleMultiPlain(const Raster& src, const Raster& dst, const Frame& f, int32_t x0, int32_t y0, int32_t x1,
                        int32_t y1) {
  const int64_t ax = Fixed(f.along.x), ay = Fixed(f.along.y);
  const MultiLine l = MultiOf(src, dst, Samples);
  for (int32_t v = y0; v < y1; ++v) {
    int64_t px, py;
    LineStart(f, x0, v, true, px, py);
    uint8_t* out = dst.Line(v);
    for (int32_t u = x0; u < x1; ++u, px += ax, py += ay) PixelMulti<Samples>(l, out, u, px, py);
  }
}

void ResampleBitsPlain(const Raster& src, const Raster& dst, const Frame& f, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1) {
  const int64_t ax = Fixed(f.along.x), ay = Fixed(f.along.y);
  const int64_t maxX = int64_t{src.width} << kShift, maxY = int64_t{src.height} << kShift;
  for (int32_t v = y0; v < y1; ++v) {
    int64_t px, py;
    LineStart(f, x0, v, false, px, py);
    uint8_t* out = dst.Line(v);
    for (int32_t u = x0; u < x1; ++u, px += ax, py += ay) {
      if (px < 0 || py < 0 || px >= maxX || py >= maxY) continue;
      const int64_t ix = px >> kShift, iy = py >> kShift;
      const bool on = (src.Line(static_cast<int32_t>(iy))[ix >> 3] >> (7 - (ix & 7))) & 1;
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (u & 7));
      out[u >> 3] = on ? static_cast<uint8_t>(out[u >> 3] | mask) : static_cast<uint8_t>(out[u >> 3] & ~mask);
    }
  }
}

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The steps k in [0, n) with lo <= p + k * step < hi, as [first, end); empty when first >= end.
struct Run {
  int64_t first, end;
};
Run Within(int64_t p, int64_t step, int64_t lo, int64_t hi, int64_t n) {
  Run r{0, n};
  if (step == 0) {
    if (p < lo || p >= hi) r.end = 0;
  } else if (step > 0) {
    r.first = std::max<int64_t>(0, FloorDiv(lo - p + step - 1, step));
    r.end = std::min<int64_t>(n, FloorDiv(hi - 1 - p, step) + 1);
  } else {
    r.first = std::max<int64_t>(0, FloorDiv(p - hi, -step) + 1);
    r.end = std::min<int64_t>(n, FloorDiv(p - lo, -step) + 1);
  }
  if (r.end < r.first) r.end = r.first;
  return r;
}
Run Both(const Run& a, const Run& b) {
  Run r{std::max(a.first, b.first), std::min(a.end, b.end)};
  if (r.end < r.first) r.end = r.first;
  return r;
}

// Eight destination pixels at a time along an inner run, the neighbours gathered: k from 0 while
// eight more fit in n, each pixel as the scalar inner loop computes it (its 64-bit sum split so
// that every part fits a 32-bit lane). Returns the pixels done. The walk must stay below 2^31 in 16.16
// and every gathered word inside the source (the caller keeps a line below the lower neighbours).
//
// Colour pixels are gathered as eight bytes, the pixel and its right neighbour in one read, four
// pixels to a gather; the samples are then pulled out within each half of the register, which
// leaves the pixels in the lanes in the order 0, 1, 4, 5, 2, 3, 6, 7. The walk is laid out in that
// order, and the pixels are put back in their own order when they are written.
template <int Samples>
__attribute__((target("avx2"))) int64_t InnerAvx2(const uint8_t* base, int64_t linePitch, uint8_t* to, int dstep,
                                                  int64_t dplane, int64_t n, int64_t px, int64_t py, int64_t ax,
                                                  int64_t ay) {
  // The pixel of each lane; the order is its own inverse, so it also puts the lanes back.
  const __m256i order =
      Samples == 3 ? _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7) : _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i lanes = order;
  __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(px)),
                                _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(ax))));
  __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(py)),
                                _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(ay))));
  const __m256i stepX = _mm256_set1_epi32(static_cast<int32_t>(8 * ax));
  const __m256i stepY = _mm256_set1_epi32(static_cast<int32_t>(8 * ay));
  const __m256i low16 = _mm256_set1_epi32(0xFFFF), byte = _mm256_set1_epi32(0xFF);
  const __m256i pitch = _mm256_set1_epi32(static_cast<int32_t>(linePitch));
  const __m256i half = _mm256_set1_epi32(1 << (kShift - 1));
  const auto* below = reinterpret_cast<const int*>(base + linePitch);
  // Interleaved destinations take the samples of a run of pixels as they lie in the lanes.
  const bool packed = dstep == Samples;
  const __m256i threeBytes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                              0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i oneByte = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                           0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  // Sample c of each half's two pixels and of their right neighbours, as dwords.
  __m256i picks[3];
  for (int c = 0; c < 3; ++c) {
    const auto b = static_cast<char>(c);
    picks[c] = _mm256_setr_epi8(b, -1, -1, -1, 8 + b, -1, -1, -1, 3 + b, -1, -1, -1, 11 + b, -1, -1, -1,  //
                                b, -1, -1, -1, 8 + b, -1, -1, -1, 3 + b, -1, -1, -1, 11 + b, -1, -1, -1);
  }
  int64_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i fx = _mm256_and_si256(vx, low16), fy = _mm256_and_si256(vy, low16);
    // The column's bytes by shift and add: the step is the pixel's samples (interleaved sources).
    const __m256i ix = _mm256_srli_epi32(vx, kShift);
    __m256i offset = _mm256_mullo_epi32(_mm256_srli_epi32(vy, kShift), pitch);
    offset = _mm256_add_epi32(offset, Samples == 3 ? _mm256_add_epi32(ix, _mm256_slli_epi32(ix, 1)) : ix);
    // The next lines' source lies a line or two further down: fetched now, since its short runs
    // along many lines start no stream the hardware would fetch ahead.
    _mm_prefetch(reinterpret_cast<const char*>(base + _mm256_cvtsi256_si32(offset) + 2 * linePitch), _MM_HINT_T0);
    __m256i a0, b0, a1, b1;
    if constexpr (Samples == 1) {
      a0 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offset, 1);
      b0 = _mm256_i32gather_epi32(below, offset, 1);
      // The right neighbour is the next byte of the same dword.
      a1 = _mm256_srli_epi32(a0, 8), b1 = _mm256_srli_epi32(b0, 8);
    } else {
      // Pixels 0-3 and 4-7, each read as its six bytes and two more.
      const __m256i byPixel = _mm256_permutevar8x32_epi32(offset, order);
      const __m128i firstFour = _mm256_castsi256_si128(byPixel), lastFour = _mm256_extracti128_si256(byPixel, 1);
      const auto* line = reinterpret_cast<const long long*>(base);
      const auto* lower = reinterpret_cast<const long long*>(base + linePitch);
      a0 = _mm256_i32gather_epi64(line, firstFour, 1);
      a1 = _mm256_i32gather_epi64(line, lastFour, 1);
      b0 = _mm256_i32gather_epi64(lower, firstFour, 1);
      b1 = _mm256_i32gather_epi64(lower, lastFour, 1);
    }
    __m256i values[Samples];
    for (int c = 0; c < Samples; ++c) {
      __m256i q0, q1, q2, q3;
      if constexpr (Samples == 1) {
        q0 = _mm256_and_si256(a0, byte), q1 = _mm256_and_si256(a1, byte);
        q2 = _mm256_and_si256(b0, byte), q3 = _mm256_and_si256(b1, byte);
      } else {
        const __m256i pick = picks[c];
        const __m256i topFirst = _mm256_shuffle_epi8(a0, pick), topLast = _mm256_shuffle_epi8(a1, pick);
        const __m256i bottomFirst = _mm256_shuffle_epi8(b0, pick), bottomLast = _mm256_shuffle_epi8(b1, pick);
        q0 = _mm256_unpacklo_epi64(topFirst, topLast), q1 = _mm256_unpackhi_epi64(topFirst, topLast);
        q2 = _mm256_unpacklo_epi64(bottomFirst, bottomLast), q3 = _mm256_unpackhi_epi64(bottomFirst, bottomLast);
      }
      const __m256i top = _mm256_add_epi32(_mm256_slli_epi32(q0, kShift), _mm256_mullo_epi32(_mm256_sub_epi32(q1, q0), fx));
      const __m256i bottom =
          _mm256_add_epi32(_mm256_slli_epi32(q2, kShift), _mm256_mullo_epi32(_mm256_sub_epi32(q3, q2), fx));
      // (top 2^16 + d fy + 2^31) >> 32 in 32-bit lanes: with top = tH 2^16 + tL, d = dH 2^16 + dL
      // (dH signed, tL and dL below 2^16) it is tH + (tL + dH fy + 2^15 + (dL fy >> 16)) >> 16, as
      // the low 16 bits of dL fy never carry into the sum's upper part.
      const __m256i d = _mm256_sub_epi32(bottom, top);
      const __m256i sum = _mm256_add_epi32(
          _mm256_add_epi32(_mm256_and_si256(top, low16), _mm256_mullo_epi32(_mm256_srai_epi32(d, kShift), fy)),
          _mm256_add_epi32(half, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(d, low16), fy), kShift)));
      values[c] = _mm256_add_epi32(_mm256_srli_epi32(top, kShift), _mm256_srai_epi32(sum, kShift));
    }
    if (packed) {
      // Each lane's value is a byte: the pixels' samples side by side, four pixels to a half, and
      // the 8 x Samples bytes written in three stores that stay inside the run (the first half's
      // spare bytes are written over by the second half).
      __m256i joined = values[0];
      if constexpr (Samples == 3) {
        const __m256i others = _mm256_or_si256(_mm256_slli_epi32(values[1], 8), _mm256_slli_epi32(values[2], 16));
        joined = _mm256_or_si256(joined, others);
        joined = _mm256_permutevar8x32_epi32(joined, order);
      }
      const __m256i together = _mm256_shuffle_epi8(joined, Samples == 3 ? threeBytes : oneByte);
      const __m128i first = _mm256_castsi256_si128(together), second = _mm256_extracti128_si256(together, 1);
      if constexpr (Samples == 3) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), first);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 12), second);
        const auto last = static_cast<uint32_t>(_mm_extract_epi32(second, 2));
        std::memcpy(to + 20, &last, sizeof last);
      } else {
        const auto low = static_cast<uint32_t>(_mm_cvtsi128_si32(first));
        const auto high = static_cast<uint32_t>(_mm_cvtsi128_si32(second));
        std::memcpy(to, &low, sizeof low);
        std::memcpy(to + 4, &high, sizeof high);
      }
      to += 8 * dstep;
    } else {
      alignas(32) uint32_t spread[Samples][8];
      for (int c = 0; c < Samples; ++c) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(spread[c]), _mm256_permutevar8x32_epi32(values[c], order));
      }
      for (int i = 0; i < 8; ++i, to += dstep) {
        for (int c = 0; c < Samples; ++c) to[c * dplane] = static_cast<uint8_t>(spread[c][i]);
      }
    }
    vx = _mm256_add_epi32(vx, stepX);
    vy = _mm256_add_epi32(vy, stepY);
  }
  return k;
}

const bool kAvx2 = __builtin_cpu_supports("avx2");

// Sixteen destination pixels at a time along an inner run whose source points march to the right
// (a sheet turned by a few degrees): their pixels and right neighbours lie in one window of 64
// bytes of each of two or three lines, so the window is loaded whole and each lane's samples are
// picked out of it, where a gather would read every pixel on its own. The lanes compute exactly as
// InnerAvx2 does. A group whose points span more lines or bytes than a window holds goes to
// InnerAvx2. Returns the pixels done; the caller's constraints are InnerAvx2's (a window is loaded
// under a mask and reads no byte outside the pixels picked).
template <int Samples>
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2,avx2"))) int64_t InnerWindow(
    const uint8_t* base, int64_t linePitch, uint8_t* to, int dstep, int64_t dplane, int64_t n, int64_t px, int64_t py,
    int64_t ax, int64_t ay) {
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i stepX = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(static_cast<int32_t>(ax)));
  const __m512i stepY = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(static_cast<int32_t>(ay)));
  const __m512i low16 = _mm512_set1_epi32(0xFFFF);
  const __m512i half = _mm512_set1_epi32(1 << (kShift - 1));
  // Byte 0 of each dword takes the pixel's sample, byte 2 its right neighbour's.
  const __m512i pairOffsets = _mm512_set1_epi32(Samples << 16);
  constexpr __mmask64 kPairBytes = 0x5555555555555555ull;
  const bool packed = dstep == Samples;
  // The first three bytes of each dword, side by side: 48 bytes of sixteen colour pixels.
  const __m512i threeBytes = _mm512_set_epi8(
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
      62, 61, 60, 58, 57, 56, 54, 53, 52, 50, 49, 48, 46, 45, 44, 42,  //
      41, 40, 38, 37, 36, 34, 33, 32, 30, 29, 28, 26, 25, 24, 22, 21,  //
      20, 18, 17, 16, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0);
  constexpr int64_t kSpan = 64;  // bytes of a window
  constexpr int64_t kAhead = 96;  // pixels between a group and the one whose lines are fetched
  int64_t k = 0;
  while (k + 16 <= n) {
    const int64_t lastX = px + 15 * ax, lastY = py + 15 * ay;
    const int64_t firstColumn = px >> kShift, lastColumn = lastX >> kShift;
    const int64_t topLine = std::min(py, lastY) >> kShift, bottomLine = std::max(py, lastY) >> kShift;
    const int64_t bytes = (lastColumn - firstColumn + 2) * Samples;
    if (bottomLine - topLine > 1 || bytes > kSpan || lastColumn < firstColumn) {
      const int64_t done = InnerAvx2<Samples>(base, linePitch, to, dstep, dplane, 16, px, py, ax, ay);
      if (done != 16) return k;
      k += 16, px += 16 * ax, py += 16 * ay, to += 16 * dstep;
      continue;
    }
    const __mmask64 window = bytes == kSpan ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
    const uint8_t* at = base + topLine * linePitch + firstColumn * Samples;
    {
      // The lower lines of a group further on: each line of the destination reaches a line of the
      // source the one before it did not, a short run at a time, which no hardware stream finds.
      const int64_t aheadX = (px + kAhead * ax) >> kShift, aheadY = (py + kAhead * ay) >> kShift;
      const uintptr_t ahead = reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>((aheadY + 1) * linePitch +
                                                                                         aheadX * Samples);
      _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(ahead + static_cast<uintptr_t>(linePitch)), _MM_HINT_T0);
    }
    const __m512i lineA = _mm512_maskz_loadu_epi8(window, at);
    const __m512i lineB = _mm512_maskz_loadu_epi8(window, at + linePitch);
    // The third line only when the group steps down (or up) one.
    const __m512i lineC =
        bottomLine > topLine ? _mm512_maskz_loadu_epi8(window, at + 2 * linePitch) : _mm512_setzero_si512();
    const __m512i vx = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(px)), stepX);
    const __m512i vy = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(py)), stepY);
    const __m512i fx = _mm512_and_si512(vx, low16), fy = _mm512_and_si512(vy, low16);
    const __m512i column =
        _mm512_sub_epi32(_mm512_srli_epi32(vx, kShift), _mm512_set1_epi32(static_cast<int32_t>(firstColumn)));
    const __m512i down =
        _mm512_sub_epi32(_mm512_srli_epi32(vy, kShift), _mm512_set1_epi32(static_cast<int32_t>(topLine)));
    // Index into the two windows (upper line 0..63, lower line 64..127) of the lane's pixel.
    const __m512i at0 = _mm512_add_epi32(Samples == 3 ? _mm512_add_epi32(column, _mm512_slli_epi32(column, 1)) : column,
                                         _mm512_slli_epi32(down, 6));
    const __m512i pairs = _mm512_add_epi32(_mm512_add_epi32(at0, _mm512_slli_epi32(at0, 16)), pairOffsets);
    __m512i values[Samples];
#pragma GCC unroll 3
    for (int c = 0; c < Samples; ++c) {
      const __m512i index = _mm512_add_epi32(pairs, _mm512_set1_epi32(c | (c << 16)));
      const __m512i topPair = _mm512_maskz_permutex2var_epi8(kPairBytes, lineA, index, lineB);
      const __m512i bottomPair = _mm512_maskz_permutex2var_epi8(kPairBytes, lineB, index, lineC);
      const __m512i q0 = _mm512_and_si512(topPair, low16), q1 = _mm512_srli_epi32(topPair, 16);
      const __m512i q2 = _mm512_and_si512(bottomPair, low16), q3 = _mm512_srli_epi32(bottomPair, 16);
      const __m512i top = _mm512_add_epi32(_mm512_slli_epi32(q0, kShift), _mm512_mullo_epi32(_mm512_sub_epi32(q1, q0), fx));
      const __m512i bottom =
          _mm512_add_epi32(_mm512_slli_epi32(q2, kShift), _mm512_mullo_epi32(_mm512_sub_epi32(q3, q2), fx));
      const __m512i d = _mm512_sub_epi32(bottom, top);
      const __m512i sum = _mm512_add_epi32(
          _mm512_add_epi32(_mm512_and_si512(top, low16), _mm512_mullo_epi32(_mm512_srai_epi32(d, kShift), fy)),
          _mm512_add_epi32(half, _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_and_si512(d, low16), fy), kShift)));
      values[c] = _mm512_add_epi32(_mm512_srli_epi32(top, kShift), _mm512_srai_epi32(sum, kShift));
    }
    if (packed && Samples == 3) {
      const __m512i joined = _mm512_or_si512(
          values[0], _mm512_or_si512(_mm512_slli_epi32(values[1], 8), _mm512_slli_epi32(values[2], 16)));
      const __m512i together = _mm512_permutexvar_epi8(threeBytes, joined);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm512_castsi512_si256(together));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), _mm512_extracti32x4_epi32(together, 2));
    } else if (packed) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm512_cvtepi32_epi8(values[0]));
    } else {
      alignas(16) uint8_t spread[Samples][16];
      for (int c = 0; c < Samples; ++c) {
        _mm_store_si128(reinterpret_cast<__m128i*>(spread[c]), _mm512_cvtepi32_epi8(values[c]));
      }
      for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < Samples; ++c) to[i * dstep + c * dplane] = spread[c][i];
      }
    }
    k += 16, px += 16 * ax, py += 16 * ay, to += 16 * dstep;
  }
  return k;
}

const bool kWindows = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");

// Where a point and its right and lower neighbours all lie in the source, the four pixels are
// read without a test; the points nearer the edges go through the plain pixel. The exact integer
// identity a(1 - f) + b f = a + (b - a) f halves the multiplications.
// With `fill` (0..255), every byte of an interleaved destination's lines that no pixel is turned
// into is set to it, line by line as the line is made: the lines above y0 and below y1 whole, and
// each line's bytes before and after its pixels inside the source.
template <int Samples>
void ResampleMultiFast(const Raster& src, const Raster& dst, const Frame& f, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1, int32_t fill = -1) {
  constexpr int64_t half = kOne / 2;
  const int64_t ax = Fixed(f.along.x), ay = Fixed(f.along.y);
  const MultiLine l = MultiOf(src, dst, Samples);
  const int64_t n = x1 - x0;
  const int64_t linePitch = src.LinePitch();
  // Interleaved sources whose walk and offsets fit in 32-bit lanes.
  const bool vectors = kAvx2 && src.bits != kPlanarColour && l.maxX < (int64_t{1} << 30) &&
                       l.maxY < (int64_t{1} << 30) && linePitch * src.height < (int64_t{1} << 31) &&
                       std::abs(ax) < (int64_t{1} << 24) && std::abs(ay) < (int64_t{1} << 24);
  const int64_t dstPitch = dst.LinePitch();
  const auto fillLines = [&](int32_t from, int32_t to) {
    if (fill >= 0 && to > from) std::memset(dst.Line(from), fill, static_cast<size_t>(dstPitch * (to - from)));
  };
  fillLines(0, y0);
  for (int32_t v = y0; v < y1; ++v) {
    int64_t px0, py0;
    LineStart(f, x0, v, true, px0, py0);
    uint8_t* out = dst.Line(v);
    const Run in = Both(Within(px0, ax, -half, l.maxX - half, n), Within(py0, ay, -half, l.maxY - half, n));
    if (fill >= 0) {
      // An empty run fills the whole line.
      const int64_t first = in.first < in.end ? (x0 + in.first) * Samples : dstPitch;
      const int64_t end = in.first < in.end ? (x0 + in.end) * Samples : dstPitch;
      std::memset(out, fill, static_cast<size_t>(first));
      std::memset(out + end, fill, static_cast<size_t>(dstPitch - end));
    }
    Run inner = Both(Within(px0, ax, 0, int64_t{src.width - 1} << kShift, n),
                     Within(py0, ay, 0, int64_t{src.height - 1} << kShift, n));
    inner = Both(inner, in);
    if (inner.first >= inner.end) inner = {in.end, in.end};
    for (int64_t k = in.first; k < inner.first; ++k) {
      PixelMulti<Samples>(l, out, static_cast<int32_t>(x0 + k), px0 + k * ax, py0 + k * ay);
    }
    int64_t px = px0 + inner.first * ax, py = py0 + inner.first * ay;
    uint8_t* to = out + (x0 + inner.first) * l.dstep;
    int64_t k = inner.first;
    if (vectors) {
      // The lines whose lower neighbours are not the source's last: a gathered word reads up to
      // three bytes past a gray pixel and two past a colour pixel's right neighbour, which the
      // next line holds.
      const Run gathered = Both(inner, Within(py0, ay, 0, int64_t{src.height - 2} << kShift, n));
      if (gathered.first == inner.first && gathered.end > gathered.first) {
        const int64_t count = gathered.end - gathered.first;
        if (kWindows && ax > 0) {
          const int64_t done = InnerWindow<Samples>(src.data, linePitch, to, l.dstep, l.dplane, count, px, py, ax, ay);
          k += done, px += done * ax, py += done * ay, to += done * l.dstep;
        }
        const int64_t done = InnerAvx2<Samples>(src.data, linePitch, to, l.dstep, l.dplane, gathered.end - k, px, py,
                                                ax, ay);
        k += done, px += done * ax, py += done * ay, to += done * l.dstep;
      }
    }
    for (; k < inner.end; ++k, px += ax, py += ay, to += l.dstep) {
      const int32_t fx = static_cast<int32_t>(px & (kOne - 1)), fy = static_cast<int32_t>(py & (kOne - 1));
      const uint8_t* p = src.data + (py >> kShift) * linePitch + (px >> kShift) * l.step;
      for (int c = 0; c < Samples; ++c) {
        const uint8_t* q = p + c * l.plane;
        const int32_t top = q[0] * int32_t{kOne} + (q[l.step] - q[0]) * fx;
        const int32_t bottom = q[linePitch] * int32_t{kOne} + (q[linePitch + l.step] - q[linePitch]) * fx;
        const int64_t value =
            ((int64_t{top} << kShift) + int64_t{bottom - top} * fy + (int64_t{1} << (2 * kShift - 1))) >> (2 * kShift);
        to[c * l.dplane] = static_cast<uint8_t>(value);
      }
    }
    for (int64_t k = inner.end; k < in.end; ++k) {
      PixelMulti<Samples>(l, out, static_cast<int32_t>(x0 + k), px0 + k * ax, py0 + k * ay);
    }
  }
  fillLines(y1, dst.height);
}

// The nearest pixels, eight to a destination byte where the whole byte lies in the source; the
// bytes at the run's ends bit by bit, keeping the bits outside it.
void ResampleBitsFast(const Raster& src, const Raster& dst, const Frame& f, int32_t x0, int32_t y0, int32_t x1,
                      int32_t y1) {
  const int64_t ax = Fixed(f.along.x), ay = Fixed(f.along.y);
  const int64_t maxX = int64_t{src.width} << kShift, maxY = int64_t{src.height} << kShift;
  const int64_t n = x1 - x0;
  const int64_t linePitch = src.LinePitch();
  const auto bit = [&](int64_t px, int64_t py) {
    const int64_t ix = px >> kShift;
    return (src.data[(py >> kShift) * linePitch + (ix >> 3)] >> (7 - (ix & 7))) & 1;
  };
  for (int32_t v = y0; v < y1; ++v) {
    int64_t px0, py0;
    LineStart(f, x0, v, false, px0, py0);
    uint8_t* out = dst.Line(v);
    const Run in = Both(Within(px0, ax, 0, maxX, n), Within(py0, ay, 0, maxY, n));
    if (in.first >= in.end) continue;
    const int64_t ua = x0 + in.first, ub = x0 + in.end;  // destination pixels [ua, ub)
    const auto single = [&](int64_t u) {
      const int64_t k = u - x0;
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (u & 7));
      if (bit(px0 + k * ax, py0 + k * ay)) {
        out[u >> 3] = static_cast<uint8_t>(out[u >> 3] | mask);
      } else {
        out[u >> 3] = static_cast<uint8_t>(out[u >> 3] & ~mask);
      }
    };
    const int64_t whole0 = (ua + 7) / 8 * 8, whole1 = ub / 8 * 8;
    if (whole0 >= whole1) {
      for (int64_t u = ua; u < ub; ++u) single(u);
      continue;
    }
    for (int64_t u = ua; u < whole0; ++u) single(u);
    int64_t px = px0 + (whole0 - x0) * ax, py = py0 + (whole0 - x0) * ay;
    for (int64_t u = whole0; u < whole1; u += 8) {
      uint32_t byte = 0;
      for (int b = 0; b < 8; ++b, px += ax, py += ay) byte = byte << 1 | bit(px, py);
      out[u >> 3] = static_cast<uint8_t>(byte);
    }
    for (int64_t u = whole1; u < ub; ++u) single(u);
  }
}

// The rasters usable together and the area cut to the destination; false when there is nothing to
// do (`ok` false when the rasters cannot be used).
bool Prepare(const Raster& src, const Raster& dst, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1, bool& ok) {
  ok = IsUsable(src) && IsUsable(dst) && src.IsColour() == dst.IsColour() && (src.IsColour() || src.bits == dst.bits);
  if (!ok) return false;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, dst.width), y1 = std::min(y1, dst.height);
  return x0 < x1 && y0 < y1;
}

// The pixels of a sheet `extent` pixels across that start one pixel in from its near edge and end
// at least one pixel short of its far edge (the pixels along its edges straddle them: the corners
// are measured to whole pixels, and a pixel on the edge shows part of the backing); at least one.
int32_t InnerPixels(double extent) {
  return std::max<int32_t>(1, static_cast<int32_t>(std::floor(extent - 1.5)));
}

}  // namespace

bool IsSheetQuad(const Quad& q, int32_t width, int32_t height, double minSide, double reachX, double reachY) {
  for (const Point& p : q.p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (p.x < -reachX || p.y < -reachY || p.x > width + reachX || p.y > height + reachY) return false;
  }
  // Walk the outline: left-top, right-top, right-bottom, left-bottom.
  const Point ring[4] = {q.p[0], q.p[1], q.p[3], q.p[2]};
  for (int i = 0; i < 4; ++i) {
    if (Distance(ring[i], ring[(i + 1) % 4]) < minSide) return false;
    // Clockwise on the image (y down): every turn has a positive cross product.
    if (Cross(ring[i], ring[(i + 1) % 4], ring[(i + 2) % 4]) <= 0) return false;
  }
  return true;
}

Sheet UprightSheet(const Quad& q, double xres, double yres) {
  const double ry = xres > 0 && yres > 0 ? xres / yres : 1.0;  // one y pixel in x pixels
  // Mean of the two opposite sides, so that a corner off by a pixel moves the frame by half.
  const Point top{(q.p[1].x - q.p[0].x + q.p[3].x - q.p[2].x) / 2, (q.p[1].y - q.p[0].y + q.p[3].y - q.p[2].y) / 2};
  const Point left{(q.p[2].x - q.p[0].x + q.p[3].x - q.p[1].x) / 2, (q.p[2].y - q.p[0].y + q.p[3].y - q.p[1].y) / 2};
  const double widthX = std::hypot(top.x, top.y * ry);          // in x pixels
  const double heightY = std::hypot(left.x / ry, left.y);       // in y pixels
  Sheet sheet;
  sheet.width = InnerPixels(widthX);
  sheet.height = InnerPixels(heightY);
  sheet.frame.along = {top.x / widthX, top.y / widthX};
  sheet.frame.down = {left.x / heightY, left.y / heightY};
  // One whole pixel in from the left-top corner: every pixel samples where a frame at the corner
  // samples, only the pixels along the edges are left out.
  sheet.frame.origin = {q.p[0].x + sheet.frame.along.x + sheet.frame.down.x,
                        q.p[0].y + sheet.frame.along.y + sheet.frame.down.y};
  return sheet;
}

Frame TurnAbout(Point from, Point to, double degrees) {
  const double r = degrees * 3.14159265358979323846 / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  Frame f;
  f.along = {c, s};
  f.down = {-s, c};
  f.origin = {from.x - to.x * c + to.y * s, from.y - to.x * s - to.y * c};
  return f;
}

bool Resample(const Raster& src, const Raster& dst, const Frame& frame, int32_t x0, int32_t y0, int32_t x1,
              int32_t y1) {
  bool ok = false;
  if (!Prepare(src, dst, x0, y0, x1, y1, ok)) return ok;
  switch (src.bits) {
    case 1: ResampleBitsFast(src, dst, frame, x0, y0, x1, y1); break;
    case 8: ResampleMultiFast<1>(src, dst, frame, x0, y0, x1, y1); break;
    default: ResampleMultiFast<3>(src, dst, frame, x0, y0, x1, y1); break;
  }
  return true;
}

bool ResampleOnto(const Raster& src, const Raster& dst, const Frame& frame, int32_t x0, int32_t y0, int32_t x1,
                  int32_t y1, uint8_t fill) {
  bool ok = false;
  const bool any = Prepare(src, dst, x0, y0, x1, y1, ok);
  if (!ok) return false;
  if (!any || src.bits == 1 || dst.bits == kPlanarColour) {
    std::memset(dst.data, fill, static_cast<size_t>(dst.LinePitch() * dst.height));
    return !any || Resample(src, dst, frame, x0, y0, x1, y1);
  }
  if (src.bits == 8) {
    ResampleMultiFast<1>(src, dst, frame, x0, y0, x1, y1, fill);
  } else {
    ResampleMultiFast<3>(src, dst, frame, x0, y0, x1, y1, fill);
  }
  return true;
}

bool ResamplePlain(const Raster& src, const Raster& dst, const Frame& frame, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1) {
  bool ok = false;
  if (!Prepare(src, dst, x0, y0, x1, y1, ok)) return ok;
  switch (src.bits) {
    case 1: ResampleBitsPlain(src, dst, frame, x0, y0, x1, y1); break;
    case 8: ResampleMultiPlain<1>(src, dst, frame, x0, y0, x1, y1); break;
    default: ResampleMultiPlain<3>(src, dst, frame, x0, y0, x1, y1); break;
  }
  return true;
}

}  // namespace pagegeometry
