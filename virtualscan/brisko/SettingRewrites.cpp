// How the settings the driver asks for become the settings the M-470 is given.

#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/log/COxaLog.h"

namespace {

// Rewrites windows and scan-mode pages from what the driver asked for into what the device
// receives. The driver's add-on page is kept untouched next to a cleared copy for the device, and
// the other rewrites consult the driver's copy to learn which features the pipeline will perform.
// OnDefineAddOn therefore has to run before ChangeSetWindow if those features are to shape the
// window. Each rewrite works in place and stops at the first refused write, so a page that came
// back with false may be partly changed.
constexpr uint32_t kColorComposition = COxaWindowData::kCompositionColor;
constexpr uint32_t kLowResolution = 300;
constexpr uint32_t kHighResolution = 600;
constexpr uint32_t kLeastYResolution = 150;
constexpr uint32_t kCustomColor = 4;
constexpr uint32_t kDeepColorBits = 24;

// Add-on fields the pipeline does itself: the device is given them cleared, in this order.
constexpr ScanModeField kPipelineAddOnFields[] = {
    ScanModeField::ReSampling,         ScanModeField::DeskewDetect,       ScanModeField::DetectColorOrGray,
    ScanModeField::HighSpdReduceMoire, ScanModeField::HighQtyReduceMoire, ScanModeField::RemoveBackPage,
    ScanModeField::DetectColorOrGray1, ScanModeField::DetectColorOrGray2, ScanModeField::RemoveBackPageSetting,
};

}  // namespace

// Returns 1 for the high-quality mode, 2 for the high-speed mode and 0 for neither. High quality
// wins when both are set, and a page that does not hold the high-quality field counts as neither.
uint32_t COxaVSBrisko::GetReduceMoireMode() const {
  const COxaDefineScanModeData& addOn = AddOn(DRIVER);
  if (!addOn.HoldsField(ScanModeField::HighQtyReduceMoire)) return 0;
  if (addOn.GetDataContent(ScanModeField::HighQtyReduceMoire) == 1) return 1;
  if (addOn.GetDataContent(ScanModeField::HighSpdReduceMoire) == 1) return 2;
  return 0;
}

// The steps build on one another: resolutions are first rounded to what the device is given, then
// overridden for moire reduction, then raised for colour detection. Changing their order changes
// the resulting window.
bool COxaVSBrisko::ChangeSetWindow(COxaWindowData& window) {
  const COxaDefineScanModeData& addOn = AddOn(DRIVER);
  const bool addOnHeld = addOn.HoldsField(ScanModeField::RemoveBackPageSetting);
  // Colour detection and back-page removal need colour data to work on, so either one forces 8-bit
  // colour even if the driver asked for gray.
  const bool wantsColor = addOnHeld && (addOn.GetDataContent(ScanModeField::DetectColorOrGray) == 1 ||
                                        addOn.GetDataContent(ScanModeField::RemoveBackPage) == 1);
  if (wantsColor && !(window.SetDataContent(WindowField::ImageComposition, kColorComposition) &&
                      window.SetDataContent(WindowField::BitsPerPixel, 8))) {
    return false;
  }
  if (!window.SetDataContent(WindowField::RGBFormat, 1)) return false;
  Log().WriteLine("COxaVSBrisko::ChangeSetWindow XResolution convert");
  const uint32_t x = window.GetDataContent(WindowField::XResolution);
  // Two horizontal resolutions remain: 200 becomes 300, and 301 becomes 600.
  if (!window.SetDataContent(WindowField::XResolution, x <= kLowResolution ? kLowResolution : kHighResolution)) {
    return false;
  }
  // Vertical resolution has just a lower bound here: 100 becomes 150, while 240 stays 240.
  if (window.GetDataContent(WindowField::YResolution) < kLeastYResolution &&
      !window.SetDataContent(WindowField::YResolution, kLeastYResolution)) {
    return false;
  }
  if (const uint32_t moire = GetReduceMoireMode(); moire != 0) {
    const uint32_t both = moire == 1 ? kHighResolution : kLowResolution;
    if (!window.SetDataContent(WindowField::XResolution, both) || !window.SetDataContent(WindowField::YResolution, both)) {
      return false;
    }
  }
  // Runs after the moire step, so a 600 set there survives, while anything up to 300, such as 200,
  // ends at 300.
  if (addOnHeld && IsDetectColorOrGray() && window.GetDataContent(WindowField::YResolution) <= kLowResolution &&
      !window.SetDataContent(WindowField::YResolution, kLowResolution)) {
    return false;
  }
  const uint32_t depth = m_GeneralKey.GetDWord("Is12BitTransfer", 0) != 0 ? 12 : 8;
  if (!window.SetMultiLevel(depth)) return false;
  // The device scans its full width from the left edge, whatever part the driver asked for.
  if (!window.SetDataContent(WindowField::Width, GetMaxWidth(SCANNER))) return false;
  return window.SetDataContent(WindowField::ULX, 0);
}

