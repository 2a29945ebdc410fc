// Re-sampling: the device keeps the raw sides of the last sheet, and the driver reads a kept side
// again with RESCAN (after a new SET WINDOW and DEFINE SCAN MODE) for each image the sheet must
// yield, until DISCARD drops it. Here: the decision per sheet, the per-window flags, the page scan
// routine that sends SCAN or RESCAN, and the stage notices of the page options.
#include <algorithm>
#include <cstdlib>

#include "driver/commands/CommandCore.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/dialogs/PixProfileC.h"
#include "driver/filter/MultiScanList.h"
#include "driver/imagelibs/ImgDeleteHole.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/panel/PrescanRefusal.h"
#include "driver/scan/ReSamplingDecision.h"
#include "driver/scan/ScanSpineState.h"
#include "driver/scan/SpineTags.h"
#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKModuleName.h"

namespace {

constexpr const char kUnit[] = "ReSampling";
constexpr uint8_t kOpRescan = 0xC3;
constexpr int32_t kTagAutoSize = 1403;
constexpr int32_t kTagDeleteHole = 1891;
constexpr int32_t kCompressionJpeg = 6;
constexpr int32_t kScanTypePerSide = 4;
constexpr uint32_t kScanStatePreScanDone = 0x0800;
constexpr int32_t kModeHoleRescan = 9;
// The blank test's image: edge 20, level 128.
constexpr int32_t kBlankTestEdge = 20;
constexpr int32_t kBlankTestLevel = 128;

// Notice codes of the page stages.
enum Notice : int32_t {
  kNoticeDirection = 7,
  kNoticeSize = 200,
  kNoticeBlankSkipDone = 400,
  kNoticeHole = 500,
  kNoticeBlankSkipCode = 600,
  kNoticeMultiImage = 700,
  kNoticeAhead = 800,
  kNoticeAfter = 900,
  kNoticeLowResolution = 1000,
};

const char* ReasonLine(ReSamplingReason reason) {
  switch (reason) {
    case ReSamplingReason::BlankSkip:
      return "BlankSkip On";
    case ReSamplingReason::SidesDiffer:
      return "ReSampling On";
    case ReSamplingReason::Off:
      return "ReSampling Off";
    default:
      return nullptr;
  }
}

// Marks the commands of a re-scan (a kept window, the renewed scan-mode pages) while they go out.
class ReSamplingPassC {
 public:
  ReSamplingPassC(uint8_t& pass, bool on) : m_Pass(pass), m_Saved(pass) { m_Pass = on ? 1 : m_Saved; }
  ~ReSamplingPassC() { m_Pass = m_Saved; }
  ReSamplingPassC(const ReSamplingPassC&) = delete;
  ReSamplingPassC& operator=(const ReSamplingPassC&) = delete;

 private:
  uint8_t& m_Pass;
  uint8_t m_Saved;
};

// The device measures a kept sheet's corners on the page it read first, in its unit; a page read
// again starts where the re-scan window lies in that page, which deskew takes off the corners. The
// device cuts it out of the first page at whole pixels of that page: the part of a pixel it does
// not move the page by is no part of the offset.
void KeepReScanOrigin(DriverMembersC& m, int32_t side, int64_t unit) {
  const ScanSetupStateC& s = m.m_ScanSetup;
  const size_t k = side == 0 ? 0 : 1;
  const SentWindowC& sent = s.m_LastWindow;
  const WindowRectC& first = s.m_SavedWindow[k];
  if (unit <= 0) return;
  const auto inches = [&](int32_t shift, int32_t dpi) {
    const int64_t units = std::max(0, shift);
    if (dpi <= 0) return SDKRatC(static_cast<long>(units), static_cast<long>(unit));
    return SDKRatC(static_cast<long>(units * dpi / unit), static_cast<long>(dpi));
  };
  m.m_DeskewOffsetRatioX = inches(sent.Left - first.Left, s.m_SavedXResolution[k]);
  m.m_DeskewOffsetRatioY = inches(sent.Top - first.Top, s.m_SavedYResolution[k]);
}

}  // namespace

