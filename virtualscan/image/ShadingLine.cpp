/*
 * Corrects raw sensor samples by column: black is subtracted, the rest is multiplied by a gain,
 * and the result is clamped to 8 bits. The gains come first: the white line is reduced to its span
 * above black, then turned into gains in the same buffer. A public shading function tries its
 * widest kernel first; a kernel handles whole blocks only and returns how many samples it did. The
 * next narrower form starts at that position, with all pointers moved along together, and a plain
 * loop finishes the line. Every path has to give the same bytes, so the vector code keeps the
 * truncation and clamping of the scalar helpers.
 */
#include "virtualscan/image/ShadingLine.h"

#include <immintrin.h>

#include <algorithm>

#include "virtualscan/image/VectorSupport.h"

// Overwrites the white line and has to run before ShadingGainLine, which expects the span and not
// the raw white. A column whose white does not exceed its black becomes 0, which ShadingGain turns
// into the largest gain for any target but 0.
void ShadingSpanLine(uint16_t* white, const uint16_t* black, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) white[i] = static_cast<uint16_t>(black[i] < white[i] ? white[i] - black[i] : 0);
}

// Both the gain and the later shading truncate, so a white sample may land one below the target:
// level 200 and target 240 give 983040 / 200 = 4915, and shading e = 200 gives 983000 >> 12 = 239.
uint16_t ShadingGain(uint32_t whiteLevel, uint32_t target) {
  // Tested before the white level, so that a target of 0 gives 0 even in a column without any
  // span.
  if (target == 0) return 0;
  // At 16 times the white level the quotient reaches 65536 and no longer fits the 16-bit gain. The
  // level test also keeps the division below from dividing by zero.
  if (whiteLevel == 0 || uint64_t{target} >= uint64_t{whiteLevel} * 16) return 0xFFFF;
  return static_cast<uint16_t>(uint64_t{target} * kShadingUnity / whiteLevel);
}

// The same buffer holds levels on entry and gains on return, so a second call on it would treat
// gains as levels.
void ShadingGainLine(uint16_t* levels, uint32_t n, uint32_t target) {
  for (uint32_t i = 0; i < n; ++i) levels[i] = ShadingGain(levels[i], target);
}

namespace {

// For an 8-bit d and a 16-bit g the product stays below 2^24, so 32 bits are enough.
inline uint8_t Shade8(uint32_t d, uint32_t b, uint32_t g) {
  // Compared before subtracting, because the unsigned difference would wrap to a huge value where
  // black is above the sample.
  const uint32_t e = d > b ? d - b : 0;
  return static_cast<uint8_t>(std::min<uint32_t>(255, (e * g) >> 12));
}

// The shift is four more than in Shade8, so a gain of 4096 divides by 16: e = 4095 gives 255, and
// e = 4096 gives 256, which is clamped.
inline uint8_t Shade16(uint32_t d, uint32_t b, uint32_t g) {
  const uint64_t e = d > b ? d - b : 0;
  return static_cast<uint8_t>(std::min<uint64_t>(255, (e * g) >> 16));
}

// An 8-bit sample less its black is below 2^8, so 16 e fits a 16-bit lane and (e × g) >> 12 is the
// high half of 16 e × g: below 4080, which the signed-to-unsigned pack clamps to 255.
inline __m128i Shade8x8(__m128i d, __m128i b, __m128i g) {
  // The saturating subtraction stands for the scalar comparison. It also gives 0 for black values
  // above 255, so the shifted difference is at most 4080 and loses no bits.
  return _mm_mulhi_epu16(_mm_slli_epi16(_mm_subs_epu16(d, b), 4), g);
}

}  // namespace

void ShadeLine8Plain(uint8_t* dst, const uint8_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dst[i] = Shade8(src[i], black[i], gain[i]);
}

void ShadeLine16Plain(uint8_t* dst, const uint16_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dst[i] = Shade16(src[i], black[i], gain[i]);
}

// Goes through the same Shade8 as the column-wise form, so a flat line gives the same bytes as
// black and gain lines filled with these two values.
void ShadeLineFlat8(uint8_t* dst, const uint8_t* src, uint16_t black, uint16_t gain, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dst[i] = Shade8(src[i], black, gain);
}

void ShadePlanesToPixels8Plain(uint8_t* dst, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                               const ShadingPlanes& s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i, dst += 3) {
    const uint32_t b = s.black[i];
    dst[0] = Shade8(red[i], b, s.gainRed[i]);
    dst[1] = Shade8(green[i], b, s.gainGreen[i]);
    dst[2] = Shade8(blue[i], b, s.gainBlue[i]);
  }
}

