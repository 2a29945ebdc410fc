// Punch-hole removal on a re-sampled sheet: the kept sheet is read once more, both sides, with the
// settings that show the holes (the page scan's mode 9), and the hole entry of the multi-scan list
// gets the two images; the filter thread then fills the holes of each side with the pair.
#include <algorithm>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/commands/CommandCore.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/filter/MultiScanList.h"
#include "driver/scan/MultiScan.h"
#include "driver/scan/ReSamplingDecision.h"
#include "driver/scan/ScanSpineState.h"
#include "driver/tags/behaviours/FormatBehaviours.h"
#include "framework/SDKErrors.h"

namespace {

constexpr const char kUnit[] = "DeleteHole";
constexpr int32_t kModeHoleRescan = 9;
constexpr int32_t kHoleBrightness = 128;
// The middle contrast: the user's would reach the hole image and could lift the backing in the
// holes to paper.
constexpr int32_t kHoleContrast = 128;
constexpr int32_t kTextEnhancedModeHoles = 2;

using W = MultiScanParam::Word;

}  // namespace

void OxaDriverC::ReScanDeleteHole(const MultiScanParam& request, CMultiScanList*, std::unique_ptr<CImageInfo>& front,
                                  std::unique_ptr<CImageInfo>& back) {
  if (!TagOn(*this, "TagDeleteHole")) return;
  // The blank test removes the holes itself.
  if (TagLong(*this, "TagBlankSkipMode") == 1 && TagOn(*this, "TagBlankSkip")) return;
  if (!CanReScanKeptSheet()) return;
  ScanSpineC& s = pM->m_Spine;
  const SideFlagGuardC side(s.m_bFrontSide);
  WriteTraceLog("ReScanDeleteHole Proc Start");

  const auto& w = request.Words;
  ScanPageRequest hole;
  hole.Mode1 = w[W::kModeA] == -1 ? 1 : w[W::kModeA];
  hole.Mode2 = w[W::kModeA] == -1 ? 1 : w[W::kModeB];
  hole.Brightness = kHoleBrightness;
  hole.Contrast = kHoleContrast;
  hole.XResolution = w[W::kXResolution] == -1 ? TagDpi(*this, "XResolution") : w[W::kXResolution];
  hole.YResolution = w[W::kYResolution] == -1 ? TagDpi(*this, "YResolution") : w[W::kYResolution];

  // Each side the device keeps, front first; a one-sided sheet has only the side being read.
  const bool duplex = IsDuplexScan(*this);
  const bool sides[] = {true, false};
  std::unique_ptr<CImageInfo> images[2];
  const auto readSide = [&](bool frontSide) {
    s.m_bFrontSide = frontSide;
    // The hole image is matched with the page of its side, cut as that page is: with automatic
    // size the other side's size is asked for before its page is delivered.
    if (TagOn(*this, "TagAutoSize") && !pM->m_PageState[frontSide ? 0 : 1].Size.IsValid()) {
      ReScanSizeNotice(nullptr, 0);
    }
    ScanPageWithMode(&hole, 0, kModeHoleRescan, false);
    PageImageBufferC buffer;
    buffer.SetMaximumSize(static_cast<uint32_t>(std::min<int64_t>(ReScanBufferSize(), UINT32_MAX)));
    ReadReScannedSide(buffer);
    images[frontSide ? 0 : 1] = ImageOfReScan(buffer, frontSide ? 0 : 1);
  };
  try {
    for (const bool frontSide : sides) {
      if (duplex || frontSide == side.Saved()) readSide(frontSide);
    }
    // A dithered or text-enhanced page is matched pixel for pixel: the page's own side is read once
    // more at the window's resolution.
    if (DitherBehaviourC::IsChoiceIndex2(*this) ||
        (TagOn(*this, "FilterTextEnhancedEx") && TagLong(*this, "FilterTextEnhancedMode") == kTextEnhancedModeHoles)) {
      WriteTraceLog("ReScanDeleteHole at the window's resolution");
      hole.XResolution = TagDpi(*this, "XResolution");
      hole.YResolution = TagDpi(*this, "YResolution");
      readSide(side.Saved());
    }
  } catch (int32_t code) {
    TraceThrow(kUnit, __LINE__, code);
    throw;
  }
  front = std::move(images[0]);
  back = std::move(images[1]);
  WriteTraceLog("ReScanDeleteHole Proc End");
}

void OxaDriverC::PrescanMultiScan(std::unique_ptr<CMultiScanList>& holder) {
  holder = std::make_unique<CMultiScanList>();
  CTIP tip;
  tip.RegisterMultiScan(holder.get(), this);
  MultiScanMain(holder, true);
}
