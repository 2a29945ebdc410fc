// The blank test's image of a kept page (see BlankSkipImage.h).
//
// Method: every 100-dpi pixel is the mean of the page's pixels it covers (the nearest pixel when
// the page was read below 100 dpi); a colour pixel counts by its brightest sample, as the blank
// test's library reads colour, a 1-bit pixel as black or white by the page's polarity. Beside the
// mean each 100-dpi pixel keeps the share of its page pixels that are ink (darker than the test's
// level; a colour pixel by its lightness, since the three samples of a thin stroke lie a little
// apart). A mean of a thin stroke and its paper is lighter than the level, so the mean would lose
// a line of text: the image the test counts is made of the ink shares instead, a dot where they
// add up to a whole pixel along the line, so that it holds as many dots as the sheet has ink. The
// mean finds the sheet and its holes. The M-470
// reads the sheet on a dark backing: its level is the darkest of the mean levels of the image's
// first and last line and first and last column. Paper stands 50 levels above it (two pixels in a
// row, so that a speck of the backing does not count); on each line and each column the sheet runs
// from the first to the last paper pixel, which holds for a skewed sheet as for an upright one
// since a sheet is convex. Everything outside those runs, and `edge` pixels inside each end (the
// sheet's edge and its shadow), is made white, and so is everything below the first line of
// backing under the sheet (the page filled out beyond a short sheet). When the edges show no dark
// backing (a page cut to its sheet) the whole image is the sheet.
#include "driver/scan/BlankSkipImage.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "driver/OxaClassLib/CLargeBuffer.h"
#include "platform/vector/RgbSplit.h"

namespace {

constexpr int32_t kPaperAboveBacking = 50;
// A backing this light is no backing: the page was cut to its sheet.
constexpr int32_t kBrightestBacking = 150;
constexpr int64_t kBandBytes = 0x100000;
// Under the shortest sheet the device takes (53.9 mm), with room for its blurred edges.
constexpr int64_t kLeastSheetMm = 40;

uint32_t InkLevel(const KeptPageLayoutC& layout) { return static_cast<uint32_t>(std::clamp(layout.inkLevel, 1, 255)); }

enum class Format { Gray, GrayTurned, Colour, ColourPlanes, BitsInkSet, BitsInkClear };

template <Format F>
inline uint32_t Level(const uint8_t* line, int64_t x, int64_t width) {
  if constexpr (F == Format::Gray) return line[x];
  if constexpr (F == Format::GrayTurned) return 255u - line[x];
  if constexpr (F == Format::Colour) return std::max({line[3 * x], line[3 * x + 1], line[3 * x + 2]});
  if constexpr (F == Format::ColourPlanes) return std::max({line[x], line[width + x], line[2 * width + x]});
  const bool set = (line[x >> 3] >> (7 - (x & 7))) & 1;
  if constexpr (F == Format::BitsInkSet) return set ? 0u : 255u;
  return set ? 255u : 0u;
}

// The lightness of a colour pixel (luma 299/587/114 in 8-bit weights); other pixels their level.
template <Format F>
inline uint32_t Lightness(const uint8_t* line, int64_t x, int64_t width) {
  if constexpr (F == Format::Colour) return (77u * line[3 * x] + 150u * line[3 * x + 1] + 29u * line[3 * x + 2]) >> 8;
  if constexpr (F == Format::ColourPlanes) {
    return (77u * line[x] + 150u * line[width + x] + 29u * line[2 * width + x]) >> 8;
  }
  return Level<F>(line, x, width);
}

// The source range [from, to) a target index covers, at least one index.
struct Span {
  int64_t from, to;
};
Span Covered(int64_t target, int64_t sourceResolution, int64_t sourceCount) {
  const int64_t r = BlankImageWorkC::kResolution;
  const int64_t from = std::min(sourceCount - 1, target * sourceResolution / r);
  const int64_t to = std::clamp((target + 1) * sourceResolution / r, from + 1, sourceCount);
  return {from, to};
}

// Reads the kept lines forward a band at a time; Line(y) for y not below the last asked.
class LineReader {
 public:
  LineReader(CLargeBuffer& kept, int64_t lineBytes, int64_t lines, std::vector<uint8_t>& band)
      : m_Kept(kept), m_LineBytes(lineBytes), m_Lines(lines), m_Band(band) {
    m_BandLines = std::max<int64_t>(1, kBandBytes / lineBytes);
    if (m_Band.size() < static_cast<size_t>(m_BandLines * lineBytes)) m_Band.resize(static_cast<size_t>(m_BandLines * lineBytes));
  }
  // The kept lines where they lie in memory: read there, not through the band.
  void UseBytes(const uint8_t* bytes) { m_Bytes = bytes; }
  // Whether a line's pointer stays good while later lines are asked for (not so through the band).
  bool LinesStay() const { return m_Bytes != nullptr; }
  const uint8_t* Line(int64_t y) {
    if (m_Bytes) return m_Bytes + y * m_LineBytes;
    while (y >= m_End) {
      const int64_t n = std::min(m_BandLines, m_Lines - m_End);
      m_Kept.Read(m_Band.data(), static_cast<uint32_t>(n * m_LineBytes));
      m_Start = m_End;
      m_End += n;
    }
    return m_Band.data() + (y - m_Start) * m_LineBytes;
  }

