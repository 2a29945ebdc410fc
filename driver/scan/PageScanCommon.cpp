// The steps every sheet goes through at batch start (type 1), page load (type 2) and page start
// (type 3): the page scan, the page options (PageOptions.cpp), and the recovery from a feeder
// that ran out of paper by waiting for the user at the operator panel.
#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/panel/PrescanRefusal.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/scan/ScanSpineState.h"
#include "driver/scan/SpineTags.h"
#include "framework/SDKErrors.h"
#include "framework/device/SDKDevC.h"
#include "platform/time/Clock.h"

namespace {

constexpr uint32_t kPanelNewFile = 0x40000;
constexpr uint32_t kPanelStopKey = 0x20000;
constexpr uint32_t kPanelStartKey = 0x10000;
constexpr int32_t kSeparationNone = 0;

// Results of ScanErrProc.
enum ErrResult : int32_t {
  kErrEndLoop = 0,
  kErrRetry = 1,
  kErrRetryStarted = 2,
  kErrRestartAndReturn = 3,
  kErrRestartFirstPage = 4,
};

}  // namespace

bool OxaDriverC::PageScanCommon(int32_t type) {
  ScanSpineC& s = pM->m_Spine;
  // A pre-scan asked for with a setting its view cannot show is refused before a sheet moves.
  if (TagOn(*this, "TagPreScan")) {
    if (VedAvaviC* const panel = Panel(); panel && panel->GetWindowHandle(1) != 0) RefuseUnshownPrescan(*this);
  }
  if (pM->m_ScannerSeparation.Get() == kSeparationNone && !IsScanStateSet(kScanStatePageProcessing) &&
      (GetPanelState(0) & kPanelNewFile)) {
    pM->m_ScannerSeparation.SetThisPage();
  }
  bool retry = false;
  bool done = false;
  for (;;) {
    try {
      if (!s.m_FirstPageStarted || TagLong(*this, "DocumentPlace") == 0) {
        const int32_t window = TagLong(*this, "Window");
        const bool held = IsPageImagePending() && TagLong(*this, "FeederJamless") == 1;
        if ((window == 0 || window == 1) && !retry && !held) StartFeed(false, false, false);
        s.m_FirstPageStarted = true;
      }
      SetPanelState(2, 0);
      StartPageScan(type, retry);
      if (done) return true;
      s.m_SimulatedRetries = 0;
      SetPanelState(2, 0);
      SendSettingsToPanel(0, 4);
      if (!IsPageImagePending() && (type == kTypeBatchStart || type == kTypePageLoaded) &&
          TagLong(*this, "ScanAhead") == 0) {
        if (s.m_OutOfPaperLatch) IsisThrow(ZIZ_ERR_NOPAGE);
        s.m_OutOfPaperLatch = s.m_StopLatch;
      }
      const bool waiting = pM->m_ManualFeedPanelWait.m_Active;
      IndispensablePictureProc(type);
      if (waiting) pM->m_ManualFeedPanelWait.Start(TagLong(*this, "DocumentPlace"), type);
      return true;
    } catch (int32_t thrown) {
      const int32_t code = ScanErrorHook(thrown);
      int32_t result = kErrEndLoop;
      try {
        result = ScanErrProc(type, code);
      } catch (...) {
        s.m_StopLatch = false;
        throw;
      }
      if (result == kErrRetry || result == kErrRetryStarted) {
        retry = true;
      } else if (result == kErrRestartAndReturn || result == kErrRestartFirstPage) {
        retry = true;
        done = true;
        if (result == kErrRestartFirstPage) s.m_FirstPageStarted = true;
      } else {
        return true;
      }
    }
  }
}

void OxaDriverC::ScanNextPageAhead(int32_t type) {
  if ((TagLong(*this, "TagReadPage") & kReadPageBlankSkip) != 0 || IsPageImagePending()) return;
  if (type == kTypePageStart && !IsScanStateSet(kScanStateConditionsSet) &&
      !IsScanStateSet(kScanStatePageProcessing)) {
    StartSheetScan();
    pM->m_Spine.m_lTagPreScan = 0;
  }
}

void OxaDriverC::StartSheetScan() {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLog(TagLong(*this, "ScanAhead") == 1 ? "Scan Ahead ON" : "Scan Ahead OFF");
  if (IsScanCancelRequested()) IsisThrow(ZIZ_ERR_CANCEL);
  // The sheet first: an empty feeder is told before anything is asked of the page's geometry.
  StartFeed(false, false, false);
  ScanConditionSetup();
  if (IsScanCancelRequested()) IsisThrow(ZIZ_ERR_CANCEL);
  PageProcessingSet(s.m_bDuplex, s.m_bFrontSide);
}

