// The page options of a sheet, in their fixed order: the size notice, pre-scan, blank-page skip,
// scanning ahead, the sheet's extra images, page-type detection and folded sheets.
//
// Several options read the sheet a second time from the device's memory (the re-sampling pass)
// where the device keeps the sheet (a sheet that gives more images than it has sides); otherwise
// they work on the sheet read once into the page buffers.
#include <array>
#include <utility>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/core/UnbuiltOptions.h"
#include "driver/core/WindowGuardC.h"
#include "driver/filter/MultiScanList.h"
#include "driver/panel/OperatorPanel.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/scan/ScanSpineState.h"
#include "driver/scan/SpineTags.h"
#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/queue/SDKMsgC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisAbi.h"
#include "platform/folders/Folders.h"

namespace {

constexpr int32_t kAutoSizeMethodDetectWidth = 1;
constexpr int32_t kFeederBothBits = 3;
constexpr int32_t kPrescanModeDeliver = 1;
constexpr uint32_t kScanStatePreScanDone = 0x0800;
constexpr int32_t kTagPreScan = 1807;
constexpr int32_t kWholePageMode = 5;
// The scan-state bits a dropped sheet clears so that the next one is fed and scanned.
constexpr uint32_t kScanStateNextSheet = 0x0B21;

// Re-scan notice stages.
enum Notice : int32_t {
  kNoticeDirection = 7,
  kNoticeSize = 200,
  kNoticeBlankSkipDone = 400,
  kNoticeBlankSkipCode = 600,
  kNoticeAhead = 800,
};

bool IsBlankSkipRead(const OxaDriverC& driver) { return (TagLong(driver, "TagReadPage") & kReadPageBlankSkip) != 0; }

// The page a pre-scan keeps: held and whole.
bool HoldsPage(const PageImageBufferC* buffer) { return buffer && buffer->HoldsData(); }

// A page is processed with its own side's measurements: a side that goes out in the other side's
// page takes its measurements there, and the other side, if it follows, takes the page's.
void CrossSideMeasurements(DriverMembersC& m) {
  std::swap(m.m_DeskewInfo[0], m.m_DeskewInfo[1]);
  std::swap(m.m_PageState[0], m.m_PageState[1]);
  std::swap(m.m_DetectedArea[0], m.m_DetectedArea[1]);
  std::swap(m.m_DetectedRect[0], m.m_DetectedRect[1]);
}

// The blank test's verdict on a sheet, traced as the skip's log reads it; a read that fails is
// traced and passed on.
template <class Judge>
bool JudgedBlank(ScanSpineC& s, Judge judge) {
  bool blank = false;
  try {
    blank = judge();
  } catch (...) {
    WriteTraceLog("WhitePaperSkip Read Error");
    throw;
  }
  s.m_BlankPage = blank;
  WriteTraceLog(blank ? "WhitePaperSkip return blank page" : "WhitePaperSkip return not blank page");
  return blank;
}

}  // namespace