 private:
  CLargeBuffer& m_Kept;
  int64_t m_LineBytes, m_Lines, m_BandLines = 1;
  int64_t m_Start = 0, m_End = 0;
  std::vector<uint8_t>& m_Band;
  const uint8_t* m_Bytes = nullptr;
};

// Adds each pixel's level and whether it is ink into its column's counters.
template <Format F>
void AddLine(const uint8_t* line, int64_t from, int64_t width, uint32_t inkLevel, uint32_t* sums, uint32_t* inks) {
  for (int64_t x = from; x < width; ++x) {
    sums[x] += Level<F>(line, x, width);
    inks[x] += Lightness<F>(line, x, width) < inkLevel ? 1u : 0u;
  }
}

// Gray lines 16 pixels a step; the line's end in the plain form.
template <Format F>
__attribute__((target("avx2"))) int64_t AddGrayLineAvx2(const uint8_t* line, int64_t width, uint32_t inkLevel,
                                                        uint32_t* sums, uint32_t* inks) {
  const __m128i turn = _mm_set1_epi8(F == Format::GrayTurned ? -1 : 0);
  const __m128i one = _mm_set1_epi8(1);
  // Below the level (1..255) is at most the level less one.
  const __m128i highestInk = _mm_set1_epi8(static_cast<char>(inkLevel - 1));
  int64_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)), turn);
    const __m128i ink = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, highestInk), v), one);
    for (int half = 0; half < 2; ++half) {
      const __m128i vs = half == 0 ? v : _mm_srli_si128(v, 8);
      const __m128i is = half == 0 ? ink : _mm_srli_si128(ink, 8);
      __m256i* s = reinterpret_cast<__m256i*>(sums + x + 8 * half);
      __m256i* k = reinterpret_cast<__m256i*>(inks + x + 8 * half);
      _mm256_storeu_si256(s, _mm256_add_epi32(_mm256_loadu_si256(s), _mm256_cvtepu8_epi32(vs)));
      _mm256_storeu_si256(k, _mm256_add_epi32(_mm256_loadu_si256(k), _mm256_cvtepu8_epi32(is)));
    }
  }
  return x;
}

// 1-bit lines eight pixels (a byte) a step, each pixel's bit picked into a lane of its own.
template <Format F>
__attribute__((target("avx2"))) int64_t AddBitLineAvx2(const uint8_t* line, int64_t width, uint32_t* sums,
                                                       uint32_t* inks) {
  const __m256i pick = _mm256_setr_epi32(0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
  const __m256i white = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
  int64_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i bits = _mm256_and_si256(_mm256_set1_epi32(line[x >> 3]), pick);
    const __m256i set = _mm256_cmpeq_epi32(bits, pick);
    // Ink set: a set bit is black ink; ink clear: a clear bit is.
    const __m256i ink = F == Format::BitsInkSet ? set : _mm256_xor_si256(set, _mm256_set1_epi32(-1));
    __m256i* s = reinterpret_cast<__m256i*>(sums + x);
    __m256i* k = reinterpret_cast<__m256i*>(inks + x);
    _mm256_storeu_si256(s, _mm256_add_epi32(_mm256_loadu_si256(s), _mm256_andnot_si256(ink, white)));
    _mm256_storeu_si256(k, _mm256_add_epi32(_mm256_loadu_si256(k), _mm256_and_si256(ink, one)));
  }
  return x;
}

