/*
 * Answers questions about a scan job from the parameter pages kept per direction (driver, scanner,
 * resampling) and, for windows, per side. Page accessors check their indexes, and the getters
 * above them read fields and convert between window units, pixels and lines. Conversions go
 * through ScaleBy and then Narrow, so a zero divisor or a result that does not fit is logged and
 * raised as kVsInvalid instead of yielding a wrong number. GetMUD supplies the number of window
 * units per inch used in these conversions. The getters change nothing, so a later change to a
 * page shows in the next call.
 */
#include "virtualscan/settings/OxaSetting.h"

#include <limits>

#include "virtualscan/log/COxaLog.h"
#include "wire/ServiceDataPage.h"

namespace {

// Logs before raising, since the error code alone does not say which calculation failed. Callers
// rely on this not returning and have no fallback value after it.
[[noreturn]] void Fail(const char* operation, const char* expression) {
  COxaLog::GetInstance()->Write("COxaSetting::%s failed: %s", operation, expression);
  IsisThrow(kVsInvalid);
}

// a × b / divisor in 64 bits, truncating toward zero. The divisor comes from a page of the driver or
// the device, so 0 fails the command that asked.
int64_t ScaleBy(int64_t a, int64_t b, int64_t divisor, const char* operation, const char* divisorName) {
  if (divisor == 0) Fail(operation, divisorName);
  return a * b / divisor;
}

template <class T>
T Narrow(int64_t value, const char* operation) {
  // The value is compared as a signed 64-bit number, so a negative result is caught for unsigned
  // targets too instead of wrapping to a huge width.
  if (value < std::numeric_limits<T>::min() || value > static_cast<int64_t>(std::numeric_limits<T>::max())) {
    Fail(operation, "result out of range");
  }
  return static_cast<T>(value);
}

template <class Array>
auto& At(Array& pages, uint32_t index) {
  // Indexes are unsigned, so one upper bound covers every bad value. Unlike Fail, this raises
  // without a log entry.
  if (index >= pages.size()) IsisThrow(kVsInvalid);
  return pages[index];
}

constexpr uint32_t kScanSideBack = 1;
constexpr uint32_t kScanSideDuplex = 2;
constexpr uint32_t kScanSideDuplexOther = 3;
constexpr uint32_t kCompositionHalftone = 1;

}  // namespace

COxaSetting::COxaSetting() {
  // FindGammaTable searches by these codes, so they must be in place before any table is looked
  // up.
  for (size_t i = 0; i < kGammaCodes.size(); ++i) m_GammaTable[i].code = kGammaCodes[i];
}

// The outer index is the direction and the inner one the side; each is checked on its own.
COxaWindowData& COxaSetting::Window(uint32_t direction, uint32_t side) {
  return At(At(m_WindowData, direction), side);
}
const COxaWindowData& COxaSetting::Window(uint32_t direction, uint32_t side) const {
  return At(At(m_WindowData, direction), side);
}
COxaDefineScanModeData& COxaSetting::ReadControl(uint32_t direction) { return At(m_ReadControl, direction); }
const COxaDefineScanModeData& COxaSetting::ReadControl(uint32_t direction) const {
  return At(m_ReadControl, direction);
}
COxaDefineScanModeData& COxaSetting::FilterControl(uint32_t direction) { return At(m_FilterControl, direction); }
const COxaDefineScanModeData& COxaSetting::FilterControl(uint32_t direction) const {
  return At(m_FilterControl, direction);
}
COxaDefineScanModeData& COxaSetting::AddOn(uint32_t direction) { return At(m_AddOn, direction); }
const COxaDefineScanModeData& COxaSetting::AddOn(uint32_t direction) const { return At(m_AddOn, direction); }
COxaInquiryData& COxaSetting::Inquiry(uint32_t direction) { return At(m_Inquiry, direction); }
COxaInquiryExData& COxaSetting::InquiryEx(uint32_t direction) { return At(m_InquiryEx, direction); }
const COxaInquiryExData& COxaSetting::InquiryEx(uint32_t direction) const { return At(m_InquiryEx, direction); }

// An unknown code or side gives null rather than an error, so callers must test the result. The
// pointer refers to a table inside this object and must not outlive it.
COxaSendData* COxaSetting::FindGammaTable(uint32_t code, uint32_t side) {
  if (side >= kSideCount) return nullptr;
  for (GammaTablePair& pair : m_GammaTable) {
    if (pair.code == code) return &pair.table[side];
  }
  return nullptr;
}

