#include "virtualscan/raster/ColorLine.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "virtualscan/image/VectorSupport.h"

void DropOutLine(uint8_t* line, int code, uint32_t n) {
  if (!line || code < DROPOUT_COLOR_RED || code > DROPOUT_COLOR_BLUE) return;
  const int channel = code - DROPOUT_COLOR_RED;
  for (uint32_t p = 0; p < n; ++p, line += 3) {
    const uint8_t gray = line[channel];
    line[0] = gray;
    line[1] = gray;
    line[2] = gray;
  }
}

void EmphasisLine(uint8_t* line, int code, uint32_t n) {
  if (!line || code < DROPOUT_COLOR_RED || code > DROPOUT_COLOR_BLUE) return;
  // The two channels that are kept, by code.
  const int first = code == DROPOUT_COLOR_RED ? 1 : 0;
  const int second = code == DROPOUT_COLOR_BLUE ? 1 : 2;
  for (uint32_t p = 0; p < n; ++p, line += 3) {
    const uint8_t gray = static_cast<uint8_t>((line[first] + line[second]) / 2);
    line[0] = gray;
    line[1] = gray;
    line[2] = gray;
  }
}

namespace {

// Sums of three 8-bit samples times coefficients below this bound fit 32 bits.
constexpr int32_t kNarrowCoefficient = 1 << 21;

// A negative sum ends at 0 whether the division truncates or floors, so a shift serves.
template <class Sum>
inline uint8_t Mix(Sum c0, Sum c1, Sum c2, Sum r, Sum g, Sum b) {
  const Sum v = (c0 * r + c1 * g + c2 * b + 512) >> 10;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

template <class Sum>
void Convert(uint8_t* line, uint32_t n, const int32_t* m) {
  const Sum m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7], m8 = m[8];
  for (uint32_t p = 0; p < n; ++p, line += 3) {
    const Sum r = line[0], g = line[1], b = line[2];
    line[0] = Mix<Sum>(m0, m1, m2, r, g, b);
    line[1] = Mix<Sum>(m3, m4, m5, r, g, b);
    line[2] = Mix<Sum>(m6, m7, m8, r, g, b);
  }
}

// Coefficients inside 16 bits go through pairs of 16-bit products, which a sum of two never leaves
// 32 bits for.
constexpr int32_t kShortCoefficient = 1 << 15;

// Four pixels in each 128-bit lane a step: output byte j of a lane (pixel j / 3, channel j % 3) is
// madd of (R, G) with (m[c][0], m[c][1]) plus madd of (B, 0) with (m[c][2], 0), four outputs a
// chain, three chains a lane. Stores stay inside the 24 bytes the step read, so the line can be
// converted in place.
__attribute__((target("avx2"))) uint32_t ConvertSRGBAvx2(uint8_t* line, uint32_t n, const int32_t* m) {
  constexpr int8_t Z = -1;  // a zero byte
  // Per chain q, output j = 4q + k: bytes of (R, G) and of (B) of pixel j / 3, each widened to 16 bits.
  const __m256i pairs[3] = {
      _mm256_setr_epi8(0, Z, 1, Z, 0, Z, 1, Z, 0, Z, 1, Z, 3, Z, 4, Z, 0, Z, 1, Z, 0, Z, 1, Z, 0, Z, 1, Z, 3, Z, 4, Z),
      _mm256_setr_epi8(3, Z, 4, Z, 3, Z, 4, Z, 6, Z, 7, Z, 6, Z, 7, Z, 3, Z, 4, Z, 3, Z, 4, Z, 6, Z, 7, Z, 6, Z, 7, Z),
      _mm256_setr_epi8(6, Z, 7, Z, 9, Z, 10, Z, 9, Z, 10, Z, 9, Z, 10, Z, 6, Z, 7, Z, 9, Z, 10, Z, 9, Z, 10, Z, 9, Z,
                       10, Z)};
  const __m256i blues[3] = {
      _mm256_setr_epi8(2, Z, Z, Z, 2, Z, Z, Z, 2, Z, Z, Z, 5, Z, Z, Z, 2, Z, Z, Z, 2, Z, Z, Z, 2, Z, Z, Z, 5, Z, Z, Z),
      _mm256_setr_epi8(5, Z, Z, Z, 5, Z, Z, Z, 8, Z, Z, Z, 8, Z, Z, Z, 5, Z, Z, Z, 5, Z, Z, Z, 8, Z, Z, Z, 8, Z, Z, Z),
      _mm256_setr_epi8(8, Z, Z, Z, 11, Z, Z, Z, 11, Z, Z, Z, 11, Z, Z, Z, 8, Z, Z, Z, 11, Z, Z, Z, 11, Z, Z, Z, 11, Z, Z,
                       Z)};
  __m256i pairWeights[3], blueWeights[3];
  for (int q = 0; q < 3; ++q) {
    alignas(32) int16_t pw[16];
    alignas(32) int16_t bw[16];
    for (int k = 0; k < 8; ++k) {
      const int c = (4 * q + k % 4) % 3;
      pw[2 * k] = static_cast<int16_t>(m[3 * c]);
      pw[2 * k + 1] = static_cast<int16_t>(m[3 * c + 1]);
      bw[2 * k] = static_cast<int16_t>(m[3 * c + 2]);
      bw[2 * k + 1] = 0;
    }
    pairWeights[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(pw));
    blueWeights[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(bw));
  }
  const __m256i half = _mm256_set1_epi32(512);
  uint32_t p = 0;
  for (; size_t{p} * 3 + 28 <= size_t{n} * 3; p += 8) {
    uint8_t* at = line + size_t{p} * 3;
    const __m256i raw = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12)), 1);
    __m256i sums[3];
    for (int q = 0; q < 3; ++q) {
      const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(raw, pairs[q]), pairWeights[q]),
                                           _mm256_madd_epi16(_mm256_shuffle_epi8(raw, blues[q]), blueWeights[q]));
      sums[q] = _mm256_srai_epi32(_mm256_add_epi32(sum, half), 10);
    }
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]), _mm256_packs_epi32(sums[2], sums[2]));
    const __m128i high = _mm256_extracti128_si256(bytes, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 12), high);
    const int32_t tail = _mm_extract_epi32(high, 2);
    std::memcpy(at + 20, &tail, 4);
  }
  return p;
}

