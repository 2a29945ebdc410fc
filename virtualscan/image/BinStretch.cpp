/*
 * Turns a stretch map into word masks once, then applies them to line after line. Stretch loads a
 * line, reduces each run to its closing bit by doubling steps, and hands the result to Emit, which
 * gathers, spreads and stores it; equal small repeats go through a byte table instead. The band
 * vote runs AddLine for each source line and WriteBand at the end, replacing the run test by a
 * majority count but sharing Emit. Both ways use the plan's scratch lines, so Build must have
 * succeeded first, and the vote must be Reset with the plan it is used with.
 */
#include "virtualscan/image/BinStretch.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

// Sizes the fixed arrays below: a run of 64 is reached by shifts of 1 to 32, hence six steps, and
// there can be no more than 64 distinct run lengths to hold thresholds for.
constexpr uint32_t kMaxRun = 64;
constexpr uint32_t kRounds = 6;  // compress and expand rounds for 64-bit words
// Sum planes of the band vote: a run of 64 pixels over a band of up to 2^32 lines.
constexpr uint32_t kMaxSumPlanes = 40;
constexpr uint32_t kMaxSteps = 6;

// memcpy allows an unaligned p; the swap puts the first byte on top, so that a right shift moves
// towards later pixels on either byte order.
uint64_t LoadBig64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

void StoreBig64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// Bit p of a line of words, the first pixel in the top bit of word 0.
void SetBit(uint64_t* words, uint32_t p) { words[p >> 6] |= uint64_t{1} << (63 - (p & 63)); }

// Zero is handled apart because __builtin_clzll is undefined for it. 5 gives 3.
uint32_t BitLength(uint64_t v) { return v ? 64 - static_cast<uint32_t>(__builtin_clzll(v)) : 0; }

// The smallest count with 2^steps >= reach: 1 gives 0, 5 gives 3, 64 gives 6.
uint32_t StepsFor(uint32_t reach) {
  uint32_t steps = 0;
  while ((uint32_t{1} << steps) < reach) ++steps;
  return steps;
}

// The masks of a fixed compress / expand over m (Hacker's Delight, 7-4 and 7-5).
void MakeCompressMasks(uint64_t m, uint64_t* mv) {
  // A bit must move right by the number of clear mask bits below it. Each round finds by prefix
  // XOR the bits whose distance has binary digit i set, and moves those by 2^i. For m = 1010, bit
  // 1 moves by 1 in round 0 and bit 3 by 2 in round 1, giving 0011.
  uint64_t mk = ~m << 1;
  for (uint32_t i = 0; i < kRounds; ++i) {
    uint64_t mp = mk ^ (mk << 1);
    mp ^= mp << 2;
    mp ^= mp << 4;
    mp ^= mp << 8;
    mp ^= mp << 16;
    mp ^= mp << 32;
    const uint64_t v = mp & m;
    mv[i] = v;
    m = (m ^ v) | (v >> (1u << i));
    mk &= ~mp;
  }
}

// The bits of x under m, in order, moved to the low end.
inline uint64_t Compress(uint64_t x, uint64_t m, const uint64_t* mv) {
  // Bits outside m must go first, or they would mix with the moved ones.
  x &= m;
  for (uint32_t i = 0; i < kRounds; ++i) {
    const uint64_t t = x & mv[i];
    x = (x ^ t) | (t >> (1u << i));
  }
  return x;
}

// The low bits of x, in order, moved to the set bits of m.
inline uint64_t Expand(uint64_t x, uint64_t m, const uint64_t* mv) {
  // Undoes the rounds of Compress, so it runs from the largest move to the smallest; the last AND
  // drops stray copies outside m.
  for (uint32_t i = kRounds; i-- > 0;) {
    const uint64_t t = x << (1u << i);
    x = (x & ~mv[i]) | (t & mv[i]);
  }
  return x & m;
}

// One closing: its source pixel, the length of the run it ends and the destination pixels it
// makes.
struct Closing {
  uint32_t pixel, length, repeat;
};

}  // namespace

void BinStretchPlan::Clear() { *this = BinStretchPlan(); }

