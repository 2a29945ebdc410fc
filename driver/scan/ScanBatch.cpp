// The batch around the pages: batch start and finish, cancel and stop with the application's two
// requests, the scan-state flags, the device's way back to idle, and the bookkeeping that decides
// whether kept page data still fit the settings.
#include <cstdio>
#include <mutex>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/core/UnbuiltOptions.h"
#include "driver/dialogs/PixProfileC.h"
#include "driver/scan/SpineTags.h"
#include "driver/tags/behaviours/TextEnhanceBehaviours.h"
#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/memory/PageMappings.h"
#include "platform/time/Clock.h"

namespace {

constexpr int32_t kInitializeAttempts = 10;
constexpr int32_t kNotReadyWaitMs = 100;
constexpr uint32_t kSettingFileNameMax = 260;
constexpr int32_t kCallerBatchStart = 1;
constexpr int32_t kCallerPageLoaded = 2;


}  // namespace

// ---- Scan state ----

void OxaDriverC::SetScanState(uint32_t set, uint32_t clear) {
  UpdateScannerState(set & kScanStateAll, clear & kScanStateAll);
  if (clear & kScanStatePageProcessing) {
    pM->m_Spine.m_PageByte = false;
    pM->m_PageState[0].ClearInfo();
    pM->m_PageState[1].ClearInfo();
  }
}

bool OxaDriverC::IsScanStateSet(uint32_t bits) const { return (pM->m_ScannerState & bits) == bits; }

bool OxaDriverC::IsScanCallbackBusy() const {
  return (pM->m_Spine.m_CallbackBusy.load(std::memory_order_acquire) & kBusyAnyScanCallback) != 0;
}

// ---- Kept data and the settings ----

bool OxaDriverC::ImageParameterChanged(bool) {
  ScanSpineC& s = pM->m_Spine;
  static constexpr const char* kNames[] = {
      "XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch", "XResolution",
      "YResolution",   "BitsPerSample", "SamplesPerPixel", "ModeEx",        "TagSpreadSize",
      "TagRotationPage", "TagPreScan",  "TagDeleteHole",  "WindowCountFront", "WindowCountBack",
      "RecognizeDirection", "Compression"};
  ImageParameterKeyC now;
  for (size_t i = 0; i < std::size(kNames); ++i) {
    const SDKTagBaseC* tag = FindTagByName(kNames[i]);
    if (!tag) continue;
    if (i < 6) {
      // Rationals compare by value: 1/2 and 2/4 are the same area.
      const SDKRatC v = tag->GetRat(0);
      now.Values[i] = v.m_Den ? static_cast<int32_t>(static_cast<int64_t>(v.m_Num) * 12000 / v.m_Den) : 0;
    } else {
      now.Values[i] = tag->GetLong(0);
    }
  }
  now.ScanSide = TagLong(*this, "ScanSide");
  WriteTraceLogF("DataErase pM->m_NowImageParameter.nScanSide = %d", now.ScanSide);
  WriteTraceLogF("DataErase pM->m_LastImageParameter.nScanSide = %d", s.m_LastImageParameters.ScanSide);
  const bool changed = !s.m_LastImageParametersValid || !(now == s.m_LastImageParameters) ||
                       s.m_LastImageParameters.ScanSide == 32;
  s.m_LastImageParameters = now;
  s.m_LastImageParametersValid = true;
  return changed;
}

void OxaDriverC::ClearPageImageBuffers(bool front, bool back) {
  ClearPageBuffers(front, back);
  if (front) pM->m_Spine.m_Replay[0].Clear();
  if (back) pM->m_Spine.m_Replay[1].Clear();
}

bool OxaDriverC::DataErase(bool checkParameters, bool front, bool back) {
  const bool result = checkParameters ? ImageParameterChanged(false) : true;
  if (front && result) {
    WriteTraceLog("DataErase  -->>  Front Data Erase");
    ClearPageImageBuffers(true, false);
  }
  if (back && result) {
    WriteTraceLog("DataErase  -->>  Back Data Erase");
    ClearPageImageBuffers(false, true);
  }
  if (checkParameters && result) ObjectPosition(0);
  return result;
}

void OxaDriverC::ResetOnParameterChange() {
  if (!ImageParameterChanged(false)) return;
  DataErase(false, true, true);
  pM->m_PageState[0] = PageStateC{};
  pM->m_PageState[1] = PageStateC{};
  pM->m_ReSampling.Clear();
  pM->m_PendingSides.Reset();
  pM->m_PageProcessingSides.Reset();
  pM->m_Direction.Clear();
  InitializeScanner();
}