uint32_t COxaSetting::WindowValue(uint32_t direction, uint32_t side, WindowField field) const {
  return Window(direction, side).GetDataContent(field);
}

// Window positions are signed: the device may place a window above or left of its origin.
int32_t COxaSetting::SignedWindowValue(uint32_t direction, uint32_t side, WindowField field) const {
  // Pages hand out fields as unsigned numbers; the cast restores the sign, so 0xFFFFFFF6 becomes
  // -10.
  return static_cast<int32_t>(WindowValue(direction, side, field));
}

uint32_t COxaSetting::GetMUD() const { return m_ModeSelect.GetMUD(); }

uint32_t COxaSetting::GetImageWidth(uint32_t direction, uint32_t side) const {
  // Units times pixels per inch, divided by units per inch. With 1200 units per inch, a width of
  // 10200 at 300 dpi gives 10200 × 300 / 1200 = 2550 pixels. The multiplication comes first so
  // that the fraction is lost only once.
  const int64_t pixels = ScaleBy(WindowValue(direction, side, WindowField::Width),
                                 WindowValue(direction, side, WindowField::XResolution), GetMUD(), "GetImageWidth",
                                 "MUD == 0");
  return Narrow<uint32_t>(pixels, "GetImageWidth");
}

// Takes the side before the direction, the reverse of GetImageWidth. Both are plain uint32_t, so
// the compiler does not notice swapped arguments; check the order for each getter.
uint32_t COxaSetting::GetPixelLength(uint32_t side, uint32_t direction) const {
  const int64_t lines = ScaleBy(WindowValue(direction, side, WindowField::Length),
                                WindowValue(direction, side, WindowField::YResolution), GetMUD(), "GetPixelLength",
                                "MUD == 0");
  return Narrow<uint32_t>(lines, "GetPixelLength");
}

int32_t COxaSetting::UnitsToPixelsX(uint32_t side, uint32_t direction, int32_t units) const {
  const uint32_t resolution = WindowValue(direction, side, WindowField::XResolution);
  // Negative distances are allowed and truncate toward zero: -5 units at 300 dpi with 1200 units
  // per inch is -1.25 and gives -1.
  const int64_t pixels = ScaleBy(units, resolution, GetMUD(), "UnitsToPixelsX", "MUD == 0");
  return Narrow<int32_t>(pixels, "UnitsToPixelsX");
}

int32_t COxaSetting::GetScannerOffsetX(uint32_t side) const {
  const int64_t pixels = ScaleBy(SignedWindowValue(SCANNER, side, WindowField::ULX),
                                 WindowValue(SCANNER, side, WindowField::XResolution), GetMUD(),
                                 "GetScannerOffsetX", "MUD == 0");
  return Narrow<int32_t>(pixels, "GetScannerOffsetX");
}

int32_t COxaSetting::ResamplingOffset(uint32_t side, uint32_t resolution, WindowField field,
                                      const char* operation) const {
  // How far the resampling window starts past the driver's window, negative when it starts before
  // it. Starts of 1300 and 1200 units at 600 dpi, with 1200 units per inch, give 100 × 600 / 1200
  // = 50 pixels. The difference is taken in 64 bits so that two extreme positions cannot overflow
  // it.
  const int64_t shift =
      int64_t{SignedWindowValue(RESAMPLING, side, field)} - SignedWindowValue(DRIVER, side, field);
  return Narrow<int32_t>(ScaleBy(resolution, shift, GetMUD(), operation, "MUD == 0"), operation);
}

int32_t COxaSetting::GetResamplingOffsetX(uint32_t side, uint32_t resolution) const {
  return ResamplingOffset(side, resolution, WindowField::ULX, "GetResamplingOffsetX");
}

int32_t COxaSetting::GetResamplingOffsetY(uint32_t side, uint32_t resolution) const {
  return ResamplingOffset(side, resolution, WindowField::ULY, "GetResamplingOffsetY");
}

uint32_t COxaSetting::GetXResolution(uint32_t side, uint32_t direction) const {
  return WindowValue(direction, side, WindowField::XResolution);
}

uint32_t COxaSetting::GetYResolution(uint32_t side, uint32_t direction) const {
  return WindowValue(direction, side, WindowField::YResolution);
}

