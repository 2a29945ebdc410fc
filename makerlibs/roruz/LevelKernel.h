#pragma once
// The levels of a line of w 8-bit RGB pixels side by side (a pixel's level is its brightest
// sample): the plain form, which is the reference, and the vector kernel the detectors run, equal
// to it at every width.

#include <immintrin.h>

#include <cstdint>

namespace roruz {

// The shuffles that pick every third byte of a 48-byte step into 16 levels.
struct RgbPicks {
  __m128i part[3];
};
__attribute__((target("avx2"))) RgbPicks MakeRgbPicks();

// The 16 levels of the 16 pixels at p, as bytes (reads 50 bytes from p).
__attribute__((target("avx2"), always_inline)) inline __m128i RgbLevels16(const uint8_t* p, const RgbPicks& pick) {
  __m128i levels = _mm_setzero_si128();
  for (int part = 0; part < 3; ++part) {
    const uint8_t* at = p + 16 * part;
    const __m128i m = _mm_max_epu8(_mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2)));
    levels = _mm_or_si128(levels, _mm_shuffle_epi8(m, pick.part[part]));
  }
  return levels;
}

void RgbLevelsPlain(const uint8_t* rgb, uint16_t* out, uint32_t w);
void RgbLevels(const uint8_t* rgb, uint16_t* out, uint32_t w);

}  // namespace roruz