bool OxaDriverC::DecideReSampling(CMultiScanList* list) {
  ReSamplingStateC& state = pM->m_ReSampling;
  if (list && state.m_Decided) return state.m_Active;
  const bool duplex = IsDuplexScan(*this);
  ReSamplingFacts facts;
  if (list) {
    facts.haveList = true;
    facts.listEntries = list->GetCount();
    facts.listAsksAutoSize = list->HasRequest(kTagAutoSize);
    facts.listAsksDeleteHole = list->HasRequest(kTagDeleteHole);
    facts.holeRemovalWithBlankSkip = HoleRemovalWithBlankSkip();
  }
  facts.windowsFront = FrontWindows(*this);
  facts.windowsBack = BackWindows(*this);
  facts.duplex = duplex;
  if (TagOn(*this, "DetectPageType") && !pM->m_Spine.m_pAutoColor) {
    pM->m_Spine.m_pAutoColor = std::make_unique<AutoColorC>();
  }
  // A sheet's first window decided afresh starts a new page: the last sheet's answer and marks do
  // not carry over, also when its last window was dropped before the page's end could clear them.
  AutoColorC* const autoColor = pM->m_Spine.m_pAutoColor.get();
  if (autoColor && std::abs(TagLong(*this, "Window")) <= 1) autoColor->Reset();
  facts.recognizeDirection = TagOn(*this, "RecognizeDirection");
  facts.enhancedColor = TagOn(*this, "FilterEnhancedColor");
  facts.preScan = TagOn(*this, "TagPreScan");
  facts.jpegOrTransferModeOne =
      pM->m_Spine.m_lCompression == kCompressionJpeg || TagLong(*this, "TransferMode") == 1;
  facts.blankSkipRead = (TagLong(*this, "TagReadPage") & kReadPageBlankSkip) != 0;
  facts.autoSize = TagOn(*this, "TagAutoSize");
  facts.autoSizeOption = TagLong(*this, "TagAutoSizeOption");
  facts.sizeNoticeDoneFront = pM->m_PageState[0].Size.IsValid();
  facts.sizeNoticeDoneBack = pM->m_PageState[1].Size.IsValid();
  // A device that measures the sheet itself needs no re-scan for its size.
  facts.deviceMeasuresSize = ReportsScannedPaperSize();
  facts.hardwareSizeFails = facts.autoSize && !facts.deviceMeasuresSize;
  facts.scanAhead = TagLong(*this, "ScanAhead") != 0;
  facts.preScanDone = IsScanStateSet(kScanStatePreScanDone);
  facts.alreadyOn = state.m_Active;
  if (TagLong(*this, "ScanType") == kScanTypePerSide) {
    static constexpr const char* kCompared[] = {"ModeEx", "Compression", "XResolution", "YResolution"};
    int32_t front[4] = {};
    int32_t back[4] = {};
    {
      WindowGuardC guard(*this, 1);
      for (int i = 0; i < 4; ++i) front[i] = TagLong(*this, kCompared[i]);
      guard.Select(-1);
      for (int i = 0; i < 4; ++i) back[i] = TagLong(*this, kCompared[i]);
    }
    for (int i = 0; i < 4 && !facts.sidesDifferIn; ++i) {
      if (front[i] != back[i]) facts.sidesDifferIn = kCompared[i];
    }
  }
  ReSamplingVerdict verdict = DecideReSamplingRule(facts);
  if (const char* line = ReasonLine(verdict.reason)) WriteTraceLog(line);
  // Only the windows' own images are read again from the kept sheet so far (and a pre-scan's page
  // that is made again at other levels); the other options work on the sheet read once, through
  // the page pass, as they do without re-sampling.
  const bool keptForPrescan = facts.preScan && PrescanRemakesFromKeptSheet(*this);
  if (verdict.on && verdict.reason != ReSamplingReason::MoreImagesThanSides && !keptForPrescan) {
    WriteTraceLog("ReSampling: the sheet is read once");
    verdict.on = false;
  }
  state.m_Decided = true;
  state.m_Active = verdict.on;
  state.m_FullReread = verdict.on;
  // The size-only pass is a pass of a kept sheet: a sheet read once has none.
  if (state.m_Active) {
    MarkWindowRescans();
  } else {
    pM->m_ReSamplingWindows.fill(0);
  }
  return state.m_Active;
}

