#include "makerlibs/roruz/ColorRunKernel.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>

#include "platform/vector/RgbSplit.h"

namespace roruz {

namespace {

// The plain form from pixel `from` on, with `run` colour pixels already seen just before it.
bool HasColourRunFrom(const uint8_t* rgb, uint32_t from, uint32_t w, const std::array<uint8_t, 256>& grayChroma,
                      uint32_t need, uint32_t run) {
  const uint8_t* p = rgb + size_t{from} * 3;
  for (uint32_t x = from; x < w; ++x, p += 3) {
    const uint8_t hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    const uint32_t luma = (299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u;
    run = hi - lo > grayChroma[luma] ? run + 1 : 0;
    if (run == need) return true;
  }
  return false;
}

constexpr uint32_t kStep = 16;

// One chroma for every luma: 16 pixels a step, the three samples of each pulled apart from 48
// bytes, a bit a colour pixel. The bits of a step go above the run carried in from the steps
// before (below them, at most need − 1 ones); a run of need ones anywhere in that word is a run
// of the line.
__attribute__((target("avx2"))) bool HasColourRunAvx2(const uint8_t* rgb, uint32_t w,
                                                       const std::array<uint8_t, 256>& grayChroma, uint32_t need) {
  const platform::vector::RgbSplitter split;
  const __m128i limit = _mm_set1_epi8(static_cast<char>(grayChroma[0])), zero = _mm_setzero_si128();
  uint32_t carry = 0, x = 0;
  for (; x + kStep <= w; x += kStep) {
    const uint8_t* p = rgb + size_t{x} * 3;
    __m128i samples[3];
    split.Split(p, samples);
    const __m128i hi = _mm_max_epu8(_mm_max_epu8(samples[0], samples[1]), samples[2]);
    const __m128i lo = _mm_min_epu8(_mm_min_epu8(samples[0], samples[1]), samples[2]);
    const __m128i above = _mm_subs_epu8(_mm_sub_epi8(hi, lo), limit);
    const uint32_t bits = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(above, zero))) & 0xFFFFu;
    const uint32_t word = bits << kStep | (((1u << carry) - 1) << (kStep - carry));
    uint32_t runs = word;
    for (uint32_t k = 1; k < need; ++k) runs &= word >> k;
    if (runs != 0) return true;
    carry = static_cast<uint32_t>(std::countl_one(bits << kStep));
  }
  return HasColourRunFrom(rgb, x, w, grayChroma, need, carry);
}

const bool kAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

bool HasColourRunPlain(const uint8_t* rgb, uint32_t w, const std::array<uint8_t, 256>& grayChroma, uint32_t run) {
  return HasColourRunFrom(rgb, 0, w, grayChroma, run, 0);
}

bool HasColourRun(const uint8_t* rgb, uint32_t w, const std::array<uint8_t, 256>& grayChroma, uint32_t run) {
  const bool flat = std::all_of(grayChroma.begin(), grayChroma.end(), [&](uint8_t c) { return c == grayChroma[0]; });
  if (!kAvx2 || !flat || run < 1 || run > kStep) return HasColourRunPlain(rgb, w, grayChroma, run);
  return HasColourRunAvx2(rgb, w, grayChroma, run);
}

}  // namespace roruz