void ShadePlanesToPixels16Plain(uint8_t* dst, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                                const ShadingPlanes& s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i, dst += 3) {
    const uint32_t b = s.black[i];
    dst[0] = Shade16(red[i], b, s.gainRed[i]);
    dst[1] = Shade16(green[i], b, s.gainGreen[i]);
    dst[2] = Shade16(blue[i], b, s.gainBlue[i]);
  }
}

namespace {

// Sixteen samples of a plane corrected: (e × g) >> 16 is the high half of the 16-bit product.
__attribute__((target("avx2"), always_inline)) inline __m128i Shade16x16(const uint16_t* d, const uint16_t* b,
                                                                           const uint16_t* g) {
  // Unaligned loads, since the callers pass any column offset; the saturating difference is 0
  // where black reaches the sample.
  const __m256i e = _mm256_subs_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
  // The clamp has to come before the pack, which reads its input as signed: a product half of
  // 0x8000 or more would count as negative and come out as 0 instead of 255.
  const __m256i v = _mm256_min_epu16(_mm256_mulhi_epu16(e, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g))),
                                     _mm256_set1_epi16(255));
  // The pack works inside each 128-bit lane, so samples 0..7 are in quadword 0 and samples 8..15
  // in quadword 2; 0x08 brings these two together in the low half.
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08));
}

// Sixteen 8-bit samples corrected, as Shade8x8 does, in 16-bit lanes (above 255 where they clamp).
__attribute__((target("avx2"), always_inline)) inline __m256i Shade8Words(const uint8_t* d, const uint16_t* b,
                                                                            const uint16_t* g) {
  const __m256i e = _mm256_subs_epu16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d))),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
  // The results stay below 4080 and so are positive as signed words; unlike in Shade16x16, the
  // pack that follows can do the clamping alone.
  return _mm256_mulhi_epu16(_mm256_slli_epi16(e, 4), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g)));
}

// Sixteen 8-bit samples of a plane corrected.
__attribute__((target("avx2"), always_inline)) inline __m128i Shade8x16(const uint8_t* d, const uint16_t* b,
                                                                          const uint16_t* g) {
  const __m256i v = Shade8Words(d, b, g);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08));
}

// Sixteen pixels a step: three planes of sixteen samples to 48 pixel-ordered bytes (each output
// byte t takes byte t / 3 of plane t % 3).
template <class Sample, __m128i (*ShadeStep)(const Sample*, const uint16_t*, const uint16_t*)>
__attribute__((target("avx2"))) uint32_t ShadePlanesToPixelsAvx2(uint8_t* dst, const Sample* red, const Sample* green,
                                                                   const Sample* blue, const ShadingPlanes& s,
                                                                   uint32_t n) {
  // from[part][plane] picks the bytes that one plane gives to one 16-byte part of the 48-byte
  // output.
  __m128i from[3][3];
  for (int part = 0; part < 3; ++part) {
    for (int plane = 0; plane < 3; ++plane) {
      alignas(16) int8_t mask[16];
      for (int k = 0; k < 16; ++k) {
        const int t = 16 * part + k;
        // An index of −1 makes the byte shuffle write 0, so the three shuffled planes can simply
        // be joined with OR. Part 1, k = 0 is t = 16: plane 1, sample 5, so the green mask holds 5
        // there and the other two hold −1.
        mask[k] = static_cast<int8_t>(t % 3 == plane ? t / 3 : -1);
      }
      from[part][plane] = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
    }
  }
  uint32_t i = 0;
  // A step is taken only when sixteen whole pixels remain, so no load or store passes the end of
  // the lines; the caller finishes the up to 15 pixels left.
  for (; i + 16 <= n; i += 16) {
    const __m128i planes[3] = {ShadeStep(red + i, s.black + i, s.gainRed + i),
                               ShadeStep(green + i, s.black + i, s.gainGreen + i),
                               ShadeStep(blue + i, s.black + i, s.gainBlue + i)};
    for (int part = 0; part < 3; ++part) {
      const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(planes[0], from[part][0]),
                                                      _mm_shuffle_epi8(planes[1], from[part][1])),
                                         _mm_shuffle_epi8(planes[2], from[part][2]));
      // The offset is computed as size_t, because three times the pixel index can pass 32 bits
      // before the index does.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t{i} * 3 + 16 * part), bytes);
    }
  }
  return i;
}

__attribute__((target("avx2"))) uint32_t ShadeLine16Avx2(uint8_t* dst, const uint16_t* src, const uint16_t* black,
                                                           const uint16_t* gain, uint32_t n) {
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Shade16x16(src + i, black + i, gain + i));
  }
  return i;
}

