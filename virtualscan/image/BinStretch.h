#pragma once
// 1-bit stretching on whole words: the bytes of StretchBinData, and of the converter's 1-bit band
// vote, 64 pixels a step.
//
// Method. A stretch map becomes a list of closing source pixels; each closes a run (the source
// pixels after the previous closing, itself included) and makes a number of destination pixels
// (one after a longer run, its map entry otherwise). A destination line is each closing's bit,
// repeated: the closing bits are gathered into a dense line (a bit compress whose masks are made
// once per source word) and spread out where a closing repeats (a bit expand with masks made once
// per destination word, then a fill of every repeat). What a closing's bit is belongs to the
// caller: the kernel sets it when the whole run is set (StretchBinData's vote, the closing pixel
// counted twice, comes to exactly that), the band vote when more than half of the run × band block
// is set. Both reach across a run by doubling steps on whole words, so a plan takes maps whose runs
// are at most 64 pixels; Build refuses others and the caller keeps the plain per-pixel form.
//
// Lines as StretchBinData has them: the first pixel in the most significant bit, no source bit
// past the source width read, destination bytes past the produced pixels cleared. A plan holds its
// own scratch lines: one thread at a time, no allocation after Build.

#include <cstddef>
#include <cstdint>
#include <vector>

class BinStretchPlan {
 public:
  // False, leaving the plan empty, for a map outside the plan's reach (a negative entry, more
  // destination pixels than dstWidth, a run over 64 pixels) or when memory runs out.
  bool Build(const int32_t* map, uint32_t srcWidth, uint32_t dstWidth);
  void Clear();
  bool Ready() const { return m_Ready; }

  // StretchBinData(dst, dstWidth, src, srcWidth, map) for the map of Build: the same bytes.
  void Stretch(uint8_t* dst, const uint8_t* src);

 private:
  friend class BinBandVote;

  // The source line as words, bits past the source width cleared.
  void LoadLine(const uint8_t* src);
  // Each closing's bit of z, repeated, as the destination line.
  void Emit(const uint64_t* z, uint8_t* dst);
  void Gather(const uint64_t* z, uint64_t* dense, size_t denseWords) const;
  void Spread(const uint64_t* dense, uint64_t* out) const;
  void StoreLine(uint8_t* dst, const uint64_t* words) const;
  void StretchByBytes(uint8_t* dst, const uint8_t* src) const;

  bool m_Ready = false;
  uint32_t m_SrcWidth = 0, m_DstWidth = 0, m_SrcWords = 0, m_DstWords = 0;
  uint32_t m_Produced = 0;  // destination pixels the map makes
  uint32_t m_MaxRun = 0;
  bool m_Compress = false;  // some source pixel is not a closing
  bool m_Expand = false;    // some closing makes more than one pixel
  // Run steps: bit p of word w of step s is set when p − 2^s is still in p's run.
  uint32_t m_RunSteps = 0;
  std::vector<uint64_t> m_RunMasks;  // [step × source words + w]
  // Gather: closings of each source word, their count, and the six compress masks.
  std::vector<uint64_t> m_Close;
  std::vector<uint8_t> m_CloseCount;
  std::vector<uint64_t> m_CompressMasks;  // [w × 6 + round]
  // Spread: per destination word the dense index of its first pixel, the pixels that take a new
  // closing bit (its first always), their count, the six expand masks, and the fill masks.
  std::vector<uint32_t> m_SpreadStart;
  std::vector<uint64_t> m_Deposit;
  std::vector<uint8_t> m_DepositCount;
  std::vector<uint64_t> m_ExpandMasks;  // [j × 6 + round]
  uint32_t m_FillSteps = 0;
  std::vector<uint64_t> m_FillMasks;  // [step × destination words + j]
  // Runs by length (for the band vote's thresholds): the distinct lengths and, per length, the
  // closings of that length in each source word.
  std::vector<uint32_t> m_Lengths;
  std::vector<uint64_t> m_LengthMasks;  // [length index × source words + w]
  // Every source pixel a closing making the same number r ≤ 8 of pixels: r bytes per source byte.
  uint32_t m_ByteRepeat = 0;
  std::vector<uint64_t> m_ByteTable;
  // Scratch lines, each one word longer than it needs (zero), so windows may read one word on.
  std::vector<uint64_t> m_Line, m_Z, m_Dense, m_Out;
};

// What the band vote needs of a plan's runs.
struct BinVoteShape {
  uint32_t steps;
  const uint64_t* runMasks;
  const uint32_t* lengths;
  uint32_t lengthCount;
  const uint64_t* lengthMasks;
  const uint64_t* close;
};

// The converter's 1-bit band: per source column a counter of set pixels kept as bit planes, closed
// into one destination line by the vote (more than half of each run × band block set).
class BinBandVote {
 public:
  // Counters for bands of up to maxBandLines lines; bands grow beyond that if they must.
  bool Reset(const BinStretchPlan& plan, uint32_t maxBandLines);
  // False when the counters had to grow and memory ran out.
  bool AddLine(BinStretchPlan& plan, const uint8_t* src);
  // Writes the band's line and starts a new band.
  void WriteBand(BinStretchPlan& plan, uint8_t* dst);
  uint32_t Lines() const { return m_Lines; }

 private:
  bool Grow(uint32_t planes);

  uint32_t m_Words = 0, m_Planes = 0, m_Lines = 0;
  std::vector<uint64_t> m_Counters;  // [plane × source words + w]
  std::vector<uint64_t> m_Sums;      // the same layout, wider
};
