/*
 * Computes the level of each pixel of an RGB line into 16-bit values, with a vector kernel where
 * the processor has AVX2 and a scalar loop for whatever that kernel left undone.
 */
#include "makerlibs/roruz/LevelKernel.h"

#include <immintrin.h>

#include <algorithm>

namespace roruz {

void RgbLevelsPlain(const uint8_t* rgb, uint16_t* out, uint32_t w) {
  for (uint32_t x = 0; x < w; ++x) out[x] = std::max({rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]});
}

namespace {

__attribute__((target("avx2"))) uint32_t RgbLevelsAvx2(const uint8_t* rgb, uint16_t* out, uint32_t w) {
  // For w = 40 the steps start at pixels 0 and 8, so levels 8 to 31 are stored twice with the same
  // values.
  return ForRgbSteps32(rgb, w, [=](uint32_t x, uint32_t back, const RgbThirds& thirds)
                           __attribute__((target("avx2"), always_inline)) {
    const __m256i levels = RgbLevels32(rgb + size_t{x} * 3 - back, thirds);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(levels)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(levels, 1)));
  });
}

const bool kAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

void RgbLevels(const uint8_t* rgb, uint16_t* out, uint32_t w) {
  const uint32_t done = kAvx2 ? RgbLevelsAvx2(rgb, out, w) : 0;
  RgbLevelsPlain(rgb + size_t{done} * 3, out + done, w - done);
}

}  // namespace roruz
