#pragma once
// The sub-pipe's page loop: the pages of a scan through the runtime's page image, the engine when
// one is made for the page, or else a replay through the runtime's "FROMPIXM" module, each page
// coming back as items through the sub-pipe's own module. Tag items that are not the image's travel
// with the page and follow its data; a job separator inside a page closes it as an empty page.

#include <memory>

#include "framework/ipm/CIPManager.h"
#include "framework/queue/SDKQueueC.h"

class SDKDriverBaseC;

class SDKSubPipePages {
 public:
  SDKSubPipePages(SDKDriverBaseC& driver, CIPManager& manager, SDKQueueC& input, SDKQueueC& output,
                  const SDKPipeLink& mini);
  // Configures the manager and its engines from the driver's tags, then takes pages until the
  // scan's end. The result is the item that ends the output: the error or scan done that ended
  // the input, or an error item for a failure.
  std::unique_ptr<SDKMsgC> Run();

 private:
  enum class Phase { kWaiting, kTags, kData, kAfterPage };

  void Configure();
  std::unique_ptr<SDKMsgC> Loop();
  // Ends a page at its window done; a failure's code, else 0.
  int32_t EndPage();
  void Replay();
  void ProcessWithEngine(IPEngine& configured);
  void Recognize();
  void Separator(std::unique_ptr<SDKMsgC> error);
  // A held or trailing item sent through the sub-pipe's module (tags), or deleted.
  void SendThroughModule(const SDKMsgC& item);
  std::unique_ptr<SDKMsgC> DrainWithError(int32_t code);
  // A failure's error item, the input drained up to the scan's end unless that was taken.
  std::unique_ptr<SDKMsgC> EndWithError(int32_t code);

  SDKDriverBaseC& m_Driver;
  CIPManager& m_Manager;
  SDKQueueC& m_Input;
  SDKQueueC& m_Output;
  const SDKPipeLink& m_Mini;
  bool m_Feature = false;
  std::shared_ptr<IPEngine> m_Full, m_Processing, m_Recognition;
  std::vector<std::unique_ptr<SDKMsgC>> m_Held;
  Phase m_Phase = Phase::kWaiting;
  int32_t m_Compression = 1;
  bool m_RawPage = false;
  bool m_ImageOpen = false;
  bool m_EndTaken = false;  // the scan's end (scan done or an error) was taken from the input
};

// XResolution and YResolution as the page image takes them: numerator in the low and denominator in
// the high 16 bits, reduced (and, when still too large, scaled) so that both fit in 15 bits.
uint32_t SDKPackImageResolution(int32_t numerator, int32_t denominator);
