// Jam-less feeding: once the sheet is under way it is read whole into the page buffers, so that a
// jam shows while the sheet is still in the feeder and the pages delivered later come from memory.
#include "driver/commands/CommandCore.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/scan/ScanSpineState.h"
#include "framework/SDKErrors.h"

namespace {
constexpr int32_t kWholePageMode = 5;
}  // namespace

void OxaDriverC::JamLessScan(int32_t type) {
  if (TagLong(*this, "FeederJamless") != 1) return;
  // Later types only finish a side of a re-sampling pass, which this driver does not run.
  if (type != kTypeBatchStart && type != kTypePageLoaded) return;
  if (pM->m_ReSamplingPass != 0 || IsPageImagePending()) return;
  WriteTraceLog("JamLessScan START");
  const PageImageBufferC* const front = pM->m_pPageFrontImageBuffer.get();
  const PageImageBufferC* const back = pM->m_pPageBackImageBuffer.get();
  if (!(front && front->HoldsData()) && !(back && back->HoldsData())) {
    ClearPageImageBuffers(true, true);
    try {
      ReadPageToBuffers(kWholePageMode);
    } catch (int32_t code) {
      if (code != ZIZ_ERR_ENDZONE) {
        WriteTraceLog("JamLessScan Error");
        TraceAndThrow("JamLessScan", __LINE__, code);
      }
    }
  }
  pM->m_ManualFeedPanelWait.Start(TagLong(*this, "DocumentPlace"), type);
  WriteTraceLog("JamLessScan END");
}
