/*
 * Reverses lines of byte samples and interleaves a reversed front with a back in its own order.
 * The AVX2 routines do whole groups of sixteen and return how far they got; the scalar loops
 * finish from there, or do everything when started at 0. Input and output must not overlap, since
 * the input is read from its far end.
 */
#include "simulator/scan/StreamOrder.h"

#include <immintrin.h>

#include <cstddef>

#include "simulator/pages/VectorLanes.h"

namespace m470sim::scan {

using pages::HasAvx2;

namespace {

// Sixteen samples a step from the ends inwards: returns the samples done from the start of out.
__attribute__((target("avx2"))) uint32_t MirrorAvx2(const uint8_t* in, uint32_t n, uint8_t* out) {
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // For n = 20 this loads in[4..19] for out[0..15]; the loop then stops at 16, and MirrorFrom
    // writes out[16..19] from in[3] down to in[0].
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n - i - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(v, reverse));
  }
  return i;
}

__attribute__((target("avx2"))) uint32_t BesideAvx2(const uint8_t* front, const uint8_t* back, uint32_t n,
                                                     uint8_t* out) {
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i f =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(front + n - i - 16)), reverse);
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(back + i));
    auto* o = reinterpret_cast<__m128i*>(out + 2 * size_t{i});
    // Each step gives 32 bytes: the low halves make pairs 0 to 7, the high halves pairs 8 to 15.
    _mm_storeu_si128(o, _mm_unpacklo_epi8(f, b));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(f, b));
  }
  return i;
}

void MirrorFrom(const uint8_t* in, uint32_t first, uint32_t n, uint8_t* out) {
  for (uint32_t i = first; i < n; ++i) out[i] = in[n - 1 - i];
}

void BesideFrom(const uint8_t* front, const uint8_t* back, uint32_t first, uint32_t n, uint8_t* out) {
  for (uint32_t i = first; i < n; ++i) {
    out[2 * size_t{i}] = front[n - 1 - i];
    out[2 * size_t{i} + 1] = back[i];
  }
}

}  // namespace

void MirrorSamplesPlain(const uint8_t* in, uint32_t n, uint8_t* out) { MirrorFrom(in, 0, n, out); }

void MirrorSamples(const uint8_t* in, uint32_t n, uint8_t* out) {
  // The check comes first because the AVX2 routine would fault on a processor without those
  // instructions.
  MirrorFrom(in, HasAvx2() ? MirrorAvx2(in, n, out) : 0, n, out);
}

void MirrorFrontBesideBackPlain(const uint8_t* front, const uint8_t* back, uint32_t n, uint8_t* out) {
  BesideFrom(front, back, 0, n, out);
}

void MirrorFrontBesideBack(const uint8_t* front, const uint8_t* back, uint32_t n, uint8_t* out) {
  BesideFrom(front, back, HasAvx2() ? BesideAvx2(front, back, n, out) : 0, n, out);
}

}  // namespace m470sim::scan
