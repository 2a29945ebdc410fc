#pragma once
// Palette stage of the scan queue chain: with ColorReductMethod (tag 4159, consumed) above 1,
// uncompressed colour becomes palette indices: 1-bit colour as 3-bit indices two to a byte
// (first in the high nibble, every line in new bytes), 2-bit colour as the 64-colour cube and 4-
// and 8-bit colour as the 216-colour cube, one index per byte. Tags 277 = 1, 258 (4 or 8),
// 262 = 3 and 320 = 0 go ahead of the window's first data; the application side builds the colour
// map from them. Output items hold 8192 bytes.

#include "framework/datapath/DataPathItems.h"
#include "framework/datapath/DataPathStage.h"
#include "framework/datapath/DataPathLines.h"
#include "framework/datapath/SDKConvert8to4C.h"

class SDKFixPaletteQueueC : public SDKConvert8to4C {
 public:
  static constexpr uint32_t kOutputItemBytes = 8192;

  std::unique_ptr<SDKMsgC> Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) override;

  bool IsPaletteActive() const { return m_Active; }

 protected:
  // The stages up to this one pass the data on (nothing held, nothing to change) and the one
  // below would write into the taker's buffer.
  bool AcceptsTakerBuffer(size_t room) const {
    return !m_Active && !m_WindowStarted && m_Ready.IsEmpty() && SDKConvert8to4C::AcceptsTakerBuffer(room);
  }

 private:
  template <class Stage, class Fetch>
  friend std::unique_ptr<SDKMsgC> datapath::RunStage(Stage&, Fetch);
  void StartWindow();
  bool TakeTag(int32_t tag, intptr_t value);
  bool TakeData(SDKMsgDataBaseC& data);
  void EndScan();
  void Decide();
  void EndWindow();

  datapath::ReadyQueue m_Ready;
  bool m_WindowStarted = false;
  bool m_Active = false;
  intptr_t m_ColorReductMethod = 0;
  datapath::ImageFormat m_Format;

  uint32_t m_Bits = 1;
  uint64_t m_LineWidth = 1;
  size_t m_InLineBytes = 0;
  size_t m_OutLineBytes = 0;
  std::vector<uint8_t> m_OutLine;  // a line that does not fit the rest of the output item
  datapath::LineCollector m_Lines;
  datapath::OutputFiller m_Out;
};
