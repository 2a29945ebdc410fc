// Hardware size detection: the document's area as the device measured it, widened by the user's
// margin and checked against the window the page was scanned with.
#include "driver/scan/SizeDetect.h"

#include <algorithm>

#include "driver/commands/CommandCore.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/TraceLog.h"
#include "framework/SDKErrors.h"
#include "platform/time/Clock.h"
#include "wire/Bytes.h"

namespace {

// Asks the device where the document lies, widens that area by the user's margin within a
// reference area, and rejects a result that does not fit the window last sent. The wrappers run
// this measurement, trace and rethrow its integer error codes, and keep the result in the driver's
// members as inches or as pixels for one side. Measuring can clear the last detected size on its
// way, so the wrappers store their result only after it returns. An area can also be set by hand
// in the folded-size records, which a later measurement leaves alone while they are valid.
constexpr const char kUnit[] = "ScanCommon";
// DetectSizeForRead passes this as the line of its trace entry, in place of __LINE__.
constexpr int kReadForSizeLine = 1392;
constexpr int32_t kErrNoResolution = -4463;
constexpr int32_t kWidthStep = 12;

// The window the page was scanned with: resolutions and its extent in pixels.
struct ScanWindowC {
  // The fields are 64 bits wide so that extent times resolution or unit does not overflow before
  // the division.
  int64_t XResolution = 0;
  int64_t YResolution = 0;
  int64_t Width = 0;
  int64_t Length = 0;
};

SDKRatC Over(int64_t value, int64_t base) { return SDKRatC(static_cast<long>(value), static_cast<long>(base)); }

// The device reports positions in the unit the driver told it, which need not be its basic
// resolution: the vendor page's 600 would read a 1200-unit report twice its size.
int64_t ReportUnit(OxaDriverC& driver) {
  // The unit serves as a divisor throughout SizeDetect, so zero or less must stop here.
  const int64_t unit = driver.Members()->m_BaseUnit;
  if (unit <= 0) TraceAndThrow(kUnit, __LINE__, kErrNoResolution);
  return unit;
}

}  // namespace

// Builds a ten-byte SCSI READ command; identification selects which of the device's records comes
// back: area, reference or margins.
std::array<uint8_t, 10> SizeDetectCdb(uint16_t identification) {
  std::array<uint8_t, 10> cdb{};
  cdb[0] = 0x28;
  cdb[2] = kSizeDetectDataType;
  wire::StoreBE16(cdb.data() + 4, identification);
  wire::StoreBE24(cdb.data() + 6, kSizeDetectDataLength);
  return cdb;
}

SizeAreaC ParseSizeDetectData(const uint8_t (&data)[kSizeDetectDataLength]) {
  // The cast to signed matters: a length word of 0xFFFFFFFF becomes -1, which SizeDetect takes as
  // not measured yet.
  auto word = [&](int k) { return static_cast<int32_t>(wire::LoadBE32(data + 4 * k)); };
  return {word(0), word(1), word(2), word(3)};
}

// With area X 1200 and width 10200, a reference from 0 to 10500 and margin 120, x becomes 1080 and
// the width 10440; that passes the right edge, so it is cut to 9420.
SizeAreaC WidenWithinReference(const SizeAreaC& area, const SizeAreaC& reference, int64_t margin) {
  const int64_t x = std::max<int64_t>(0, area.X - margin);
  const int64_t y = std::max<int64_t>(reference.Y, area.Y - margin);
  int64_t width = area.Width + 2 * margin;
  const int64_t right = int64_t{reference.X} + reference.Width;
  if (x + width > right) width = right - x;
  int64_t length = area.Length + 2 * margin;
  const int64_t bottom = int64_t{reference.Y} + reference.Length;
  if (y + length > bottom) length = bottom - y;
  // The width is cut down to a multiple of 12, 10000 becoming 9996, and never returned below 12.
  // The length has no such floor; the caller must test it.
  width = width / kWidthStep * kWidthStep;
  if (width <= 0) width = kWidthStep;
  return {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width), static_cast<int32_t>(length)};
}

namespace {

SizeAreaC ReadSizeArea(OxaDriverC& driver, uint16_t identification) {
  const std::array<uint8_t, 10> cdb = SizeDetectCdb(identification);
  uint8_t data[kSizeDetectDataLength] = {};
  driver.ExecRead(cdb.data(), data, kSizeDetectDataLength);
  return ParseSizeDetectData(data);
}

ScanWindowC CurrentScanWindow(OxaDriverC& driver) {
  const SentWindowC& sent = driver.Members()->m_ScanSetup.m_LastWindow;
  ScanWindowC w;
  // The resolution actually sent wins over the tag, which may have no bearing on the window in use
  // until one is sent.
  w.XResolution = sent.XResolution > 0 ? sent.XResolution : TagDpi(driver, "XResolution");
  w.YResolution = sent.YResolution > 0 ? sent.YResolution : TagDpi(driver, "YResolution");
  if (w.XResolution <= 0 || w.YResolution <= 0) TraceAndThrow(kUnit, __LINE__, kErrNoResolution);
  const int64_t unit = driver.GetBaseUnit();
  if (unit <= 0) TraceAndThrow(kUnit, __LINE__, kErrNoResolution);
  // Base units to pixels: 10200 units at 300 dpi with a unit of 1200 give 2550.
  w.Width = int64_t{sent.Width} * w.XResolution / unit;
  w.Length = int64_t{sent.Length} * w.YResolution / unit;
  return w;
}

}  // namespace

