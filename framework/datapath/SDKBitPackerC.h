#pragma once
// Moves the samples of scan lines from one bit layout to another: each layout has a start bit, a
// sample width and a gap in bits between samples, and lines padded to an alignment in bytes. Bits
// are numbered from the most significant bit of each byte.
//
// Input arrives in pieces of any size; Run consumes what it has and returns 1 to ask for the next
// piece, then carries on where it stopped. It returns 0 when one output line is complete and the
// input line, padding included, is consumed; the rest of the piece stays for the next line.
//
// Line-planar colour to chunky: per plane p, SetOutputLayout(p * bits, 2 * bits) on the same output
// line. With 8-bit samples, input start and gap 0, output gap 16 and an output start on a byte
// boundary the samples are stored (and the rest of the line behind the last one is zeroed);
// otherwise they are ORed into the output, which the caller clears beforehand.

#include <cstddef>
#include <cstdint>

class SDKBitPackerC {
 public:
  enum : int { kLineDone = 0, kNeedInput = 1 };
  enum : uint32_t { kStateLineStart = 0, kStateBits = 1, kStateSkip = 2, kStateBytes = 24 };

  // What the packer accepts; anything larger is refused by Setup or the layout calls.
  static constexpr uint32_t kMaxSamples = 1u << 24;
  static constexpr uint32_t kMaxBitsPerSample = 32;
  static constexpr uint32_t kMaxLayoutBits = 1u << 16;  // start bit and gap

  SDKBitPackerC() = default;

  // Starts over at a line start with no input piece; the input line bytes are computed anew.
  void Reset();
  // Returns false (and the packer discards all input until a valid Setup) for 0 samples, more than
  // kMaxSamples, or a sample width outside 1..32. Alignments 0 and 1 mean none. Starts over at a
  // line start; both line sizes are computed anew.
  bool Setup(uint32_t samplesPerLine, uint32_t bitsPerSample, uint32_t inputAlignment, uint32_t outputAlignment);
  // The first call after Setup also fixes the line bytes; later calls change start and gap only.
  // Returns false, changing nothing, for a start or gap above kMaxLayoutBits.
  bool SetInputLayout(uint32_t startBit, uint32_t gapBits);
  bool SetOutputLayout(uint32_t startBit, uint32_t gapBits);
  // The next piece of input.
  void SetInput(const uint8_t* data, size_t bytes);
  // The output line; it must hold GetOutputLineBytes() bytes. Without one, input is discarded.
  void SetOutput(uint8_t* lineStart);
  int Run();

  // Fixed line sizes, or what the current layout would fix.
  size_t GetInputLineBytes() const;
  size_t GetOutputLineBytes() const;
  size_t GetInputAvailable() const { return m_InAvail; }
  uint32_t GetState() const { return m_State; }
  bool IsValid() const { return m_Valid; }

 private:
  void StartLine();
  bool RunBytes();
  bool RunBits();
  int FinishInputLine();

  // Setup
  bool m_Valid = false;
  uint32_t m_Samples = 0;
  uint32_t m_Bits = 0;
  uint32_t m_InAlign = 0;
  uint32_t m_OutAlign = 0;
  uint32_t m_InStart = 0, m_InGap = 0;
  uint32_t m_OutStart = 0, m_OutGap = 0;
  bool m_InLineFixed = false, m_OutLineFixed = false;
  size_t m_InLineBytes = 0, m_OutLineBytes = 0;

  // Current input piece and line
  uint32_t m_State = kStateLineStart;
  const uint8_t* m_In = nullptr;
  size_t m_InAvail = 0;
  uint64_t m_InLeft = 0;    // bytes of the input line not yet taken
  uint64_t m_Reg = 0;       // the low m_RegBits bits are input not yet used
  uint32_t m_RegBits = 0;
  uint64_t m_Skip = 0;      // input bits to drop before the next sample

  // Current output line
  uint8_t* m_OutLine = nullptr;
  uint64_t m_OutPos = 0;    // next output byte, from the line start
  uint64_t m_Acc = 0;       // bits for the output from m_OutPos on, most significant first
  uint64_t m_AccBits = 0;
  uint64_t m_SamplesLeft = 0;
};