// Thirty-two samples a step: two halves of sixteen packed into one register.
__attribute__((target("avx2"))) uint32_t ShadeLine8Avx2(uint8_t* dst, const uint8_t* src, const uint16_t* black,
                                                          const uint16_t* gain, uint32_t n) {
  uint32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i low = Shade8Words(src + i, black + i, gain + i);
    const __m256i high = Shade8Words(src + i + 16, black + i + 16, gain + i + 16);
    // The pack interleaves the lanes as low 0..7, high 0..7, low 8..15, high 8..15; 0xD8 swaps the
    // two middle quadwords to restore sample order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
  }
  // Takes one more step when 16 to 31 samples are left, so fewer than 16 remain on return.
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Shade8x16(src + i, black + i, gain + i));
  }
  return i;
}

// Enables these instructions for the marked functions alone. Such a function may run only after
// HasAvx512Vbmi() has returned true, as the public functions below ensure.
#define M470_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// 64 8-bit samples of a plane corrected as Shade8x8 does, packed: 128-bit lane k holds samples
// 8k..8k+7, then 32+8k..32+8k+7 (the pack's lane order, which the byte permutes below undo).
M470_VBMI inline __m512i Shade8x64(const uint8_t* d, const uint16_t* b, const uint16_t* g) {
  const __m512i lo = _mm512_subs_epu16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d))),
                                       _mm512_loadu_si512(b));
  const __m512i hi = _mm512_subs_epu16(
      _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 32))), _mm512_loadu_si512(b + 32));
  return _mm512_packus_epi16(_mm512_mulhi_epu16(_mm512_slli_epi16(lo, 4), _mm512_loadu_si512(g)),
                             _mm512_mulhi_epu16(_mm512_slli_epi16(hi, 4), _mm512_loadu_si512(g + 32)));
}

// Where Shade8x64 leaves sample p.
constexpr int PackedPlace(int p) { return 16 * (p % 32 / 8) + 8 * (p / 32) + p % 8; }

// The 192 pixel-ordered bytes of 64 pixels as three blocks of 64: byte t of the step is plane
// t % 3, pixel t / 3. One two-table permute takes red and green, a masked one lays blue over it.
struct PlanesVbmiLayout {
  // Aligned to 64 bytes because the tables are read with aligned loads. Indexes 0..63 name a byte
  // of the red register and 64..127 one of the green, so the largest still fits int8_t.
  alignas(64) int8_t redGreen[3][64];
  alignas(64) int8_t blue[3][64];
  // Bit j of isBlue[k] is set where byte j of block k belongs to blue.
  uint64_t isBlue[3];
};

constexpr PlanesVbmiLayout MakePlanesVbmiLayout() {
  PlanesVbmiLayout l{};
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 64; ++j) {
      // For k = 1, j = 57, t is 121: plane 1, pixel 40. PackedPlace(40) = 16 × 1 + 8 × 1 + 0 = 24,
      // so the red-green index is 64 + 24 = 88.
      const int t = 64 * k + j, plane = t % 3, place = PackedPlace(t / 3);
      // Blue positions get a red index here as a filler; the masked permute overwrites those
      // bytes.
      l.redGreen[k][j] = static_cast<int8_t>(plane == 1 ? 64 + place : place);
      l.blue[k][j] = static_cast<int8_t>(place);
      if (plane == 2) l.isBlue[k] |= uint64_t{1} << j;
    }
  }
  return l;
}

constexpr PlanesVbmiLayout kPlanesVbmiLayout = MakePlanesVbmiLayout();

M470_VBMI uint32_t ShadePlanesToPixels8Vbmi(uint8_t* dst, const uint8_t* red, const uint8_t* green,
                                            const uint8_t* blue, const ShadingPlanes& s, uint32_t n) {
  const PlanesVbmiLayout& l = kPlanesVbmiLayout;
  __m512i redGreen[3], blueIndex[3];
  for (int k = 0; k < 3; ++k) {
    redGreen[k] = _mm512_load_si512(l.redGreen[k]);
    blueIndex[k] = _mm512_load_si512(l.blue[k]);
  }
  uint32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i r = Shade8x64(red + i, s.black + i, s.gainRed + i);
    const __m512i g = Shade8x64(green + i, s.black + i, s.gainGreen + i);
    const __m512i b = Shade8x64(blue + i, s.black + i, s.gainBlue + i);
    for (int k = 0; k < 3; ++k) {
      // The inner permute fills all 64 bytes from red and green; the outer one replaces just the
      // bytes marked in isBlue and passes the others through.
      const __m512i bytes =
          _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(r, redGreen[k], g), l.isBlue[k], blueIndex[k], b);
      _mm512_storeu_si512(dst + size_t{i} * 3 + 64 * k, bytes);
    }
  }
  return i;
}