uint32_t COxaSetting::GetMaxWidth(uint32_t direction) const {
  const COxaInquiryExData& page = InquiryEx(direction);
  // The page states its widest window in pixels at the basic resolution, and this turns it into
  // window units: 5100 pixels at 600 dpi with 1200 units per inch are 1200 × 5100 / 600 = 10200
  // units. The divisor here is the page's resolution, hence the different failure text.
  const int64_t units = ScaleBy(GetMUD(), page.GetDataContent(InquiryExField::WindowWidth),
                                page.GetDataContent(InquiryExField::Basic_X_Resolution), "GetMaxWidth",
                                "Basic_X_Resolution == 0");
  return Narrow<uint32_t>(units, "GetMaxWidth");
}

uint32_t COxaSetting::GetMaxLength() const {
  // Takes no direction: the length limit comes from the scanner's page.
  const COxaInquiryExData& page = InquiryEx(SCANNER);
  const int64_t units = ScaleBy(GetMUD(), page.GetDataContent(InquiryExField::WindowLength),
                                page.GetDataContent(InquiryExField::Basic_Y_Resolution), "GetMaxLength",
                                "Basic_Y_Resolution == 0");
  return Narrow<uint32_t>(units, "GetMaxLength");
}

uint32_t COxaSetting::GetMaxImageWidth(uint32_t direction, uint32_t side, uint32_t resolution) const {
  // The side is only checked for range; the result is the same for both sides, because the limit
  // belongs to the direction. The width has already been rounded down to whole units before it is
  // scaled here.
  if (side >= kSideCount) IsisThrow(kVsInvalid);
  const int64_t pixels = ScaleBy(resolution, GetMaxWidth(direction), GetMUD(), "GetMaxImageWidth", "MUD == 0");
  return Narrow<uint32_t>(pixels, "GetMaxImageWidth");
}

uint32_t COxaSetting::GetColorMode(uint32_t side, uint32_t direction) const {
  switch (WindowValue(direction, side, WindowField::ImageComposition)) {
    case COxaWindowData::kCompositionGray: return kGray;
    case COxaWindowData::kCompositionColor: return kColor;
    // Compositions other than gray and color count as bi-level, halftone among them; IsHalftone
    // tells that one apart.
    default: return kBiLevel;
  }
}

uint32_t COxaSetting::GetSamplesPerPixel(uint32_t direction, uint32_t side) const {
  return GetColorMode(side, direction) == kColor ? 3 : 1;
}

uint32_t COxaSetting::GetTotalBitsPerPixel(uint32_t side, uint32_t direction) const {
  // The window's bit depth is per sample, so 8 bits in color make 8 × 3 = 24, while 8 bits in gray
  // stay 8.
  return WindowValue(direction, side, WindowField::BitsPerPixel) * GetSamplesPerPixel(direction, side);
}

bool COxaSetting::IsMultiBit(uint32_t side, uint32_t direction) const {
  return WindowValue(direction, side, WindowField::BitsPerPixel) != 1;
}

bool COxaSetting::IsHalftone(uint32_t side, uint32_t direction) const {
  return WindowValue(direction, side, WindowField::ImageComposition) == kCompositionHalftone;
}

bool COxaSetting::IsAutoSize(uint32_t direction) const {
  return ReadControl(direction).GetDataContent(ScanModeField::AUTO_SIZE) != 0;
}

bool COxaSetting::IsPlaten() const { return ReadControl(DRIVER).GetDataContent(ScanModeField::Platen) != 0; }

bool COxaSetting::IsDuplex() const {
  const uint32_t scanSide = ReadControl(DRIVER).GetDataContent(ScanModeField::ScanSide);
  // Two codes mean duplex, so test through this method rather than against one of them.
  return scanSide == kScanSideDuplex || scanSide == kScanSideDuplexOther;
}

bool COxaSetting::IsBackSide() const {
  return ReadControl(DRIVER).GetDataContent(ScanModeField::ScanSide) == kScanSideBack;
}

