// DEFINE SCAN MODE pages 0x32, 0x36 and 0x30 from the tags, and the manual-feed bit kept in step
// with the scanner through GET SCAN MODE.
#include "driver/commands/ScanMode.h"

#include <cstdlib>
#include <utility>

#include "driver/commands/ScanSetupState.h"
#include "driver/commands/ScanSetupTags.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/scan/ScanSpineState.h"
#include "driver/tags/behaviours/ScanModeBehaviours.h"

namespace {

constexpr int32_t kScanTypeFlatbed = 2;
// Serves drop-out and emphasis alike: the colour is then given by an RGB value and a range, and a
// lattice is downloaded for it.
constexpr int32_t kCustomColor = 4;
constexpr int32_t kFilterBlackAndWhite = 1;
constexpr int32_t kFilterErrorDiffusion = 2;
constexpr int32_t kMoireHighSpeed = 2;
constexpr int32_t kMoireHighQuality = 3;
constexpr uint32_t kColorDetectLevel3 = 16;
constexpr uint32_t kColorDetectLevel4 = 2;
constexpr int32_t kSeparationThisPage = 2;

// Takes the lowest bit only, so 2 gives 0 and 3 gives 1. Flag is the one to use where any non-zero
// value means on.
uint32_t Bit(int32_t value) { return static_cast<uint32_t>(value) & 1u; }
uint32_t Flag(bool on) { return on ? 1u : 0u; }
// Cuts to the field's eight bits: 256 becomes 0 and -1 becomes 255.
uint32_t Byte(int32_t value) { return static_cast<uint32_t>(value) & 0xFFu; }

// The colours of one side of the drop-out page and where they came from.
struct SideColors {
  int32_t Window = 1;
  int32_t DropOut = 0;
  int32_t Emphasis = 0;
  int32_t EmphasisWindow = 1;
  int32_t Rgb = 0;
  int32_t Range = 0;
};

}  // namespace

// ---- Common class ----

int32_t OxaDriverC::DefineScanMode(int32_t batch, int32_t, int32_t, int32_t, int32_t, int32_t) {
  // The common class sends this one page, with the batch bit alone taken from the arguments. A
  // failing command leaves as an exception; the return value is 0 in every other case.
  DefineScanModeCDB cdb;
  DefineScanModeData page;
  page.Set(DefineScanModeData::BATCH, Flag(batch != 0));
  ExecWrite(&cdb, static_cast<const SDKCmdC*>(&page), kScanModePageLength);
  WriteTraceLog("DefineScanMode");
  return 0;
}

// Sends nothing: the common class has no manual-feed bit to keep in step.
int32_t OxaDriverC::SetManualFeedMode(int32_t, bool) { return 0; }

// ---- Model ----

