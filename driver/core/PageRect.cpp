// The page rectangle and the driver's side of the scan-area geometry: the page in inches and in
// units, the inputs of the two geometry steps gathered from the tags and the member block, the
// mirroring of a detected size, and the small page-size tests of the page flow.
#include <atomic>
#include <utility>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/WindowGuardC.h"
#include "driver/core/TraceLog.h"
#include "driver/scan/ScanGeometry.h"

namespace {

// Names this module in every TraceAndThrow call below.
constexpr const char kUnit[] = "OxaGeometry";
// The resolution at which the widest window is counted in pixels, both in DeviceMaxWidth and in
// the auto-size page of GetPageRect.
constexpr int32_t kMaxWidthBase = 600;
// A page this many pixels or more beyond the area is larger than it.
constexpr int32_t kLargerByPixels = 4;

// Both base resolutions are divisors in the geometry below, so a zero in either one stops here
// before any division. The line passed in is the caller's, so the trace points to the method that
// needed the value.
void RequireBase(const VendorInquiryInfo& info, int line) {
  if (info.BasicXResolution == 0 || info.BasicYResolution == 0) TraceAndThrow(kUnit, line, kErrNoBaseResolution);
}

// The device's widest window and longest page in inches.
SDKRatC DeviceMaxWidth(const VendorInquiryInfo& info) {
  // The product is formed in 64 bits before the division, which drops any remainder. With
  // WindowWidth 5100 and BasicXResolution 600 it is 5100 pixels, and the result is 5100/600, or
  // 8.5 inches.
  const int64_t pixels = int64_t{kMaxWidthBase} * info.WindowWidth / info.BasicXResolution;
  return SDKRatC(static_cast<long>(pixels), info.BasicXResolution);
}
// Unlike the width, the length is not scaled by kMaxWidthBase first: WindowLength goes over the Y
// base resolution as it stands.
SDKRatC DeviceMaxLength(const VendorInquiryInfo& info) {
  return SDKRatC(static_cast<long>(info.WindowLength), info.BasicYResolution);
}

// A resolution of 0 means that the caller has none of its own and the tag's value applies.
int32_t ResolutionOr(const OxaDriverC& driver, int32_t resolution, const char* tag) {
  return resolution != 0 ? resolution : TagDpi(driver, tag);
}

// The last result of IsPageLargerThanArea. It is one flag for the whole process, shared by all
// driver objects, and reads false until the first recompute.
std::atomic<bool>& PageLargerThanArea() {
  static std::atomic<bool> larger{false};
  return larger;
}

}  // namespace

SDKRatC OxaDriverC::GetMaxDocumentWidth() {
  // A closed device is not asked; the feature table's limit stands in for the inquiry.
  if (!IsDeviceOpen()) return Features().m_AreaLimits.m_MaxWidth.m_Inches;
  const VendorInquiryInfo info = GetVendorInquiry(false);
  RequireBase(info, __LINE__);
  return DeviceMaxWidth(info);
}

SDKRatC OxaDriverC::GetMaxDocumentLength() {
  if (!IsDeviceOpen()) return Features().m_AreaLimits.m_MaxLength.m_Inches;
  const VendorInquiryInfo info = GetVendorInquiry(false);
  RequireBase(info, __LINE__);
  return DeviceMaxLength(info);
}

void OxaDriverC::GetPageRect(PageInchRect* rect, bool unrotated) {
  if (!rect) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  SDKRatC width, length;
  // A page without known dimensions becomes 0 x 0 and is not an error here.
  if (!GetPageDimensions(&width, &length)) width = length = SDKRatC(0);
  PageInchRect page{width, length, width, length};
  if (!unrotated) {
    switch (TagLong(*this, "TotalOrientation", 1)) {
      case 2:
      case 4:
        std::swap(page.ImageWidth, page.ImageLength);
        std::swap(page.DeviceWidth, page.DeviceLength);
        break;
      case 5: std::swap(page.DeviceWidth, page.DeviceLength); break;
      case 6:
      case 7:
      case 8: std::swap(page.ImageWidth, page.ImageLength); break;
      default: break;
    }
  }
  *rect = page;
}