void OxaDriverC::MarkWindowRescans() {
  auto& flags = pM->m_ReSamplingWindows;
  flags.fill(0);
  const int32_t front = FrontWindows(*this);
  const int32_t back = TagOn(*this, "TagBlankSkip") || TagLong(*this, "ScanType") == kScanTypePerSide
                           ? BackWindows(*this)
                           : 0;
  const bool sizeOnly = TagOn(*this, "TagAutoSize") && !TagOn(*this, "RecognizeDirection") &&
                        (TagLong(*this, "TagReadPage") & kReadPageBlankSkip) == 0 &&
                        !TagOn(*this, "FilterEnhancedColor");
  if (!sizeOnly) return;
  WindowGuardC guard(*this);
  const int32_t slots = static_cast<int32_t>(flags.size());
  auto mark = [&](int32_t window, int32_t slot) {
    if (slot < 0 || slot >= slots) return;
    guard.Select(window);
    CMultiScanList own;
    CTIP tip;
    tip.RegisterMultiScan(&own, this);
    if (own.GetCount() == 0) flags[static_cast<size_t>(slot)] = 1;
  };
  for (int32_t w = 1; w <= front; ++w) mark(w, w - 1);
  for (int32_t w = 1; w <= back; ++w) mark(-w, front + w - 1);
}

bool OxaDriverC::GetHeavistImageScan(const HEAVY_IMAGE& base, CMultiScanList* list, ScanPageRequest& out) {
  HEAVY_IMAGE merged = base;
  ScanPageRequest& current = pM->m_Spine.m_CurrentRequest;
  auto merge = [&](const ScanPageRequest& request) {
    current = request;
    MergeHeavyImage(merged, HeavyFromRequest(request), merged);
  };
  if (list) {
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      if (list->HasImage(i)) continue;
      if (const MultiScanParam* param = list->GetParam(i)) merge(RequestFromParam(*param));
    }
  }
  if (TagOn(*this, "TagAutoSize") && TagLong(*this, "TagAutoSizeMedthod") == 1) {
    CDetectWidth filter;
    merge(RequestFromParam(filter.GetMultiScanParam()));
  }
  if ((TagLong(*this, "TagReadPage") & kReadPageBlankSkip) != 0) merge(BlankTestRequest());
  if (TagOn(*this, "TagDeleteHole")) {
    CImgDeleteHole filter(TagDpi(*this, "XResolution"), TagDpi(*this, "YResolution"));
    merge(RequestFromParam(filter.GetMultiScanParam()));
  }
  if (TagOn(*this, "RecognizeDirection")) {
    CRecognizeDirection filter;
    merge(RequestFromParam(filter.GetMultiScanParam()));
  }
  ScanPageRequest own;
  const bool text = TagOn(*this, "FilterTextEnhanced");
  own.Mode1 = text ? 8 : TagLong(*this, "BitsPerSample", 1);
  own.Mode2 = text ? 1 : TagLong(*this, "SamplesPerPixel", 1);
  own.XResolution = TagDpi(*this, "XResolution");
  own.YResolution = TagDpi(*this, "YResolution");
  merge(own);
  out = RequestFromHeavy(merged);
  if (IsTraceLogOn()) {
    WriteTraceLog("GetHeavistImageScan returns");
    TraceHeavyImage(merged);
  }
  return true;
}

