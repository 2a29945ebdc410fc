// The page start: the pre-step, the batch separation, the scan conditions, the feed and the SCAN
// of a sheet, and the first read of a page with the patch-code batch partition.
//
// A new sheet gets its commands in this order: OBJECT POSITION (the feed), TEST UNIT READY and
// MODE SELECT, SET WINDOW of the front and (duplex) of the back, DEFINE SCAN MODE, INQUIRY of the
// vendor page, RESERVE UNIT, SCAN.
#include "driver/commands/CommandCore.h"
#include "driver/commands/ScanSetupTags.h"
#include "driver/commands/SenseTable.h"
#include "driver/commands/VendorInquiry.h"
#include "driver/core/DriverTagValues.h"
#include "driver/scan/SpineTags.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/filter/MultiScanList.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/scan/ReSamplingDecision.h"
#include "driver/scan/ScanSpineState.h"
#include "framework/SDKErrors.h"
#include "framework/datapath/SDKDataPathTags.h"
#include "framework/device/SDKDevC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/time/Clock.h"
#include "platform/ui/KeyState.h"

namespace {

constexpr int32_t kTagProcessThisPage = 2099;
constexpr int32_t kTagJobSepDetected = 1448;
constexpr int32_t kTagNextPageSeparation = 2180;
constexpr int32_t kFeedLoad = 1;
constexpr int32_t kFeedAbsolute = 2;
constexpr int32_t kManualFeedPaperCheck = 3;
constexpr uint32_t kPanelStopKey = 0x20000;
constexpr int32_t kNotReadyWaitMs = 100;
constexpr int32_t kScanTypeDuplexSheet = 4;
constexpr int32_t kSeparationAutomatic = 2;
constexpr int32_t kSeparationNextPage = 1;
constexpr int32_t kFeederBothBits = 3;

void QueueTag(OxaDriverC& driver, int32_t number, int32_t value) {
  std::unique_ptr<SDKMsgC> item = std::make_unique<SDKMsgTagLongC>(number, value);
  driver.PutBuffer(&driver.ScanQueue(), item);
}

}  // namespace

// ---- Page start ----

void OxaDriverC::ScanPageStartBody(int32_t argument) {
  ScanSpineC& s = pM->m_Spine;
  const int32_t window = TagLong(*this, "Window");
  WriteTraceLogF("ScanPageStart START  Window=%d", window);
  MeasureAheadonpagescanByScanPageStart();
  s.m_bFrontSide = window >= 0;
  pM->m_ReadingBackSide = !s.m_bFrontSide;
  // The kept sheet's last side: its finish ends the sheet.
  if (IsLastSide()) pM->m_PageProcessingRequest = 0;
  s.m_WindowReScanned = false;
  s.m_lLastError = 0;
  if (IsScanCancelRequested()) IsisThrow(ZIZ_ERR_CANCEL);
  PreScanPageStart(argument);
  WriteTraceLog("ScanPageStart  StopCheck");
  CheckStopRequest(3);
  if (ScanPageStartBatchSep() == 1) return;
  WriteTraceLog("ScanPageStart  ScanPageInitialize");
  // A page finished on the scan thread (a folded sheet's merge) is not filtered again.
  const bool finished = pM->m_PageImageState.ImageFilterDone;
  const bool filtered = !(s.m_PatchCode || IsAutoColorTransfer() || finished);
  QueueTag(*this, kTagProcessThisPage, filtered ? 1 : 0);
  // The filter stage works on gray as the device sends it and inverts it once on its way out; a
  // page it passes untouched is inverted by the data path.
  QueueTag(*this, sdktag::kPolarityToTaker, filtered && ScanOptions().firstCustomStage ? 1 : 0);
  if (StiDevice().IsSimulated()) {
    if (platform::ui::GetAsyncKeyState(platform::ui::VK_SHIFT) < 0) IsisThrow(ZIZ_ERR_NOPAGE);
    if (platform::ui::GetAsyncKeyState(platform::ui::VK_MENU) < 0) IsisThrow(kErrPaperJam);
  }
  WriteTraceLog("ScanPageStart END");
}

void OxaDriverC::PreScanPageStart(int32_t argument) {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLog("PreScanPageStart START");
  s.m_EngineArgument = argument;
  s.m_PatchCode = false;
  s.m_TwainSepRequested = false;
  s.m_TwainSepHandled = false;
  s.m_PageBitsPerSample = TagLong(*this, "BitsPerSample", 1);
  pM->m_PageImageState = PageImageStateC{};
  WriteTraceLog("PreScanPageStart END");
}