bool OxaDriverC::IndispensablePictureProc(int32_t type) {
  ScanSpineC& s = pM->m_Spine;
  WriteTraceLog("IndispensablePictureProc");
  // The sheet's list from its page scan: MultiScanMain takes it over when it hands it on.
  std::unique_ptr<CMultiScanList> holder(s.m_pSheetList.release());
  CMultiScanList* list = holder.get();
  const bool front = s.m_bFrontSide;

  // The size notice.
  const bool detectWidthPass = TagOn(*this, "TagAutoSize") &&
                               TagLong(*this, "TagAutoSizeMedthod") == kAutoSizeMethodDetectWidth &&
                               !IsBlankSkipRead(*this);
  const bool preScan = TagOn(*this, "TagPreScan");
  if (!IsReSamplingWindow(0) && !pM->m_ReSampling.m_Active && !preScan && TagOn(*this, "TagAutoSize") &&
      type == kTypePageStart) {
    // The size notice reads the sheet: it must have been scanned first.
    if (!IsScanStateSet(kScanStateConditionsSet) && !IsScanStateSet(kScanStatePageProcessing)) StartSheetScan();
    SizeNoticeStep();
  } else if (!IsReSamplingWindow(0) && !detectWidthPass) {
    // The size image is re-scanned over the kept pre-scan page; without that re-scan the kept
    // page is the page itself and stays.
    if (preScan && ReScanNotice(list, kNoticeSize, 1)) {
      RestoreScanArea(CurrentAreaWindow(), TagDpi(*this, "XResolution"), TagDpi(*this, "YResolution"));
      DataErase(false, front, !front);
    }
  } else if (type != kTypePageLoaded && ReScanNotice(list, kNoticeSize, 0)) {
    RestoreScanArea(CurrentAreaWindow(), TagDpi(*this, "XResolution"), TagDpi(*this, "YResolution"));
  }

  PreScanFunction(type);
  if (IsBlankSkipRead(*this)) {
    BlankSkipFunction(type);
  } else if (type == kTypePageStart) {
    ReScanNotice(list, kNoticeBlankSkipDone, 0);
  }
  ScanNextPageAhead(type);
  ReScanNotice(list, kNoticeAhead, 0);
  if (type == kTypePageStart) {
    ReScanNotice(list, kNoticeDirection, 0);
    MultiScanMain(holder, false);
  } else {
    holder.reset();
  }
  list = holder.get();

  // Page-type detection: of the page's windows only the one that suits the page goes on.
  if (pM->m_ReSampling.m_Active && IsScanStateSet(kScanStatePageProcessing) && TagOn(*this, "DetectPageType") &&
      type == kTypePageStart) {
    AutoColorProc();
    AutoColorC* const autoColor = s.m_pAutoColor.get();
    if (IsAutoColorTransfer()) {
      WriteTraceLog("AutoColorMode : This page is skipped.");
      return true;
    }
    if (autoColor && !autoColor->m_PageSent) {
      WriteTraceLog("AutoColorMode : This page is scan.");
      ScanNextPageAhead(kTypePageStart);
      autoColor->m_PageSent = true;
    } else {
      WriteTraceLog("AutoColorMode : dame.");
    }
  } else {
    ScanNextPageAhead(type);
    if (type != kTypePageStart) return true;
  }
  SpreadSizeMain(kTypePageStart, list, list != nullptr);
  return true;
}

// ---- Pre-scan ----

void OxaDriverC::PreScanFunction(int32_t type) {
  if (TagLong(*this, "TagPreScan") == 0) return;
  if (type != 1 && type != kTypePageStart && TagLong(*this, "ScanType") == 0 &&
      (TagLong(*this, "Feeder") & kFeederBothBits) == kFeederBothBits) {
    return;
  }
  WriteTraceLog("PreScanFunction Start");
  VedAvaviC* const panel = Panel();
  if (!panel || panel->GetWindowHandle(1) == 0) {
    SetTagAllWindows(*this, "TagPreScan", 0);
    WriteTraceLog("PreScanFunction End(Prescan isn't done.)");
    return;
  }
  const int32_t mode = TagLong(*this, "PrescanMode");
  // A sheet the pre-scan kept becomes the first page of the batch.
  bool kept = false;
  const struct {
    const PageImageBufferC* buffer;
    const char* line;
  } sides[] = {
      {pM->m_pPageFrontImageBuffer.get(), "m_pPageFrontImageBuffer : PrescanMode = %d"},
      {pM->m_pPageBackImageBuffer.get(), "m_pPageBackImageBuffer : PrescanMode = %d"},
  };
  for (const auto& side : sides) {
    if (!HoldsPage(side.buffer)) continue;
    kept = true;
    if (mode == kPrescanModeDeliver) {
      SetTagAllWindows(*this, "TagPreScan", 0);
      std::unique_ptr<SDKMsgC> item = std::make_unique<SDKMsgTagLongC>(kTagPreScan, 0);
      PutBuffer(&ScanQueue(), item);
    } else {
      WriteTraceLogF(side.line, mode);
      return;
    }
  }
  if (kept) return;

  SetPanelState(2, 1);
  PanelPrescan();
  if (mode == kPrescanModeDeliver) {
    SetTagAllWindows(*this, "TagPreScan", 0);
  } else {
    WriteTraceLogF("m_pPageBackImageBuffer : PrescanMode = %d", mode);
  }
  SetScanState(kScanStatePreScanDone, 0);
  pM->m_ManualFeedPanelWait.Start(TagLong(*this, "DocumentPlace"), type);
  WriteTraceLog("PreScanFunction End");
}