DetectedSizeC OxaDriverC::SizeDetect(bool front) {
  WriteTraceLog("SCSI SizeDetect Start");
  DriverMembersC& m = *pM;
  const ScanWindowC window = CurrentScanWindow(*this);
  const VendorInquiryInfo info = GetVendorInquiry(false);
  const int64_t base = ReportUnit(*this);
  DetectedSizeC out;
  // Cleared up front so that a throw further down leaves no paper size from an earlier sheet.
  m.m_HardPaperSizeDetect = {};

  SizeAreaC area;
  bool measured = false;
  for (int32_t poll = 0; poll < kSizeDetectPolls && !measured; ++poll) {
    area = ReadSizeArea(*this, kSizeDetectArea);
    // A zero width or a length of -1 means asking again after a pause. Negative widths end the
    // polling too and are dealt with by usable.
    measured = area.Width != 0 && area.Length != -1;
    if (!measured) platform::GetClock().SleepMs(kSizeDetectPollMs);
  }
  if (!measured) {
    // When the polls run out the whole scan window stands in for the document, turned from pixels
    // back to report units: 2550 * 1200 / 300 = 10200.
    area = {0, 0, static_cast<int32_t>(window.Width * base / window.XResolution),
            static_cast<int32_t>(window.Length * base / window.YResolution)};
  }
  // A report without a usable extent takes the device's whole window (the vendor page gives it at
  // the basic resolution).
  auto inUnits = [&](uint32_t extent, uint16_t basic) {
    if (basic == 0) TraceAndThrow(kUnit, __LINE__, kErrNoResolution);
    return static_cast<int32_t>(int64_t{extent} * base / basic);
  };
  // Width and length are replaced together, but each picks its own source: a positive fallback
  // member first, otherwise the inquiry's window. The line argument lets the trace tell the area
  // from the reference.
  auto usable = [&](SizeAreaC& a, int line) {
    if (a.Width > 0 && a.Length > 0) return;
    TraceThrow(kUnit, line, ZIZ_ERR_SOFTWARE);
    a = {0, 0, m.m_SizeFallbackWidth > 0 ? m.m_SizeFallbackWidth : inUnits(info.WindowWidth, info.BasicXResolution),
         m.m_SizeFallbackLength > 0 ? m.m_SizeFallbackLength : inUnits(info.WindowLength, info.BasicYResolution)};
  };
  usable(area, __LINE__);
  SizeAreaC reference = ReadSizeArea(*this, kSizeDetectReference);
  usable(reference, __LINE__);

  // Millimetres to report units, as 254 tenths make an inch: 5 mm at 1200 gives 60000 / 254 = 236.
  const int64_t margin = int64_t{TagLong(*this, "Marginmm")} * base * 10 / 254;
  const SizeAreaC widened = WidenWithinReference(area, reference, margin);
  if (widened.Length <= 0) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_SOFTWARE);
  const int64_t x = widened.X;
  const int64_t y = widened.Y;
  const int64_t width = widened.Width;
  const int64_t length = widened.Length;

  // Slot 0 is the front, slot 1 the back. This is stored before the window checks, so it stays set
  // even when they throw.
  m.m_DetectedRect[front ? 0 : 1] = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
                                     static_cast<int32_t>(y + length)};
  out.UpperLeftX = Over(x, base);
  out.UpperLeftY = Over(y, base);
  out.Width = Over(width, base);
  out.Length = Over(length, base);
  out.ReferenceUpperLeftX = Over(reference.X, base);
  out.ReferenceUpperLeftY = Over(reference.Y, base);
  out.ReferenceWidth = Over(reference.Width, base);
  out.ReferenceLength = Over(reference.Length, base);
  out.Valid = 1;

  // The detected area must lie inside the window (its length may run over by two tenths of an inch).
  if ((x + width) * window.XResolution / base > window.Width) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_SOFTWARE);
  const int64_t lengthSlack = 2 * (base * 100 / 254);
  if ((y + length) * window.YResolution / base > window.Length + lengthSlack) {
    TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_SOFTWARE);
  }
  if (IsTraceLogOn()) {
    WriteTraceLog("SizeDetect return");
    WriteTraceLogF("  UpperLeftX=%d  UpperLeftY=%d  Width=%d  Length=%d", static_cast<int32_t>(x),
                   static_cast<int32_t>(y), static_cast<int32_t>(width), static_cast<int32_t>(length));
  }
  if (TagOn(*this, "OxaDeskew") || TagOn(*this, "TagAutoSize")) {
    // This call also clears m_LastDetectedSize, which is why callers must assign that member after
    // SizeDetect has returned.
    ReadMarginData();
  } else {
    m.m_HardPaperSizeDetect = {};
  }
  WriteTraceLog("SCSI SizeDetect End");
  return out;
}

