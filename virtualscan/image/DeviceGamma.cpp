#include "virtualscan/image/DeviceGamma.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "virtualscan/image/VectorSupport.h"

namespace {

constexpr double kInverse2_2 = 0.45454545454545453;

uint8_t Entry(double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

void BuildGammaT1(GammaTable& table, uint32_t brightness, uint32_t level) {
  for (int i = 0; i < 256; ++i) table[i] = Entry(wire::ToneT1(i / 255.0, brightness, level));
}

void BuildGammaT2(GammaTable& table, uint32_t brightness, uint32_t level) {
  for (int i = 0; i < 256; ++i) table[i] = Entry(wire::ToneT2(i / 255.0, brightness, level));
}

void BuildGammaT3(GammaTable& table, uint32_t level) {
  for (int i = 0; i < 256; ++i) table[i] = Entry(wire::ToneT3(i / 255.0, level));
}

void BuildInternalGamma(GammaTable& table, const GammaChoice& choice) {
  const uint32_t b = GammaBrightness(choice.brightness), level = GammaLevel(choice.contrast);
  if (choice.colour) {
    BuildGammaT1(table, b, level);
  } else if (choice.destinationGrayOrColour || choice.sourceBinary) {
    BuildGammaT2(table, b, level);
  } else if (choice.destinationHalftone) {
    BuildGammaT1(table, b, level);
  } else {
    BuildGammaT3(table, level);
  }
  if (choice.filterMode == 0) return;
  switch (choice.filterMode) {
    case 1: BuildGammaT3(table, level); break;
    case 2: BuildGammaT1(table, b, level); break;
    default:
      for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
      break;
  }
  table[255] = 255;
}

void ApplyGammaLinePlain(uint8_t* line, uint32_t n, const GammaTable& table) {
  for (uint32_t i = 0; i < n; ++i) line[i] = table[line[i]];
}

void ApplyGammaRGBLinePlain(uint8_t* line, uint32_t n, const GammaTable& red, const GammaTable& green,
                            const GammaTable& blue) {
  for (uint32_t i = 0; i < n; ++i, line += 3) {
    line[0] = red[line[0]];
    line[1] = green[line[1]];
    line[2] = blue[line[2]];
  }
}

namespace {

#define M470_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

struct VbmiTable {
  __m512i quarter[4];
};

M470_VBMI inline VbmiTable LoadTable(const GammaTable& table) {
  VbmiTable t;
  for (int q = 0; q < 4; ++q) t.quarter[q] = _mm512_loadu_si512(table.data() + 64 * q);
  return t;
}

// 64 samples through a 256-entry table: each permute looks up the low seven bits in one half of
// the table, the top bit picks the half.
M470_VBMI inline __m512i Lookup(__m512i samples, const VbmiTable& t) {
  const __m512i low = _mm512_permutex2var_epi8(t.quarter[0], samples, t.quarter[1]);
  const __m512i high = _mm512_permutex2var_epi8(t.quarter[2], samples, t.quarter[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(samples), low, high);
}

M470_VBMI inline __m512i LookupRGB(__m512i v, __mmask64 isRed, __mmask64 isGreen, const VbmiTable& r,
                                   const VbmiTable& g, const VbmiTable& b) {
  const __m512i redOrBlue = _mm512_mask_blend_epi8(isRed, Lookup(v, b), Lookup(v, r));
  return _mm512_mask_blend_epi8(isGreen, redOrBlue, Lookup(v, g));
}

// The last part of a line goes through masked loads and stores, so the kernel does every byte.
M470_VBMI void ApplyGammaLineVbmi(uint8_t* line, size_t n, const GammaTable& table) {
  const VbmiTable t = LoadTable(table);
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    _mm512_storeu_si512(line + i, Lookup(_mm512_loadu_si512(line + i), t));
  }
  if (i < n) {
    const __mmask64 rest = (uint64_t{1} << (n - i)) - 1;
    _mm512_mask_storeu_epi8(line + i, rest, Lookup(_mm512_maskz_loadu_epi8(rest, line + i), t));
  }
}

// Byte j of a 64-byte block that starts at byte 64k is channel (k + j) mod 3, as 64 mod 3 = 1:
// three phases of channel masks.
M470_VBMI void ApplyGammaRGBLineVbmi(uint8_t* line, size_t n, const GammaTable& red, const GammaTable& green,
                                     const GammaTable& blue) {
  const VbmiTable r = LoadTable(red), g = LoadTable(green), b = LoadTable(blue);
  __mmask64 isRed[3] = {0, 0, 0}, isGreen[3] = {0, 0, 0};
  for (uint32_t phase = 0; phase < 3; ++phase) {
    for (uint32_t j = 0; j < 64; ++j) {
      const uint32_t channel = (phase + j) % 3;
      if (channel == 0) isRed[phase] |= uint64_t{1} << j;
      if (channel == 1) isGreen[phase] |= uint64_t{1} << j;
    }
  }
  const size_t bytes = 3 * n;
  size_t i = 0;
  uint32_t phase = 0;
  for (; i + 64 <= bytes; i += 64, phase = phase == 2 ? 0 : phase + 1) {
    _mm512_storeu_si512(line + i, LookupRGB(_mm512_loadu_si512(line + i), isRed[phase], isGreen[phase], r, g, b));
  }
  if (i < bytes) {
    const __mmask64 rest = (uint64_t{1} << (bytes - i)) - 1;
    _mm512_mask_storeu_epi8(line + i, rest, LookupRGB(_mm512_maskz_loadu_epi8(rest, line + i), isRed[phase], isGreen[phase], r, g, b));
  }
}

#define M470_AVX2 __attribute__((target("avx2")))

// A 256-entry table as sixteen rows of sixteen, each row in both lanes for the byte shuffle.
struct Avx2Table {
  __m256i row[16];
};

M470_AVX2 inline Avx2Table LoadRows(const GammaTable& table) {
  Avx2Table t;
  for (int h = 0; h < 16; ++h) {
    t.row[h] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * h)));
  }
  return t;
}