#define M470_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Sixteen pixels (48 bytes) a step. Output byte o = 16q + r (pixel o / 3, channel o % 3) is madd of
// (R, G) with (m[c][0], m[c][1]) plus madd of (B, 1) with (m[c][2], 512), which brings the rounding
// along, sixteen outputs a chain,
// three chains. The packs leave 128-bit lane k holding outputs 4k..4k+3 of each chain in turn; one
// byte permute puts them back in order. Stores stay inside the 48 bytes of the step (the
// pixels of the last 64 bytes are left to the others), so the line can be converted in place.
// Unmasked loads and stores: masked stores cost more than the whole step on some processors.
struct SRGBVbmiLayout {
  // Per chain, the bytes of (R, 0, G, 0) and of (B, 0, 0, 0) for each output; then the final order.
  alignas(64) int8_t pairIndex[3][64];
  alignas(64) int8_t blueIndex[3][64];
  alignas(64) int8_t order[64];
};

constexpr SRGBVbmiLayout MakeSRGBVbmiLayout() {
  constexpr int8_t kZero = -1;  // a byte the masked permute leaves zero
  SRGBVbmiLayout l{};
  for (int q = 0; q < 3; ++q) {
    for (int r = 0; r < 16; ++r) {
      const int pixel = (16 * q + r) / 3;
      l.pairIndex[q][4 * r] = static_cast<int8_t>(3 * pixel);
      l.pairIndex[q][4 * r + 1] = kZero;
      l.pairIndex[q][4 * r + 2] = static_cast<int8_t>(3 * pixel + 1);
      l.pairIndex[q][4 * r + 3] = kZero;
      l.blueIndex[q][4 * r] = static_cast<int8_t>(3 * pixel + 2);
      l.blueIndex[q][4 * r + 1] = l.blueIndex[q][4 * r + 2] = l.blueIndex[q][4 * r + 3] = kZero;
    }
  }
  for (int o = 0; o < 64; ++o) {
    const int q = o / 16 % 3, r = o % 16;
    l.order[o] = static_cast<int8_t>(16 * (r / 4) + 4 * q + r % 4);
  }
  return l;
}

constexpr SRGBVbmiLayout kSRGBVbmiLayout = MakeSRGBVbmiLayout();