bool COxaSetting::IsDuplexWindowOffCentre() const {
  // Leaves before the scanner's pages are read, so a simplex or auto-size job cannot fail here on
  // an unfilled inquiry page.
  if (!IsDuplex() || IsAutoSize(DRIVER)) return false;
  // A centred window has equal margins, so twice its left edge plus its width equals the full
  // width. With a maximum of 10200 units and a width of 8000, a left edge of 1100 is centred (2200
  // + 8000) and one of 1000 is not. Only the front window is examined, and the match must be exact
  // to the unit.
  const int64_t covered = 2 * int64_t{SignedWindowValue(SCANNER, FRONT, WindowField::ULX)} +
                          WindowValue(SCANNER, FRONT, WindowField::Width);
  return GetMaxWidth(SCANNER) != covered;
}

uint32_t COxaSetting::GetEdgeEmphasisIntensity(uint32_t direction) const {
  return FilterControl(direction).GetDataContent(ScanModeField::EdgeEmphasisIntensity);
}

uint32_t COxaSetting::GetDropOutColor(uint32_t direction, bool back) const {
  return FilterControl(direction).GetDropOutColor(back ? BACK : FRONT);
}

uint32_t COxaSetting::GetEmphasisColor(uint32_t direction, bool back) const {
  return FilterControl(direction).GetEmphasisColor(back ? BACK : FRONT);
}

uint32_t COxaSetting::GetFilterMode(uint32_t direction, bool back) const {
  // Front and back have separate fields in the same page, so the flag picks the field, not another
  // page.
  return FilterControl(direction).GetDataContent(back ? ScanModeField::BackFilterMode
                                                      : ScanModeField::FrontFilterMode);
}

bool COxaSetting::IsDeskewDetect(uint32_t direction) const {
  return AddOn(direction).GetDataContent(ScanModeField::DeskewDetect) != 0;
}

bool COxaSetting::IsDetectColorOrGray() const {
  return AddOn(DRIVER).GetDataContent(ScanModeField::DetectColorOrGray) != 0;
}

std::pair<uint32_t, uint32_t> COxaSetting::GetDetectColorOrGrayLevels() const {
  const COxaDefineScanModeData& page = AddOn(DRIVER);
  // The two levels are returned as stored, whether or not the detection itself is switched on.
  return {page.GetDataContent(ScanModeField::DetectColorOrGray1),
          page.GetDataContent(ScanModeField::DetectColorOrGray2)};
}

bool COxaSetting::IsReSampling() const { return AddOn(DRIVER).GetDataContent(ScanModeField::ReSampling) != 0; }

bool COxaSetting::IsRemoveBackPage(uint32_t direction) const {
  return AddOn(direction).GetDataContent(ScanModeField::RemoveBackPage) != 0;
}

uint32_t COxaSetting::GetRemoveBackPageSetting(uint32_t direction) const {
  return AddOn(direction).GetDataContent(ScanModeField::RemoveBackPageSetting);
}

int32_t COxaSetting::ServiceDataOffset() const {
  const auto& offsetField = wire::GetServiceFieldSpec(wire::ServiceField::FrontBackOffset);
  // The data must reach the end of the 4-byte offset field before it is read; a page that was not
  // fetched or came back short fails the command instead of giving an offset of 0.
  if (m_ReadServiceData.GetSize() < offsetField.offset + sizeof(uint32_t)) Fail("GetCutOffset", "no service data");
  return wire::ServiceDataPage(m_ReadServiceData.Bytes()).GetSigned(wire::ServiceField::FrontBackOffset);
}

int32_t COxaSetting::GetCutOffsetLines() const {
  // Any nonzero scan side, duplex included, uses the back window's resolution.
  const uint32_t side = ReadControl(SCANNER).GetDataContent(ScanModeField::ScanSide) != 0 ? BACK : FRONT;
  // The stored offset is in micrometres and keeps its sign: 2540 at 600 dpi gives 2540 × 600 /
  // 25400 = 60 lines. The divisor is a constant, so its failure text stays empty.
  const int64_t lines =
      ScaleBy(ServiceDataOffset(), GetYResolution(side, SCANNER), kMicrometresPerInch, "GetCutOffsetLines", "");
  return Narrow<int32_t>(lines, "GetCutOffsetLines");
}

int32_t COxaSetting::GetCutOffsetUnits() const {
  // The same offset in window units, which depends on neither side nor resolution: 2540
  // micrometres with 1200 units per inch are 120 units.
  const int64_t units = ScaleBy(ServiceDataOffset(), GetMUD(), kMicrometresPerInch, "GetCutOffsetUnits", "");
  return Narrow<int32_t>(units, "GetCutOffsetUnits");
}