void OxaDriverC::ScanAheadControl() {
  ScanSpineC& s = pM->m_Spine;
  if (IsPageImagePending()) return;
  if (!StiDevice().IsSimulated() || s.m_SimulatedRetries == 0) {
    try {
      StartFeed(false, false, false);
    } catch (int32_t code) {
      TraceThrow("PageScanCommon", __LINE__, code);
      throw;
    }
  }
  if (TagLong(*this, "ScanAhead") != 0) {
    if (IsScanStateSet(kScanStatePageProcessing)) return;
    if (!IsScanStateSet(kScanStateConditionsSet)) ScanConditionSetup();
    WriteTraceLog("Scan Ahead ON");
  } else {
    if (s.m_bDuplex && !IsLastSide()) return;
    if (!IsScanStateSet(kScanStateConditionsSet)) ScanConditionSetup();
    WriteTraceLog("Scan Ahead OFF");
  }
  PageProcessingSet(s.m_bDuplex, s.m_bFrontSide);
}

int32_t OxaDriverC::ScanErrProc(int32_t type, int32_t code) {
  ScanSpineC& s = pM->m_Spine;
  (void)type;
  SetScanState(0, kScanStateAll);
  if ((TagLong(*this, "TagReadPage") & kReadPageBlankSkip) != 0 && s.m_BatchPageIndex != 0 &&
      code == kErrInvalidInState) {
    TraceThrow("PageScanCommon", __LINE__, ZIZ_ERR_NOPAGE);
    IsisThrow(ZIZ_ERR_NOPAGE);
  }
  if (code == kErrPrescanCancelled) {
    TraceThrow("PageScanCommon", __LINE__, ZIZ_ERR_CANCEL);
    IsisThrow(ZIZ_ERR_CANCEL);
  }
  if (code != ZIZ_ERR_NOPAGE) {
    TraceThrow("PageScanCommon", __LINE__, code);
    IsisThrow(code);
  }
  // No paper: only manual feeding with a panel waits for the user.
  if (TagLong(*this, "ManualFeedEx") == 0) IsisThrow(ZIZ_ERR_NOPAGE);
  if (TagLong(*this, "ScanAhead") != 0 && IsScanStopRequested()) {
    SetScanStopRequest(false);
    IsisThrow(ZIZ_ERR_NOPAGE);
  }
  s.m_StopPending = false;
  if (!HasScanPanel()) IsisThrow(ZIZ_ERR_NOPAGE);

  CheckStopRequest(3);
  const bool separation = TagLong(*this, "DetectJobSep") != 0 && TagLong(*this, "TagBatchPartition") == 2 &&
                          !(IsTwainMode() && s.m_ScanAheadMaxPages == 1);
  NotifyPanelFeedWait(separation);
  uint32_t keys = 0;
  int32_t result = kErrRetry;
  bool waited = false;
  if (s.m_OutOfPaperLatch) {
    s.m_OutOfPaperLatch = false;
    keys = kPanelStopKey;
  } else {
    SetScanState(0, kScanStateAll);
    if (pM->m_NoPageTimer.IsRunning()) {
      WriteTraceLog("m_NoPageTimer.THROW(ZIZ_ERR_NOPAGE)");
      s.m_OutOfPaperLatch = false;
      s.m_StopLatch = false;
      NotifyPanelFeedWait(false);
      IsisThrow(ZIZ_ERR_NOPAGE);
    }
    ObjectPosition(0);
    // Whether the panel applies a change during the wait; a change from before stays flagged.
    const bool changedBefore = pM->m_Panel.m_PanelChanged.exchange(false);
    keys = WaitPanelFeeding(2, 500);
    waited = true;
    const bool changedDuring = pM->m_Panel.m_PanelChanged.load();
    if (changedBefore) pM->m_Panel.m_PanelChanged.store(true);
    pM->m_PageState[0] = PageStateC{};
    pM->m_PageState[1] = PageStateC{};
    s.m_OutOfPaperLatch = false;
    s.m_StopLatch = false;
    result = (keys & kPanelStartKey) ? kErrRetryStarted : kErrRetry;
    // The sheet laid in gets what was changed on the panel during the wait: the device's window
    // and modes are set again.
    if ((keys & kPanelStartKey) && !(keys & kPanelStopKey) && changedDuring) {
      ScanConditionSetup();
      PageProcessingSet(s.m_bDuplex, s.m_bFrontSide);
    }
  }
  NotifyPanelFeedWait(false);
  if (keys & kPanelStopKey) {
    if (!pM->m_NoPageTimer.m_Armed) {
      WriteTraceLog("m_NoPageTimer.SetTime()");
      pM->m_NoPageTimer.Arm();
    }
    // The person's Stop ends the batch as their cancel: an empty feeder would tell the application
    // that nothing was laid in, not that the person chose to stop.
    IsisThrow(waited && pM->m_Panel.m_WaitStoppedByPerson.load() ? ZIZ_ERR_CANCEL : ZIZ_ERR_NOPAGE);
  }
  if (StiDevice().IsSimulated()) ++s.m_SimulatedRetries;
  WriteTraceLogF("###########   ScanErrProc     TagBatchPartition  -->>  %d   :   DetectJobSep  -->>  %d",
                 TagLong(*this, "TagBatchPartition"), TagLong(*this, "DetectJobSep"));
  return s.m_BatchSepPending ? kErrRestartAndReturn : result;
}