// 32 samples through the table: each row looked up by the low nibble, then the high nibble's bits
// choose among the sixteen answers, bit 4 first, each moved to the top bit that the blend reads.
M470_AVX2 inline __m256i Lookup32(__m256i samples, const Avx2Table& t) {
  const __m256i low = _mm256_and_si256(samples, _mm256_set1_epi8(0x0F));
  __m256i answer[8];
  __m256i choose = _mm256_slli_epi16(samples, 3);
  for (int k = 0; k < 8; ++k) {
    answer[k] = _mm256_blendv_epi8(_mm256_shuffle_epi8(t.row[2 * k], low), _mm256_shuffle_epi8(t.row[2 * k + 1], low),
                                   choose);
  }
  choose = _mm256_slli_epi16(samples, 2);
  for (int k = 0; k < 4; ++k) answer[k] = _mm256_blendv_epi8(answer[2 * k], answer[2 * k + 1], choose);
  choose = _mm256_slli_epi16(samples, 1);
  for (int k = 0; k < 2; ++k) answer[k] = _mm256_blendv_epi8(answer[2 * k], answer[2 * k + 1], choose);
  return _mm256_blendv_epi8(answer[0], answer[1], samples);
}

M470_AVX2 void ApplyGammaBytesAvx2(uint8_t* bytes, size_t n, const GammaTable& table) {
  const Avx2Table t = LoadRows(table);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i* at = reinterpret_cast<__m256i*>(bytes + i);
    _mm256_storeu_si256(at, Lookup32(_mm256_loadu_si256(at), t));
  }
  for (; i < n; ++i) bytes[i] = table[bytes[i]];
}

// Byte j of a 32-byte block that starts at byte 32k is channel (2k + j) mod 3, as 32 mod 3 = 2:
// three phases of channel masks.
M470_AVX2 void ApplyGammaRGBLineAvx2(uint8_t* line, size_t n, const GammaTable& red, const GammaTable& green,
                                     const GammaTable& blue) {
  const Avx2Table r = LoadRows(red), g = LoadRows(green), b = LoadRows(blue);
  alignas(32) uint8_t isRed[3][32], isGreen[3][32];
  for (uint32_t phase = 0; phase < 3; ++phase) {
    for (uint32_t j = 0; j < 32; ++j) {
      const uint32_t channel = (2 * phase + j) % 3;
      isRed[phase][j] = channel == 0 ? 0xFF : 0;
      isGreen[phase][j] = channel == 1 ? 0xFF : 0;
    }
  }
  const size_t bytes = 3 * n;
  size_t i = 0;
  uint32_t phase = 0;
  for (; i + 32 <= bytes; i += 32, phase = phase == 2 ? 0 : phase + 1) {
    __m256i* at = reinterpret_cast<__m256i*>(line + i);
    const __m256i v = _mm256_loadu_si256(at);
    const __m256i redMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(isRed[phase]));
    const __m256i greenMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(isGreen[phase]));
    const __m256i redOrBlue = _mm256_blendv_epi8(Lookup32(v, b), Lookup32(v, r), redMask);
    _mm256_storeu_si256(at, _mm256_blendv_epi8(redOrBlue, Lookup32(v, g), greenMask));
  }
  // A line starts on a pixel: byte i is channel i mod 3.
  const GammaTable* tables[3] = {&red, &green, &blue};
  for (; i < bytes; ++i) line[i] = (*tables[i % 3])[line[i]];
}

}  // namespace

void ApplyGammaLine(uint8_t* line, uint32_t n, const GammaTable& table) {
  if (HasAvx512Vbmi()) {
    ApplyGammaLineVbmi(line, n, table);
  } else if (HasAvx2()) {
    ApplyGammaBytesAvx2(line, n, table);
  } else {
    ApplyGammaLinePlain(line, n, table);
  }
}

void ApplyGammaRGBLine(uint8_t* line, uint32_t n, const GammaTable& red, const GammaTable& green,
                       const GammaTable& blue) {
  // One curve for all three channels is the usual case, and a third of the work for AVX2. The
  // byte-permute kernel keeps its three lookups: its one-table loop measured slower on pieces that
  // are out of the first caches.
  if (HasAvx512Vbmi()) {
    ApplyGammaRGBLineVbmi(line, n, red, green, blue);
  } else if (HasAvx2()) {
    if (red == green && green == blue) {
      ApplyGammaBytesAvx2(line, size_t{n} * 3, red);
    } else {
      ApplyGammaRGBLineAvx2(line, n, red, green, blue);
    }
  } else {
    ApplyGammaRGBLinePlain(line, n, red, green, blue);
  }
}

bool CBriskoColorOrGrayThreshold::Build(uint8_t* table, uint32_t count) {
  if (!table || count != 256 || m_Level < 1 || m_Level > 7) return false;
  const double c = kGammaLevels[m_Level].c;
  for (int i = 0; i < 256; ++i) {
    table[i] = static_cast<uint8_t>(i);
    const double x = i;
    const double v = std::pow(x / 255.0, kInverse2_2) * 347 - 55;
    if (v <= 45) continue;
    const double w = v - (5 / (v - 45) + c) * v;
    if (w < 0 || i == 0) continue;
    const double y = std::pow((w + 55) / 347, 2.2) * 255;
    const int n = static_cast<int>(x * ((x - y) / x) + 0.5);
    const int m = std::min(i, n);
    table[i] = static_cast<uint8_t>(m < 0 ? 0 : m);
  }
  return true;
}