ScanPageRequest OxaDriverC::BlankTestRequest() {
  CIsBlankPage filter(kBlankTestEdge, kBlankTestLevel, false);
  return RequestFromParam(filter.GetMultiScanParam());
}

ReSamplingWindowInfo OxaDriverC::CollectWindowInfo() {
  ReSamplingWindowInfo info;
  info.front = pM->m_Spine.m_bFrontSide;
  info.duplex = IsDuplexScan(*this);
  WindowGuardC guard(*this);
  info.window = TagLong(*this, "Window");
  info.frontWindows = FrontWindows(*this);
  info.backWindows = BackWindows(*this);
  for (int32_t w = 1; w <= info.frontWindows; ++w) {
    guard.Select(w);
    info.frontXResolution = std::max(info.frontXResolution, TagDpi(*this, "XResolution"));
  }
  for (int32_t w = 1; w <= info.backWindows; ++w) {
    guard.Select(-w);
    info.backXResolution = std::max(info.backXResolution, TagDpi(*this, "XResolution"));
  }
  return info;
}

int32_t OxaDriverC::ReScanSCSI_Scan(bool front, int32_t* sideCode) {
  WriteTraceLog("ReScanSCSI_Scan Start");
  if (!pM->m_ReSampling.m_Active) {
    WriteTraceLog("Not Resampling Mode");
    return 0;
  }
  const uint8_t cdb[6] = {kOpRescan, 0, 0, 0, 1, 0};
  const uint8_t side = front ? 0 : 1;
  try {
    ExecWrite(cdb, &side, 1);
  } catch (int32_t code) {
    pM->m_ManualFeedPanelWait.m_Active = false;
    TraceThrow(kUnit, __LINE__, code);
    throw;
  }
  pM->m_ReSampling.m_Value = front ? 1 : 2;
  if (sideCode) *sideCode = pM->m_ReSampling.m_Value;
  SetScanState(kScanStateRescanSent, 0);
  WriteTraceLog(front ? "Re Sampling Front Counter Count Up" : "Re Sampling Back Counter Count Up");
  ++pM->m_ReSamplingCounters[side];
  WriteTraceLog("ReScanSCSI_Scan End");
  return 0;
}

int64_t OxaDriverC::ReScanBufferSize() {
  const std::string module = SDKGetModuleName();
  return ReScanBufferBytes(PixProfile().GetInt(module.c_str(), "BufferSize", 0));
}

void OxaDriverC::ReScanDefineScanMode(bool batch) {
  WriteTraceLog("ReScanDefineScanMode Start");
  // The model's scan-mode pages: the scan-mode and add-on pages only while no conditions were
  // sent, the drop-out page renewed once the sheet is being delivered.
  const ReSamplingPassC pass(pM->m_ReSamplingPass, IsScanStateSet(kScanStatePageProcessing));
  DefineScanMode(batch ? 1 : 0, 0, 0, 0, 0, 0);
  WriteTraceLog("DefineScanMode");
}

int32_t OxaDriverC::ReScanAtResolution(int32_t resolution, int32_t level1, int32_t level2) {
  ReScanDefineScanMode(false);
  const ReSamplingPassC pass(pM->m_ReSamplingPass, true);
  SetWindowParam param;
  param.Side = 0;
  param.ImageKind = level1;
  param.BitsPerPixel = level2;
  param.XResolution = resolution;
  param.YResolution = resolution;
  SetWindow(param);
  KeepReScanOrigin(*pM, param.Side, GetBaseUnit());
  return ReScanSCSI_Scan(pM->m_Spine.m_bFrontSide, nullptr);
}