// The 16 colour pixels at p, side by side: each one's level (the largest of its samples), and in
// `ink` 1 in the 16-bit lane of each whose weight 77 r + 150 g + 29 b (at most 65280, so 16 bits
// unsigned) is below inkBelow (the ink level << 8).
__attribute__((target("avx2"))) inline __m128i LevelAndInk16(const platform::vector::RgbSplitter& split,
                                                             const uint8_t* p, __m256i inkBelow, __m256i& ink) {
  const __m256i wr = _mm256_set1_epi16(77), wg = _mm256_set1_epi16(150), wb = _mm256_set1_epi16(29);
  __m128i samples[3];
  split.Split(p, samples);
  const __m256i weighted = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(samples[0]), wr),
                       _mm256_mullo_epi16(_mm256_cvtepu8_epi16(samples[1]), wg)),
      _mm256_mullo_epi16(_mm256_cvtepu8_epi16(samples[2]), wb));
  const __m256i light = _mm256_cmpeq_epi16(_mm256_max_epu16(weighted, inkBelow), weighted);
  ink = _mm256_andnot_si256(light, _mm256_set1_epi16(1));
  return _mm_max_epu8(_mm_max_epu8(samples[0], samples[1]), samples[2]);
}

// Colour lines side by side 16 pixels a step, the three samples of each pulled apart from 48 bytes.
__attribute__((target("avx2"))) int64_t AddColourLineAvx2(const uint8_t* line, int64_t width, uint32_t inkLevel,
                                                          uint32_t* sums, uint32_t* inks) {
  const platform::vector::RgbSplitter split;
  const __m256i inkBelow = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(inkLevel << 8)));
  int64_t x = 0;
  for (; x + 16 <= width; x += 16) {
    __m256i ink;
    const __m128i level = LevelAndInk16(split, line + 3 * x, inkBelow, ink);
    const __m128i ink8 = _mm_packus_epi16(_mm256_castsi256_si128(ink), _mm256_extracti128_si256(ink, 1));
    for (int half = 0; half < 2; ++half) {
      const __m128i vs = half == 0 ? level : _mm_srli_si128(level, 8);
      const __m128i is = half == 0 ? ink8 : _mm_srli_si128(ink8, 8);
      __m256i* s = reinterpret_cast<__m256i*>(sums + x + 8 * half);
      __m256i* k = reinterpret_cast<__m256i*>(inks + x + 8 * half);
      _mm256_storeu_si256(s, _mm256_add_epi32(_mm256_loadu_si256(s), _mm256_cvtepu8_epi32(vs)));
      _mm256_storeu_si256(k, _mm256_add_epi32(_mm256_loadu_si256(k), _mm256_cvtepu8_epi32(is)));
    }
  }
  return x;
}

// All the lines of a 100-dpi row at once, colour side by side, 16 pixels a step: the levels and ink
// counts of a column are added in 16 bits over the rows (at most 257 rows of 255) and stored once,
// rather than each line adding into the 32-bit counters. Overwrites sums and inks up to the step
// returned.
__attribute__((target("avx2"))) int64_t SumColourRowsAvx2(const uint8_t* const* lines, int64_t rows, int64_t width,
                                                          uint32_t inkLevel, uint32_t* sums, uint32_t* inks) {
  const platform::vector::RgbSplitter split;
  const __m256i inkBelow = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(inkLevel << 8)));
  int64_t x = 0;
  for (; x + 16 <= width; x += 16) {
    __m256i levels = _mm256_setzero_si256(), ink = _mm256_setzero_si256();
    for (int64_t r = 0; r < rows; ++r) {
      __m256i inkHere;
      const __m128i level = LevelAndInk16(split, lines[r] + 3 * x, inkBelow, inkHere);
      levels = _mm256_add_epi16(levels, _mm256_cvtepu8_epi16(level));
      ink = _mm256_add_epi16(ink, inkHere);
    }
    __m256i* s = reinterpret_cast<__m256i*>(sums + x);
    __m256i* k = reinterpret_cast<__m256i*>(inks + x);
    _mm256_storeu_si256(s, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(levels)));
    _mm256_storeu_si256(s + 1, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(levels, 1)));
    _mm256_storeu_si256(k, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(ink)));
    _mm256_storeu_si256(k + 1, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(ink, 1)));
  }
  return x;
}
// The most rows whose levels add up within 16 bits.
constexpr int64_t kMostRowsIn16Bits = 65535 / 255;

// (x * reciprocal) >> 32 in each 32-bit lane, for a reciprocal below 2^32.
__attribute__((target("avx2"))) inline __m256i DividedAvx2(__m256i x, __m256i reciprocal) {
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, reciprocal), 32);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), reciprocal);
  return _mm256_blend_epi32(even, odd, 0xAA);
}

