// The image-processing sub-pipe: the stage that runs the runtime's image modules over each page
// (the page loop: SubPipePages.cpp). Which modules a scan needs is decided by GetFilterPipeSpec;
// the run itself needs the runtime's in-process module, and a runtime that cannot open it ends the
// run with its code, after taking the rest of the scan from its input so that the scan thread can
// finish.
#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/entry/SDKErrorText.h"
#include "framework/ipm/CIPManager.h"
#include "framework/scan/SDKMiniModule.h"
#include "framework/scan/SubPipePages.h"
#include "framework/tags/SDKTagBaseC.h"

std::string SDKDriverBaseC::GetFilterPipeSpec() {
  using enum SDKStdTagId;
  bool feature = false;
  for (SDKStdTagId id : {kImageProcessingSwitch, kBarcodeEnabled, kPatchcodeEnabled, kBlackBorderRemoval, kDeskew}) {
    if (SDKTagBaseC* tag = StdTag(id); tag && tag->GetLong(0) != 0) feature = true;
  }
  const bool rotation = RotatesInSoftware() && GetTotalOrientation() != 1;
  const bool g4 = StdLong(kCompression, 1) == 4;
  if (feature) {
    if (Features().m_ImageProcessing == 2) return "fake pipe";
    if (rotation) return "PIXROT,1|PIXIP";
    return g4 ? "G42RUN|RUN2RAS|PIXIP" : "PIXIP";
  }
  if (!rotation) return "";
  return g4 ? "PIXROT" : "PIXROT,1";
}

void SDKDriverBaseC::FilterThreadProc() {
  SDKScanState& s = m_Scan;
  s.subPipeRunning = true;
  try {
    RunSubPipe();
  } catch (...) {
    s.subPipeRunning = false;
    if (s.subPipeDone) s.subPipeDone->Set();
    throw;
  }
  s.subPipeRunning = false;
}

void SDKDriverBaseC::RunSubPipe() {
  SDKScanState& s = m_Scan;
  if (s.subPipeStart) s.subPipeStart->Wait();
  SDKQueueC* const input = s.subPipeIn;
  SDKQueueC* const output = s.subPipeOut;
  CIPManager* const ipManager = m_IPManager.get();
  if (!input || !output || !ipManager) IsisThrow(ZIZ_ERR_SOFTWARE);
  CIPManager& manager = *ipManager;
  const SDKSubPipeRuntime& runtime = SDKGetSubPipeRuntime();

  SDKMiniContext context{.output = output, .passDownInstance = GetInstanceBlock()};
  SDKPipeLink link{};
  int32_t code = runtime.openModule(0, reinterpret_cast<const void*>(&SDKMiniFilterProc), &link, 1);
  if (code >= 0) code = runtime.bindModule(&link, 0, &context);
  if (code >= 0 && link.instance) code = SDKMiniFilterProc(link.instance, ZIZ_DRV_SDRIVER, 0, reinterpret_cast<intptr_t>(&context));

  std::unique_ptr<SDKMsgC> last;
  if (code < 0) {
    // Without its module the sub-pipe cannot pass a page: the scan ends with the runtime's code
    // instead of a scan done that would look like an empty batch.
    SDKShowErrorBox(nullptr, code);
    SetScanCancel();
    for (;;) {
      std::unique_ptr<SDKMsgC> item = input->Get(-1, {}, 0);
      const SDKMsgErrorC* error = SDKMsgAsError(item.get());
      if (!item || item->GetType() == SDK_MSG_SCAN_DONE || (error && error->GetCode() != ZIZ_ERR_BATCHSEP)) break;
    }
    last = std::make_unique<SDKMsgErrorC>(code);
  } else {
    SDKSubPipePages pages(*this, manager, *input, *output, link);
    try {
      last = pages.Run();
    } catch (...) {
      // Taking the rest of the scan failed too (an aborted queue): the module still closes below.
      last = std::make_unique<SDKMsgErrorC>(IsisCaughtCode());
    }
  }
  manager.Message(2);
  if (link.instance) {
    SDKMiniForget(link.instance);
    runtime.closeFunctionModule(&link);
  }
  if (last) {
    try {
      output->Put(std::move(last));
    } catch (...) {
      // An aborted queue keeps the item.
    }
  }
  if (s.subPipeDone) s.subPipeDone->Set();
}