int32_t BrskDriverC::DefineScanMode(int32_t batch, int32_t samplesPerPixel, int32_t bitsPerSample,
                                    int32_t dropOutColor, int32_t dropOutRgb, int32_t dropOutRange) {
  // Sends page 0x32, then 0x36, then 0x30, and last the lattices of custom colours. Nothing is
  // caught here, so a failing command skips the rest, while the values already stored in the setup
  // state stay changed.
  DriverMembersC& m = *pM;
  ScanSetupStateC& s = m.m_ScanSetup;
  // A re-sampling pass repeats the scan already set up: it marks the pages as renewal, reuses the
  // stored batch bit and page count, and leaves out page 0x30.
  const bool pass = m.m_ReSamplingPass != 0;
  // Zero or less means the caller has no value of its own and the tag decides.
  if (samplesPerPixel <= 0) samplesPerPixel = TagLong(*this, "SamplesPerPixel", 1);
  if (bitsPerSample <= 0) bitsPerSample = TagLong(*this, "BitsPerSample", 1);
  // A folded sheet's halves are its two sides: the device sends both for the one page.
  const bool duplex = IsDuplexScan(*this) || (TagLong(*this, "TagSpreadSize") != 0 && m.m_Spine.m_bDuplex);
  // Never true together with duplex, so a duplex scan uses the front side's page state below.
  const bool back = !duplex && IsBackOnlyScan(*this);
  const int32_t side = back ? kSideBack : kSideFront;

  // 1. A separation on this page: the panel's separation key is released first.
  if (m.m_ScannerSeparation.Get() == kSeparationThisPage) {
    // The braces end the lock before the first command goes out, so the panel is not blocked while
    // the device works.
    CCritSecLock panel(m.m_PanelSection);
    ClearPanelSeparationKey();
  }

  // 2.-5. Page 0x32.
  DefineScanModeCDB cdb;
  DefineScanModeData mode;
  mode.Set(DefineScanModeData::Renewal, Flag(pass));
  mode.Set(DefineScanModeData::Platen, Flag(TagLong(*this, "ScanType") == kScanTypeFlatbed));
  // Once a page size has been detected for the side, automatic sizing is switched off even if its
  // tag is on.
  const bool detected = m.m_PageState[side].Size.IsValid();
  mode.Set(DefineScanModeData::AUTO_SIZE, Flag(TagLong(*this, "TagAutoSize") != 0 && !detected));
  mode.Set(DefineScanModeData::MF, Flag(TagLong(*this, "ManualFeedEx") == 1));
  bool batchBit = pass ? s.m_LastBatchBit : batch != 0;
  if (!pass) {
    // Pages left over from a batch are used once: with 5 left, the maximum becomes 5 and the
    // remainder 0, so the next call goes back to the tag.
    s.m_ScanAheadMaxPages =
        s.m_BatchPagesLeft > 0 ? std::exchange(s.m_BatchPagesLeft, 0) : TagLong(*this, "ScanAheadMaxPages");
  }
  int32_t count = s.m_ScanAheadMaxPages;
  if (TagLong(*this, "TagPreScan") != 0) {
    // A pre-scan is a single page, whatever the caller's batch argument says.
    count = 1;
    batchBit = false;
  } else {
    count = DivideByWindowCount(count, duplex && TagLong(*this, "TagSpreadSize") == 0);
  }
  s.m_BatchCount = count;
  mode.Set(DefineScanModeData::BATCH, Flag(batchBit));
  // The field has 16 bits, so a count of 70000 would go out as 4464.
  mode.Set(DefineScanModeData::MaximumNumberOfDocumentsInBatchMode, static_cast<uint32_t>(count) & 0xFFFFu);
  if (duplex) {
    // The side codes are 0 front, 1 back, 2 both, and 3 both with ReverseScanType set.
    mode.Set(DefineScanModeData::ScanSide, TagLong(*this, "ReverseScanType") != 0 ? 3 : 2);
  } else {
    mode.Set(DefineScanModeData::ScanSide, back ? 1 : 0);
  }
  if (m.m_ScannerSeparation.Get() == kSeparationThisPage) {
    mode.Set(DefineScanModeData::Separation, 1);
    // The request is used up here so that the next page does not separate again.
    m.m_ScannerSeparation.SetNone();
  }
  if (s.m_SecondSeparation == kSeparationThisPage) s.m_SecondSeparation = 0;
  // Stored after the pre-scan has had its say, so a re-sampling pass repeats the bit that was
  // really sent.
  s.m_LastBatchBit = batchBit;
  ExecWrite(&cdb, static_cast<const SDKCmdC*>(&mode), kScanModePageLength);

  // 6.-9. Page 0x36.
  DefineScanModeDataDropOut dropOut;
  dropOut.Set(DefineScanModeDataDropOut::Renewal, Flag(pass));
  dropOut.Set(DefineScanModeDataDropOut::EdgeEmphasisIntensity, Byte(TagLong(*this, "EdgeEmphasisIntensity")));
  SideColors front;
  SideColors rear;
  const bool doFront = duplex || !back;
  const bool doBack = duplex || back;
  // Drop-out and emphasis apply to single-sample images only; for colour both sides keep their
  // defaults and the fields are not set.
  if (samplesPerPixel == 1) {
    // The sign of Window marks the side and is dropped; 0 counts as 1. With Window -2, one front
    // window and two back windows, the front falls back to 1 and the back uses -2.
    const int32_t w = std::abs(TagLong(*this, "Window", 1));
    const int32_t selected = w == 0 ? 1 : w;
    const int32_t frontWindow = selected > TagLong(*this, "WindowCountFront", 1) ? 1 : selected;
    const int32_t backWindow = selected > TagLong(*this, "WindowCountBack", 1) ? -1 : -selected;
    const auto colors = [&](SideColors& c, int32_t window, const char* dropTag, const char* emphasisTag) {
      c.Window = s.m_DropOutPerWindow ? window : 1;
      // The argument is the colour plus one, because 0 means "take the tag": 1 asks for colour 0
      // and 5 for the custom colour 4.
      c.DropOut = dropOutColor != 0 ? dropOutColor - 1 : TagLongAt(*this, dropTag, c.Window);
      if (c.DropOut == kCustomColor) {
        c.Rgb = dropOutRgb != 0 ? dropOutRgb : TagLongAt(*this, "DropOutRGB", c.Window);
        c.Range = dropOutRange != 0 ? dropOutRange : TagLongAt(*this, "DropOutRange", c.Window);
      }
      c.EmphasisWindow = s.m_EmphasisPerWindow ? window : 1;
      c.Emphasis = TagLongAt(*this, emphasisTag, c.EmphasisWindow);
      if (c.Emphasis == kCustomColor) {
        // One RGB value and range serve both uses of a side. Emphasis reads its own only where
        // drop-out has left a zero.
        if (c.Rgb == 0) c.Rgb = TagLongAt(*this, "DropOutRGB", c.EmphasisWindow);
        if (c.Range == 0) c.Range = TagLongAt(*this, "DropOutRange", c.EmphasisWindow);
      }
    };
    if (doFront) {
      colors(front, frontWindow, "DropOutFront", "ColorEmphasisFront");
      dropOut.Set(DefineScanModeDataDropOut::FrontDropOutColor, Byte(front.DropOut));
      dropOut.Set(DefineScanModeDataDropOut::FrontEmphasisColor, Byte(front.Emphasis));
    }
    if (doBack) {
      colors(rear, backWindow, "DropOutBack", "ColorEmphasisBack");
      // Window 1 stands for every window: the back side's own is -1.
      if (!s.m_DropOutPerWindow) rear.Window = -1;
      // Changed only after the tags were read at window 1; from here on the window numbers serve
      // the lattice requests alone.
      if (!s.m_EmphasisPerWindow) rear.EmphasisWindow = -1;
      dropOut.Set(DefineScanModeDataDropOut::BackDropOutColor, Byte(rear.DropOut));
      dropOut.Set(DefineScanModeDataDropOut::BackEmphasisColor, Byte(rear.Emphasis));
    }
  }
  const bool detectPageType = TagLong(*this, "DetectPageType") != 0;
  if (detectPageType) {
    // With page-type detection no fixed colour may apply. Resetting the sides also prevents
    // lattice downloads, and the loop clears the fields already set above.
    front = rear = SideColors{};
    for (auto id : {DefineScanModeDataDropOut::FrontDropOutColor, DefineScanModeDataDropOut::BackDropOutColor,
                    DefineScanModeDataDropOut::FrontEmphasisColor, DefineScanModeDataDropOut::BackEmphasisColor,
                    DefineScanModeDataDropOut::FrontFilterMode, DefineScanModeDataDropOut::BackFilterMode}) {
      dropOut.Set(id, 0);
    }
  }
  if (TagLong(*this, "OxaDeskew") != 0 && bitsPerSample == 1 && samplesPerPixel == 1) {
    // While the page type is being detected the mode comes from ACDBinaryMode. This runs after the
    // clearing above, so the filter set here survives it.
    const int32_t modeEx = detectPageType ? TagLong(*this, "ACDBinaryMode") : TagLong(*this, "ModeEx");
    WriteTraceLogF("SCSI_DefineScanMode lModeExValue = %d", modeEx);
    int32_t filter = 0;
    if (IsErrorDiffusionMode(modeEx)) {
      WriteTraceLog("Filter mode is ErrorDiffusion");
      filter = kFilterErrorDiffusion;
    } else if (IsPlainBlackAndWhite(modeEx)) {
      WriteTraceLog("Filter mode is BlackAndWhite");
      filter = kFilterBlackAndWhite;
    }
    if (filter != 0) {
      dropOut.Set(DefineScanModeDataDropOut::FrontFilterMode, static_cast<uint32_t>(filter));
      dropOut.Set(DefineScanModeDataDropOut::BackFilterMode, static_cast<uint32_t>(filter));
    }
  }
  ExecWrite(&cdb, static_cast<const SDKCmdC*>(&dropOut), kScanModePageLength);

  // 10. Page 0x30.
  if (!pass) {
    DefineScanModeDataAddon addOn;
    using A = DefineScanModeDataAddon;
    // Needs both the tag and the setup state's own switch.
    addOn.Set(A::DeskewDetect, Flag(TagLong(*this, "OxaDeskew") != 0 && s.m_DeskewDetect));
    addOn.Set(A::Deskew, Bit(TagLong(*this, "AutoDeskew")));
    addOn.Set(A::StapleDetect, Bit(TagLong(*this, "DetectStaple")));
    addOn.Set(A::DFDultrasonic, Bit(TagLong(*this, "DetectDoubleFeedUltrasonic")));
    addOn.Set(A::DFDthickness, Bit(TagLong(*this, "DetectDoubleFeedThickness")));
    addOn.Set(A::DFDlength, Bit(TagLong(*this, "DetectDoubleFeedLength")));
    addOn.Set(A::DetectColorOrGray, Flag(detectPageType));
    const int32_t moire = TagLong(*this, "TagMoireRemove");
    // Value 2 selects high speed and 3 high quality; any other value leaves both bits off.
    addOn.Set(A::HighSpdReduceMoire, Flag(moire == kMoireHighSpeed));
    addOn.Set(A::HighQtyReduceMoire, Flag(moire == kMoireHighQuality));
    // Kept in a variable because it also decides whether the removal setting is filled in below.
    // Only the low bit counts, so a tag value of 2 is off.
    const uint32_t removeBack = Bit(TagLong(*this, "TransparentAndGroundColorRemoveEnable"));
    addOn.Set(A::RemoveBackPage, removeBack);
    addOn.Set(A::ContinueScan, Flag(TagLong(*this, "FeederJamless") != 0));
    addOn.Set(A::ReSampling, Flag(m.m_ReSampling.m_FullReread));
    addOn.Set(A::VerifyScan, Bit(TagLong(*this, "VerifyCount")));
    if (detectPageType) {
      addOn.Set(A::DetectColorOrGray1, Byte(TagLong(*this, "DetectPageTypeThreshold")));
      addOn.Set(A::DetectColorOrGray2, Byte(TagLong(*this, "DetectPageTypeAmount")));
      addOn.Set(A::DetectColorOrGray3, kColorDetectLevel3);
      addOn.Set(A::DetectColorOrGray4, kColorDetectLevel4);
    }
    if (removeBack != 0) {
      addOn.Set(A::RemoveBackPageSetting, Byte(TagLong(*this, "TransparentAndGroundColorRemoveManual")));
    }
    ExecWrite(&cdb, static_cast<const SDKCmdC*>(&addOn), kScanModePageLength);
  }
  WriteTraceLog("DefineScanMode");

  // 12. The custom colours' lattices: drop-out first, else emphasis, per side.
  s.m_LatticeRequests.clear();
  const auto lattice = [&](const SideColors& c) {
    // At most one lattice per side: if drop-out and emphasis are both custom, only the drop-out
    // request is made, and it carries the RGB value they share.
    if (c.DropOut == kCustomColor) {
      s.m_LatticeRequests.push_back({.Window = c.Window, .DropOut = true, .Emphasis = false, .Rgb = c.Rgb,
                                     .Range = c.Range});
    } else if (c.Emphasis == kCustomColor) {
      s.m_LatticeRequests.push_back({.Window = c.EmphasisWindow, .DropOut = false, .Emphasis = true, .Rgb = c.Rgb,
                                     .Range = c.Range});
    }
  };
  lattice(front);
  lattice(rear);
  for (const LatticeRequest& request : s.m_LatticeRequests) DownloadColorLattice(request);
  return 0;
}

int32_t BrskDriverC::SetManualFeedMode(int32_t value, bool queryOnly) {
  GetScanModeCDB get;
  ScanModeData page;
  // The scanner's current page is read first and sent back with one bit changed, so its other
  // settings survive. A query stops after the read and returns the bit.
  ExecRead(&get, static_cast<SDKCmdC*>(&page), kScanModePageLength);
  if (queryOnly) return static_cast<int32_t>(page.Get(ScanModeData::MF));
  // Only 1 switches manual feed on; every other value clears the bit.
  page.Set(ScanModeData::MF, Flag(value == 1));
  // Keeps the stored bit equal to what the scanner holds, since a later re-sampling pass sends it
  // again.
  pM->m_ScanSetup.m_LastBatchBit = page.Get(ScanModeData::BATCH) != 0;
  DefineScanModeCDB define;
  ExecWrite(&define, static_cast<const SDKCmdC*>(&page), kScanModePageLength);
  return value;
}