// With TagAutoSize at 1 the page size is not known beforehand, so the widest window and the
// longest page take its place. The unrotated argument has no effect on that path, and the device
// pair is not turned; only the image pair is.
void BrskDriverC::GetPageRect(PageInchRect* rect, bool unrotated) {
  if (!rect) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  if (TagLong(*this, "TagAutoSize") != 1) return OxaDriverC::GetPageRect(rect, unrotated);
  const VendorInquiryInfo info = GetVendorInquiry(false);
  RequireBase(info, __LINE__);
  const SDKRatC width(static_cast<long>(GetMaxWidthPixels(kMaxWidthBase)), info.BasicXResolution);
  const SDKRatC length = DeviceMaxLength(info);
  const ScanFlagsC& direction = pM->m_Direction;
  bool rotated;
  // A recognised direction wins over the DataOrientation tag, which counts only when recognition
  // is off or has found nothing.
  if (TagOn(*this, "RecognizeDirection") && direction.Recognised) {
    rotated = direction.Angle == 90 || direction.Angle == 270;
  } else {
    const int32_t orientation = TagLong(*this, "DataOrientation", 1);
    rotated = orientation == 2 || orientation == 4;
  }
  // The page rotation adds a quarter turn to the one found above, so the two cancel out: a
  // recognised angle of 90 with TagRotationPage on gives an unturned image.
  if (TagOn(*this, "TagRotationPage")) rotated = !rotated;
  *rect = rotated ? PageInchRect{length, width, width, length} : PageInchRect{width, length, width, length};
}

// A resolution other than 0 replaces both the X and the Y tag, so the two axes then share one
// scale.
void OxaDriverC::GetScanRect(PageScanRect* rect, int32_t resolution, bool unrotated) {
  if (!rect) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  const int32_t xres = resolution != 0 ? resolution : TagDpi(*this, "XResolution");
  const int32_t yres = resolution != 0 ? resolution : TagDpi(*this, "YResolution");
  PageInchRect page;
  GetPageRect(&page, unrotated);
  *rect = {.ImageWidth = InchToPixels(page.ImageWidth, xres),
           .ImageLength = InchToPixels(page.ImageLength, yres),
           .DeviceWidth = InchToPixels(page.DeviceWidth, xres),
           .DeviceLength = InchToPixels(page.DeviceLength, yres)};
}

void BrskDriverC::GetScanRect(PageScanRect* rect, int32_t resolution, bool unrotated) {
  OxaDriverC::GetScanRect(rect, resolution, unrotated);
}

void BrskDriverC::GetRotationAngle(int32_t* angle, bool useDetection) { GetRotationAngleOr(angle, useDetection, 0); }

// True only if the member block asks for it and no feature that changes the area is on.
bool OxaDriverC::IsFixedWindowScan() {
  if (!pM->m_FixedWindowScan) return false;
  if (TagOn(*this, "TagAutoSize") || TagOn(*this, "RecognizeDirection") || TagOn(*this, "OxaDeskew")) return false;
  // TagSpreadSize rules the fixed window out only in a simplex scan without blank skip; with
  // duplex or blank skip on, it is tolerated.
  if (TagOn(*this, "TagSpreadSize") && !IsDuplexScan(*this) && !TagOn(*this, "TagBlankSkip")) return false;
  return true;
}

// Gathers what the two geometry steps work from, so that they need only this record. The page,
// margin and second resolution are taken as given, and a second resolution of 0 is not replaced by
// a tag. Centre is not set here.
ScanAreaInputs OxaDriverC::MakeScanAreaInputs(const PageScanRect& page, const VendorInquiryInfo& info, int32_t side,
                                              int32_t resolution, int32_t secondResolution, int32_t marginMm) {
  RequireBase(info, __LINE__);
  ScanAreaInputs in;
  in.Resolution = ResolutionOr(*this, resolution, "XResolution");
  in.SecondResolution = secondResolution;
  in.Page = page;
  in.MaxWidth = DeviceMaxWidth(info);
  in.MaxLength = DeviceMaxLength(info);
  in.MinWidth = GetMinimumWidth();
  in.MinLength = GetMinimumLength();
  in.MarginMm = marginMm;
  in.AutoSize = TagOn(*this, "TagAutoSize");
  in.DataOrientation = TagLong(*this, "DataOrientation", 1);
  in.ScanOrientation = TagLong(*this, "OxaScanOrientation", 1);
  if (IsFixedWindowScan()) {
    // The current window's own area; window 0 reads as the first front window.
    WindowGuardC guard(*this);
    // The four area tags below are read after this selection, so it has to come first.
    if (guard.Saved() == 0) guard.Select(1);
    in.AreaX = TagRat(*this, "XPositionInch");
    in.AreaY = TagRat(*this, "YPositionInch");
    in.AreaWidth = TagRat(*this, "ImageWidthInch");
    in.AreaLength = TagRat(*this, "ImageLengthInch");
  } else {
    SDKRatC width, length;
    if (!GetPageDimensions(&width, &length)) width = length = SDKRatC(0);
    // The area turns with OxaScanOrientation, not with DataOrientation. Its X and Y keep their
    // defaults in this branch.
    const int32_t orientation = in.ScanOrientation;
    if (orientation == 2 || orientation == 4) std::swap(width, length);
    in.AreaWidth = width;
    in.AreaLength = length;
  }
  // Side 0 uses the first entry; any other value uses the second, so the index stays within the
  // two sides.
  in.Detected = pM->m_PageState[side == 0 ? 0 : 1].Size;
  in.RecognizeDirection = TagOn(*this, "RecognizeDirection");
  in.Direction = pM->m_Direction;
  GetRotationAngle(&in.RecognisedAngle, false);
  in.HardX = pM->m_HardPaperSizeDetect.X;
  in.HardY = pM->m_HardPaperSizeDetect.Y;
  in.Area = pM->m_DetectedArea[side == 0 ? 0 : 1];
  return in;
}