// The sums of the eight triples of 32-bit counters at `from` (24 counters): three loads, and each
// triple's first, second and third counter picked out of them by lane. Counter 3 t + j lies in
// load (3 t + j) / 8, lane (3 t + j) % 8.
__attribute__((target("avx2"))) inline __m256i SumOfTriplesAvx2(const uint32_t* from) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 8));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 16));
  const __m256i first = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
  const __m256i second = _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6);
  const __m256i third = _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7);
  const __m256i j0 = _mm256_blend_epi32(
      _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, first), _mm256_permutevar8x32_epi32(b, first), 0x38),
      _mm256_permutevar8x32_epi32(c, first), 0xC0);
  const __m256i j1 = _mm256_blend_epi32(
      _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, second), _mm256_permutevar8x32_epi32(b, second), 0x18),
      _mm256_permutevar8x32_epi32(c, second), 0xE0);
  const __m256i j2 = _mm256_blend_epi32(
      _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, third), _mm256_permutevar8x32_epi32(b, third), 0x1C),
      _mm256_permutevar8x32_epi32(c, third), 0xE0);
  return _mm256_add_epi32(_mm256_add_epi32(j0, j1), j2);
}

// Eight 32-bit lanes of at most 255 stored as bytes.
__attribute__((target("avx2"))) inline void StoreBytesAvx2(__m256i v, uint8_t* to) {
  const __m256i words = _mm256_packus_epi32(v, v);
  const __m256i b = _mm256_packus_epi16(words, words);
  const int32_t low = _mm256_cvtsi256_si32(b), high = _mm_cvtsi128_si32(_mm256_extracti128_si256(b, 1));
  std::memcpy(to, &low, 4);
  std::memcpy(to + 4, &high, 4);
}

// The 100-dpi pixels of a row whose columns each take `k` source columns from k tx on, eight a step:
// the counts of the k columns added, then divided by the one pixel count n (2 or more, with its
// reciprocal below 2^32). Returns the pixels made.
__attribute__((target("avx2"))) int64_t FinishEvenColumnsAvx2(const uint32_t* sums, const uint32_t* inks, int64_t count,
                                                              int32_t k, uint32_t n, uint64_t reciprocal, uint8_t* out,
                                                              uint8_t* share) {
  const __m256i factor = _mm256_set1_epi64x(static_cast<int64_t>(reciprocal));
  const __m256i step = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(k));
  const __m256i half = _mm256_set1_epi32(static_cast<int32_t>(n / 2));
  const __m256i full = _mm256_set1_epi32(255);
  int64_t tx = 0;
  if (k == 3) {
    // Three source columns a pixel (300 dpi): loads and lane picks, where a gather costs more.
    for (; tx + 8 <= count; tx += 8) {
      const __m256i sum = SumOfTriplesAvx2(sums + 3 * tx), ink = SumOfTriplesAvx2(inks + 3 * tx);
      StoreBytesAvx2(DividedAvx2(sum, factor), out + tx);
      StoreBytesAvx2(DividedAvx2(_mm256_add_epi32(_mm256_mullo_epi32(ink, full), half), factor), share + tx);
    }
  }
  for (; tx + 8 <= count; tx += 8) {
    const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(tx * k)), step);
    __m256i sum = _mm256_setzero_si256(), ink = _mm256_setzero_si256();
    for (int32_t j = 0; j < k; ++j) {
      const __m256i column = _mm256_add_epi32(at, _mm256_set1_epi32(j));
      sum = _mm256_add_epi32(sum, _mm256_i32gather_epi32(reinterpret_cast<const int*>(sums), column, 4));
      ink = _mm256_add_epi32(ink, _mm256_i32gather_epi32(reinterpret_cast<const int*>(inks), column, 4));
    }
    StoreBytesAvx2(DividedAvx2(sum, factor), out + tx);
    StoreBytesAvx2(DividedAvx2(_mm256_add_epi32(_mm256_mullo_epi32(ink, full), half), factor), share + tx);
  }
  return tx;
}

const bool kAvx2 = __builtin_cpu_supports("avx2");

// Division by a pixel count n as a multiplication: (x * Reciprocal(n)) >> 32 is x / n for every x
// up to 257 n (all that n levels or ink shares reach) while n is below kLargestReciprocal: the
// factor overshoots 2^32 / n by at most 1, so the quotient overshoots x / n by at most 257 n / 2^32,
// less than the 1 / n by which x / n stays below the next whole number. Larger counts divide (0).
constexpr uint32_t kLargestReciprocal = 4000;
uint64_t Reciprocal(uint32_t n) { return n > 0 && n < kLargestReciprocal ? (uint64_t{1} << 32) / n + 1 : 0; }
inline uint32_t Divided(uint32_t x, uint32_t n, uint64_t reciprocal) {
  return reciprocal ? static_cast<uint32_t>((x * reciprocal) >> 32) : x / n;
}