bool OxaDriverC::IsPageImagePending() const {
  return pM->m_Spine.m_Replay[0].Pending || pM->m_Spine.m_Replay[1].Pending;
}

void OxaDriverC::BuildWindowAreaTable() {
  if (!pM->m_pWindowAreaTable.empty()) return;
  SaveScanAreas();
}

bool OxaDriverC::CheckNoPageTime(int32_t caller) {
  ScanSpineC& s = pM->m_Spine;
  if (IsPageImagePending()) return false;
  if (caller != kCallerBatchStart && caller != kCallerPageLoaded) return false;
  if ((TagLong(*this, "ScanAhead") & 0xFF) != 0) return false;
  // A Stop the stop checks marked while the last page was scanned and that no feed wait or page
  // check took since: it ends the application's next request while it is fresh, and is forgotten
  // after MaxTime. Either way it never reaches a later feeding wait.
  if (!s.m_StopPending.load() && !m_StopAfterPage.load()) return false;
  const uint32_t elapsed = platform::GetClock().TickCount() - s.m_LastPageTick[0].load();
  s.m_StopPending = false;
  m_StopAfterPage = false;
  if (elapsed / 100 <= static_cast<uint32_t>(TagLong(*this, "MaxTime"))) {
    TraceThrow("ScanBatchStart", __LINE__, ZIZ_ERR_NOPAGE);
    IsisThrow(ZIZ_ERR_NOPAGE);
  }
  return false;
}

// ---- The device back to idle ----

void OxaDriverC::InitializeScanner() {
  WriteTraceLog("SCSI InitializeScanner Start");
  for (int32_t attempt = 0; attempt < kInitializeAttempts; ++attempt) {
    WriteTraceLog("SCSI InitializeScanner Start While Loop");
    try {
      if (const int32_t code = TestUnitReady()) IsisThrow(code);
      ObjectPosition(0);
      SetScanState(0, kScanStateAll);
      WriteTraceLog("SCSI InitializeScanner Break While Loop");
      break;
    } catch (int32_t code) {
      if (code != kErrNotReady) {
        WriteTraceLog("SCSI InitializeScanner Break Wihle Loop");
        throw;
      }
      WriteTraceLog("SCSI InitializeScanner TestUnitReady Not Ready");
      platform::GetClock().SleepMs(kNotReadyWaitMs);
    }
  }
  WriteTraceLog("SCSI InitializeScanner End");
}

void OxaDriverC::InitializeVariables() {
  ScanSpineC& s = pM->m_Spine;
  s.m_bDuplex = false;
  s.m_PageByte = false;
  pM->m_ReSampling.Clear();
  s.m_bStopIssued = false;
  s.m_StopPending = false;
  m_StopAfterPage = false;
  s.m_lTagPreScan = 0;
  s.m_BlankSkipSheetRead = false;
  s.m_bFrontSide = true;
  pM->m_ReadingBackSide = false;
  ClearPageImageBuffers(true, true);
  SetScanState(0, kScanStateAll);
}

// ---- Batch start and finish ----