bool BinStretchPlan::Build(const int32_t* map, uint32_t srcWidth, uint32_t dstWidth) {
  // m_MaxRun and m_Lengths build up below, so they must start empty on a rebuild.
  Clear();
  if (!map || srcWidth == 0 || dstWidth == 0) return false;
  try {
    // The closings, as StretchBinData walks the map.
    std::vector<Closing> closings;
    uint64_t produced = 0;
    uint32_t start = 0, maxRepeat = 0;
    for (uint32_t j = 0; j < srcWidth; ++j) {
      const int32_t v = map[j];
      if (v < 0) return false;
      if (v == 0) continue;
      const uint32_t length = j - start + 1;
      // The map {0, 0, 3, 2} gives a run of 3 making one pixel, its entry 3 ignored, then a run of
      // 1 making two: 3 pixels in all.
      const uint32_t repeat = length > 1 ? 1 : static_cast<uint32_t>(v);
      closings.push_back({.pixel = j, .length = length, .repeat = repeat});
      produced += repeat;
      // Checked at each closing with a 64-bit sum, so large entries cannot wrap. Pixels after the
      // last closing belong to no closing and make nothing.
      if (produced > dstWidth || length > kMaxRun) return false;
      m_MaxRun = std::max(m_MaxRun, length);
      maxRepeat = std::max(maxRepeat, repeat);
      start = j + 1;
    }
    m_SrcWidth = srcWidth;
    m_DstWidth = dstWidth;
    m_SrcWords = (srcWidth + 63) / 64;
    m_DstWords = (dstWidth + 63) / 64;
    m_Produced = static_cast<uint32_t>(produced);
    m_Compress = closings.size() < srcWidth;
    m_Expand = maxRepeat > 1;

    // Run steps: doubling reaches over a run in m_RunSteps steps.
    m_RunSteps = StepsFor(m_MaxRun);
    m_RunMasks.assign(size_t{m_RunSteps} * m_SrcWords, 0);
    start = 0;
    for (uint32_t p = 0; p < srcWidth; ++p) {
      for (uint32_t s = 0; s < m_RunSteps; ++s) {
        // For a run over pixels 4 to 6, step 0 marks 5 and 6, and step 1 marks only 6.
        if (p >= start + (uint32_t{1} << s)) SetBit(&m_RunMasks[size_t{s} * m_SrcWords], p);
      }
      if (map[p] != 0) start = p + 1;
    }

    // Gather, and the run lengths for the vote.
    m_Close.assign(m_SrcWords, 0);
    m_CloseCount.assign(m_SrcWords, 0);
    m_CompressMasks.assign(size_t{m_SrcWords} * kRounds, 0);
    for (const Closing& c : closings) {
      SetBit(m_Close.data(), c.pixel);
      ++m_CloseCount[c.pixel >> 6];
      if (std::find(m_Lengths.begin(), m_Lengths.end(), c.length) == m_Lengths.end()) m_Lengths.push_back(c.length);
    }
    for (uint32_t w = 0; w < m_SrcWords; ++w) MakeCompressMasks(m_Close[w], &m_CompressMasks[size_t{w} * kRounds]);
    m_LengthMasks.assign(m_Lengths.size() * m_SrcWords, 0);
    for (const Closing& c : closings) {
      const size_t k = std::find(m_Lengths.begin(), m_Lengths.end(), c.length) - m_Lengths.begin();
      SetBit(&m_LengthMasks[k * m_SrcWords], c.pixel);
    }

    // Spread.
    if (m_Expand) {
      // Filling stays inside one destination word, so longer repeats need no further reach than
      // 64.
      m_FillSteps = StepsFor(std::min(maxRepeat, 64u));
      m_SpreadStart.assign(m_DstWords, 0);
      m_Deposit.assign(m_DstWords, 0);
      m_DepositCount.assign(m_DstWords, 0);
      m_ExpandMasks.assign(size_t{m_DstWords} * kRounds, 0);
      m_FillMasks.assign(size_t{m_FillSteps} * m_DstWords, 0);
      uint32_t o = 0;
      for (uint32_t q = 0; q < closings.size(); ++q) {
        const uint32_t first = o;
        for (uint32_t k = 0; k < closings[q].repeat; ++k, ++o) {
          const uint32_t wordStart = o & ~63u;
          // A repeat that crosses into a new word takes its bit afresh there, so each word can be
          // filled on its own. A first closing repeated 70 times deposits at pixels 0 and 64, and
          // m_SpreadStart[1] is 0.
          if (o == first || o == wordStart) {
            SetBit(m_Deposit.data(), o);
            ++m_DepositCount[o >> 6];
            if (o == wordStart) m_SpreadStart[o >> 6] = q;
          }
          const uint32_t segmentStart = std::max(first, wordStart);
          for (uint32_t s = 0; s < m_FillSteps; ++s) {
            // Keeps the fill from copying across a word start or from a neighbouring closing.
            if (o >= segmentStart + (uint32_t{1} << s)) SetBit(&m_FillMasks[size_t{s} * m_DstWords], o);
          }
        }
      }
      for (uint32_t j = 0; j < m_DstWords; ++j) MakeCompressMasks(m_Deposit[j], &m_ExpandMasks[size_t{j} * kRounds]);
    }

    // Whole-byte repeats.
    if (!m_Compress && maxRepeat <= 8 &&
        std::all_of(closings.begin(), closings.end(), [&](const Closing& c) { return c.repeat == maxRepeat; })) {
      // Only Stretch takes this path; the band vote still goes through Emit and needs the masks
      // above.
      m_ByteRepeat = maxRepeat;
      m_ByteTable.assign(256, 0);
      for (uint32_t b = 0; b < 256; ++b) {
        uint64_t bits = 0;
        for (uint32_t i = 0; i < 8; ++i) {
          // With a repeat of 2, the byte 10100000 becomes 11001100 00000000.
          for (uint32_t k = 0; k < m_ByteRepeat; ++k) bits = (bits << 1) | ((b >> (7 - i)) & 1u);
        }
        uint8_t bytes[8] = {};
        // Laid out in memory order, so the table entry can be copied to the line on either byte
        // order.
        for (uint32_t t = 0; t < m_ByteRepeat; ++t) bytes[t] = static_cast<uint8_t>(bits >> (8 * (m_ByteRepeat - 1 - t)));
        std::memcpy(&m_ByteTable[b], bytes, 8);
      }
    }

    m_Line.assign(m_SrcWords + 1, 0);
    m_Z.assign(m_SrcWords + 1, 0);
    m_Dense.assign((closings.size() + 63) / 64 + 1, 0);
    m_Out.assign(m_DstWords + 1, 0);
    m_Ready = true;
    return true;
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
}

void BinStretchPlan::LoadLine(const uint8_t* src) {
  const size_t bytes = (size_t{m_SrcWidth} + 7) / 8;
  for (uint32_t w = 0; w < m_SrcWords; ++w) {
    const size_t at = size_t{w} * 8;
    // Only whole words are loaded at once; the tail goes byte by byte, so nothing past the source
    // line is read.
    if (at + 8 <= bytes) {
      m_Line[w] = LoadBig64(src + at);
    } else {
      uint64_t v = 0;
      for (size_t i = at; i < bytes; ++i) v |= uint64_t{src[i]} << (56 - 8 * (i - at));
      m_Line[w] = v;
    }
  }
  // For a width of 70 the last word keeps its top 6 bits. A multiple of 64 is skipped, as a shift
  // by 64 is undefined.
  if (m_SrcWidth & 63) m_Line[m_SrcWords - 1] &= ~uint64_t{0} << (64 - (m_SrcWidth & 63));
}

// Appends the closing bits of each word to an accumulator filled from the top. The caller's buffer
// must hold all closings; whatever is left of it is cleared.
void BinStretchPlan::Gather(const uint64_t* z, uint64_t* dense, size_t denseWords) const {
  uint64_t* out = dense;
  uint64_t acc = 0;
  uint32_t fill = 0;
  for (uint32_t w = 0; w < m_SrcWords; ++w) {
    const uint32_t k = m_CloseCount[w];
    // Also keeps the shift by 64 - k below 64.
    if (k == 0) continue;
    const uint64_t left = Compress(z[w], m_Close[w], &m_CompressMasks[size_t{w} * kRounds]) << (64 - k);
    acc |= left >> fill;
    fill += k;
    if (fill >= 64) {
      *out++ = acc;
      fill -= 64;
      // With 60 bits held and 10 arriving, 4 complete the word and the shift by 4 keeps the other
      // 6. At fill 0 the shift could be 64, hence the test.
      acc = fill ? left << (k - fill) : 0;
    }
  }
  if (fill) *out++ = acc;
  std::fill(out, dense + denseWords, 0);
}

void BinStretchPlan::Spread(const uint64_t* dense, uint64_t* out) const {
  const uint32_t words = (m_Produced + 63) / 64;
  for (uint32_t j = 0; j < words; ++j) {
    const uint32_t q = m_SpreadStart[j], b = q & 63;
    const uint64_t* at = dense + (q >> 6);
    // The next 64 dense bits from index q. This may read one word past the last, which the spare
    // zero word provides.
    const uint64_t window = b ? (at[0] << b) | (at[1] >> (64 - b)) : at[0];
    // A word with produced pixels has at least one deposit, at its first pixel, so the shift stays
    // below 64.
    const uint64_t x = window >> (64 - m_DepositCount[j]);
    uint64_t y = Expand(x, m_Deposit[j], &m_ExpandMasks[size_t{j} * kRounds]);
    // Doubles the filled stretch: for a repeat of 5, step 0 sets the second pixel, step 1 the
    // third and fourth, step 2 the fifth.
    for (uint32_t s = 0; s < m_FillSteps; ++s) y |= (y >> (1u << s)) & m_FillMasks[size_t{s} * m_DstWords + j];
    out[j] = y;
  }
  std::fill(out + words, out + m_DstWords, 0);
}

void BinStretchPlan::StoreLine(uint8_t* dst, const uint64_t* words) const {
  const size_t bytes = (size_t{m_DstWidth} + 7) / 8;
  size_t at = 0;
  for (uint32_t j = 0; at + 8 <= bytes; ++j, at += 8) StoreBig64(dst + at, words[j]);
  // Reads words[at / 8] even when no bytes remain, so the caller's line needs its spare word.
  for (uint64_t last = words[at / 8]; at < bytes; ++at, last <<= 8) dst[at] = static_cast<uint8_t>(last >> 56);
}

void BinStretchPlan::StretchByBytes(uint8_t* dst, const uint8_t* src) const {
  const uint32_t r = m_ByteRepeat, full = m_SrcWidth / 8, rest = m_SrcWidth % 8;
  uint8_t* const end = dst + (size_t{m_DstWidth} + 7) / 8;
  uint8_t* d = dst;
  for (uint32_t i = 0; i < full; ++i, d += r) {
    const uint64_t e = m_ByteTable[src[i]];
    // Copies a fixed 8 bytes while there is room; those past r are overwritten by the next entry
    // or the tail. Near the end only r bytes are written.
    std::memcpy(d, &e, end - d >= 8 ? 8 : r);
  }
  if (rest) {
    // Clears the bits past the source width before the lookup. With 3 pixels left and a repeat of
    // 3, 9 bits take 2 bytes.
    const uint64_t e = m_ByteTable[src[full] & (0xFFu << (8 - rest)) & 0xFFu];
    const uint32_t bytes = (rest * r + 7) / 8;
    std::memcpy(d, &e, bytes);
    d += bytes;
  }
  std::memset(d, 0, static_cast<size_t>(end - d));
}

void BinStretchPlan::Emit(const uint64_t* z, uint8_t* dst) {
  // When every source pixel closes, z is already dense; Spread may then read its spare word, so z
  // must have one.
  const uint64_t* dense = z;
  if (m_Compress) {
    // Without repeats the gathered line is the destination line itself.
    if (!m_Expand) {
      Gather(z, m_Out.data(), m_Out.size());
      StoreLine(dst, m_Out.data());
      return;
    }
    Gather(z, m_Dense.data(), m_Dense.size());
    dense = m_Dense.data();
  }
  if (m_Expand) {
    Spread(dense, m_Out.data());
  } else {
    // Every source pixel closes and makes one pixel.
    for (uint32_t w = 0; w < m_SrcWords; ++w) m_Out[w] = z[w] & m_Close[w];
    // Only the band vote gets here, since Stretch takes the byte table for a repeat of 1. Source
    // words cannot outnumber destination words, as each source pixel made one.
    std::fill(m_Out.begin() + m_SrcWords, m_Out.end(), 0);
  }
  StoreLine(dst, m_Out.data());
}

void BinStretchPlan::Stretch(uint8_t* dst, const uint8_t* src) {
  if (m_ByteRepeat) {
    StretchByBytes(dst, src);
    return;
  }
  LoadLine(src);
  // Without runs over one pixel, the loaded bits are the closing bits.
  if (m_RunSteps == 0) {
    Emit(m_Line.data(), dst);
    return;
  }
  // Each closing's bit: its whole run set.
  uint64_t previous[kMaxSteps] = {};
  for (uint32_t w = 0; w < m_SrcWords; ++w) {
    uint64_t v = m_Line[w];
    for (uint32_t s = 0; s < m_RunSteps; ++s) {
      const uint32_t d = 1u << s;
      // The bits d pixels back, the first d of them from the previous word. That word's value from
      // before this step is needed, so it is saved before v changes.
      const uint64_t earlier = (v >> d) | (previous[s] << (64 - d));
      previous[s] = v;
      // A pixel whose partner lies outside its run counts the partner as set. After the steps, a
      // closing's bit is the AND of its whole run.
      v &= earlier | ~m_RunMasks[size_t{s} * m_SrcWords + w];
    }
    m_Z[w] = v;
  }
  Emit(m_Z.data(), dst);
}

bool BinBandVote::Reset(const BinStretchPlan& plan, uint32_t maxBandLines) {
  m_Words = plan.m_SrcWords;
  m_Planes = 0;
  m_Lines = 0;
  m_Counters.clear();
  // Enough planes to count maxBandLines: 5 lines need 3 planes, which count to 7.
  return Grow(std::max<uint32_t>(1, BitLength(maxBandLines)));
}

bool BinBandVote::Grow(uint32_t planes) {
  // m_Lines has 32 bits, so more planes could never fill.
  if (planes > 32) return false;
  try {
    // The plane is the outer index, so growing keeps the counts in place and adds zero planes on
    // top.
    m_Counters.resize(size_t{planes} * m_Words, 0);
    // Sums of a run of up to 64 columns of such counters.
    m_Sums.resize(size_t{std::min(kMaxSumPlanes, planes + 7)} * m_Words, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_Planes = planes;
  return true;
}

bool BinBandVote::AddLine(BinStretchPlan& plan, const uint8_t* src) {
  if (m_Words != plan.m_SrcWords) return false;
  // P planes count to 2^P - 1, so room is made before the line is added: with 3 planes the eighth
  // line grows them to 4. On failure the band is unchanged.
  if (uint64_t{m_Lines} + 1 >= (uint64_t{1} << m_Planes) && !Grow(m_Planes + 1)) return false;
  plan.LoadLine(src);
  for (uint32_t w = 0; w < m_Words; ++w) {
    uint64_t carry = plan.m_Line[w];
    // Adds one bit to 64 column counters at once, rippling the carry upwards: a count of 3 clears
    // planes 0 and 1 and sets plane 2. It stops early once no column carries.
    for (uint32_t q = 0; q < m_Planes && carry; ++q) {
      uint64_t& plane = m_Counters[size_t{q} * m_Words + w];
      const uint64_t next = plane & carry;
      plane ^= carry;
      carry = next;
    }
  }
  ++m_Lines;
  return true;
}

namespace {

// The band's vote over one line: sums (planes of words, starting as the column counters) in, each
// closing's bit out. kPlanes is the sum's width when known at compile time (the common small
// bands), else 0 and `planes` holds it. One pass over the line per doubling step keeps every
// carried value in a register.
template <uint32_t kPlanes>
void VoteWords(uint64_t* sums, uint32_t words, uint32_t planes, const BinVoteShape& shape, uint64_t lines,
               uint64_t* z) {
  constexpr uint32_t kSize = kPlanes ? kPlanes : kMaxSumPlanes;
  const uint32_t n = kPlanes ? kPlanes : planes;
  for (uint32_t s = 0; s < shape.steps; ++s) {
    const uint32_t d = 1u << s;
    const uint64_t* inRun = shape.runMasks + size_t{s} * words;
    uint64_t previous[kSize] = {};
    for (uint32_t w = 0; w < words; ++w) {
      uint64_t carry = 0;
      for (uint32_t q = 0; q < n; ++q) {
        uint64_t& sum = sums[size_t{q} * words + w];
        // The partner sum from d pixels back, taken as 0 outside the run. The two sums cover
        // adjacent stretches, so no pixel is counted twice.
        const uint64_t a = sum, b = ((a >> d) | (previous[q] << (64 - d))) & inRun[w];
        previous[q] = a;
        const uint64_t x = a ^ b;
        sum = x ^ carry;
        // A full adder per bit position: x ^ carry is the sum, and this carry goes to the next
        // plane.
        carry = (a & b) | (carry & x);
      }
    }
  }
  // A block is set when more than half its pixels are: sum > length × lines / 2.
  uint64_t thresholds[kMaxRun];
  // Rounding down is exact for whole sums: 3 pixels by 3 lines gives 4, so 5 set pixels are
  // needed; 2 by 2 gives 2, and a tie stays clear.
  for (uint32_t k = 0; k < shape.lengthCount; ++k) thresholds[k] = shape.lengths[k] * lines / 2;
  for (uint32_t w = 0; w < words; ++w) {
    uint64_t above = 0, equal = ~uint64_t{0};
    // Compares from the top plane down: a pixel is above at the first plane where its sum has a 1
    // and its threshold a 0, provided all higher planes were equal.
    for (uint32_t q = n; q-- > 0;) {
      uint64_t threshold = 0;
      for (uint32_t k = 0; k < shape.lengthCount; ++k) {
        // Builds this plane of the thresholds, giving each closing the bit that belongs to its run
        // length.
        if ((thresholds[k] >> q) & 1) threshold |= shape.lengthMasks[size_t{k} * words + w];
      }
      const uint64_t sum = sums[size_t{q} * words + w];
      above |= equal & sum & ~threshold;
      equal &= ~(sum ^ threshold);
    }
    // Other pixels hold partial sums without a threshold, so they are dropped.
    z[w] = above & shape.close[w];
  }
}

}  // namespace

void BinBandVote::WriteBand(BinStretchPlan& plan, uint8_t* dst) {
  const uint64_t lines = m_Lines;
  // Wide enough for the largest block: a longest run of 3 over 5 lines sums to at most 15, so 4
  // planes.
  const uint32_t planes = std::min(kMaxSumPlanes, std::max<uint32_t>(1, BitLength(plan.m_MaxRun * lines)));
  // The sums start as the counters, widened; the counters start the next band at 0.
  const size_t counterWords = m_Counters.size(), sumWords = size_t{planes} * m_Words;
  // A short band may need fewer planes than the counters have; the planes left out are then zero
  // wherever there are closings.
  std::copy_n(m_Counters.begin(), std::min(counterWords, sumWords), m_Sums.begin());
  if (sumWords > counterWords) std::fill(m_Sums.begin() + counterWords, m_Sums.begin() + sumWords, 0);
  std::fill(m_Counters.begin(), m_Counters.end(), 0);
  const BinVoteShape shape = {.steps = plan.m_RunSteps, .runMasks = plan.m_RunMasks.data(),
                              .lengths = plan.m_Lengths.data(),
                              .lengthCount = static_cast<uint32_t>(plan.m_Lengths.size()),
                              .lengthMasks = plan.m_LengthMasks.data(), .close = plan.m_Close.data()};
  // The vote's result uses the same scratch line as Stretch, so the two must not run at once on
  // one plan.
  uint64_t* z = plan.m_Z.data();
  switch (planes) {
    case 1: VoteWords<1>(m_Sums.data(), m_Words, planes, shape, lines, z); break;
    case 2: VoteWords<2>(m_Sums.data(), m_Words, planes, shape, lines, z); break;
    case 3: VoteWords<3>(m_Sums.data(), m_Words, planes, shape, lines, z); break;
    case 4: VoteWords<4>(m_Sums.data(), m_Words, planes, shape, lines, z); break;
    case 5: VoteWords<5>(m_Sums.data(), m_Words, planes, shape, lines, z); break;
    case 6: VoteWords<6>(m_Sums.data(), m_Words, planes, shape, lines, z); break;
    default: VoteWords<0>(m_Sums.data(), m_Words, planes, shape, lines, z); break;
  }
  plan.Emit(z, dst);
  // The planes stay allocated for the next band. A band without lines writes a clear line, since
  // no sum exceeds its threshold of 0.
  m_Lines = 0;
}
