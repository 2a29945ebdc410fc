#include "simulator/pages/SensorNoise.h"

#include <immintrin.h>

#include <algorithm>

#include "simulator/pages/Documents.h"
#include "simulator/pages/LineFormats.h"
#include "simulator/pages/VectorLanes.h"

namespace m470sim::pages {

namespace {

// The noise's levels of a line sixteen pixels a step: from 0 to 2 noise in sixteen-bit lanes,
// pixel by pixel in order.
class NoiseLevels {
 public:
  __attribute__((target("avx2"))) NoiseLevels(uint64_t seed, uint32_t y, uint8_t noise)
      : m_Hashes(seed, 0, y), m_Steps(_mm256_set1_epi16(static_cast<int16_t>(2 * noise + 1))) {}

  __attribute__((target("avx2"), always_inline)) __m256i Next() {
    // Sixteen-bit piece i of hash j is pixel 4 j + i's.
    return _mm256_mulhi_epu16(m_Hashes.Next(), m_Steps);
  }

 private:
  HashLanes m_Hashes;
  __m256i m_Steps;
};

// Sixteen pixels a step; returns the pixels done.
__attribute__((target("avx2"))) uint32_t AddNoiseAvx2(uint8_t* rgb, uint32_t pixels, uint64_t seed, uint32_t y,
                                                       uint8_t noise) {
  NoiseLevels levels(seed, y, noise);
  const __m256i middle = _mm256_set1_epi16(noise);
  // Each pixel's byte thrice, for the three levels: sixteen bytes make forty-eight.
  const __m128i thrice0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i thrice1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i thrice2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  uint32_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    // Each pixel's step from 0 to 2 noise, as a rise and a fall.
    const __m256i level = levels.Next();
    const __m256i rise = _mm256_subs_epu16(level, middle), fall = _mm256_subs_epu16(middle, level);
    // Per 128-bit half: rise 0-7, fall 0-7 | rise 8-15, fall 8-15; in order: rises, then falls.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(rise, fall), 0xD8);
    const __m128i up = _mm256_castsi256_si128(packed), down = _mm256_extracti128_si256(packed, 1);
    uint8_t* p = rgb + 3 * size_t{x};
    const __m128i* thrice[3] = {&thrice0, &thrice1, &thrice2};
    for (int k = 0; k < 3; ++k) {
      __m128i* at = reinterpret_cast<__m128i*>(p + 16 * k);
      const __m128i v = _mm_loadu_si128(at);
      _mm_storeu_si128(at, _mm_subs_epu8(_mm_adds_epu8(v, _mm_shuffle_epi8(up, *thrice[k])),
                                         _mm_shuffle_epi8(down, *thrice[k])));
    }
  }
  return x;
}

// Sixteen levels moved by their steps, saturated.
__attribute__((target("avx2"), always_inline)) inline __m256i Noisy(__m128i levels, __m256i step, __m256i zero,
                                                                     __m256i top) {
  return _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(_mm256_cvtepu8_epi16(levels), step), zero), top);
}

// The same read as gray, the noisy levels never stored: sixteen pixels a step.
__attribute__((target("avx2"))) uint32_t NoisyGrayAvx2(const uint8_t* rgb, uint32_t pixels, uint64_t seed, uint32_t y,
                                                        uint8_t noise, uint8_t* gray) {
  NoiseLevels levels(seed, y, noise);
  const __m256i middle = _mm256_set1_epi16(noise);
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
  uint32_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    // From -noise to noise: the levels with it stay within -255 to 510, saturated to 0 to 255.
    const __m256i step = _mm256_sub_epi16(levels.Next(), middle);
    __m128i r, g, b;
    Deinterleave16(rgb + 3 * size_t{x}, r, g, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(gray + x),
                     Gray16(Noisy(r, step, zero, top), Noisy(g, step, zero, top), Noisy(b, step, zero, top)));
  }
  return x;
}

// Pixels [first, pixels) of the line, first a multiple of four.
void AddNoiseFrom(uint8_t* rgb, uint32_t first, uint32_t pixels, uint64_t seed, uint32_t y, uint8_t noise) {
  const uint32_t steps = 2 * uint32_t{noise} + 1;
  for (uint32_t x = first; x < pixels; ++x) {
    const uint64_t h = Hash(seed, x / 4, y);
    const int step = static_cast<int>((((h >> (16 * (x % 4))) & 0xFFFF) * steps) >> 16) - noise;
    uint8_t* p = rgb + 3 * size_t{x};
    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp(p[k] + step, 0, 255));
  }
}

}  // namespace

void AddNoiseLinePlain(uint8_t* rgb, uint32_t pixels, uint64_t seed, uint32_t y, uint8_t noise) {
  if (noise != 0) AddNoiseFrom(rgb, 0, pixels, seed, y, noise);
}

void AddNoiseLine(uint8_t* rgb, uint32_t pixels, uint64_t seed, uint32_t y, uint8_t noise) {
  if (noise == 0) return;
  const uint32_t done = HasAvx2() ? AddNoiseAvx2(rgb, pixels, seed, y, noise) : 0;
  AddNoiseFrom(rgb, done, pixels, seed, y, noise);
}

void NoisyGrayLinePlain(uint8_t* rgb, uint32_t pixels, uint64_t seed, uint32_t y, uint8_t noise, uint8_t* gray) {
  AddNoiseLinePlain(rgb, pixels, seed, y, noise);
  LumaLinePlain(rgb, pixels, gray);
}

void NoisyGrayLine(uint8_t* rgb, uint32_t pixels, uint64_t seed, uint32_t y, uint8_t noise, uint8_t* gray) {
  const uint32_t done = HasAvx2() ? NoisyGrayAvx2(rgb, pixels, seed, y, noise, gray) : 0;
  if (noise != 0) AddNoiseFrom(rgb, done, pixels, seed, y, noise);
  LumaLinePlain(rgb + 3 * size_t{done}, pixels - done, gray + done);
}

}  // namespace m470sim::pages