// 64 samples a step; the pack's lane order undone by one quadword permute.
M470_VBMI uint32_t ShadeLine8Vbmi(uint8_t* dst, const uint8_t* src, const uint16_t* black, const uint16_t* gain,
                                  uint32_t n) {
  // Shade8x64 leaves samples 0..31 in the even quadwords and 32..63 in the odd ones, so taking the
  // even ones first restores the order.
  const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  uint32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    // The masked form: g++ 12 warns about the unmasked one's undefined pass-through.
    _mm512_storeu_si512(dst + i, _mm512_maskz_permutexvar_epi64(0xFF, order, Shade8x64(src + i, black + i, gain + i)));
  }
  return i;
}

}  // namespace

// With both wide kernels available, 119 samples split into 64 by the first, 32 and then 16 by the
// AVX2 one, and 7 by the plain loop.
void ShadeLine8(uint8_t* dst, const uint8_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n) {
  const __m128i zero = _mm_setzero_si128();
  uint32_t i = HasAvx512Vbmi() ? ShadeLine8Vbmi(dst, src, black, gain, n) : 0;
  // The kernel counts from the moved pointers, so its result is added to i and not assigned.
  if (HasAvx2()) i += ShadeLine8Avx2(dst + i, src + i, black + i, gain + i, n - i);
  // The AVX2 kernel leaves fewer than 16 samples, so this loop has work only where that kernel did
  // not run.
  for (; i + 16 <= n; i += 16) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(black + i));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(black + i + 8));
    const __m128i g0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gain + i));
    const __m128i g1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gain + i + 8));
    // Interleaving with zero widens the bytes to 16-bit lanes, the low eight here and the high
    // eight below.
    const __m128i r0 = Shade8x8(_mm_unpacklo_epi8(d, zero), b0, g0);
    const __m128i r1 = Shade8x8(_mm_unpackhi_epi8(d, zero), b1, g1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r0, r1));
  }
  ShadeLine8Plain(dst + i, src + i, black + i, gain + i, n - i);
}

// There is no SSE2 step for 16-bit samples: without AVX2 the plain loop does the whole line.
void ShadeLine16(uint8_t* dst, const uint16_t* src, const uint16_t* black, const uint16_t* gain, uint32_t n) {
  const uint32_t done = HasAvx2() ? ShadeLine16Avx2(dst, src, black, gain, n) : 0;
  ShadeLine16Plain(dst + done, src + done, black + done, gain + done, n - done);
}

void ShadePlanesToPixels8(uint8_t* dst, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                          const ShadingPlanes& s, uint32_t n) {
  uint32_t done = HasAvx512Vbmi() ? ShadePlanesToPixels8Vbmi(dst, red, green, blue, s, n) : 0;
  if (HasAvx2()) {
    // The output moves three bytes for each pixel done, while the planes, black and gains move one
    // element, so every sample keeps the values of its own column.
    done += ShadePlanesToPixelsAvx2<uint8_t, Shade8x16>(dst + size_t{done} * 3, red + done, green + done, blue + done,
                                                        {.black = s.black + done,
                                                         .gainRed = s.gainRed + done,
                                                         .gainGreen = s.gainGreen + done,
                                                         .gainBlue = s.gainBlue + done},
                                                        n - done);
  }
  ShadePlanesToPixels8Plain(dst + size_t{done} * 3, red + done, green + done, blue + done,
                            {.black = s.black + done,
                             .gainRed = s.gainRed + done,
                             .gainGreen = s.gainGreen + done,
                             .gainBlue = s.gainBlue + done},
                            n - done);
}

void ShadePlanesToPixels16(uint8_t* dst, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                           const ShadingPlanes& s, uint32_t n) {
  const uint32_t done = HasAvx2() ? ShadePlanesToPixelsAvx2<uint16_t, Shade16x16>(dst, red, green, blue, s, n) : 0;
  ShadePlanesToPixels16Plain(dst + size_t{done} * 3, red + done, green + done, blue + done,
                             {.black = s.black + done,
                              .gainRed = s.gainRed + done,
                              .gainGreen = s.gainGreen + done,
                              .gainBlue = s.gainBlue + done},
                             n - done);
}

void NarrowLine16(uint8_t* dst, const uint16_t* src, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t v = src[i];
    // Below 4096 this is v / 16, so 4095 gives 255 and meets the clamped range without a jump. It
    // equals Shade16 with a black of 0 and a gain of 4096.
    dst[i] = static_cast<uint8_t>(v < 4096 ? (v * 16) >> 8 : 0xFF);
  }
}

uint32_t AverageLevel(const uint16_t* values, uint32_t n) {
  if (n == 0) return 0;
  // A 32-bit sum could overflow on lines longer than 65537 full-scale values.
  uint64_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += values[i];
  return static_cast<uint32_t>(sum / n);
}