// ---- Blank-page skip ----

bool OxaDriverC::LoadBlankSkipParams() {
  return ::LoadBlankSkipParams(pM->m_Spine.m_BlankSkipParams, platform::folders::SharedFiles() / "OxaScanParam.dat",
                               SDKGetModuleName());
}

void OxaDriverC::BlankSkipFunction(int32_t type) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  const int32_t window = TagLong(*this, "Window");
  if (window >= 2 || window <= -2 || !IsBlankSkipRead(*this)) return;
  WriteTraceLog("BlankSkipFunction Start");
  const int32_t side = s.m_bFrontSide ? 0 : 1;
  const bool twoSided = IsDuplexScan(*this);
  if (m.m_ReSampling.m_Active) {
    // The kept sheet was judged whole at its first page.
    if (m.m_BlankSkip[side].Done) {
      WriteTraceLog("BlankSkipFunction return lpWindow");
      return;
    }
    BlankSkipKeptSheet(type);
    m.m_BlankSkip[0].Done = 1;
    if (twoSided) m.m_BlankSkip[1].Done = 1;
    return;
  }
  // On the two-sided scan a page's side is not its window's: a page with no side kept to deliver
  // reads the next sheet, whatever its window was marked.
  const auto holds = [](const PageImageBufferC* buffer) { return buffer && buffer->HoldsData(); };
  const bool held = holds(m.m_pPageFrontImageBuffer.get()) || holds(m.m_pPageBackImageBuffer.get());
  // A sheet read ahead into the buffers while the last page went out is not judged yet, whatever
  // this page's window was marked.
  const bool unjudged = twoSided && ReadsSheetSidesWhole() &&
                        ((holds(m.m_pPageFrontImageBuffer.get()) && !s.m_BlankJudged[0]) ||
                         (holds(m.m_pPageBackImageBuffer.get()) && !s.m_BlankJudged[1]));
  if (m.m_BlankSkip[side].Done && (!twoSided || held) && !unjudged) {
    WriteTraceLog("BlankSkipFunction return lpWindow");
    return;
  }

  // One sheet after the other is read whole and tested, until one that is not blank or an empty
  // feeder: a blank sheet is dropped and the next is read in its place.
  for (;;) {
    if (!holds(m.m_pPageFrontImageBuffer.get()) && !holds(m.m_pPageBackImageBuffer.get())) {
      if (IsScanCancelRequested()) IsisThrow(ZIZ_ERR_CANCEL);
      try {
        // A dropped sheet took its page record with it.
        StartPageScan(type, false);
        // The last sheet was read to its end: without scan-ahead the next one needs its own SCAN;
        // in BATCH with a count of sheets, so does the sheet after the count when a dropped sheet
        // took a place in it (its last page is then not the engine's).
        if (s.m_BlankSkipSheetRead && TagLong(*this, "ScanAhead") == 0) SetScanState(0, kScanStateNextSheet);
        const ScanSetupStateC& batch = m.m_ScanSetup;
        if (batch.m_LastBatchBit && batch.m_SheetDroppedInBatch && batch.m_BatchCount > 0 &&
            batch.m_SheetsReadInBatch >= batch.m_BatchCount) {
          // The new batch feeds no sheet past the engine's last page: a sheet fed is read ahead.
          m.m_ScanSetup.m_BatchPagesLeft = s.m_ScanAheadMaxPages;
          SetScanState(0, kScanStateNextSheet);
        }
        if (!IsScanStateSet(kScanStateConditionsSet) && !IsScanStateSet(kScanStatePageProcessing)) StartSheetScan();
        ReadPageToBuffers(kWholePageMode);
      } catch (int32_t code) {
        if (code == ZIZ_ERR_ENDZONE) s.m_BlankSkipSheetRead = true;
        if (code != ZIZ_ERR_ENDZONE) {
          // An empty feeder ends this batch only: the latch would refuse the next batch's first
          // sheet too.
          TraceThrow("BlankSkipFunction", __LINE__, code);
          throw;
        }
      }
    }
    const bool sidesWhole = twoSided && ReadsSheetSidesWhole();
    // The sheet is new to this page when a side it holds is not judged yet.
    const bool newSheet = sidesWhole && ((holds(m.m_pPageFrontImageBuffer.get()) && !s.m_BlankJudged[0]) ||
                                         (holds(m.m_pPageBackImageBuffer.get()) && !s.m_BlankJudged[1]));
    if (!JudgedBlank(s, [&] { return sidesWhole ? !KeepSidesWithContent() : SheetIsBlank(); })) {
      // The sheet's front goes first, in this page whatever its side; its back, when kept too,
      // in the next page, which is the other side's. A sheet read ahead while the last page went
      // out is judged before this page takes its side: while its front is still held, its
      // measurements follow the side the page takes.
      const int32_t first = holds(m.m_pPageFrontImageBuffer.get()) ? 0 : 1;
      if ((newSheet || (sidesWhole && first == 0)) && (first != side) != s.m_MeasurementsCrossed) {
        CrossSideMeasurements(m);
        s.m_MeasurementsCrossed = !s.m_MeasurementsCrossed;
      }
      break;
    }
    // The sheet is gone; the next one is measured anew (its corners and size, not the dropped
    // sheet's). Without BATCH the device's scan ended with the sheet: the next needs its own SCAN.
    // In BATCH the device goes on to the next sheet and may have read it already: a new SCAN
    // would start a new batch and lose it.
    if (!m.m_ScanSetup.m_LastBatchBit) SetScanState(0, kScanStateNextSheet);
    m.m_ScanSetup.m_SheetDroppedInBatch = true;
    PageProcessingDone(kNoticeBlankSkipCode);
  }
  m.m_BlankSkip[side].Done = 1;
}