void OxaDriverC::ScanPageWithMode(const ScanPageRequest* request, int32_t windowClass, int32_t mode, bool noStart) {
  ScanSpineC& s = pM->m_Spine;
  const bool scanAhead = TagLong(*this, "ScanAhead") == 1;
  WriteTraceLog(scanAhead ? "Scan Ahead ON" : "Scan Ahead OFF");
  const bool rescan = IsScanStateSet(kScanStatePageProcessing);
  if (rescan && !pM->m_ReSampling.m_Active) return;
  auto cancelCheck = [&](int line) {
    if (IsScanCancelRequested()) {
      TraceThrow(kUnit, line, ZIZ_ERR_CANCEL);
      IsisThrow(ZIZ_ERR_CANCEL);
    }
  };
  const bool conditionsSet = IsScanStateSet(kScanStateConditionsSet);
  if (!conditionsSet) {
    cancelCheck(__LINE__);
    if (!IsScanStateSet(kScanStateModeSelected)) {
      WaitTestUnitReady(-1, -1);
      ModeSelect();
      SetScanState(kScanStateModeSelected, 0);
    }
  }
  const ScanPageRequest none{};
  const ScanPageRequest& r = request ? *request : none;
  cancelCheck(__LINE__);
  {
    const ReSamplingPassC pass(pM->m_ReSamplingPass, rescan);
    DefineScanMode(scanAhead ? 1 : 0, 0, 0, r.DropOutMode, r.DropOutColor, r.DropOutRange);
  }
  s.m_bScanAhead = scanAhead;
  cancelCheck(__LINE__);

  SetWindowParam param;
  WindowKindOf(r, param.ImageKind, param.BitsPerPixel);
  param.XResolution = r.XResolution;
  param.YResolution = r.YResolution;
  param.SubMode = windowClass;
  param.Brightness = mode == kModeHoleRescan ? ModeNineBrightness(GetDefaultBrightness(), TagLong(*this, "BrightnessManual"))
                                             : r.Brightness;
  param.Contrast = r.Contrast;
  if (!rescan) {
    const bool duplex = IsDuplexScan(*this);
    if (TagLong(*this, "TagSpreadSize") == 0) s.m_bDuplex = duplex || (TagLong(*this, "TagReadPage") & 2) != 0;
    if (duplex || s.m_bFrontSide) {
      param.Side = 0;
      SetWindow(param);
    }
    if (duplex || !s.m_bFrontSide) {
      param.Side = 1;
      SetWindow(param);
    }
    pM->m_DeskewOffsetRatioX = pM->m_DeskewOffsetRatioY = SDKRatC(0);
  } else {
    param.Side = s.m_bFrontSide ? 0 : 1;
    // The re-scan's window is one of the device's kept windows, inside the first.
    const ReSamplingPassC pass(pM->m_ReSamplingPass, true);
    SetWindow(param);
    KeepReScanOrigin(*pM, param.Side, GetBaseUnit());
  }
  SetScanState(conditionsSet ? kScanStateRescanConditions : kScanStateConditionsSet, 0);
  cancelCheck(__LINE__);
  if (noStart) return;
  if (!rescan) {
    PageProcessingSet(IsDuplexScan(*this), s.m_bFrontSide);
    SetScanState(kScanStatePageProcessing, 0);
  } else {
    ReScanSCSI_Scan(s.m_bFrontSide, nullptr);
    SetScanState(kScanStateRescanSent, 0);
  }
}

bool OxaDriverC::ReScanNotice(CMultiScanList* list, int32_t code, int32_t argument) {
  if (!pM->m_ReSampling.m_Active) return false;
  switch (code) {
    case kNoticeBlankSkipDone:
    case kNoticeHole:
    case kNoticeMultiImage:
    case kNoticeAhead:
    case kNoticeAfter:
      return true;
    case kNoticeLowResolution:
      ReScanAtResolution(100, 0, 0);
      return true;
    case kNoticeDirection:
      return ReScanDirectionNotice(list);
    case kNoticeSize:
      return ReScanSizeNotice(list, argument);
    case kNoticeBlankSkipCode:
      return ReScanBlankSkipCodeNotice(list);
    default:
      return false;
  }
}
