#pragma once
// COxaResCon: changes the resolution of an image line by line, in integer arithmetic only.
//
// The owner sets the format, the widths (SetXRatio: picks the line kernel) and the lengths
// (SetYRatio: the vertical stretch map), then an output buffer and its Sync, clears m_SrcLine and
// gives every source line in order to WriteLine. Enlarging repeats whole destination lines;
// reducing averages each band of source lines (and each run of pixels) into one destination line,
// a 1-bit band by majority of its pixels (set when more than half are set). A new output buffer
// may come at any time; m_SrcLine and an open band carry over, so a page converts across pieces.
//
// The output buffer may be given with its size: the converter then never writes past it and
// WriteLine fails (-1) where the next line would not fit. A line of another width than the
// source width set is refused (-1). When the two-thirds kernel cannot run on the widths (fewer
// than 4 destination or 6 source pixels) the plain averaging kernel is taken instead.
//
// 1-bit lines go through a word-wise plan made with the widths (BinStretch.h): the selected kernel
// stays StretchBinData, and the plan gives its bytes; maps out of the plan's reach keep the plain
// per-pixel forms.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "virtualscan/image/BinStretch.h"
#include "virtualscan/image/StretchKernels.h"
#include "virtualscan/settings/OxaRegistry.h"

enum ResConMode : uint32_t {
  RESCON_BINARY = 0,  // 1 bit a pixel
  RESCON_GRAY = 1,    // 8 bits a pixel
  RESCON_COLOR = 2,   // 24 bits a pixel
};

class COxaResCon {
 public:
  COxaResCon();
  virtual ~COxaResCon() = default;
  COxaResCon(const COxaResCon&) = delete;
  COxaResCon& operator=(const COxaResCon&) = delete;

  virtual void SetOutputBuffer(uint8_t* output) { SetOutputBuffer(output, SIZE_MAX); }
  virtual uint8_t* GetOutputLine() const { return m_Output; }
  // False without an output buffer, or when the buffer ends before the next line.
  virtual bool NextOutputLine();
  virtual void SetOutputSync(uint32_t sync) { m_Sync = sync; }

  // An output buffer of `bytes` bytes.
  void SetOutputBuffer(uint8_t* output, size_t bytes);

  // (8, 3), (8, 1) or (1, 1); any other pair is refused and leaves the mode.
  bool SetFormat(uint32_t bps, uint32_t spp);
  bool SetXRatio(uint32_t dstWidth, uint32_t srcWidth);
  bool SetYRatio(uint32_t dstLength, uint32_t srcLength);

  // Destination lines written for this source line (0 or more), or -1.
  int WriteLine(const uint8_t* src, uint32_t srcWidth);
  int WriteExpandLine(const uint8_t* src, uint32_t srcWidth);
  int WriteReductLine(const uint8_t* src, uint32_t srcWidth);

  uint32_t GetMode() const { return m_Mode; }
  StretchKernel GetKernel() const { return m_Kernel; }
  uint32_t GetDstWidth() const { return m_DstWidth; }
  uint32_t GetSrcWidth() const { return m_SrcWidth; }
  uint32_t GetDstLength() const { return m_DstLength; }
  uint32_t GetSrcLength() const { return m_SrcLength; }
  // Bytes of one destination line (without the Sync padding).
  size_t DstLineBytes() const;

  uint32_t m_SrcLine = 0;    // source lines given so far
  uint32_t m_BandLines = 0;  // reducing: source lines in the open band

 private:
  // Room for one destination line at the output pointer.
  bool HasRoomForLine() const;
  void AddToBand(const uint8_t* src);
  void WriteBand(uint8_t* dst) const;
  // The 1-bit plan and band counters for the widths and lengths set, when the plan takes the map.
  void PrepareBinary();
  bool BinaryFast() const { return m_Mode == RESCON_BINARY && m_BinPlan.Ready(); }

  uint32_t m_DstWidth = 0, m_SrcWidth = 1;
  uint32_t m_DstLength = 0, m_SrcLength = 1;
  COxaRegistry m_FilterKey;  // "\Filter", opened only when it exists
  uint32_t m_Mode = RESCON_GRAY;
  uint8_t* m_Output = nullptr;
  size_t m_Room = 0;  // bytes from the output pointer to the end of the buffer
  uint32_t m_Sync = 0;
  std::vector<int32_t> m_XMap, m_YMap;
  std::vector<uint64_t> m_Sums, m_Counts;  // wide: a band may hold many long runs
  StretchKernel m_Kernel = nullptr;
  BinStretchPlan m_BinPlan;
  BinBandVote m_BinVote;
  bool m_BinVoteReady = false;
};
