#include "makerlibs/roruz/ColorCountKernel.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>

#include "platform/vector/RgbSplit.h"

namespace roruz {

namespace {

void MarkFrom(const uint8_t* rgb, uint8_t* colour, uint32_t from, uint32_t w,
              const std::array<uint8_t, 256>& grayChroma) {
  const uint8_t* p = rgb + size_t{from} * 3;
  for (uint32_t x = from; x < w; ++x, p += 3) {
    const uint8_t hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    const uint32_t luma = (299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u;
    colour[x] = hi - lo > grayChroma[luma] ? 1 : 0;
  }
}

// One chroma for every luma: 32 pixels a step (then 16), the three samples of each pulled apart
// from 96 (48) bytes.
__attribute__((target("avx2"))) uint32_t MarkColourPixelsAvx2(const uint8_t* rgb, uint8_t* colour, uint32_t w,
                                                              uint8_t chroma) {
  const platform::vector::RgbSplitter split;
  uint32_t x = 0;
  const __m256i limit2 = _mm256_set1_epi8(static_cast<char>(chroma)), one2 = _mm256_set1_epi8(1);
  for (; x + 32 <= w; x += 32) {
    __m256i samples[3];
    split.Split32(rgb + size_t{x} * 3, samples);
    const __m256i hi = _mm256_max_epu8(_mm256_max_epu8(samples[0], samples[1]), samples[2]);
    const __m256i lo = _mm256_min_epu8(_mm256_min_epu8(samples[0], samples[1]), samples[2]);
    const __m256i above = _mm256_subs_epu8(_mm256_sub_epi8(hi, lo), limit2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(colour + x), _mm256_min_epu8(above, one2));
  }
  const __m128i limit = _mm_set1_epi8(static_cast<char>(chroma)), one = _mm_set1_epi8(1);
  for (; x + 16 <= w; x += 16) {
    const uint8_t* p = rgb + size_t{x} * 3;
    __m128i samples[3];
    split.Split(p, samples);
    const __m128i hi = _mm_max_epu8(_mm_max_epu8(samples[0], samples[1]), samples[2]);
    const __m128i lo = _mm_min_epu8(_mm_min_epu8(samples[0], samples[1]), samples[2]);
    const __m128i above = _mm_subs_epu8(_mm_sub_epi8(hi, lo), limit);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colour + x), _mm_min_epu8(above, one));
  }
  return x;
}

// The counting pixels of a step of N columns as bits (column x bit x), after `run` counting pixels.
template <unsigned N>
void CarryRun(uint32_t bits, uint32_t need, uint32_t& run, bool& found) {
  constexpr uint32_t kAll = N == 32 ? ~0u : (1u << N) - 1;
  if (bits == kAll) {
    run += N;
  } else {
    // The longest run inside the step, and the one it starts with, against the one carried.
    const uint32_t lead = static_cast<uint32_t>(std::countr_one(bits));
    if (run + lead >= need) found = true;
    uint32_t rest = bits >> lead, longest = 0;
    while (rest != 0 && longest < need) {
      rest >>= std::countr_zero(rest);
      const uint32_t length = static_cast<uint32_t>(std::countr_one(rest));
      longest = std::max(longest, length);
      rest >>= length;
    }
    if (longest >= need) found = true;
    run = static_cast<uint32_t>(std::countl_one(bits << (32 - N)));
  }
  if (run >= need) found = true;
}

// Columns [from, w) of the plain form; `run` counting pixels seen just before `from`.
bool JudgeFrom(const ColourLines& lines, uint16_t* above, uint32_t fringe, uint32_t need, uint32_t from,
               uint32_t run, bool found) {
  for (uint32_t x = from; x < lines.w; ++x) {
    const bool colour = lines.line[x] != 0;
    bool counts = false;
    if (colour) {
      const bool grayAbove = above[x] < fringe;
      bool grayBelow = false;
      for (uint32_t k = 0; grayAbove && !grayBelow && k < lines.belowCount; ++k) grayBelow = lines.below[k][x] == 0;
      counts = !(grayAbove && grayBelow);
    }
    run = counts ? run + 1 : 0;
    if (run >= need) found = true;
    above[x] = colour ? static_cast<uint16_t>(std::min<uint32_t>(above[x] + 1u, fringe)) : 0;
  }
  return found;
}

// 16 columns a step in 16-bit lanes; the lines below are read only in steps with a colour pixel
// that has gray above it. The counting pixels of a step are bits above the run carried in.
__attribute__((target("avx2"))) bool JudgeColourLineAvx2(const ColourLines& lines, uint16_t* above, uint32_t fringe,
                                                         uint32_t need) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
  const __m256i cap = _mm256_set1_epi16(static_cast<int16_t>(fringe));
  uint32_t run = 0, x = 0;
  bool found = false;
  for (; x + 16 <= lines.w; x += 16) {
    const __m256i colour = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lines.line + x)));
    const __m256i isColour = _mm256_xor_si256(_mm256_cmpeq_epi16(colour, zero), _mm256_set1_epi8(-1));
    const __m256i was = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x));
    const __m256i next = _mm256_min_epu16(_mm256_adds_epu16(was, one), cap);
    // above < fringe, unsigned: the smaller of the two is above and they differ.
    const __m256i grayAbove = _mm256_andnot_si256(_mm256_cmpeq_epi16(was, cap),
                                                  _mm256_cmpeq_epi16(_mm256_min_epu16(was, cap), was));
    const __m256i asked = _mm256_and_si256(isColour, grayAbove);
    __m256i fringePixel = zero;
    if (!_mm256_testz_si256(asked, asked)) {
      __m256i grayBelow = zero;
      for (uint32_t k = 0; k < lines.belowCount; ++k) {
        const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lines.below[k] + x)));
        grayBelow = _mm256_or_si256(grayBelow, _mm256_cmpeq_epi16(b, zero));
        if (_mm256_testc_si256(grayBelow, asked)) break;  // every asked column has its gray
      }
      fringePixel = _mm256_and_si256(asked, grayBelow);
    }
    const __m256i counts = _mm256_andnot_si256(fringePixel, isColour);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(above + x), _mm256_and_si256(isColour, next));
    if (found) continue;
    const __m128i bytes = _mm_packs_epi16(_mm256_castsi256_si128(counts), _mm256_extracti128_si256(counts, 1));
    CarryRun<16>(static_cast<uint32_t>(_mm_movemask_epi8(bytes)), need, run, found);
  }
  return JudgeFrom(lines, above, fringe, need, x, run, found);
}