// Every source line is added into per-column counters, whole rows at a time; the 100-dpi pixels
// then take their columns' counts.
template <Format F>
void Reduce(LineReader& reader, const KeptPageLayoutC& layout, int64_t lines, BlankImageWorkC& work) {
  const int64_t w = work.width, h = work.height, sourceWidth = layout.width;
  work.columnSums.resize(static_cast<size_t>(sourceWidth));
  work.columnInks.resize(static_cast<size_t>(sourceWidth));
  uint32_t* const sums = work.columnSums.data();
  uint32_t* const inks = work.columnInks.data();
  const uint32_t inkLevel = InkLevel(layout);
  // The 100-dpi pixels' divisors as factors, made again only when a row covers another number of
  // lines (two divisions a pixel cost more than the rest of the row).
  work.reciprocals.resize(static_cast<size_t>(w));
  uint64_t* const reciprocals = work.reciprocals.data();
  uint32_t reciprocalRows = 0;
  // The leading 100-dpi columns that each take k source columns from k tx on (all of them but a
  // clipped last one when the resolution is a whole multiple of 100 dpi).
  const int32_t k = w > 0 ? work.columnPixels[0] : 0;
  int64_t evenColumns = 0;
  while (evenColumns < w && work.columnPixels[static_cast<size_t>(evenColumns)] == k &&
         work.columnOf[static_cast<size_t>(evenColumns)] == evenColumns * k) {
    ++evenColumns;
  }
  std::vector<const uint8_t*>& rowLines = work.rowLines;
  for (int64_t ty = 0; ty < h; ++ty) {
    const Span rows = Covered(ty, layout.yResolution, lines);
    const int64_t rowCount64 = rows.to - rows.from;
    int64_t summed = 0;
    if constexpr (F == Format::Colour) {
      if (kAvx2 && reader.LinesStay() && rowCount64 <= kMostRowsIn16Bits) {
        rowLines.resize(static_cast<size_t>(rowCount64));
        for (int64_t y = rows.from; y < rows.to; ++y) rowLines[static_cast<size_t>(y - rows.from)] = reader.Line(y);
        summed = SumColourRowsAvx2(rowLines.data(), rowCount64, sourceWidth, inkLevel, sums, inks);
      }
    }
    std::fill(sums + summed, sums + sourceWidth, 0u);
    std::fill(inks + summed, inks + sourceWidth, 0u);
    for (int64_t y = rows.from; y < rows.to && summed > 0; ++y) {
      AddLine<F>(reader.Line(y), summed, sourceWidth, inkLevel, sums, inks);
    }
    for (int64_t y = rows.from; y < rows.to && summed == 0; ++y) {
      const uint8_t* line = reader.Line(y);
      int64_t done = 0;
      if constexpr (F == Format::Gray || F == Format::GrayTurned) {
        if (kAvx2) done = AddGrayLineAvx2<F>(line, sourceWidth, inkLevel, sums, inks);
      } else if constexpr (F == Format::Colour) {
        if (kAvx2) done = AddColourLineAvx2(line, sourceWidth, inkLevel, sums, inks);
      } else if constexpr (F == Format::BitsInkSet || F == Format::BitsInkClear) {
        if (kAvx2) done = AddBitLineAvx2<F>(line, sourceWidth, sums, inks);
      }
      AddLine<F>(line, done, sourceWidth, inkLevel, sums, inks);
    }
    uint8_t* out = work.gray.data() + ty * w;
    uint8_t* share = work.ink.data() + ty * w;
    const uint32_t rowCount = static_cast<uint32_t>(rows.to - rows.from);
    if (rowCount != reciprocalRows) {
      for (int64_t tx = 0; tx < w; ++tx) {
        reciprocals[tx] = Reciprocal(rowCount * static_cast<uint32_t>(work.columnPixels[static_cast<size_t>(tx)]));
      }
      reciprocalRows = rowCount;
    }
    int64_t made = 0;
    if (kAvx2 && evenColumns > 0) {
      const uint32_t n = rowCount * static_cast<uint32_t>(k);
      const uint64_t reciprocal = reciprocals[0];
      if (n >= 2 && reciprocal != 0 && reciprocal <= UINT32_MAX) {
        made = FinishEvenColumnsAvx2(sums, inks, evenColumns, k, n, reciprocal, out, share);
      }
    }
    for (int64_t tx = made; tx < w; ++tx) {
      const int64_t from = work.columnOf[static_cast<size_t>(tx)];
      const int64_t to = from + work.columnPixels[static_cast<size_t>(tx)];
      uint32_t sum = 0, ink = 0;
      for (int64_t x = from; x < to; ++x) sum += sums[x], ink += inks[x];
      const uint32_t n = rowCount * static_cast<uint32_t>(work.columnPixels[static_cast<size_t>(tx)]);
      out[tx] = static_cast<uint8_t>(Divided(sum, n, reciprocals[tx]));
      share[tx] = static_cast<uint8_t>(Divided(ink * 255u + n / 2, n, reciprocals[tx]));
    }
  }
}

