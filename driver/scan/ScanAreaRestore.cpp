// The windows' scan areas kept at the scan start and put back into the inch tags after a page, with
// the automatic size from the side's detected size.
#include <algorithm>
#include <cstdlib>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/scan/ScanGeometry.h"

namespace {

constexpr const char kUnit[] = "ScanCommon";
constexpr uint32_t kStateKeepArea = 1u << 11;
constexpr int32_t kAutoSizeMethodDeviceMargins = 2;

// The table's entry of a window: front windows first, then the back ones; -1 when there is none.
int64_t AreaIndex(int32_t window, int32_t windowCountFront) {
  if (window == 0) return -1;
  // Widening to 64 bits before taking the absolute value keeps the lowest int32_t from
  // overflowing. With two front windows, windows 1 and 2 give entries 0 and 1, and windows -1 and
  // -2 give 2 and 3.
  const int64_t n = std::llabs(int64_t{window}) - 1;
  return window > 0 ? n : int64_t{windowCountFront} + n;
}

}  // namespace

// BuildWindowAreaTable calls this only while the table is empty. Batch start and finish both clear
// it, so each batch saves its areas afresh.
void OxaDriverC::SaveScanAreas() {
  DriverMembersC& m = *pM;
  const int32_t front = TagLong(*this, "WindowCountFront", 1), back = TagLong(*this, "WindowCountBack", 1);
  m.m_pWindowAreaTable.assign(static_cast<size_t>(std::max(front, 0) + std::max(back, 0)), {});
  WindowGuardC guard(*this);
  // The run from -back to front passes through 0, which has no entry and is skipped.
  for (int32_t w = -back; w <= front; ++w) {
    const int64_t index = AreaIndex(w, front);
    if (index < 0) continue;
    guard.Select(w);
    m.m_pWindowAreaTable[static_cast<size_t>(index)] = {TagRat(*this, "XPositionInch"), TagRat(*this, "YPositionInch"),
                                                        TagRat(*this, "ImageWidthInch"),
                                                        TagRat(*this, "ImageLengthInch")};
  }
  // RestoreScanArea compares against this value to notice that the page rotation changed after the
  // areas were saved.
  m.m_lRotationPage = TagLong(*this, "TagRotationPage");
}

// Window 0 has no entry in the area table, so the first front window stands in for it.
int32_t OxaDriverC::CurrentAreaWindow() {
  const int32_t window = TagLong(*this, "Window");
  return window != 0 ? window : 1;
}

// Areas are handled in inches throughout; the two resolutions serve only the traced pixel values,
// and 0 means take the tag's.
void OxaDriverC::RestoreScanArea(int32_t window, int32_t xResolution, int32_t yResolution) {
  DriverMembersC& m = *pM;
  if (xResolution == 0) xResolution = TagDpi(*this, "XResolution");
  if (yResolution == 0) yResolution = TagDpi(*this, "YResolution");
  WriteTraceLogF("RestoreScanArea  nWindow=%d, XRes=%d, YRes=%d", window, xResolution, yResolution);
  const int64_t index = AreaIndex(window, TagLong(*this, "WindowCountFront", 1));
  // Window 0 and any index past the table end here, as does every call while the table is empty.
  if (index < 0 || index >= static_cast<int64_t>(m.m_pWindowAreaTable.size())) {
    TraceAndThrow(kUnit, __LINE__, kErrParameters);
  }
  DriverMembersC::WindowAreaRecord& record = m.m_pWindowAreaTable[static_cast<size_t>(index)];
  const int32_t rotationPage = TagLong(*this, "TagRotationPage");
  // The saved area belongs to the old rotation. Since record is a reference, the full page
  // replaces the table entry itself and later calls start from it.
  if (rotationPage != m.m_lRotationPage) {
    m.m_lRotationPage = rotationPage;
    PageInchRect page;
    GetPageRect(&page, false);
    record = {SDKRatC(0), SDKRatC(0), page.DeviceWidth, page.DeviceLength};
  }

  // A copy, so that the automatic size below never overwrites the saved area.
  DriverMembersC::WindowAreaRecord area = record;
  if (TagOn(*this, "TagAutoSize")) {
    const DetectedSizeRecord& size = m.m_PageState[m.m_ReadingBackSide ? 1 : 0].Size;
    if (size.IsValid()) {
      // Pixels over their resolution give inches: a width of 2550 at 300 becomes 8.5.
      area = {SDKRatC(size.X, size.XResolution), SDKRatC(size.Y, size.YResolution),
              SDKRatC(size.Width, size.XResolution), SDKRatC(size.Length, size.YResolution)};
      if (TagOn(*this, "OxaDeskew") && TagLong(*this, "TagAutoSizeMedthod") == kAutoSizeMethodDeviceMargins) {
        // The origin moves out by one margin and the size grows by two, so both edges gain: X 1
        // and width 8 with margin 0.25 become 0.75 and 8.5.
        area.X = area.X - m.m_AutoSizeMarginX;
        area.Y = area.Y - m.m_AutoSizeMarginY;
        area.Width = area.Width + m.m_AutoSizeMarginX + m.m_AutoSizeMarginX;
        area.Length = area.Length + m.m_AutoSizeMarginY + m.m_AutoSizeMarginY;
      }
      int32_t angle = 0;
      GetRotationAngle(&angle, true);
      const int32_t orientation = TagLong(*this, "ScanOrientation", 1);
      const bool turnedByDirection = m.m_Direction.Recognised && (angle == 90 || angle == 270);
      // Swapped at most once, even when both conditions hold, and after the margins, which were
      // added to the unturned width and length.
      if (turnedByDirection || orientation == 2 || orientation == 4) std::swap(area.Width, area.Length);
    } else {
      const VendorInquiryInfo info = GetVendorInquiry(false);
      // These resolutions become the denominators of the area below, so zero must stop here.
      if (info.BasicXResolution == 0 || info.BasicYResolution == 0) {
        TraceAndThrow(kUnit, __LINE__, kErrNoBaseResolution);
      }
      area = {SDKRatC(0), SDKRatC(0), SDKRatC(static_cast<long>(info.WindowWidth), info.BasicXResolution),
              SDKRatC(static_cast<long>(info.WindowLength), info.BasicYResolution)};
    }
  }

  // With this bit set, tags and members keep their values, though a rotation change has already
  // updated the table.
  if (m.m_ScannerState & kStateKeepArea) return;
  {
    WindowGuardC guard(*this, window);
    SDKTagBusyScopeC busy(this);
    if (SDKTagBaseC* tag = FindTagByName("XPositionInch")) tag->SetRat(0, area.X);
    if (SDKTagBaseC* tag = FindTagByName("YPositionInch")) tag->SetRat(0, area.Y);
    if (SDKTagBaseC* tag = FindTagByName("ImageWidthInch")) tag->SetRat(0, area.Width);
    if (SDKTagBaseC* tag = FindTagByName("ImageLengthInch")) tag->SetRat(0, area.Length);
  }
  m.m_XPositionInch = area.X;
  m.m_YPositionInch = area.Y;
  m.m_ImageWidthInch = area.Width;
  m.m_ImageLengthInch = area.Length;
  // The members hold inches; the trace shows them converted to pixels.
  WriteTraceLogF("RestoreScanArea sets m_XPositionInch=%d, m_YPositionInch=%d, m_ImageWidthInch=%d, "
                 "m_ImageLengthInch=%d",
                 InchToPixels(area.X, xResolution), InchToPixels(area.Y, yResolution),
                 InchToPixels(area.Width, xResolution), InchToPixels(area.Length, yResolution));
}