int32_t OxaDriverC::ScanPageStartBatchSep() {
  ScanSpineC& s = pM->m_Spine;
  if (!s.m_BatchSepPending) PageScanCommon(3);
  if (!s.m_BatchSepPending) return 0;
  const int32_t window = TagLong(*this, "Window");
  if (window == 0 || window == FrontWindows(*this) || TagOn(*this, "DetectPageType")) {
    s.m_BatchSepPending = false;
    s.m_BatchSepHandled = true;
  }
  HandleBatchSep(1);
  WriteTraceLog("ScanPageStart END");
  return 1;
}

void OxaDriverC::CheckFrontBackSameCondition() {
  bool same = IsFrontBackSameCondition();
  if (same && TagLong(*this, "ScanType") == kScanTypeDuplexSheet) {
    for (const char* name : {"ModeEx", "Compression"}) {
      if (TagLongAt(*this, name, 1) != TagLongAt(*this, name, -1)) same = false;
    }
    for (const char* name : {"XResolution", "YResolution"}) {
      const SDKTagBaseC* tag = FindTagByName(name);
      if (!tag) continue;
      SDKRatC front;
      SDKRatC back;
      {
        WindowGuardC guard(*this, 1);
        front = tag->GetRat(0);
      }
      {
        WindowGuardC guard(*this, -1);
        back = tag->GetRat(0);
      }
      if (static_cast<int64_t>(front.m_Num) * back.m_Den != static_cast<int64_t>(back.m_Num) * front.m_Den) same = false;
    }
  }
  pM->m_Spine.m_FrontBackSame = same;
}

// ---- The sheet's scan ----

bool OxaDriverC::StartPageScan(int32_t type, bool retry) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  // The side's page record for the page options; a kept page keeps the record it was read with.
  const bool front = s.m_bFrontSide;
  // A list of an earlier call (one that failed before its page options) is not this sheet's.
  s.m_pSheetList.reset();
  PageImageBufferC* buffer = front ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
  SetPageOffsets(!front, front);
  if (buffer && !buffer->HoldsData()) FillPageParams(buffer->PageParameters(), false, 0, true, 0, 0);
  const bool newSheet = !IsScanStateSet(kScanStatePageProcessing);
  // A sheet that is not being delivered is decided afresh.
  if (newSheet && !IsPageImagePending()) m.m_ReSampling.Clear();
  if (type == kTypePageStart && !retry && m.m_ReSampling.m_Decided && !m.m_ReSampling.m_Active) return true;

  // The list goes on to the page options (the sheet's extra images).
  s.m_pSheetList.reset(new CMultiScanList());
  CMultiScanList& list = *s.m_pSheetList;
  {
    CTIP page;
    page.RegisterMultiScan(&list, this);
  }
  if (!DecideReSampling(&list)) return true;
  if (!newSheet) return true;
  const bool preScanRuns = TagOn(*this, "TagPreScan") &&
                           !(TagLong(*this, "ScanType") == 0 && (TagLong(*this, "Feeder") & kFeederBothBits) == kFeederBothBits);
  if (!(retry || type == kTypeBatchStart || type == kTypePageStart || preScanRuns ||
        TagLong(*this, "FeederJamless") == 1 || (TagLong(*this, "TagReadPage") & kReadPageBlankSkip) != 0 ||
        m_SeparationKind.load() == kSeparationAutomatic)) {
    return true;
  }
  if (IsPageImagePending()) return true;
  HEAVY_IMAGE heavy;
  GetHeavistImageMulti(heavy);
  ScanPageRequest request;
  GetHeavistImageScan(heavy, &list, request);
  if (m.m_ScannerSeparation.Get() == kSeparationNextPage) m.m_ScannerSeparation.SetThisPage();
  if (s.m_BatchSepPending && type == kTypePageLoaded) return true;
  ScanPageWithMode(&request, 0, -1, false);
  return true;
}

void OxaDriverC::ReScanWindowImage() {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  if (!m.m_ReSampling.m_Active || !IsScanStateSet(kScanStatePageProcessing) || IsPageImagePending()) return;
  // An option's image of the side (the blank test's, the size's) is not the window's.
  const bool front = s.m_bFrontSide;
  const PageImageBufferC* const kept = front ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
  if (kept && kept->HoldsData()) ClearPageImageBuffers(front, !front);
  if (s.m_WindowReScanned) return;
  // A window that page-type detection drops is not read at all.
  if (TagOn(*this, "DetectPageType") && IsAutoColorTransfer()) return;
  // The window's own image: its window kept on the device and a RESCAN of the side; its lines
  // are of the window's geometry, not the last one's.
  ScanPageWithMode(nullptr, 0, -1, false);
  s.m_WindowReScanned = true;
  s.m_LineInfoValid = false;
  s.m_SideRead[s.m_bFrontSide ? 0 : 1].Reset();
}