void OxaDriverC::BlankSkipKeptSheet(int32_t type) {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  // One sheet after the other, until one that is not blank or an empty feeder. A two-sided sheet
  // goes only when both sides are blank: each of its windows' images is the image of its own side,
  // so a blank side cannot leave its page to the next side with content.
  for (;;) {
    const bool twoSided = s.m_bDuplex && IsDuplexScan(*this);
    const bool blank = JudgedBlank(s, [&] {
      return twoSided ? KeptSheetSideBlank(0) && KeptSheetSideBlank(1) : KeptSheetSideBlank(s.m_bFrontSide ? 0 : 1);
    });
    if (!blank) return;
    // The device drops the sides it keeps, then starts the next sheet, which it measures anew.
    if (twoSided) {
      DropKeptSide(true);
      DropKeptSide(false);
    } else {
      DropKeptSide(s.m_bFrontSide);
    }
    // In BATCH the device goes on to the next sheet, which it may have read already, and keeps it
    // as it kept this one: the next re-scan reads it. A new SCAN would start a new batch and lose it.
    const bool batchGoesOn = KeptSheetBatchGoesOn();
    if (!batchGoesOn) {
      SetScanState(0, kScanStateNextSheet);
      m.m_ReSampling.Clear();
    }
    PageProcessingDone(kNoticeBlankSkipCode);
    if (IsScanCancelRequested()) IsisThrow(ZIZ_ERR_CANCEL);
    if (batchGoesOn) continue;
    try {
      StartFeed(false, false, false);
      StartPageScan(type, false);
    } catch (int32_t code) {
      TraceThrow("BlankSkipFunction", __LINE__, code);
      throw;
    }
    // The page's own list came with the page: this one is the same sheet's settings again.
    s.m_pSheetList.reset();
    if (!m.m_ReSampling.m_Active) return;
  }
}

