#pragma once
// The levels of a line of w 8-bit RGB pixels side by side (a pixel's level is its brightest
// sample): the plain form, which is the reference, and the vector kernel the detectors run, equal
// to it at every width. The 32-pixel step is shared with the colour counter, which takes each
// pixel's largest and smallest sample the same way.

#include <immintrin.h>

#include <array>
#include <cstdint>

namespace roruz {

// 32 pixels a step, 96 bytes in three registers c0, c1, c2 of 32 bytes, where byte 3k + first holds
// what pixel k gives (first 0: read from the step's start; first 2: from two bytes before it, so
// that a step may end at the line's end). The pixel's byte is picked from one of three lane
// pairings (c0 low and c1 high, c0 high and c2 low, c1 low and c2 high): pixels 0-15 in the low
// lane, 16-31 in the high one.
struct RgbThirds {
  __m256i from[3];
};

namespace rgb_thirds {
// mask[s][16 L + j]: the byte within its lane of pixel 16 L + j if pairing s holds it, else none.
constexpr std::array<std::array<int8_t, 32>, 3> Masks(int first) {
  std::array<std::array<int8_t, 32>, 3> mask{};
  for (int s = 0; s < 3; ++s) {
    for (int at = 0; at < 32; ++at) {
      const int b = 3 * at + first;  // at = 16 L + j is the pixel
      mask[s][at] = static_cast<int8_t>(b / 16 % 3 == s ? b % 16 : -128);
    }
  }
  return mask;
}
alignas(32) inline constexpr std::array<std::array<int8_t, 32>, 3> kFromStart = Masks(0);
alignas(32) inline constexpr std::array<std::array<int8_t, 32>, 3> kFromBefore = Masks(2);
}  // namespace rgb_thirds

// first: 0 or 2, as above.
__attribute__((target("avx2"), always_inline)) inline RgbThirds LoadRgbThirds(int first) {
  const auto& mask = first == 0 ? rgb_thirds::kFromStart : rgb_thirds::kFromBefore;
  RgbThirds t;
  for (int s = 0; s < 3; ++s) t.from[s] = _mm256_load_si256(reinterpret_cast<const __m256i*>(mask[s].data()));
  return t;
}

__attribute__((target("avx2"), always_inline)) inline __m256i PickThirds(__m256i c0, __m256i c1, __m256i c2,
                                                                         const RgbThirds& t) {
  const __m256i a = _mm256_blend_epi32(c0, c1, 0xF0);
  const __m256i b = _mm256_permute2x128_si256(c0, c2, 0x21);
  const __m256i c = _mm256_blend_epi32(c1, c2, 0xF0);
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, t.from[0]), _mm256_shuffle_epi8(b, t.from[1])),
                         _mm256_shuffle_epi8(c, t.from[2]));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Byte i: the largest of bytes i, i + 1 and i + 2 at q (reads 34 bytes).
__attribute__((target("avx2"), always_inline)) inline __m256i Max3(const uint8_t* q) {
  return _mm256_max_epu8(_mm256_max_epu8(Load32(q), Load32(q + 1)), Load32(q + 2));
}

// The 32 levels of the 96 bytes at q (reads 98 bytes), with the thirds of LoadRgbThirds(first).
__attribute__((target("avx2"), always_inline)) inline __m256i RgbLevels32(const uint8_t* q, const RgbThirds& t) {
  return PickThirds(Max3(q), Max3(q + 32), Max3(q + 64), t);
}

// Bytes of the line asked for ahead of a step: a page streams in from memory that other cores
// share, and lines asked for 2 to 6 KiB ahead arrive in time (4 KiB: 10 to 20 % less time a page).
inline constexpr uintptr_t kRgbAhead = 4096;

// The 32-pixel steps of a w-pixel line at rgb (null: none read, no samples asked for ahead):
// step(x, back, thirds) for pixels x to x + 31, whose 96 bytes are read from `back` bytes before
// pixel x on, with the thirds of LoadRgbThirds(back). From the line's start while 98 bytes can be
// read, then one step back 2 that ends at the line's end and may go over pixels done before.
// Returns the pixels done (w, or 0 for a line under 33).
template <class Step>
__attribute__((target("avx2"), always_inline)) inline uint32_t ForRgbSteps32(const uint8_t* rgb, uint32_t w,
                                                                             Step&& step) {
  if (w < 33) return 0;
  const RgbThirds fromStart = LoadRgbThirds(0);
  uint32_t x = 0;
  for (; size_t{x} * 3 + 98 <= size_t{w} * 3; x += 32) {
    if (rgb != nullptr) {
      // An address past the line is only a hint: asking for it reads nothing.
      const uintptr_t ahead = reinterpret_cast<uintptr_t>(rgb) + size_t{x} * 3 + kRgbAhead;
      _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
    }
    step(x, 0u, fromStart);
  }
  step(w - 32, 2u, LoadRgbThirds(2));
  return w;
}

void RgbLevelsPlain(const uint8_t* rgb, uint16_t* out, uint32_t w);
void RgbLevels(const uint8_t* rgb, uint16_t* out, uint32_t w);

}  // namespace roruz