// The reference: each 100-dpi pixel's source pixels added one by one.
template <Format F>
void ReducePlain(LineReader& reader, const KeptPageLayoutC& layout, int64_t lines, BlankImageWorkC& work) {
  const int64_t w = work.width, h = work.height, sourceWidth = layout.width;
  const uint32_t inkLevel = InkLevel(layout);
  for (int64_t ty = 0; ty < h; ++ty) {
    const Span rows = Covered(ty, layout.yResolution, lines);
    std::fill(work.sums.begin(), work.sums.end(), 0u);
    std::fill(work.inks.begin(), work.inks.end(), 0u);
    for (int64_t y = rows.from; y < rows.to; ++y) {
      const uint8_t* line = reader.Line(y);
      for (int64_t tx = 0; tx < w; ++tx) {
        uint32_t sum = 0;
        uint32_t ink = 0;
        const int64_t from = work.columnOf[static_cast<size_t>(tx)];
        const int64_t to = from + work.columnPixels[static_cast<size_t>(tx)];
        for (int64_t x = from; x < to; ++x) {
          sum += Level<F>(line, x, sourceWidth);
          ink += Lightness<F>(line, x, sourceWidth) < inkLevel ? 1u : 0u;
        }
        work.sums[static_cast<size_t>(tx)] += sum;
        work.inks[static_cast<size_t>(tx)] += ink;
      }
    }
    uint8_t* out = work.gray.data() + ty * w;
    uint8_t* share = work.ink.data() + ty * w;
    const uint32_t rowCount = static_cast<uint32_t>(rows.to - rows.from);
    for (int64_t tx = 0; tx < w; ++tx) {
      const uint32_t n = rowCount * static_cast<uint32_t>(work.columnPixels[static_cast<size_t>(tx)]);
      out[tx] = static_cast<uint8_t>(work.sums[static_cast<size_t>(tx)] / n);
      share[tx] = static_cast<uint8_t>((work.inks[static_cast<size_t>(tx)] * 255u + n / 2) / n);
    }
  }
}

// The first and last index of a run of `count` levels (stride apart) where two neighbours stand at
// or above `paper`; false when none does.
bool PaperRun(const uint8_t* levels, int64_t count, int64_t stride, uint32_t paper, int32_t& first, int32_t& last) {
  const auto at = [&](int64_t i) { return levels[i * stride] >= paper; };
  first = last = -1;
  if (count == 1) {
    if (!at(0)) return false;
    first = last = 0;
    return true;
  }
  int64_t i = 0;
  while (i + 1 < count && !(at(i) && at(i + 1))) ++i;
  if (i + 1 >= count) return false;
  int64_t j = count - 1;
  while (j > i && !(at(j) && at(j - 1))) --j;
  first = static_cast<int32_t>(i);
  last = static_cast<int32_t>(j);
  return true;
}

// The dots of the mask's last step (below, a pixel at a time) over the sheet's runs only: a pixel
// with no ink share, or off the sheet, never makes a dot nor moves what is carried along the line
// (carried stays below 128 between pixels), so runs of zero shares are passed eight at a time.
void DotsOnTheSheet(int32_t edge, BlankImageWorkC& work) {
  const int64_t w = work.width, h = work.height;
  const int32_t* const rowFirst = work.first.data();
  const int32_t* const rowLast = work.last.data();
  const int32_t* const columnFirst = rowFirst + h;
  const int32_t* const columnLast = rowLast + h;
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* line = work.gray.data() + y * w;
    const uint8_t* share = work.ink.data() + y * w;
    std::memset(line, 255, static_cast<size_t>(w));
    if (rowFirst[y] < 0) continue;
    const int64_t from = std::max<int64_t>(0, int64_t{rowFirst[y]} + edge);
    const int64_t to = std::min<int64_t>(w, int64_t{rowLast[y]} - edge + 1);
    int32_t carried = 0;
    for (int64_t x = from; x < to;) {
      if (x + 8 <= to) {
        uint64_t eight;
        std::memcpy(&eight, share + x, 8);
        if (eight == 0) {
          x += 8;
          continue;
        }
      }
      if (share[x] != 0 && columnFirst[x] >= 0 && y >= columnFirst[x] + edge && y <= columnLast[x] - edge) {
        carried += share[x];
        if (carried >= 128) {
          carried -= 255;
          line[x] = 0;
        }
      }
      ++x;
    }
  }
}