M470_VBMI uint32_t ConvertSRGBVbmi(uint8_t* line, uint32_t n, const int32_t* m) {
  const SRGBVbmiLayout& layout = kSRGBVbmiLayout;
  alignas(64) int16_t pairWeight[3][32], blueWeight[3][32];
  for (int q = 0; q < 3; ++q) {
    for (int r = 0; r < 16; ++r) {
      const int c = (16 * q + r) % 3;
      pairWeight[q][2 * r] = static_cast<int16_t>(m[3 * c]);
      pairWeight[q][2 * r + 1] = static_cast<int16_t>(m[3 * c + 1]);
      blueWeight[q][2 * r] = static_cast<int16_t>(m[3 * c + 2]);
      blueWeight[q][2 * r + 1] = 512;  // times the 1 beside B: the rounding
    }
  }
  __m512i pairs[3], blues[3], pairWeights[3], blueWeights[3];
  __mmask64 pairLive[3], blueLive[3];
  for (int q = 0; q < 3; ++q) {
    pairs[q] = _mm512_load_si512(layout.pairIndex[q]);
    blues[q] = _mm512_load_si512(layout.blueIndex[q]);
    pairLive[q] = ~_mm512_movepi8_mask(pairs[q]);
    blueLive[q] = ~_mm512_movepi8_mask(blues[q]);
    pairWeights[q] = _mm512_load_si512(pairWeight[q]);
    blueWeights[q] = _mm512_load_si512(blueWeight[q]);
  }
  const __m512i toOrder = _mm512_load_si512(layout.order);
  // (B, 1) in each 32-bit lane: the permute leaves the 1 where it writes nothing.
  const __m512i blueAndOne = _mm512_set1_epi32(0x00010000);
  // Masked forms throughout: g++ 12 warns about the unmasked ones' undefined pass-through.
  const __mmask16 kAll16 = 0xFFFF;
  const __mmask64 kAll64 = ~uint64_t{0};
  const size_t bytes = size_t{n} * 3;
  size_t at = 0;
  for (; at + 64 <= bytes; at += 48) {
    const __m512i raw = _mm512_loadu_si512(line + at);
    __m512i sums[3];
    for (int q = 0; q < 3; ++q) {
      const __m512i sum = _mm512_add_epi32(
          _mm512_madd_epi16(_mm512_maskz_permutexvar_epi8(pairLive[q], pairs[q], raw), pairWeights[q]),
          _mm512_madd_epi16(_mm512_mask_permutexvar_epi8(blueAndOne, blueLive[q], blues[q], raw), blueWeights[q]));
      sums[q] = _mm512_maskz_srai_epi32(kAll16, sum, 10);
    }
    const __m512i packed = _mm512_packus_epi16(_mm512_packs_epi32(sums[0], sums[1]), _mm512_packs_epi32(sums[2], sums[2]));
    const __m512i ordered = _mm512_maskz_permutexvar_epi8(kAll64, toOrder, packed);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + at), _mm512_maskz_extracti64x4_epi64(0xF, ordered, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + at + 32), _mm512_maskz_extracti32x4_epi32(0xF, ordered, 2));
  }
  return static_cast<uint32_t>(at / 3);
}

}  // namespace

void ConvertLineToSRGBPlain(uint8_t* line, uint32_t n, const int32_t* matrix) {
  if (!line) return;
  const int32_t* m = matrix ? matrix : kSRGBMatrix;
  const bool narrow = std::all_of(m, m + 9, [](int32_t c) { return c > -kNarrowCoefficient && c < kNarrowCoefficient; });
  if (narrow) {
    Convert<int32_t>(line, n, m);
  } else {
    Convert<int64_t>(line, n, m);
  }
}

void ConvertLineToSRGB(uint8_t* line, uint32_t n, const int32_t* matrix) {
  if (!line) return;
  const int32_t* m = matrix ? matrix : kSRGBMatrix;
  const bool shortOnes = std::all_of(m, m + 9, [](int32_t c) { return c > -kShortCoefficient && c < kShortCoefficient; });
  uint32_t done = 0;
  if (shortOnes && HasAvx512Vbmi()) done = ConvertSRGBVbmi(line, n, m);
  if (shortOnes && HasAvx2()) done += ConvertSRGBAvx2(line + size_t{done} * 3, n - done, m);
  ConvertLineToSRGBPlain(line + size_t{done} * 3, n - done, m);
}
