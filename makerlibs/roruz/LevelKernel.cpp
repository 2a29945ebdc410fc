#include "makerlibs/roruz/LevelKernel.h"

#include <immintrin.h>

#include <algorithm>

namespace roruz {

void RgbLevelsPlain(const uint8_t* rgb, uint16_t* out, uint32_t w) {
  for (uint32_t x = 0; x < w; ++x) out[x] = std::max({rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]});
}

__attribute__((target("avx2"))) RgbPicks MakeRgbPicks() {
  RgbPicks pick;
  for (int part = 0; part < 3; ++part) {
    alignas(16) int8_t mask[16];
    for (int k = 0; k < 16; ++k) mask[k] = static_cast<int8_t>(3 * k / 16 == part ? 3 * k % 16 : -1);
    pick.part[part] = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
  }
  return pick;
}

namespace {

// 16 pixels a step: byte i of the step's 48 becomes the largest of bytes i, i + 1, i + 2 (loads
// one and two bytes on, all inside the line), then every third byte is picked.
__attribute__((target("avx2"))) uint32_t RgbLevelsAvx2(const uint8_t* rgb, uint16_t* out, uint32_t w) {
  const RgbPicks pick = MakeRgbPicks();
  uint32_t x = 0;
  for (; size_t{x} * 3 + 50 <= size_t{w} * 3; x += 16) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_cvtepu8_epi16(RgbLevels16(rgb + size_t{x} * 3, pick)));
  }
  return x;
}

const bool kAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

void RgbLevels(const uint8_t* rgb, uint16_t* out, uint32_t w) {
  const uint32_t done = kAvx2 ? RgbLevelsAvx2(rgb, out, w) : 0;
  RgbLevelsPlain(rgb + size_t{done} * 3, out + done, w - done);
}

}  // namespace roruz