void OxaDriverC::ScanBatchStartBody(int32_t argument) {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLog("ScanBatchStart Start");
  if (const UnbuiltOptionC* option = UnbuiltOptionOn(*this)) {
    WriteTraceLogF("%s is %d, which the driver cannot do yet: no sheet is fed", option->name,
                   TagLong(*this, option->name, option->only));
    TraceAndThrow("ScanBatchStart", __LINE__, kErrOptionNotBuilt);
  }
  // A settings file may bring a mode the set refuses.
  if (const int32_t mode = TagLong(*this, "FilterTextEnhancedMode");
      TagOn(*this, "FilterTextEnhancedEx") && !IsTextEnhancedModeDone(mode)) {
    WriteTraceLogF("FilterTextEnhancedMode is %d, which this model has no binariser for: no sheet is fed", mode);
    TraceAndThrow("ScanBatchStart", __LINE__, ERR_BAD_ARGUMENT);
  }
  if (!TwoSidedSkipCanDeliver()) TraceAndThrow("ScanBatchStart", __LINE__, kErrOptionNotBuilt);
  s.m_lCompression = TagLong(*this, "Compression");
  ResetOnParameterChange();
  if (TagLong(*this, "ManualFeedEx") != 0 && pM->m_ManualFeedPanelWait.m_Value != -1) {
    SetTagAllWindows(*this, "DocumentPlace", pM->m_ManualFeedPanelWait.m_Value);
  }
  const std::string section = SDKGetModuleName();
  if (PixProfile().GetInt(section.c_str(), "SaveSettings", 0) != 0) {
    char file[kSettingFileNameMax + 1] = "";
    PixProfile().GetString(section.c_str(), "SettingFileName", "", file, sizeof file);
    if (file[0]) TagSaveFile(section.c_str(), file);
  }
  CommandStatistics().Clear();
  // A parameter file changed since the last batch takes effect with this one.
  LoadBlankSkipParams();
  if (!IsScanStateSet(kScanStatePageProcessing)) {
    pM->m_ReSampling.Clear();
    // A batch's first sheet is scanned from its front: a two-sided batch whose kept sheet was read
    // again ends on the back, and the next batch would scan a back a one-sided sheet has not.
    s.m_bFrontSide = true;
    pM->m_ReadingBackSide = false;
  }
  s.m_FrontBackSame = IsFrontBackSameCondition();
  s.m_PageSent = false;
  s.m_PageCounter = 0;
  s.m_EngineArgument = argument;
  pM->m_pWindowAreaTable.clear();
  s.m_dwBatchStartTick = platform::GetClock().TickCount();
  if (s.m_lTagPreScan == 0) s.m_lTagPreScan = TagLong(*this, "TagPreScan");
  CheckNoPageTime(kCallerBatchStart);
  if (!IsPageImagePending()) s.m_ScanAheadMaxPages = TagLong(*this, "ScanAheadMaxPages");
  s.m_lDetectJobSep = TagLong(*this, "DetectJobSep");
  BuildWindowAreaTable();
  s.m_BatchPageIndex = 0;
  s.m_FirstPageStarted = false;
  try {
    PageScanCommon(1);
  } catch (int32_t code) {
    if (code == ZIZ_ERR_CANCEL) ClearFrameworkCancel();
    throw;
  }
  WriteTraceLog("ScanBatchStart END");
}

void OxaDriverC::ScanBatchFinishBody(int32_t argument) {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLog("ScanBatchFinish Start");
  const bool wasFinishing = s.m_bScanBatchFinish.exchange(true);
  std::lock_guard<std::recursive_mutex> lock(s.m_csBatchFinish);
  struct Restore {
    ScanSpineC& s;
    bool value;
    ~Restore() { s.m_bScanBatchFinish = value; }
  } restore{s, wasFinishing};

  // Batch finish ends a batch whatever its device does: every step's error is traced and
  // swallowed, so that a failed unload never turns a finished stack into a failed scan.
  auto quietly = [&](const char* what, auto step) {
    try {
      step();
    } catch (int32_t code) {
      WriteTraceLogF("%s throw %d and ScanBatchFinish catch it", what, code);
    }
  };

  s.m_FrontBackSame = false;
  s.m_LineInfoValid = false;
  const bool processing = IsScanStateSet(kScanStatePageProcessing);
  if (!processing) {
    if (s.m_EjectFlag) quietly("ObjectPosition", [&] { ObjectPosition(0); });
    pM->m_ReSampling.Clear();
    pM->m_PageState[0].ClearInfo();
    pM->m_PageState[1].ClearInfo();
  }
  CommandStatistics().Clear();
  const bool duplex = s.m_bDuplex;
  if (!s.m_bReSamplingNotErase) {
    if (s.m_bScanAhead || !duplex || !IsLastSide()) {
      SetScanState(0, kScanStateAll);
      if (s.m_EjectFlag) quietly("ObjectPosition", [&] { ObjectPosition(0); });
      pM->m_ReSampling.Clear();
    }
  }
  if (s.m_bScanAhead) {
    s.m_StopKeyLatch[0] = false;
    s.m_StopKeyLatch[1] = false;
  }
  pM->m_pWindowAreaTable.clear();
  if (!s.m_bReSamplingNotErase) {
    pM->m_Direction.Clear();
    pM->m_PageState[0] = PageStateC{};
    pM->m_PageState[1] = PageStateC{};
  }
  if (!s.m_bScanAhead && s.m_bReSamplingNotErase) {
    SDKDriverBaseC::ScanBatchFinish(argument);
    WriteTraceLog("ScanBatchFinish End (m_bReSamplingNotErase is true)");
    return;
  }
  NotifyPanelScanEnd(0);
  const bool keepDevice = !pM->m_ReSampling.m_Active && duplex && (TagLong(*this, "TagReadPage") & 4) != 0 &&
                          IsLastSide();
  if (!keepDevice) quietly("InitializeScanner", [&] { InitializeScanner(); });
  if (s.m_bStopIssued) {
    quietly("DataErase", [&] { DataErase(false, true, true); });
    ClearPageImageBuffers(true, true);
    s.m_bStopIssued = false;
  }
  SetPanelState(1, 0);
  SendSettingsToPanel(0, 4);
  if (s.m_lLastError == ZIZ_ERR_NOPAGE) {
    // The keys pressed while the feeder ran empty are read off, so that none starts the next batch.
    quietly("GetReadPanel", [&] { (void)GetReadPanel(); });
    s.m_StartKeyLatch = false;
    s.m_StopKeyLatch[0] = false;
    s.m_StopKeyLatch[1] = false;
    SetScanStopRequest(false);
  }
  WriteTraceLog("m_NoPageTimer.ClearTimer()");
  pM->m_NoPageTimer.m_Armed = false;
  pM->m_NoPageTimer.m_StartTick = 0;
  WriteTraceLog("m_ManualFeedPanelWait.ClearTimer()");
  pM->m_ManualFeedPanelWait.m_Active = false;
  pM->m_ManualFeedPanelWait.m_Value = -1;
  pM->m_ManualFeedPanelWait.m_SecondValue = -1;
  SDKDriverBaseC::ScanBatchFinish(argument);
  if (!s.m_bReSamplingNotErase) {
    SetTagAllWindows(*this, "DetectJobSep", s.m_lDetectJobSep);
    quietly("PutBuffer", [&] {
      std::unique_ptr<SDKMsgC> item = std::make_unique<SDKMsgTagLongC>(ISIS_TAG_DETECT_JOB_SEP, s.m_lDetectJobSep);
      PutBuffer(&ScanQueue(), item);
    });
    s.m_lDetectJobSep = 0;
  }
  if (s.m_pAutoColor && !IsScanStateSet(kScanStatePageProcessing)) {
    WriteTraceLog("ImageSkip AutoColorClass Batch Finish Proc");
    s.m_pAutoColor.reset();
    WriteTraceLog("ImageSkip AutoColorClass Delete Class");
  }
  // Scanning page by page, every side is a batch of its own: the next one reuses the page memory
  // this one touched (a fresh page costs a fault per 4 KiB), up to what a duplex colour sheet
  // keeps in flight. Closing the driver gives back the rest.
  constexpr size_t kKeptBetweenBatches = size_t{128} << 20;
  platform::memory::TrimKeptMappings(kKeptBetweenBatches);
  WriteTraceLog("ScanBatchFinish End");
}