// ---- The device's set-up of a sheet ----

void OxaDriverC::ScanConditionSetup() {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLog("ScanConditionSetup start");
  if (!IsScanStateSet(kScanStatePageProcessing)) {
    ScanReadPanel();
    if (TagLong(*this, "TagSpreadSize") == 0) {
      s.m_bDuplex = IsDuplexScan(*this) || (TagLong(*this, "TagReadPage") & 2) != 0;
    } else {
      // A folded sheet is one page of two halves: the back is read with the front.
      s.m_bDuplex = TagLong(*this, "DocumentPlace") != 1;
    }
    if (TestUnitReady() == kErrNotReady) platform::GetClock().SleepMs(kNotReadyWaitMs);
    ModeSelect();
  }
  SetWindowParam front;
  front.Side = 0;
  if (s.m_bDuplex) {
    SetWindow(front);
    SetWindowParam back;
    back.Side = 1;
    SetWindow(back);
  } else {
    SetWindowParam one;
    one.Side = s.m_bFrontSide ? 0 : 1;
    SetWindow(one);
  }
  const int32_t scanAhead = TagLong(*this, "ScanAhead");
  DefineScanMode(scanAhead, 0, 0, 0, 0, 0);
  s.m_bScanAhead = scanAhead != 0;
  SetScanState(kScanStateConditionsSet, 0);
  WriteTraceLog("ScanConditionSetup finish");
}

int32_t OxaDriverC::StartFeed(bool waitForPanel, bool modeSelectFirst, bool keep) {
  ScanSpineC& s = pM->m_Spine;
  try {
    if (KeepsSheetOnFeed()) keep = true;
    if (!keep && s.m_NoPaperPending) {
      s.m_NoPaperPending = false;
      IsisThrow(ZIZ_ERR_NOPAGE);
    }
    if (!IsScanStateSet(kScanStatePageProcessing) && TagLong(*this, "ManualFeedEx") == kManualFeedPaperCheck &&
        !GetReadPaperCheck()) {
      IsisThrow(ZIZ_ERR_NOPAGE);
    }
    if (s.m_FeedSkip == 1) return 0;
    // A sheet fed and not yet scanned is not fed again (the page start follows the page load).
    if (s.m_PageByte) return 0;
    if (modeSelectFirst && !IsScanStateSet(kScanStatePageProcessing)) {
      ModeSelect();
      PrepareSimpleWindow();
      ObjectPosition(kFeedAbsolute);
    } else {
      ObjectPosition(kFeedLoad);
    }
    s.m_PageByte = true;
    if (StiDevice().IsSimulated() && TagLong(*this, "ManualFeedEx") != 0 &&
        platform::ui::GetAsyncKeyState(platform::ui::VK_CONTROL) >= 0) {
      IsisThrow(ZIZ_ERR_NOPAGE);
    }
  } catch (int32_t code) {
    if (!waitForPanel || TagLong(*this, "ManualFeedEx") == 0 || !HasScanPanel()) throw;
    const bool separation = TagLong(*this, "DetectJobSep") != 0 && TagLong(*this, "TagBatchPartition") == 2 &&
                            !(IsTwainMode() && s.m_ScanAheadMaxPages == 1);
    NotifyPanelFeedWait(separation);
    const uint32_t keys = WaitPanelFeeding(2, 100);
    NotifyPanelFeedWait(false);
    // The person's Stop is their cancel, not an empty feeder.
    if (keys & kPanelStopKey) IsisThrow(pM->m_Panel.m_WaitStoppedByPerson.load() ? ZIZ_ERR_CANCEL : ZIZ_ERR_NOPAGE);
    (void)code;
  }
  return 0;
}

