#pragma once
// Mirroring stage of the scan queue chain: with tag 30783 set, uncompressed lines are mirrored
// (pixels in reverse order, whatever their size); with tag 30784 (pixels, 0 = unchanged, cleared
// at every window done) the lines are cut or widened with zero pixels, announced by a tag 256.
// Both tags are consumed. Output items hold whole lines.

#include "framework/datapath/DataPathItems.h"
#include "framework/datapath/DataPathStage.h"
#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/DataPathLines.h"
#include "framework/datapath/SDKFixPackQueueC.h"

class SDKFixMirrorQueueC : public SDKFixPackQueueC {
 public:
  static constexpr uint32_t kOutputItemBytes = 65536;

  std::unique_ptr<SDKMsgC> Get(int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved) override;

  bool IsMirrorActive() const { return m_Active; }

 protected:
  // The stages up to this one pass the data on (nothing held, nothing to change) and the one
  // below would write into the taker's buffer.
  bool AcceptsTakerBuffer(size_t room) const {
    return !m_Active && !m_WindowStarted && m_Ready.IsEmpty() && SDKFixPackQueueC::AcceptsTakerBuffer(room);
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
  datapath::ImageFormat m_Format;
  bool m_Mirror = false;      // kept across windows
  intptr_t m_OutputWidth = 0;

  datapath::LineMap m_Map;
  datapath::LineCollector m_Lines;
  datapath::OutputFiller m_Out;
};