// Columns [from, w) of the one-pass form; the new line's marks of those columns already made when
// `marked`.
template <class Count>
bool MarkAndJudgeFrom(const ColourStep<Count>& s, const std::array<uint8_t, 256>& grayChroma, uint32_t fringe,
                      uint32_t need, uint32_t from, uint32_t run, bool found, bool marked) {
  if (s.rgb != nullptr && !marked) MarkFrom(s.rgb, s.mark, from, s.w, grayChroma);
  for (uint32_t x = from; x < s.w; ++x) {
    if (s.rgb != nullptr) {
      s.sinceGray[x] = s.mark[x] != 0 ? static_cast<Count>(std::min<uint32_t>(s.sinceGray[x] + 1u, fringe)) : 0;
    }
    if (s.line == nullptr) continue;
    const bool colour = s.line[x] != 0;
    const bool counts = colour && !(s.above[x] < fringe && s.sinceGray[x] < s.belowCount);
    run = counts ? run + 1 : 0;
    if (run >= need) found = true;
    s.above[x] = colour ? static_cast<Count>(std::min<uint32_t>(s.above[x] + 1u, fringe)) : 0;
  }
  return found;
}

// Where the vector step takes the new line's marks from.
enum class NewLine { None, Samples, Marked };

// 32 columns a step in byte lanes: the new line's marks and its columns' sinceGray, then the judged
// line's counting pixels from its marks, above and sinceGray. Returns the columns done.
template <NewLine New, bool Judge>
__attribute__((target("avx2"))) uint32_t MarkAndJudgeAvx2(const ColourStep<uint8_t>& s, uint8_t chroma,
                                                          uint32_t fringe, uint32_t need, uint32_t& run,
                                                          bool& found) {
  const platform::vector::RgbSplitter split;
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1), all = _mm256_set1_epi8(-1);
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(chroma));
  const __m256i cap = _mm256_set1_epi8(static_cast<char>(fringe));
  const __m256i belowCount = _mm256_set1_epi8(static_cast<char>(s.belowCount));
  uint32_t x = 0;
  for (; x + 32 <= s.w; x += 32) {
    __m256i since = zero;
    if constexpr (New != NewLine::None) {
      __m256i marks;
      if constexpr (New == NewLine::Samples) {
        __m256i samples[3];
        split.Split32(s.rgb + size_t{x} * 3, samples);
        const __m256i hi = _mm256_max_epu8(_mm256_max_epu8(samples[0], samples[1]), samples[2]);
        const __m256i lo = _mm256_min_epu8(_mm256_min_epu8(samples[0], samples[1]), samples[2]);
        marks = _mm256_min_epu8(_mm256_subs_epu8(_mm256_sub_epi8(hi, lo), limit), one);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.mark + x), marks);
      } else {
        marks = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.mark + x));
      }
      const __m256i isColour = _mm256_xor_si256(_mm256_cmpeq_epi8(marks, zero), all);
      const __m256i was = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.sinceGray + x));
      since = _mm256_and_si256(isColour, _mm256_min_epu8(_mm256_adds_epu8(was, one), cap));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.sinceGray + x), since);
    } else {
      since = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.sinceGray + x));
    }
    if constexpr (Judge) {
      const __m256i line = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.line + x));
      const __m256i isColour = _mm256_xor_si256(_mm256_cmpeq_epi8(line, zero), all);
      const __m256i was = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.above + x));
      // a < b, unsigned: the larger of the two is not a.
      const __m256i grayAbove = _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(was, cap), was), all);
      const __m256i grayBelow = _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(since, belowCount), since), all);
      const __m256i counts = _mm256_andnot_si256(_mm256_and_si256(grayAbove, grayBelow), isColour);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.above + x),
                          _mm256_and_si256(isColour, _mm256_min_epu8(_mm256_adds_epu8(was, one), cap)));
      if (!found) CarryRun<32>(static_cast<uint32_t>(_mm256_movemask_epi8(counts)), need, run, found);
    }
  }
  return x;
}

