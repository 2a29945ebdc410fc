#include "virtualscan/image/SensorLine.h"

#include <immintrin.h>

#include <algorithm>

#include "virtualscan/image/VectorSupport.h"

void MirrorLine8Plain(uint8_t* line, uint32_t n) { std::reverse(line, line + n); }

namespace {

// 32 bytes in reverse order.
__attribute__((target("avx2"), always_inline)) inline __m256i Reversed32(__m256i v) {
  const __m256i inLane = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,  //
                                          15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, inLane), 0x4E);
}

// Swaps reversed blocks of 32 from both ends towards the middle; the bytes from `done` to
// n − done are left for the plain form.
__attribute__((target("avx2"))) uint32_t MirrorLine8Avx2(uint8_t* line, uint32_t n) {
  uint32_t done = 0;
  for (; uint64_t{done} * 2 + 64 <= n; done += 32) {
    auto* front = reinterpret_cast<__m256i*>(line + done);
    auto* back = reinterpret_cast<__m256i*>(line + n - done - 32);
    const __m256i a = _mm256_loadu_si256(front);
    const __m256i b = _mm256_loadu_si256(back);
    _mm256_storeu_si256(front, Reversed32(b));
    _mm256_storeu_si256(back, Reversed32(a));
  }
  return done;
}

}  // namespace

void MirrorLine8(uint8_t* line, uint32_t n) {
  const uint32_t done = HasAvx2() ? MirrorLine8Avx2(line, n) : 0;
  MirrorLine8Plain(line + done, n - 2 * done);
}

void MirrorLine16(uint16_t* line, uint32_t n) { std::reverse(line, line + n); }

namespace {

inline uint16_t First12(const uint8_t* g) { return static_cast<uint16_t>(g[0] | (g[1] & 0x0F) << 8); }
inline uint16_t Second12(const uint8_t* g) { return static_cast<uint16_t>(g[1] >> 4 | g[2] << 4); }

// Calls put(i, sample) for the n packed samples in order.
template <class Put>
inline void Unpack12(const uint8_t* src, uint32_t n, Put put) {
  uint32_t i = 0;
  for (; i + 1 < n; i += 2, src += 3) {
    put(i, First12(src));
    put(i + 1, Second12(src));
  }
  if (i < n) put(i, First12(src));
}

}  // namespace

void Unpack12Line(uint16_t* dst, const uint8_t* src, uint32_t n) {
  Unpack12(src, n, [dst](uint32_t i, uint16_t v) { dst[i] = v; });
}

void Unpack12MirrorLinePlain(uint16_t* dst, const uint8_t* src, uint32_t n) {
  if (n == 0) return;
  uint16_t* last = dst + n - 1;
  Unpack12(src, n, [last](uint32_t i, uint16_t v) { *(last - i) = v; });
}

namespace {

// Eight samples a step from twelve bytes (sixteen read, all inside the packed line): each 16-bit
// lane gets its sample's two bytes, lanes in mirrored order; an even sample keeps its low 12 bits,
// an odd one drops its low 4. The samples left over go through the plain form.
__attribute__((target("avx2"))) void Unpack12MirrorLineAvx2(uint16_t* dst, const uint8_t* src, uint32_t n) {
  // Lane L holds sample 7 − L: group (7 − L) / 2, bytes 0-1 of the group for an even sample, 1-2 for an odd one.
  const __m128i order = _mm_setr_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
  const __m128i low12 = _mm_set1_epi16(0x0FFF);
  const size_t bytes = Packed12Bytes(n);
  uint16_t* last = dst + n - 1;
  uint32_t i = 0;
  for (; i + 8 <= n && size_t{i} / 2 * 3 + 16 <= bytes; i += 8) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t{i} / 2 * 3));
    const __m128i pairs = _mm_shuffle_epi8(raw, order);
    const __m128i samples = _mm_blend_epi16(_mm_srli_epi16(pairs, 4), _mm_and_si128(pairs, low12), 0xAA);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last - i - 7), samples);
  }
  if (i < n) Unpack12MirrorLinePlain(dst, src + size_t{i} / 2 * 3, n - i);
}

}  // namespace

void Unpack12MirrorLine(uint16_t* dst, const uint8_t* src, uint32_t n) {
  if (HasAvx2()) {
    Unpack12MirrorLineAvx2(dst, src, n);
  } else {
    Unpack12MirrorLinePlain(dst, src, n);
  }
}

void Pack12Line(uint8_t* dst, const uint16_t* src, uint32_t n) {
  uint32_t i = 0;
  for (; i + 1 < n; i += 2, dst += 3) {
    const uint32_t a = src[i] & 0xFFFu, b = src[i + 1] & 0xFFFu;
    dst[0] = static_cast<uint8_t>(a);
    dst[1] = static_cast<uint8_t>(a >> 8 | (b & 0x0F) << 4);
    dst[2] = static_cast<uint8_t>(b >> 4);
  }
  if (i < n) {
    const uint32_t a = src[i] & 0xFFFu;
    dst[0] = static_cast<uint8_t>(a);
    dst[1] = static_cast<uint8_t>(a >> 8);
  }
}

