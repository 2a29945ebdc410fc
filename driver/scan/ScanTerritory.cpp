// The page flow's scan area of a side: the nine-word record from the page rectangle through the
// model's image-size and window steps, with the Marginmm tag or an explicit margin, and the page's
// rotation angle.
#include <algorithm>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/scan/ScanGeometry.h"

namespace {

constexpr const char kUnit[] = "ScanCommon";

void TracePlusArea(const PlusArea& area) {
  if (!IsTraceLogOn()) return;
  static constexpr const char* kNames[] = {
      "ImageXPositionPLUS",     "ImageYPositionPLUS",     "ImageWidthPLUS",     "ImageLengthPLUS",
      "TrueImageXPositionPLUS", "TrueImageYPositionPLUS", "TrueImageWidthPLUS", "TrueImageLengthPLUS",
  };
  for (int32_t k = 0; k < kPlusFlowWord; ++k) WriteTraceLogF("  %s = %d", kNames[k], area[k]);
}

// Without the automatic size the image and the window agree on their sizes, the smaller winning;
// a page turned by a quarter pairs the image's length with the window's width.
void MakeSizesAgree(PlusArea& area, int32_t orientation) {
  auto agree = [&](PlusWord a, PlusWord b) { area[a] = area[b] = std::min(area[a], area[b]); };
  if (orientation == 2 || orientation == 4) {
    agree(kImageLengthPLUS, kTrueImageWidthPLUS);
    agree(kImageWidthPLUS, kTrueImageLengthPLUS);
  } else {
    agree(kImageWidthPLUS, kTrueImageWidthPLUS);
    agree(kImageLengthPLUS, kTrueImageLengthPLUS);
  }
}

PixelRect RectOf(int32_t x, int32_t y, int32_t width, int32_t length) { return {x, y, x + width, y + length}; }

}  // namespace

void OxaDriverC::GetRotationAngle(int32_t* angle, bool useDetection) { GetRotationAngleOr(angle, useDetection, 0); }

void OxaDriverC::GetRotationAngleOr(int32_t* angle, bool useDetection, int32_t def) {
  if (!angle) TraceAndThrow(kUnit, __LINE__, kErrUnknown);
  const bool recognise = TagOn(*this, "RecognizeDirection");
  const ScanFlagsC& direction = pM->m_Direction;
  if (useDetection && recognise && direction.Recognised) {
    *angle = ((360 - direction.Angle % 360) % 360 + 360) % 360;
  } else if (useDetection && !pM->m_DetectionOnly && (!recognise || direction.Valid)) {
    *angle = OrientationDegrees(TagLong(*this, "OxaScanOrientation", 1)).value_or(0);
  } else {
    *angle = def;
  }
}

int32_t OxaDriverC::DirectionTurn() {
  int32_t angle = 0;
  GetRotationAngle(&angle, true);
  // The page pass cuts the page to its sheet itself (and may turn it a quarter) only with automatic
  // size and deskew; the device's own cut keeps the window's orientation, as the pass reads it.
  const bool cutByPass = TagOn(*this, "TagAutoSize") && TagOn(*this, "OxaDeskew");
  if (pM->m_Direction.Recognised && angle % 180 != 0 && !cutByPass) angle = 0;
  return angle;
}

void OxaDriverC::ImageTerritoryPLUS_Ex(PlusArea& area, const PageScanRect& page, int32_t resolution,
                                       int32_t secondResolution, bool unrotated) {
  area.fill(0);
  const int32_t side = pM->m_ReadingBackSide ? 1 : 0;
  const ScanAreaInputs in = MakeScanAreaInputs(page, GetVendorInquiry(false), side, resolution, secondResolution,
                                               TagLong(*this, "Marginmm"));
  GetImageArea(area, in);
  GetWindowArea(area, in);
  if (!in.AutoSize) MakeSizesAgree(area, unrotated ? 1 : in.DataOrientation);
  TracePlusArea(area);
}

void OxaDriverC::ImageTerritoryPLUS_Margin(PlusArea& area, const PageScanRect& page, int32_t marginMm, int32_t side,
                                           int32_t resolution, int32_t secondResolution) {
  area.fill(0);
  const int32_t r = resolution != 0 ? resolution : TagDpi(*this, "XResolution");
  if (r <= 0) TraceAndThrow(kUnit, __LINE__, kErrParameters);
  WriteTraceLogF("ImageTerritoryPLUS_Margin computes area at %d dpi (lResolution2 = %d)", r, secondResolution);
  const ScanAreaInputs in =
      MakeScanAreaInputs(page, GetVendorInquiry(false), side, r, secondResolution, marginMm);
  if (IsTraceLogOn() && in.Detected.IsValid()) {
    const HardPaperSizeC& hard = pM->m_HardPaperSizeDetect;
    WriteTraceLogF("m_HardPaperSizeDetect is (%d,%d)-(%d,%d) @ %d dpi", InchToPixels(hard.X, r),
                   InchToPixels(hard.Y, r), InchToPixels(hard.X + hard.Width, r), InchToPixels(hard.Y + hard.Length, r),
                   r);
    WriteTraceLogF("lpScanArea is (%d,%d)-(%d,%d) @ %d dpi", 0, 0, page.DeviceWidth, page.DeviceLength, r);
  }
  GetImageArea(area, in);
  GetWindowArea(area, in);
  if (IsTraceLogOn()) {
    LogRect("rectArea", RectOf(area[kImageXPositionPLUS], area[kImageYPositionPLUS], area[kImageWidthPLUS],
                               area[kImageLengthPLUS]));
    LogRect("rectTrueArea", RectOf(area[kTrueImageXPositionPLUS], area[kTrueImageYPositionPLUS],
                                   area[kTrueImageWidthPLUS], area[kTrueImageLengthPLUS]));
    const int32_t plus = in.AutoSize ? 0 : MarginPixels(marginMm, r, secondResolution);
    WriteTraceLogF("iMarginPlusX=%d, iMarginPlusY=%d", plus, plus);
  }
  TracePlusArea(area);
}