const bool kAvx2 = __builtin_cpu_supports("avx2");

bool Flat(const std::array<uint8_t, 256>& grayChroma) {
  return std::all_of(grayChroma.begin(), grayChroma.end(), [&](uint8_t c) { return c == grayChroma[0]; });
}

}  // namespace

void MarkColourPixelsPlain(const uint8_t* rgb, uint8_t* colour, uint32_t w, const std::array<uint8_t, 256>& grayChroma) {
  MarkFrom(rgb, colour, 0, w, grayChroma);
}

void MarkColourPixels(const uint8_t* rgb, uint8_t* colour, uint32_t w, const std::array<uint8_t, 256>& grayChroma) {
  const uint32_t done = kAvx2 && Flat(grayChroma) ? MarkColourPixelsAvx2(rgb, colour, w, grayChroma[0]) : 0;
  MarkFrom(rgb, colour, done, w, grayChroma);
}

bool JudgeColourLinePlain(const ColourLines& lines, uint16_t* above, uint32_t fringe, uint32_t run) {
  return JudgeFrom(lines, above, fringe, run, 0, 0, false);
}

bool JudgeColourLine(const ColourLines& lines, uint16_t* above, uint32_t fringe, uint32_t run) {
  if (!kAvx2 || run == 0) return JudgeColourLinePlain(lines, above, fringe, run);
  return JudgeColourLineAvx2(lines, above, fringe, run);
}

}  // namespace roruz

namespace roruz {

bool MarkAndJudgeColourLine(const ColourStep<uint8_t>& step, const std::array<uint8_t, 256>& grayChroma,
                            uint32_t fringe, uint32_t run) {
  uint32_t from = 0, carried = 0;
  bool found = false, marked = false;
  if (kAvx2 && run != 0 && (step.rgb != nullptr || step.line != nullptr)) {
    NewLine take = NewLine::None;
    if (step.rgb != nullptr) {
      take = Flat(grayChroma) ? NewLine::Samples : NewLine::Marked;
      if (take == NewLine::Marked) MarkFrom(step.rgb, step.mark, 0, step.w, grayChroma);
      marked = take == NewLine::Marked;
    }
    const uint8_t chroma = grayChroma[0];
    const bool judge = step.line != nullptr;
    if (take == NewLine::None) {
      from = MarkAndJudgeAvx2<NewLine::None, true>(step, chroma, fringe, run, carried, found);
    } else if (take == NewLine::Samples) {
      from = judge ? MarkAndJudgeAvx2<NewLine::Samples, true>(step, chroma, fringe, run, carried, found)
                   : MarkAndJudgeAvx2<NewLine::Samples, false>(step, chroma, fringe, run, carried, found);
    } else {
      from = judge ? MarkAndJudgeAvx2<NewLine::Marked, true>(step, chroma, fringe, run, carried, found)
                   : MarkAndJudgeAvx2<NewLine::Marked, false>(step, chroma, fringe, run, carried, found);
    }
  }
  return MarkAndJudgeFrom(step, grayChroma, fringe, run, from, carried, found, marked);
}

bool MarkAndJudgeColourLine(const ColourStep<uint16_t>& step, const std::array<uint8_t, 256>& grayChroma,
                            uint32_t fringe, uint32_t run) {
  return MarkAndJudgeFrom(step, grayChroma, fringe, run, 0, 0, false, false);
}

}  // namespace roruz