bool OxaDriverC::KeptSheetSideBlank(int32_t side) {
  ScanSpineC& s = pM->m_Spine;
  // The re-scan reads the side the flag names.
  struct SideC {
    bool& flag;
    bool saved;
    ~SideC() { flag = saved; }
  } const restore{s.m_bFrontSide, s.m_bFrontSide};
  s.m_bFrontSide = side == 0;
  if (!ReScanNotice(nullptr, kNoticeBlankSkipCode, 0)) return false;
  bool blank = false;
  try {
    blank = IsKeptSideBlank(side, true);
  } catch (...) {
    ClearPageImageBuffers(side == 0, side == 1);
    throw;
  }
  // The blank test's image is never the window's: the window's own is re-scanned after it.
  ClearPageImageBuffers(side == 0, side == 1);
  return blank;
}

bool OxaDriverC::SheetIsBlank() {
  DriverMembersC& m = *pM;
  // Hole removal needs both sides of the sheet the device keeps: the blank test leaves them there,
  // and the sheet's two sides are dropped together once it is judged blank.
  const bool holes = TagOn(*this, "TagDeleteHole") && TagLong(*this, "DocumentPlace") != 1;
  const bool front = m.m_Spine.m_bFrontSide;
  const PageImageBufferC* const back = m.m_pPageBackImageBuffer.get();
  if (!m.m_Spine.m_bDuplex || !back || !back->HoldsData()) {
    if (WhitePaperSkip() != 1) return false;
    if (holes) {
      DropKeptSide(front);
      DropKeptSide(!front);
    }
    return true;
  }
  // Both sides of a two-sided sheet were read: it goes only when neither side holds anything, so
  // that the application, which counts two sides to a sheet, never gets a side of the next sheet
  // in the place of this one's.
  const PageImageBufferC* const frontBuffer = m.m_pPageFrontImageBuffer.get();
  if (frontBuffer && frontBuffer->HoldsData() && !IsKeptSideBlank(0)) return false;
  if (!IsKeptSideBlank(1)) return false;
  DropKeptSide(front);
  DropKeptSide(!front);
  DataErase(false, true, true);
  return true;
}

void OxaDriverC::DropKeptSide(bool front) {
  DriverMembersC& m = *pM;
  const bool readingBack = m.m_ReadingBackSide;
  m.m_ReadingBackSide = !front;
  try {
    ReSamplingEnd(front);
  } catch (...) {
    m.m_ReadingBackSide = readingBack;
    throw;
  }
  m.m_ReadingBackSide = readingBack;
}

bool OxaDriverC::KeepSidesWithContent() {
  DriverMembersC& m = *pM;
  ScanSpineC& s = m.m_Spine;
  const bool holes = TagOn(*this, "TagDeleteHole") && TagLong(*this, "DocumentPlace") != 1;
  bool kept = false;
  // The front first: a side with content is never dropped, a blank one never delivered; each is
  // judged once, on the page it is first seen by.
  for (const int32_t side : {0, 1}) {
    PageImageBufferC* const buffer = side == 0 ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
    if (!buffer || !buffer->HoldsData()) continue;
    if (!s.m_BlankJudged[side]) {
      s.m_BlankJudged[side] = true;
      if (IsKeptSideBlank(side)) {
        WriteTraceLog(side == 0 ? "WhitePaperSkip: blank front dropped" : "WhitePaperSkip: blank back dropped");
        // The device drops its copy side by side, unless hole removal still needs the sheet.
        if (!holes) DropKeptSide(side == 0);
        DataErase(false, side == 0, side == 1);
        continue;
      }
    }
    kept = true;
  }
  if (!kept && holes) {
    DropKeptSide(true);
    DropKeptSide(false);
  }
  return kept;
}

bool OxaDriverC::TwoSidedSkipCanDeliver() {
  if (!IsDuplexScan(*this) || !IsBlankSkipRead(*this)) return true;
  // More images than sides: the device keeps the sheet, and each window's image is its own side's.
  if (FrontWindows(*this) + BackWindows(*this) > 2) return true;
  // A side goes in the next page whatever its window, as a blank side leaves its page to the next
  // side with content: the two windows must make the same image, and the sheet's front comes first.
  if (TagLong(*this, "ReverseScanType") != 0) {
    WriteTraceLog("The two-sided blank-page skip delivers the front first: not with ReverseScanType");
    return false;
  }
  if (!SidesMakeTheSameImage()) {
    WriteTraceLog("The two-sided blank-page skip needs the front and back windows alike");
    return false;
  }
  return true;
}