// Centring is switched off in a copy, so the caller's inputs stay as they were and can be passed
// on to GetImageArea.
int64_t OxaDriverC::GetWindowArea(PlusArea& area, const ScanAreaInputs& inputs) {
  ScanAreaInputs in = inputs;
  in.Centre = false;
  return ComputeWindowArea(in, area);
}

int32_t OxaDriverC::GetImageArea(PlusArea& area, const ScanAreaInputs& inputs) {
  ScanAreaInputs in = inputs;
  in.Centre = false;
  return ComputeImageArea(in, area);
}

// Here the caller's Centre setting is kept, unlike in the common driver.
int64_t BrskDriverC::GetWindowArea(PlusArea& area, const ScanAreaInputs& inputs) {
  return ComputeWindowArea(inputs, area);
}

int32_t BrskDriverC::GetImageArea(PlusArea& area, const ScanAreaInputs& inputs) {
  return ComputeImageArea(inputs, area);
}

// Fills in the side that has no detected size from the other one, seen from the back of the sheet.
void OxaDriverC::MirrorDetectedSize(DetectedSizeRecord& first, DetectedSizeRecord& second) {
  const VendorInquiryInfo info = GetVendorInquiry(false);
  RequireBase(info, __LINE__);
  // With both sides valid there is nothing to fill in, and with neither there is nothing to copy
  // from.
  if ((first.Valid != 0) == (second.Valid != 0)) return;
  const int64_t deviceWidth = int64_t{TagDpi(*this, "XResolution")} * info.WindowWidth / info.BasicXResolution;
  DetectedSizeRecord& from = first.Valid ? first : second;
  DetectedSizeRecord& to = first.Valid ? second : first;
  // The whole record is copied, Valid included, so this must come before X is replaced.
  to = from;
  // The distance to the left edge becomes the distance to the right edge. With a device width of
  // 2550, X 100 and Width 2000, the mirrored X is 450.
  to.X = static_cast<int32_t>(deviceWidth - from.Width - from.X);
}

// Without recompute the answer is the stored one, so a recompute must have run for the current
// settings first. Auto size answers false and leaves the stored flag alone.
bool OxaDriverC::IsPageLargerThanArea(bool recompute) {
  if (TagOn(*this, "TagAutoSize")) return false;
  if (!recompute) return PageLargerThanArea().load();
  const int32_t xres = TagDpi(*this, "XResolution"), yres = TagDpi(*this, "YResolution");
  SDKRatC width, length;
  if (!GetPageDimensions(&width, &length)) width = length = SDKRatC(0);
  int32_t pageWidth = InchToPixels(width, xres), pageLength = InchToPixels(length, yres);
  const int32_t orientation = TagLong(*this, "DataOrientation", 1);
  if (orientation == 2 || orientation == 4) std::swap(pageWidth, pageLength);
  const int32_t areaWidth = InchToPixels(TagRat(*this, "ImageWidthInch"), xres);
  const int32_t areaLength = InchToPixels(TagRat(*this, "ImageLengthInch"), yres);
  // One direction is enough. For an area 2550 pixels wide, a page of 2554 counts as larger and one
  // of 2553 does not.
  const bool larger = pageWidth - kLargerByPixels >= areaWidth || pageLength - kLargerByPixels >= areaLength;
  PageLargerThanArea().store(larger);
  return larger;
}

bool OxaDriverC::NeedsWholePage(bool recompute) {
  // This test runs first so that a recompute is stored even when blank skip alone would decide the
  // answer.
  if (IsPageLargerThanArea(recompute)) return true;
  return TagLong(*this, "TagBlankSkipMode") == 1 && TagOn(*this, "TagBlankSkip");
}

// With PlanarConfiguration 1 a line already holds all its samples; otherwise each sample has its
// own plane and the size is multiplied. 2550 bytes by 3300 lines with 3 samples gives 8,415,000 or
// 25,245,000 bytes.
int64_t OxaDriverC::GetImageBytes(int32_t bytesPerLine, int32_t lines, int32_t samplesPerPixel) {
  const int64_t bytes = int64_t{bytesPerLine} * lines;
  return TagLong(*this, "PlanarConfiguration") == 1 ? bytes : bytes * samplesPerPixel;
}

bool OxaDriverC::IsRotatePage() { return TagOn(*this, "TagRotationPage"); }
