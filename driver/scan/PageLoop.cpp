// The page loop: the scan thread's entry into the framework's engine, and the page-loaded callback
// that the application's thread runs before a page is asked for.
#include "driver/commands/CommandCore.h"
#include "driver/core/DriverTagValues.h"
#include "driver/scan/SpineTags.h"
#include "driver/core/TraceLog.h"
#include "framework/SDKErrors.h"
#include "framework/device/SDKDevC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/KeyState.h"

namespace {

constexpr int32_t kDocumentPlaceFlatbed = 1;
constexpr int32_t kManualFeedPanel = 2;
constexpr int32_t kScanTypeDuplexSheet = 4;

void RestoreDocumentPlace(OxaDriverC& driver, int32_t value) {
  if (SDKTagBaseC* tag = driver.FindTagByName("DocumentPlace"); tag && tag->GetLong(0) != value) {
    driver.SetLongForWindows(tag, 0, value, kAllWindows);
  }
}

}  // namespace

void OxaDriverC::ScanPages(int32_t pages, int32_t startMode) {
  ScanSpineC& s = pM->m_Spine;
  SetLogThreadName("SCAN    ");
  WriteTraceLog("ScanPages Start");
  OxaDeviceUnlock();
  // Page by page, each sheet is a scan of its own: the device stays the batch's between them, as it
  // does through a batch scanned ahead, so that no other program feeds one of its sheets.
  HoldDeviceForBatch();
  WaitTestUnitReady(-1, -1);
  if (TagLong(*this, "ScanAhead") != 0) s.m_StopKeyLatch[0] = false;
  m_StopArgument = startMode;
  m_ContinuousRun = TagLong(*this, "ScanAhead") != 0;
  s.m_PageLoopRunning = true;
  CheckFrontBackSameCondition();
  if (!s.m_bReSamplingNotErase) {
    s.m_lDetectJobSep = TagLong(*this, "DetectJobSep");
    s.m_lDocumentPlace = TagLong(*this, "DocumentPlace");
  }
  int32_t windows = FrontWindows(*this);
  if (TagLong(*this, "ScanAhead") != 0) {
    windows = -1;
  } else if (TagLong(*this, "ScanType") == kScanTypeDuplexSheet) {
    windows += BackWindows(*this);
  }
  s.m_WindowsPerSheet = windows;
  auto finish = [&](bool failed) {
    // A scan that ends in an error (the empty feeder too) ends the batch; so does the end of a
    // batch scanned ahead.
    if (failed || m_ContinuousRun) ReleaseBatchHold();
    s.m_PageLoopRunning = false;
    m_ContinuousRun = false;
    RestoreDocumentPlace(*this, s.m_lDocumentPlace);
    WriteTraceLog(failed ? "ScanPages Finish (error)" : "ScanPages Finish");
    ClearLogThreadName();
  };
  try {
    SDKDriverBaseC::ScanPages(pages, startMode);
  } catch (int32_t code) {
    if (code == ZIZ_ERR_CANCEL) ClearFrameworkCancel();
    finish(code != 0);
    throw;
  } catch (...) {
    finish(true);
    throw;
  }
  finish(false);
}

bool OxaDriverC::ScanPageLoaded(int32_t flags) {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLogF("ScanPageLoaded START %d", flags);
  ClearFrameworkCancel();
  const int32_t documentPlace = TagLong(*this, "DocumentPlace");
  s.m_CallbackBusy.fetch_or(kBusyPageLoaded, std::memory_order_acq_rel);
  s.m_PageLoadedRunning = true;
  bool locked = false;
  auto fail = [&] {
    if (locked) OxaDeviceUnlock();
    // A page start refused before any scan runs ends the batch for the application.
    if (!s.m_PageLoopRunning) ReleaseBatchHold();
    if (!s.m_PageLoopRunning) RestoreDocumentPlace(*this, documentPlace);
    s.m_PageLoadedRunning = false;
    s.m_CallbackBusy.fetch_and(~kBusyPageLoaded, std::memory_order_acq_rel);
    WriteTraceLog("ScanPageLoaded throw");
  };
  bool result = false;
  try {
    s.m_lCompression = TagLong(*this, "Compression");
    s.m_FrontBackSame = IsFrontBackSameCondition();
    CheckFrontBackSameCondition();
    ResetOnParameterChange();
    OxaDeviceLock();
    locked = true;
    WaitTestUnitReady(-1, -1);
    if (!s.m_PageLoopRunning && s.m_StopKeyLatch[1].load() && TagLong(*this, "ScanAhead") == 0) {
      s.m_StopKeyLatch[1] = false;
      IsisThrow(ZIZ_ERR_NOPAGE);
    }
    result = ScanPageLoadedBody(flags);
    s.m_PageLoadedRunning = false;
    if (!IsScanStateSet(kScanStatePageProcessing)) {
      OxaDeviceUnlock();
      locked = false;
    }
    if (!s.m_PageLoopRunning) RestoreDocumentPlace(*this, documentPlace);
  } catch (...) {
    fail();
    throw;
  }
  s.m_CallbackBusy.fetch_and(~kBusyPageLoaded, std::memory_order_acq_rel);
  WriteTraceLog("ScanPageLoaded END");
  return result;
}

bool OxaDriverC::ScanPageLoadedBody(int32_t argument) {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLogF("_ScanPageLoaded START %d", argument);
  try {
    if (!IsScanStateSet(kScanStatePageProcessing)) pM->m_ReSampling.Clear();
    s.m_LineInfoValid = false;
    s.m_PageCounter = 0;
    if (!s.m_PageLoopRunning) s.m_lLoadedDocumentPlace = TagLong(*this, "DocumentPlace");
    s.m_EngineArgument = argument;
    if (TagLong(*this, "ManualFeedEx") != kManualFeedPanel &&
        TagLong(*this, "DocumentPlace") == kDocumentPlaceFlatbed) {
      IsisThrow(ZIZ_ERR_NOPAGE);
    }
    if (s.m_lTagPreScan == 0) s.m_lTagPreScan = TagLong(*this, "TagPreScan");
    s.m_lDetectJobSep = TagLong(*this, "DetectJobSep");
    CheckNoPageTime(2);
    if (!IsPageImagePending()) s.m_ScanAheadMaxPages = TagLong(*this, "ScanAheadMaxPages");
    BuildWindowAreaTable();
    PageScanCommon(2);
    if (StiDevice().IsSimulated() && platform::ui::GetAsyncKeyState(platform::ui::VK_SHIFT) < 0) {
      IsisThrow(ZIZ_ERR_NOPAGE);
    }
  } catch (int32_t code) {
    WriteTraceLogF("ScanPageLoaded throw %d", code);
    NotifyPanelScanEnd(0);
    SetPanelState(1, 0);
    SendSettingsToPanel(0, 4);
    try {
      InitializeScanner();
    } catch (int32_t) {
      // The page load already failed with its own code.
    }
    pM->m_PageState[0] = PageStateC{};
    pM->m_PageState[1] = PageStateC{};
    pM->m_Direction.Clear();
    pM->m_ReSampling.Clear();
    if (code == ZIZ_ERR_CANCEL) ClearFrameworkCancel();
    pM->m_pWindowAreaTable.clear();
    TraceThrow("ScanPageLoaded", __LINE__, code);
    throw;
  }
  WriteTraceLog("_ScanPageLoaded END");
  return true;
}