namespace {

// The tag type of a rational value (a TIFF type code).
constexpr int32_t kTagTypeRational = 5;

// The image of a side as its window makes it.
constexpr const char* kSideImageSettings[] = {"ModeEx",      "Compression", "BitsPerSample", "SamplesPerPixel",
                                              "XResolution", "YResolution", "XPosition",     "YPosition",
                                              "ImageWidth",  "ImageLength", "TagAutoSize",   "RecognizeDirection"};
// The settings the two-sided blank-page skip depends on, besides the windows' image.
constexpr const char* kTwoSidedSkipSettings[] = {"ScanType",         "TagBlankSkip",    "TagReadPage",
                                                 "ReverseScanType",  "WindowCountFront", "WindowCountBack"};

}  // namespace

std::optional<OxaDriverC::TwoSidedSkipUndoC> OxaDriverC::BeginTwoSidedSkipGuard(SDKInstanceBlock* block,
                                                                              uint32_t message, intptr_t arg1) {
  const auto id = static_cast<uint16_t>(message);
  if (id != ZIZ_TAG_SET_LONG && id != ZIZ_TAG_SET_ASCII && id != ZIZ_TAG_SET_RATIONAL) return std::nullopt;
  SDKTagBaseC* const tag = FindTag(static_cast<uint16_t>(arg1));
  if (!tag) return std::nullopt;
  bool matters = false;
  for (const char* name : kTwoSidedSkipSettings) matters = matters || FindTagByName(name) == tag;
  for (const char* name : kSideImageSettings) matters = matters || FindTagByName(name) == tag;
  // Only a setting that would break a skip that works now; a settings file restored that breaks it
  // is refused at the batch's start.
  if (!matters || !TwoSidedSkipCanDeliver()) return std::nullopt;
  // The value is set back as it was set, through the tag's own setting, which keeps the tags that
  // follow it (a resolution's image width in pixels) in step.
  TwoSidedSkipUndoC undo;
  undo.arg1 = arg1;
  undo.rational = tag->GetType() == kTagTypeRational;
  if (undo.rational) {
    IsisRational r{0, 1};
    if (CallKitHandleMessage(block, ZIZ_TAG_GET_RATIONAL, arg1, reinterpret_cast<intptr_t>(&r)) < 0) return std::nullopt;
    undo.numerator = r.numerator;
    undo.denominator = r.denominator;
  } else if (CallKitHandleMessage(block, ZIZ_TAG_GET_LONG, arg1, reinterpret_cast<intptr_t>(&undo.value)) < 0) {
    return std::nullopt;
  }
  return undo;
}

int32_t OxaDriverC::EndTwoSidedSkipGuard(SDKInstanceBlock* block, const TwoSidedSkipUndoC& undo, int32_t result) {
  if (result < 0 || TwoSidedSkipCanDeliver()) return result;
  if (undo.rational) {
    IsisRational r{undo.numerator, undo.denominator};
    CallKitHandleMessage(block, ZIZ_TAG_SET_RATIONAL, undo.arg1, reinterpret_cast<intptr_t>(&r));
  } else {
    CallKitHandleMessage(block, ZIZ_TAG_SET_LONG, undo.arg1, undo.value);
  }
  WriteTraceLog("The two-sided blank-page skip needs the front and back windows alike: the setting is refused");
  return IsisErrorResult(kErrOptionNotBuilt, GetModuleId());
}

bool OxaDriverC::SidesMakeTheSameImage() {
  const auto values = [&](int32_t window) {
    WindowGuardC guard(*this, window);
    std::array<int32_t, std::size(kSideImageSettings)> v{};
    for (size_t k = 0; k < v.size(); ++k) {
      const char* const name = kSideImageSettings[k];
      v[k] = k == 4 || k == 5 ? TagDpi(*this, name) : TagLong(*this, name);
    }
    return v;
  };
  return values(1) == values(-1);
}