void OxaDriverC::ReadMarginData() {
  WriteTraceLog("SCSI SizeDetect Start");
  DriverMembersC& m = *pM;
  // Both records are emptied before the read, so an exception from it leaves no old values behind.
  m.m_LastDetectedSize = {};
  m.m_HardPaperSizeDetect = {};
  const int64_t base = ReportUnit(*this);
  const SizeAreaC margins = ReadSizeArea(*this, kSizeDetectMargins);
  m.m_HardPaperSizeDetect = {Over(margins.X, base), Over(margins.Y, base), Over(margins.Width, base),
                             Over(margins.Length, base)};
  if (IsTraceLogOn()) {
    WriteTraceLogF("  MarginLeft=%d  MarginTop=%d  MarginRight=%d  MarginBottom=%d", margins.X, margins.Y,
                   margins.Width, margins.Length);
  }
}

DetectedSizeRecord OxaDriverC::SizeDetectToRect(int32_t xResolution, int32_t yResolution) {
  DriverMembersC& m = *pM;
  const int side = m.m_ReadingBackSide ? 1 : 0;
  m.m_LastDetectedSize = {};
  DetectedSizeC result;
  try {
    result = SizeDetect(side == 0);
  } catch (int code) {
    WriteTraceLogF("SizeDetect throw %d", code);
    TraceThrow(kUnit, __LINE__, code);
    throw;
  }
  result.Valid = 1;
  m.m_LastDetectedSize = result;
  // Only an empty folded record is filled, so an earlier measurement or an area from
  // SetDetectedArea stays in force for that side.
  if (TagOn(*this, "TagSpreadSize") && !m.m_FoldedDetectedSize[side].Valid) m.m_FoldedDetectedSize[side] = result;
  // The record keeps where the document lies as well as its size: a kept sheet read again is read
  // there, not from the feeder's left edge, which would cut off its right side.
  DetectedSizeRecord& record = m.m_PageState[side].Size;
  record = {};
  // Inches times dots per inch: 10200/1200 at 300 gives 2550. The record is a reference into the
  // page state, so the caller's copy and the stored one agree.
  record.X = static_cast<int32_t>(static_cast<long>(result.UpperLeftX * SDKRatC(xResolution)));
  record.Y = static_cast<int32_t>(static_cast<long>(result.UpperLeftY * SDKRatC(yResolution)));
  record.Width = static_cast<int32_t>(static_cast<long>(result.Width * SDKRatC(xResolution)));
  record.Length = static_cast<int32_t>(static_cast<long>(result.Length * SDKRatC(yResolution)));
  record.XResolution = xResolution;
  record.YResolution = yResolution;
  record.Valid = 1;
  return record;
}

void OxaDriverC::SetDetectedArea(int32_t window, const int32_t* area, int32_t resolution) {
  // Windows -1 and 1 select the front slot; any other number selects the back.
  DetectedSizeC& record = pM->m_FoldedDetectedSize[window == -1 || window == 1 ? 0 : 1];
  // A null area clears the slot and returns before the resolution is looked at, so any resolution
  // will do for clearing.
  if (!area) {
    record = {};
    return;
  }
  if (resolution <= 0) TraceAndThrow(kUnit, __LINE__, kErrNoResolution);
  // The area holds x, y, width and length in pixels; the reference is set equal to it, leaving no
  // room around the document.
  record.UpperLeftX = record.ReferenceUpperLeftX = Over(area[0], resolution);
  record.UpperLeftY = record.ReferenceUpperLeftY = Over(area[1], resolution);
  record.Width = record.ReferenceWidth = Over(area[2], resolution);
  record.Length = record.ReferenceLength = Over(area[3], resolution);
  record.Valid = 1;
}

void OxaDriverC::DetectSizeForRead() {
  DriverMembersC& m = *pM;
  m.m_LastDetectedSize = {};
  try {
    ObjectPosition(1);
    DetectedSizeC result = SizeDetect(!m.m_ReadingBackSide);
    result.Valid = 1;
    m.m_LastDetectedSize = result;
    // The resolutions are stored only after a successful measurement; on a throw they keep their
    // former values while m_LastDetectedSize stays empty.
    m.m_DetectedXResolution = TagRat(*this, "XResolution");
    m.m_DetectedYResolution = TagRat(*this, "YResolution");
  } catch (int code) {
    TraceThrow(kUnit, kReadForSizeLine, code);
    throw;
  }
}