int32_t OxaDriverC::PageProcessingSet(bool duplex, bool front) {
  if (TagLong(*this, "Gamma") == 1) {
    SendGammaTables();
  } else if ((TagOn(*this, "FilterTextEnhanced") && TagLong(*this, "FilterTextEnhancedMode") == 3) ||
             TagOn(*this, "E_DocumentTag")) {
    SendIdentityTables();
  }
  {
    // The vendor page is read into a scratch record: the device wants it before the SCAN, the
    // driver keeps the limits it read at the start.
    VendorInquiryCDB cdb;
    VendorInquiryData scratch;
    ExecRead(&cdb, static_cast<SDKCmdC*>(&scratch), scratch.GetLength());
  }
  ReserveUnit();
  Scan(duplex, front);
  // A two-sided sheet the device keeps stays one sheet until its last side is finished: the first
  // side's finish keeps the page state (the next page start re-reads the kept sheet instead of
  // scanning the next one), and the last side's finish drops the sheet.
  const bool keptSheet = duplex && pM->m_ReSampling.m_Active;
  pM->m_PageProcessingRequest = keptSheet ? 1 : 0;
  pM->m_LastSide = keptSheet ? 1 : 0;
  SideFlagsC& sides = pM->m_PageProcessingSides;
  if (duplex) {
    WriteTraceLog("Duplex Page Processing Set");
    sides.SetBoth();
  } else if (front) {
    WriteTraceLog("Front Page Processing Set");
    sides.SetFrontOnly();
  } else {
    WriteTraceLog("Back Page Processing Set");
    sides.SetBackOnly();
  }
  SetScanState(kScanStatePageProcessing, 0);
  return 0;
}

int32_t OxaDriverC::HandleBatchSep(int32_t request) {
  if (request == 0 && !IsBatchSepRequested()) return 0;
  pM->m_Spine.m_bScanAhead = TagLong(*this, "ScanAhead") == 1;
  WriteTraceLogF("HandleBatchSep No. %d", TagLong(*this, "DetectJobSep"));
  OnJobSeparator();
  WriteTraceLog("HandleBatchSep() Issue");
  return request;
}

// ---- First read of a page ----

void OxaDriverC::ScanReadFirstData(int32_t) {
  ScanSpineC& s = pM->m_Spine;
  // The page options have re-scanned the kept sheet for their own images: the window's comes last.
  ReScanWindowImage();
  pM->m_ManualFeedPanelWait.m_Active = false;
  pM->m_ManualFeedPanelWait.m_Value = -1;
  if (!s.m_FrontBackSame) {
    s.m_LineInfoValid = false;
  } else if (s.m_bDuplex) {
    SideReadRecordC& from = s.m_SideRead[s.m_bFrontSide ? 0 : 1];
    SideReadRecordC& to = s.m_SideRead[s.m_bFrontSide ? 1 : 0];
    to.TotalBytes = from.TotalBytes;
    to.PieceCount = from.PieceCount;
    to.PieceSize = from.PieceSize;
    to.LastPieceSize = from.LastPieceSize;
  }
  PatchCodeBatchPartitionProc();
}

void OxaDriverC::PatchCodeBatchPartitionProc() {
  ScanSpineC& s = pM->m_Spine;
  if (!s.m_PatchCode) {
    s.m_bReSamplingNotErase = false;
    s.m_PartitionByte = 0;
    return;
  }
  s.m_bReSamplingNotErase = true;
  const bool twain = IsTwainMode();
  const int32_t window = TagLong(*this, "Window");
  const int32_t frontWindows = FrontWindows(*this);
  QueueTag(*this, kTagProcessThisPage, 0);
  WriteTraceLog("PatchCodeBatchPartitionProc: put TAG_JOBSEPDETECTED");
  QueueTag(*this, kTagJobSepDetected, 1);
  if (window == frontWindows) {
    // The separation belongs to the sheet that follows: it travels with the sheet's end.
    std::unique_ptr<SDKMsgC> item = std::make_unique<SDKMsgTagLongC>(kTagNextPageSeparation, 1);
    HeldItems().Put(std::move(item));
  }
  WriteTraceLog("PatchCodeBatchPartitionProc: put TAG_DETECTJOBSEP");
  if (SDKTagBaseC* tag = FindTagByName("DetectJobSep")) SetLongForWindows(tag, 0, 2, kAllWindows);
  QueueTag(*this, ISIS_TAG_DETECT_JOB_SEP, 2);
  WriteTraceLog("PatchCodeBatchPartitionProc: call HandleBatchSep");
  try {
    SDKDriverBaseC::OnJobSeparator();
  } catch (int32_t code) {
    // The framework's own handling may end the window at once; the partition's code follows.
    if (code != ZIZ_ERR_BATCHSEP) throw;
  }
  if (twain) {
    WriteTraceLog("PatchCodeBatchPartitionProc: throw ZIZ_ERR_ENDZONE");
    TraceThrow("ScanReadData", 1245, ZIZ_ERR_ENDZONE);
    IsisThrow(ZIZ_ERR_ENDZONE);
  }
  WriteTraceLog("PatchCodeBatchPartitionProc: throw ZIZ_ERR_BATCHSEP");
  TraceThrow("ScanReadData", 1241, ZIZ_ERR_BATCHSEP);
  IsisThrow(ZIZ_ERR_BATCHSEP);
}
