#include "makerlibs/roruz/ColorCountKernel.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>

#include "makerlibs/roruz/LevelKernel.h"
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

// The counting pixels of a step of n columns (1 to 32) as bits (column x bit x), after `run`
// counting pixels.
inline void CarryRun(uint32_t bits, uint32_t n, uint32_t need, uint32_t& run, bool& found) {
  if (bits == 0) {
    run = 0;
    return;
  }
  const uint32_t all = n == 32 ? ~0u : (1u << n) - 1;
  if (bits == all) {
    run += n;
  } else {
    // The run the step starts with against the one carried; then any run inside the step: a
    // column starts `need` in a row where it and the need - 1 after it all count.
    if (run + static_cast<uint32_t>(std::countr_one(bits)) >= need) found = true;
    if (need <= n) {
      uint32_t starts = bits;
      for (uint32_t have = 1; have < need && starts != 0;) {
        const uint32_t shift = std::min(have, need - have);
        starts &= starts >> shift;
        have += shift;
      }
      if (starts != 0) found = true;
    }
    run = static_cast<uint32_t>(std::countl_one(bits << (32 - n)));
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
    CarryRun(static_cast<uint32_t>(_mm_movemask_epi8(bytes)), 16, need, run, found);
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

// Byte i: the largest of bytes i, i + 1 and i + 2 at q less the smallest (reads 34 bytes).
__attribute__((target("avx2"), always_inline)) inline __m256i Spread3(const uint8_t* q) {
  const __m256i a = Load32(q), b = Load32(q + 1), c = Load32(q + 2);
  return _mm256_sub_epi8(_mm256_max_epu8(_mm256_max_epu8(a, b), c), _mm256_min_epu8(_mm256_min_epu8(a, b), c));
}

// Each pixel's largest sample less its smallest, as RgbLevels32 takes the largest (reads 98 bytes).
__attribute__((target("avx2"), always_inline)) inline __m256i Chroma32(const uint8_t* q, const RgbThirds& thirds) {
  return PickThirds(Spread3(q), Spread3(q + 32), Spread3(q + 64), thirds);
}

// Bytes 0 to n - 1 of kKeep + 32 - n are set: the columns a last step goes over again.
alignas(32) constexpr std::array<uint8_t, 64> kKeep = [] {
  std::array<uint8_t, 64> keep{};
  for (size_t i = 0; i < 32; ++i) keep[i] = 0xFF;
  return keep;
}();

// 32 columns a step in byte lanes: the new line's marks and its columns' sinceGray, then the judged
// line's counting pixels from its marks, above and sinceGray. The steps go as ForRgbSteps32 has
// them, the last one ending at the line's end: the counts of the columns it goes over again are
// kept, and their pixels left out of the run. Returns the columns done.
template <NewLine New, bool Judge>
__attribute__((target("avx2"))) uint32_t MarkAndJudgeAvx2(const ColourStep<uint8_t>& s, uint8_t chroma,
                                                          uint32_t fringe, uint32_t need, uint32_t& run,
                                                          bool& found) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1);
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(chroma));
  const __m256i cap = _mm256_set1_epi8(static_cast<char>(fringe));
  const __m256i belowCount = _mm256_set1_epi8(static_cast<char>(s.belowCount));
  uint32_t done = 0;
  return ForRgbSteps32(s.rgb, s.w, [&](uint32_t x, uint32_t back, const RgbThirds& thirds)
                           __attribute__((target("avx2"), always_inline)) {
    const uint32_t again = done - x;  // columns the last step goes over again
    done = x + 32;
    const __m256i keep = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kKeep.data() + 32 - again));
    __m256i since;
    if constexpr (New != NewLine::None) {
      __m256i marks;
      if constexpr (New == NewLine::Samples) {
        marks = _mm256_min_epu8(_mm256_subs_epu8(Chroma32(s.rgb + size_t{x} * 3 - back, thirds), limit), one);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.mark + x), marks);
      } else {
        marks = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.mark + x));
      }
      const __m256i gray = _mm256_cmpeq_epi8(marks, zero);
      const __m256i was = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.sinceGray + x));
      since = _mm256_andnot_si256(gray, _mm256_min_epu8(_mm256_adds_epu8(was, one), cap));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.sinceGray + x), _mm256_blendv_epi8(since, was, keep));
    } else {
      since = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.sinceGray + x));
    }
    if constexpr (Judge) {
      const __m256i gray = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.line + x)), zero);
      const __m256i was = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.above + x));
      // A colour pixel counts unless there is gray both above (above < fringe) and below
      // (sinceGray < belowCount); a >= b, unsigned: the larger of the two is a.
      const __m256i noneAbove = _mm256_cmpeq_epi8(_mm256_max_epu8(was, cap), was);
      const __m256i noneBelow = _mm256_cmpeq_epi8(_mm256_max_epu8(since, belowCount), since);
      const __m256i counts = _mm256_andnot_si256(gray, _mm256_or_si256(noneAbove, noneBelow));
      const __m256i next = _mm256_andnot_si256(gray, _mm256_min_epu8(_mm256_adds_epu8(was, one), cap));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.above + x), _mm256_blendv_epi8(next, was, keep));
      if (!found) CarryRun(static_cast<uint32_t>(_mm256_movemask_epi8(counts)) >> again, 32 - again, need, run, found);
    }
  });
}

// Every lightness takes the same chroma.
__attribute__((target("avx2"))) bool FlatAvx2(const std::array<uint8_t, 256>& grayChroma) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(grayChroma[0]));
  __m256i same = _mm256_set1_epi8(-1);
  for (size_t at = 0; at < grayChroma.size(); at += 32) {
    same = _mm256_and_si256(same, _mm256_cmpeq_epi8(Load32(grayChroma.data() + at), first));
  }
  return _mm256_movemask_epi8(same) == -1;
}

const bool kAvx2 = __builtin_cpu_supports("avx2");

bool Flat(const std::array<uint8_t, 256>& grayChroma) {
  if (kAvx2) return FlatAvx2(grayChroma);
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