namespace {

template <class T>
void Separate(T* front, T* back, const T* src, uint32_t n) {
  const uint32_t half = n / 2;
  for (uint32_t i = 0; i < half; ++i) {
    front[half - 1 - i] = src[2 * i];
    back[i] = src[2 * i + 1];
  }
}

// 32 pairs a step: the even bytes of 64 gathered, reversed into the front, the odd ones into the
// back. The pairs left over go through the plain form.
__attribute__((target("avx2"))) uint32_t SeparateLine8Avx2(uint8_t* front, uint8_t* back, const uint8_t* src,
                                                           uint32_t half) {
  // Per lane: its eight even bytes, then its eight odd ones.
  const __m256i evensFirst = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15,  //
                                              0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  uint32_t i = 0;
  for (; i + 32 <= half; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * size_t{i}));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * size_t{i} + 32));
    // [16 evens | 16 odds] of each.
    const __m256i sa = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(a, evensFirst), 0xD8);
    const __m256i sb = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(b, evensFirst), 0xD8);
    const __m256i evens = _mm256_permute2x128_si256(sa, sb, 0x20);
    const __m256i odds = _mm256_permute2x128_si256(sa, sb, 0x31);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(back + i), odds);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(front + half - 32 - i), Reversed32(evens));
  }
  return i;
}

#define M470_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// 64 pairs a step: one two-register byte permute gathers the 64 odd bytes of 128 for the back,
// another the even ones in reverse order for the front.
M470_VBMI uint32_t SeparateLine8Vbmi(uint8_t* front, uint8_t* back, const uint8_t* src, uint32_t half) {
  alignas(64) int8_t odd[64], evenReversed[64];
  for (int j = 0; j < 64; ++j) {
    odd[j] = static_cast<int8_t>(2 * j + 1);
    evenReversed[j] = static_cast<int8_t>(126 - 2 * j);
  }
  const __m512i oddIndex = _mm512_load_si512(odd), evenIndex = _mm512_load_si512(evenReversed);
  uint32_t i = 0;
  for (; i + 64 <= half; i += 64) {
    const __m512i a = _mm512_loadu_si512(src + 2 * size_t{i});
    const __m512i b = _mm512_loadu_si512(src + 2 * size_t{i} + 64);
    _mm512_storeu_si512(back + i, _mm512_permutex2var_epi8(a, oddIndex, b));
    _mm512_storeu_si512(front + half - 64 - i, _mm512_permutex2var_epi8(a, evenIndex, b));
  }
  return i;
}

}  // namespace

void SeparateLine8Plain(uint8_t* front, uint8_t* back, const uint8_t* src, uint32_t n) {
  Separate(front, back, src, n);
}

void SeparateLine8(uint8_t* front, uint8_t* back, const uint8_t* src, uint32_t n) {
  const uint32_t half = n / 2;
  uint32_t done = HasAvx512Vbmi() ? SeparateLine8Vbmi(front, back, src, half) : 0;
  // Each kernel after the first takes a shorter line: its front ends where the earlier one's began.
  if (HasAvx2()) done += SeparateLine8Avx2(front, back + done, src + 2 * size_t{done}, half - done);
  Separate(front, back + done, src + 2 * size_t{done}, 2 * (half - done));
}

void SeparateLine16(uint16_t* front, uint16_t* back, const uint16_t* src, uint32_t n) {
  Separate(front, back, src, n);
}

void Separate12LinePlain(uint16_t* front, uint16_t* back, const uint8_t* src, uint32_t n) {
  const uint32_t half = n / 2;
  Unpack12(src, half * 2, [=](uint32_t i, uint16_t v) {
    if (i & 1) {
      back[i / 2] = v;
    } else {
      front[half - 1 - i / 2] = v;
    }
  });
}

namespace {

// Eight samples in order from the twelve bytes at `at` (sixteen read).
__attribute__((target("avx2"), always_inline)) inline __m128i Unpack12Eight(const uint8_t* at) {
  // Lane L holds sample L: group L / 2, bytes 0-1 of the group for an even sample, 1-2 for an odd one.
  const __m128i order = _mm_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11);
  const __m128i pairs = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), order);
  return _mm_blend_epi16(_mm_and_si128(pairs, _mm_set1_epi16(0x0FFF)), _mm_srli_epi16(pairs, 4), 0xAA);
}

// Sixteen samples a step from 24 bytes (two reads of sixteen, inside the packed line): eight
// samples in order per read, as in the mirrored unpack; the even ones go to the front, reversed,
// the odd ones to the back. The pairs left over go through the plain form.
__attribute__((target("avx2"))) uint32_t Separate12LineAvx2(uint16_t* front, uint16_t* back, const uint8_t* src,
                                                              uint32_t n) {
  // Lane L holds sample L: group L / 2, bytes 0-1 of the group for an even sample, 1-2 for an odd one.
  const __m128i reverse = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  const __m128i evenLanes = _mm_set1_epi32(0xFFFF);
  const uint32_t half = n / 2;
  const size_t bytes = Packed12Bytes(size_t{half} * 2);
  uint32_t i = 0;  // samples done, a multiple of 16
  for (; i + 16 <= 2 * half && size_t{i} / 2 * 3 + 28 <= bytes; i += 16) {
    const uint8_t* at = src + size_t{i} / 2 * 3;
    const __m128i first = Unpack12Eight(at), second = Unpack12Eight(at + 12);
    const __m128i evens = _mm_packus_epi32(_mm_and_si128(first, evenLanes), _mm_and_si128(second, evenLanes));
    const __m128i odds = _mm_packus_epi32(_mm_srli_epi32(first, 16), _mm_srli_epi32(second, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(back + i / 2), odds);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(front + half - i / 2 - 8), _mm_shuffle_epi8(evens, reverse));
  }
  return i;
}

}  // namespace

void Separate12Line(uint16_t* front, uint16_t* back, const uint8_t* src, uint32_t n) {
  const uint32_t half = n / 2;
  const uint32_t done = HasAvx2() ? Separate12LineAvx2(front, back, src, n) : 0;
  // The rest: its front samples lie before the ones written, its back samples after them.
  Separate12LinePlain(front, back + done / 2, src + size_t{done} / 2 * 3, 2 * half - done);
}