// Whitens the backing and the sheet's border; NoPaper when no line shows paper. With `plain` the
// dots are made a pixel at a time (the reference of DotsOnTheSheet).
BlankImageResult MaskOutsideTheSheet(int32_t edge, BlankImageWorkC& work, bool plain) {
  const int64_t w = work.width, h = work.height;
  uint8_t* const g = work.gray.data();
  const auto mean = [&](int64_t start, int64_t count, int64_t stride) {
    uint64_t sum = 0;
    for (int64_t i = 0; i < count; ++i) sum += g[start + i * stride];
    return static_cast<uint32_t>(sum / static_cast<uint64_t>(count));
  };
  const uint32_t backing = std::min({mean(0, w, 1), mean((h - 1) * w, w, 1), mean(0, h, w), mean(w - 1, h, w)});
  // first/last: h line runs, then w column runs; -1 where none.
  work.first.assign(static_cast<size_t>(h + w), -1);
  work.last.assign(static_cast<size_t>(h + w), -1);
  int32_t* const rowFirst = work.first.data();
  int32_t* const rowLast = work.last.data();
  int32_t* const columnFirst = rowFirst + h;
  int32_t* const columnLast = rowLast + h;
  bool paper = false;
  if (backing > static_cast<uint32_t>(kBrightestBacking)) {
    std::fill(rowFirst, rowFirst + h, 0);
    std::fill(rowLast, rowLast + h, static_cast<int32_t>(w - 1));
    std::fill(columnFirst, columnFirst + w, 0);
    std::fill(columnLast, columnLast + w, static_cast<int32_t>(h - 1));
    paper = true;
  } else {
    const uint32_t level = backing + kPaperAboveBacking;
    // A page the device ended early is filled up to the window's length with lines of one level:
    // no sheet and no backing, they are left out.
    int64_t scanned = h;
    while (scanned > 0) {
      const uint8_t* line = g + (scanned - 1) * w;
      if (std::any_of(line, line + w, [&](uint8_t v) { return v != line[0]; })) break;
      --scanned;
    }
    for (int64_t y = 0; y < scanned; ++y) {
      if (PaperRun(g + y * w, w, 1, level, rowFirst[y], rowLast[y])) paper = true;
    }
    // The sheet is one piece: the longest block of lines that show paper. Lines apart from it are
    // not the sheet.
    int64_t blockStart = 0, blockEnd = 0;
    for (int64_t y = 0; y < scanned;) {
      if (rowFirst[y] < 0) {
        ++y;
        continue;
      }
      int64_t end = y;
      while (end < scanned && rowFirst[end] >= 0) ++end;
      if (end - y > blockEnd - blockStart) blockStart = y, blockEnd = end;
      y = end;
    }
    // Shorter than any sheet the device takes, it is the light print of a sheet as dark as the
    // backing, which this test cannot see: such a sheet is never blank.
    if (blockEnd - blockStart < kLeastSheetMm * BlankImageWorkC::kResolution * 10 / 254) {
      return BlankImageResult::NoPaper;
    }
    for (int64_t y = 0; y < h; ++y) {
      if (y < blockStart || y >= blockEnd) rowFirst[y] = rowLast[y] = -1;
    }
    for (int64_t x = 0; x < w && blockEnd > blockStart; ++x) {
      if (PaperRun(g + blockStart * w + x, blockEnd - blockStart, w, level, columnFirst[x], columnLast[x])) {
        columnFirst[x] += static_cast<int32_t>(blockStart);
        columnLast[x] += static_cast<int32_t>(blockStart);
      }
    }
  }
  if (!paper) return BlankImageResult::NoPaper;
  if (!plain) {
    DotsOnTheSheet(edge, work);
    return BlankImageResult::Made;
  }
  // The ink on the sheet, a dot wherever the shares along the line add up to a pixel.
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* line = g + y * w;
    const uint8_t* share = work.ink.data() + y * w;
    const bool row = rowFirst[y] >= 0;
    int32_t carried = 0;
    for (int64_t x = 0; x < w; ++x) {
      const bool inside = row && x >= rowFirst[y] + edge && x <= rowLast[y] - edge && columnFirst[x] >= 0 &&
                          y >= columnFirst[x] + edge && y <= columnLast[x] - edge;
      if (inside) carried += share[x];
      const bool dot = carried >= 128;
      if (dot) carried -= 255;
      line[x] = dot ? 0 : 255;
    }
  }
  return BlankImageResult::Made;
}

}  // namespace