// ---- Cancel and stop ----

void OxaDriverC::ScanCancelBody(int32_t argument) {
  WriteTraceLog("ScanCancel Start");
  SDKDriverBaseC::ScanCancel(argument);
  ScanCancelCommon();
  WriteTraceLog("ScanCancel End");
  TraceThrow("ScanCancel", __LINE__, ZIZ_ERR_CANCEL);
  IsisThrow(ZIZ_ERR_CANCEL);
}

void OxaDriverC::AbortScan() {
  // The application ended or cleared the scan: the batch is over, also between two pages.
  struct Release {
    OxaDriverC& driver;
    ~Release() { driver.ReleaseBatchHold(); }
  } release{*this};
  SDKDriverBaseC::AbortScan();
}

void OxaDriverC::SetScanCancel() {
  WriteTraceLog("Set ScanCancel Start");
  SDKDriverBaseC::SetScanCancel();
  WriteTraceLog("Set ScanCancel End");
}

void OxaDriverC::ScanStopBody(int32_t argument) {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLog("ScanStop Start");
  SDKDriverBaseC::ScanStop(argument);
  SetScanStop();
  if (s.m_bScanAhead) {
    StopBatch();
    s.m_bStopIssued = true;
    SetScanStopRequest(true);
    s.m_StopKeyLatch[0] = false;
  }
  WriteTraceLog("ScanStop End");
}

void OxaDriverC::SetScanStop() {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLog("Set SetScanStop Start");
  if (s.m_bScanBatchFinish.load(std::memory_order_acquire)) {
    WriteTraceLog("Set SetScanStop is skipped because m_bScanBatchFinish");
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(s.m_csBatchFinish);
  SDKDriverBaseC::SetScanStop();
  if (IsScanThreadRunning()) {
    WriteTraceLog("m_bScanning = true");
    if (s.m_bScanAhead) {
      try {
        StopBatch();
      } catch (int32_t code) {
        // The stop request stands; the device's answer is the scan thread's to see.
        WriteTraceLogF("StopBatch throw %d", code);
      }
    }
    s.m_StopKeyLatch[0] = true;
  }
  WriteTraceLog("Set SetScanStop End");
}