bool COxaVSBrisko::ChangeReadControlData(COxaDefineScanModeData& page) {
  if (page.GetSize() < 8) return false;
  return page.SetDataContent(ScanModeField::BothScanMode, 1);
}

// Switches off edge emphasis and AE intensity, and drops the drop-out and emphasis colours where a
// custom colour or a 24-bit window rules them out. It reads the SCANNER windows, so these must
// already hold their rewritten values.
bool COxaVSBrisko::ChangeFilterControlData(COxaDefineScanModeData& page) {
  if (!page.SetDataContent(ScanModeField::EdgeEmphasisIntensity, 0) || !page.SetDataContent(ScanModeField::AEIntensity, 0)) {
    return false;
  }
  const bool duplex = IsDuplex();
  auto custom = [&](ScanModeField field) { return page.GetDataContent(field) == kCustomColor; };
  // One custom colour clears the settings of both sides, but the back fields count in duplex
  // alone.
  if (custom(ScanModeField::FrontDropOutColor) || custom(ScanModeField::FrontEmphasisColor) ||
      (duplex && (custom(ScanModeField::BackDropOutColor) || custom(ScanModeField::BackEmphasisColor)))) {
    if (!page.ClearDropOutAndEmphasis()) return false;
  }
  for (uint32_t side = FRONT; side < (duplex ? kSideCount : 1); ++side) {
    const COxaWindowData& window = Window(SCANNER, side);
    if (!window.HoldsField(WindowField::BitsPerPixel)) continue;
    const uint32_t planes = window.GetDataContent(WindowField::ImageComposition) == kColorComposition ? 3 : 1;
    // Three planes of 8 bits make 24 and are cleared; gray with 1 * 8 and 12-bit colour with 3 *
    // 12 = 36 pass unchanged.
    if (planes * window.GetDataContent(WindowField::BitsPerPixel) != kDeepColorBits) continue;
    if (!page.ClearDropOutAndEmphasis() || !page.SetDataContent(ScanModeField::FrontDropOutOption2, 0) ||
        !page.SetDataContent(ScanModeField::BackDropOutOption2, 0)) {
      return false;
    }
  }
  return true;
}

bool COxaVSBrisko::ChangeAddOnData(COxaDefineScanModeData& page) {
  for (const ScanModeField field : kPipelineAddOnFields) {
    if (!page.SetDataContent(field, 0)) return false;
  }
  return true;
}

// Handles the driver's add-on command and returns the device's own result code.
int32_t COxaVSBrisko::OnDefineAddOn(const VsCommand& c) {
  COxaDefineScanModeData page;
  if (!page.Copy(c.data, c.length)) return kVsInvalid;
  // Stored before the clearing below; afterwards the request for features such as deskew detection
  // would be gone and the pipeline could not see it. If the clearing is refused, this copy is
  // already replaced while the SCANNER copy is still the old one.
  AddOn(DRIVER) = page;
  if (!ChangeAddOnData(page)) return kVsRefused;
  AddOn(SCANNER) = page;
  return DeviceWrite(c.cdb, page.Data(), page.GetSize());
}