BlankImageResult ReduceForBlankTest(CLargeBuffer& kept, const KeptPageLayoutC& layout, BlankImageWorkC& work,
                                    bool plain) {
  const KeptPageLayoutC& l = layout;
  Format format;
  if (l.bitsPerSample == 8 && l.samplesPerPixel == 1) {
    format = l.whiteIsZero ? Format::GrayTurned : Format::Gray;
  } else if (l.bitsPerSample == 8 && l.samplesPerPixel == 3) {
    format = l.planes ? Format::ColourPlanes : Format::Colour;
  } else if (l.bitsPerSample == 1 && l.samplesPerPixel == 1) {
    format = l.whiteIsZero ? Format::BitsInkSet : Format::BitsInkClear;
  } else {
    return BlankImageResult::Unreadable;
  }
  const int64_t needed = (int64_t{l.width} * l.bitsPerSample * l.samplesPerPixel + 7) / 8;
  if (l.width <= 0 || l.lineBytes < needed || l.xResolution <= 0 || l.yResolution <= 0) {
    return BlankImageResult::Unreadable;
  }
  const int64_t lines = kept.GetSize() / l.lineBytes;
  if (lines <= 0) return BlankImageResult::Unreadable;
  const int64_t r = BlankImageWorkC::kResolution;
  const int64_t w = std::max<int64_t>(1, l.width * r / l.xResolution);
  const int64_t h = std::max<int64_t>(1, lines * r / l.yResolution);
  work.width = static_cast<int32_t>(w);
  work.height = static_cast<int32_t>(h);
  work.gray.resize(static_cast<size_t>(w * h));
  work.ink.resize(static_cast<size_t>(w * h));
  work.sums.assign(static_cast<size_t>(w), 0);
  work.inks.assign(static_cast<size_t>(w), 0);
  work.columnOf.resize(static_cast<size_t>(w));
  work.columnPixels.resize(static_cast<size_t>(w));
  // Target column tx reads the columnPixels[tx] source pixels from columnOf[tx].
  for (int64_t tx = 0; tx < w; ++tx) {
    const Span s = Covered(tx, l.xResolution, l.width);
    work.columnOf[static_cast<size_t>(tx)] = static_cast<int32_t>(s.from);
    work.columnPixels[static_cast<size_t>(tx)] = static_cast<int32_t>(s.to - s.from);
  }

  kept.SetPointer(0, nullptr, 0);
  LineReader reader(kept, l.lineBytes, lines, work.band);
  try {
    const auto reduce = [&]<Format F>() {
      plain ? ReducePlain<F>(reader, l, lines, work) : Reduce<F>(reader, l, lines, work);
    };
    const auto run = [&] {
      switch (format) {
        case Format::Gray: reduce.template operator()<Format::Gray>(); break;
        case Format::GrayTurned: reduce.template operator()<Format::GrayTurned>(); break;
        case Format::Colour: reduce.template operator()<Format::Colour>(); break;
        case Format::ColourPlanes: reduce.template operator()<Format::ColourPlanes>(); break;
        case Format::BitsInkSet: reduce.template operator()<Format::BitsInkSet>(); break;
        case Format::BitsInkClear: reduce.template operator()<Format::BitsInkClear>(); break;
      }
    };
    bool done = false;
    kept.UseMemory([&](uint8_t* bytes, uint32_t size) {
      if (lines * l.lineBytes > int64_t{size}) return;
      reader.UseBytes(bytes);
      run();
      done = true;
    });
    if (!done) run();
  } catch (...) {
    kept.SetPointer(0, nullptr, 0);
    throw;
  }
  kept.SetPointer(0, nullptr, 0);
  return BlankImageResult::Made;
}

BlankImageResult MakeBlankTestImage(CLargeBuffer& kept, const KeptPageLayoutC& layout, int32_t edge,
                                    BlankImageWorkC& work, const std::function<void(BlankImageWorkC&)>& beforeMask) {
  const BlankImageResult reduced = ReduceForBlankTest(kept, layout, work, false);
  if (reduced != BlankImageResult::Made) return reduced;
  if (beforeMask) {
    // What the hook makes paper (a punched hole filled) holds no ink.
    work.before = work.gray;
    beforeMask(work);
    // Stored whether changed or not, so that the compiler takes whole vectors.
    const uint8_t* const gray = work.gray.data();
    const uint8_t* const before = work.before.data();
    uint8_t* const ink = work.ink.data();
    for (size_t i = 0; i < work.gray.size(); ++i) ink[i] = gray[i] != before[i] ? 0 : ink[i];
  }
  return MaskOutsideTheSheet(edge, work, false);
}

BlankImageResult MaskForBlankTest(int32_t edge, BlankImageWorkC& work, bool plain) {
  return MaskOutsideTheSheet(edge, work, plain);
}
