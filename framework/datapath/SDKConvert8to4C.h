#pragma once
// 8-to-4-bit stage of the scan queue chain: with tag 30779 set (consumed), uncompressed 8-bit
// gray becomes 4-bit gray, announced by a tag 258 = 4. Each sample keeps its high nibble, two
// samples to a byte, the first in the high nibble; every line starts in a new byte. The items are
// converted in place; a sample left over at the end of an item is completed from the next, and
// one left at the end of the window goes out with a zero low nibble.

#include "framework/datapath/DataPathItems.h"
#include "framework/datapath/DataPathStage.h"
#include "framework/datapath/SDKFixMirrorQueueC.h"

class SDKConvert8to4C : public SDKFixMirrorQueueC {
 public:
  std::unique_ptr<SDKMsgC> Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) override;

  bool IsConvertActive() const { return m_Active; }

 protected:
  // The stages up to this one pass the data on (nothing held, nothing to change) and the one
  // below would write into the taker's buffer.
  bool AcceptsTakerBuffer(size_t room) const {
    return !m_Active && !m_WindowStarted && m_Ready.IsEmpty() && SDKFixMirrorQueueC::AcceptsTakerBuffer(room);
  }

 private:
  template <class Stage, class Fetch>
  friend std::unique_ptr<SDKMsgC> datapath::RunStage(Stage&, Fetch);
  void StartWindow();
  bool TakeTag(int32_t tag, intptr_t value);
  bool TakeData(SDKMsgDataBaseC& data);
  void EndScan();
  void Decide();
  // Converts in place; returns the bytes written.
  size_t Convert(uint8_t* bytes, size_t size);
  void EndWindow();

  datapath::ReadyQueue m_Ready;
  bool m_WindowStarted = false;
  bool m_Active = false;
  datapath::ImageFormat m_Format;
  bool m_Convert = false;

  uint64_t m_LineWidth = 1;
  uint64_t m_Sample = 0;    // samples of the current line taken
  bool m_Pending = false;   // a high nibble waits for its partner
  uint8_t m_High = 0;
};
