#pragma once
// Packing stage of the scan queue chain.
//
// Line-planar colour (tag 284 = 5000: each line sent as its red, green and blue lines, each padded
// to the device's line alignment) becomes chunky lines, red, green, blue per pixel, announced by a
// tag 284 = 1; the output items hold whole lines. At 1, 4 and 8 bits per sample the line kernel
// writes each line straight from the input item into the output item (a line cut by the end of an
// item is gathered first); other sample sizes go through the bit packer. Other uncompressed data
// whose lines are not a multiple of the line alignment (tag 41055, which this stage consumes) lose
// the padding behind every line, in place. Everything else passes unchanged.
//
// Where the stages after this one pass data on, the outermost stage may lend it the taker's
// buffer for one Get: the line kernel then writes whole lines straight into it, and a line that
// does not fit fills the buffer; the rest of that line goes first into the next buffer lent (or
// out in an item of its own when there is none or it is too small), before anything else. The
// rest of the input item waits for the next Get.

#include <vector>

#include "framework/datapath/DataPathItems.h"
#include "framework/datapath/DataPathStage.h"
#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/DataPathLines.h"
#include "framework/datapath/SDKBitPackerC.h"
#include "framework/datapath/SDKFixPhotometricQueueC.h"

class SDKFixPackQueueC : public SDKFixPhotometricQueueC {
 public:
  enum Mode : uint32_t { kModePass = 0, kModePlanarToChunky = 1, kModeStripPadding = 2 };
  // Output items of the planar conversion hold this many bytes, or one line where it is longer.
  static constexpr uint32_t kOutputItemBytes = 65536;

  std::unique_ptr<SDKMsgC> Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) override;

  Mode GetMode() const { return m_Mode; }

 protected:
  // Whether lines could go straight into a taker's buffer of room bytes now: converting through
  // the line kernel and no converted item waiting.
  bool AcceptsTakerBuffer(size_t room) const;
  // The buffer the next Get writes into; null: none.
  void LendTakerBuffer(SDKTakerBuffer* buffer) { m_Taker = buffer; }

 private:
  template <class Stage, class Fetch>
  friend std::unique_ptr<SDKMsgC> datapath::RunStage(Stage&, Fetch);
  void StartWindow();
  bool TakeTag(int32_t tag, intptr_t value);
  bool TakeData(std::unique_ptr<SDKMsgC>& item);
  void EndScan();
  void Decide();
  void PackItem(SDKMsgDataBaseC& data);
  // Interleaves the lines of the held input item while the taker's buffer (if any) takes them.
  void InterleaveHeld();
  void InterleaveLine(const uint8_t* in);
  // The rest of a line begun in a taker's buffer goes into this one, or out in an item.
  void DeliverSplitLine();
  // The window ends: the lines converted so far go out, an unfinished line is dropped.
  void EndWindow();
  void DropLine();

  datapath::ReadyQueue m_Ready;
  bool m_WindowStarted = false;
  Mode m_Mode = kModePass;
  datapath::ImageFormat m_Format;
  intptr_t m_Alignment = 1;

  datapath::PaddingRemover m_Padding;

  SDKBitPackerC m_Packer;
  uint32_t m_Plane = 0;
  uint32_t m_Bits = 1;
  uint32_t m_Width = 0;
  size_t m_PlaneLineBytes = 0;
  size_t m_OutLineBytes = 0;
  bool m_Interleave = false;  // through the line kernel (1, 4 and 8 bits), else the packer
  datapath::LineCollector m_Lines;
  std::unique_ptr<SDKMsgC> m_Held;  // an input item whose lines wait for the taker
  size_t m_HeldAt = 0;              // its bytes interleaved so far
  const uint8_t* m_AheadFrom = nullptr;  // its bytes not yet taken, while they are interleaved
  const uint8_t* m_AheadEnd = nullptr;
  SDKTakerBuffer* m_Taker = nullptr;
  bool m_ClearLines = false;
  uint8_t* m_Line = nullptr;  // the output line being filled, inside the output item
  std::vector<uint8_t> m_Split;  // a line begun in a taker's buffer; kept for the next line
  size_t m_SplitAt = 0, m_SplitEnd = 0;  // its bytes still to deliver
  datapath::OutputFiller m_Out;
};
