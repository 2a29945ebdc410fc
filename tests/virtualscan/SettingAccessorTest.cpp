// The settings model's derived values from pages filled as the driver and the device fill them:
// worked examples, the page each accessor reads, and settings the driver or device never should send
// (zero divisors, pages missing, values past the range of the result) failing the command cleanly.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/support/ThrownCode.h"
#include "virtualscan/VsError.h"
#include "virtualscan/settings/OxaSetting.h"
#include "wire/ServiceDataPage.h"

namespace {

using m470test::ThrownCode;

// The window fields a test cares about; a case names just those and the rest keep these defaults.
// The offsets are signed, since a window may start left of or above the origin, while the page
// stores them as unsigned bits.
struct WindowValues {
  uint32_t xRes = 300;
  uint32_t yRes = 300;
  int32_t ulx = 0;
  int32_t uly = 0;
  uint32_t width = 0;
  uint32_t length = 0;
  uint32_t composition = 0;
  uint32_t bitsPerPixel = 1;
};

// Sizes the page first, which gives it the bytes the fields are written to. The casts keep the bit
// pattern of a negative offset, which the accessors read back as signed. A failed ASSERT leaves
// this helper but not the test that called it.
void FillWindow(COxaWindowData& page, const WindowValues& v) {
  ASSERT_TRUE(page.SetSize(COxaSetWindowCDB::kPageSize));
  ASSERT_TRUE(page.SetDataContent(WindowField::XResolution, v.xRes));
  ASSERT_TRUE(page.SetDataContent(WindowField::YResolution, v.yRes));
  ASSERT_TRUE(page.SetDataContent(WindowField::ULX, static_cast<uint32_t>(v.ulx)));
  ASSERT_TRUE(page.SetDataContent(WindowField::ULY, static_cast<uint32_t>(v.uly)));
  ASSERT_TRUE(page.SetDataContent(WindowField::Width, v.width));
  ASSERT_TRUE(page.SetDataContent(WindowField::Length, v.length));
  ASSERT_TRUE(page.SetDataContent(WindowField::ImageComposition, v.composition));
  ASSERT_TRUE(page.SetDataContent(WindowField::BitsPerPixel, v.bitsPerPixel));
}

// The MUD is the number of window units per inch and the divisor of the unit conversions: with
// 1200, a width of 2400 is two inches.
void SetMud(COxaSetting& setting, uint32_t mud) {
  ASSERT_TRUE(setting.m_ModeSelect.SetSize(12));
  ASSERT_TRUE(setting.m_ModeSelect.SetDataContent(ModeSelectField::MUD, mud));
}

// Width and length are in pixels at the basic resolution, not in window units: 3400 at 400 dpi is
// 8.5 inches.
void SetInquiryEx(COxaSetting& setting, uint32_t direction, uint32_t basicX, uint32_t basicY, uint32_t width,
                  uint32_t length) {
  COxaInquiryExData& page = setting.InquiryEx(direction);
  ASSERT_TRUE(page.SetSize(40));
  ASSERT_TRUE(page.SetDataContent(InquiryExField::Basic_X_Resolution, basicX));
  ASSERT_TRUE(page.SetDataContent(InquiryExField::Basic_Y_Resolution, basicY));
  ASSERT_TRUE(page.SetDataContent(InquiryExField::WindowWidth, width));
  ASSERT_TRUE(page.SetDataContent(InquiryExField::WindowLength, length));
}

void SetScanModePage(COxaDefineScanModeData& page, uint32_t pageCode) {
  ASSERT_TRUE(page.SetSize(COxaDefineScanModeCDB::kPageSize));
  ASSERT_TRUE(page.SetDataContent(ScanModeField::PageCode, pageCode));
}

// Writes the distance through the wire page, so the accessor is tested against the layout the
// device's data has. The cast keeps the sign bits of a negative distance.
void SetServiceOffset(COxaSetting& setting, int32_t micrometres) {
  wire::ServiceDataPage page;
  page.Set(wire::ServiceField::FrontBackOffset, static_cast<uint32_t>(micrometres));
  ASSERT_TRUE(setting.m_ReadServiceData.Copy(page.Bytes().data(), wire::ServiceDataPage::kSize));
}

// Pixels are units times resolution divided by the MUD: 2480 * 300 / 1200 = 620. Mind the argument
// order, which differs between accessors: GetPixelWidth takes the side first, GetImageWidth and
// Window take the direction first.
TEST(SettingGeometry, WorkedExamples) {
  struct Case {
    const char* name;
    uint32_t mud;
    WindowValues window;
    // The 64-bit result lets unsigned widths and signed offsets share one table, and holds an
    // expected value that no 32-bit accessor could return.
    std::function<int64_t(const COxaSetting&)> accessor;
    int64_t expected;
  };
  const Case cases[] = {
      {"letter width at 300 dpi", 1200, {.xRes = 300, .width = 2480},
       [](const COxaSetting& s) { return s.GetPixelWidth(FRONT, DRIVER); }, 620},
      {"letter width at 600 dpi", 1200, {.xRes = 600, .width = 2480},
       [](const COxaSetting& s) { return s.GetImageWidth(DRIVER, FRONT); }, 1240},
      {"width truncates", 1200, {.xRes = 200, .width = 1201},
       [](const COxaSetting& s) { return s.GetPixelWidth(FRONT, DRIVER); }, 200},
      {"length in lines", 1200, {.yRes = 400, .length = 3300},
       [](const COxaSetting& s) { return s.GetPixelLength(FRONT, DRIVER); }, 1100},
      {"units to pixels", 1200, {.xRes = 300},
       [](const COxaSetting& s) { return s.UnitsToPixelsX(FRONT, DRIVER, 600); }, 150},
      {"negative units truncate toward zero", 1200, {.xRes = 300},
       [](const COxaSetting& s) { return s.UnitsToPixelsX(FRONT, DRIVER, -601); }, -150},
      {"wide window past 32 bits in between", 1, {.xRes = 600, .width = 10'000'000},
       [](const COxaSetting& s) { return s.GetPixelWidth(FRONT, DRIVER); }, 6'000'000'000 / 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COxaSetting setting;
    SetMud(setting, c.mud);
    FillWindow(setting.Window(DRIVER, FRONT), c.window);
    // An expected value past 32 bits marks a case that must be refused: 10,000,000 * 600 / 1 is
    // 6,000,000,000, above the limit of 4,294,967,295. The comparison is made in 64 bits, so the
    // expected -150 does not count as large.
    if (c.expected > UINT32_MAX) {
      EXPECT_EQ(ThrownCode([&] { c.accessor(setting); }), kVsInvalid);
    } else {
      EXPECT_EQ(c.accessor(setting), c.expected);
    }
  }
}

// Just the back windows are filled, each with its own values, so an accessor that took the front
// or another direction would throw or give another number. The driver's width is 1200 * 200 / 1200
// = 200, the scanner's 2400 * 600 / 1200 = 1200.
TEST(SettingGeometry, EachAccessorReadsItsOwnWindow) {
  COxaSetting setting;
  SetMud(setting, 1200);
  FillWindow(setting.Window(DRIVER, BACK), {.xRes = 200, .yRes = 100, .ulx = 120, .uly = 240, .width = 1200});
  FillWindow(setting.Window(SCANNER, BACK), {.xRes = 600, .yRes = 300, .ulx = 120, .uly = -240, .width = 2400});
  FillWindow(setting.Window(RESAMPLING, BACK), {.xRes = 200, .ulx = 360, .uly = 120});
  EXPECT_EQ(setting.GetPixelWidth(BACK, DRIVER), 200u);
  EXPECT_EQ(setting.GetPixelWidth(BACK, SCANNER), 1200u);
  EXPECT_EQ(setting.GetXResolution(BACK, SCANNER), 600u);
  EXPECT_EQ(setting.GetYResolution(BACK, DRIVER), 100u);
  // The offset is converted at the scanner window's resolution: 120 * 600 / 1200 = 60, where the
  // driver's 200 dpi would give 20.
  EXPECT_EQ(setting.GetScannerOffsetX(BACK), 60);
  // The re-scan window lies right of and above the driver's window.
  EXPECT_EQ(setting.GetResamplingOffsetX(BACK, 300), 60);
  // The offset is taken from the driver's window: (120 - 240) * 300 / 1200 = -30. Measured from
  // the scanner's window at -240 it would be 90.
  EXPECT_EQ(setting.GetResamplingOffsetY(BACK, 300), -30);
  EXPECT_EQ(setting.GetMUD(), 1200u);
}

TEST(SettingGeometry, DeviceLimitsFromInquiryPage) {
  COxaSetting setting;
  SetMud(setting, 1200);
  // 8.5 x 14 inches at a basic resolution of 400 dpi.
  SetInquiryEx(setting, SCANNER, 400, 400, 3400, 5600);
  SetInquiryEx(setting, DRIVER, 300, 300, 2550, 4200);
  // The limits come back in window units: 3400 * 1200 / 400 = 10200. The driver's page states the
  // same 8.5 inches at 300 dpi, so 2550 * 1200 / 300 gives the same number.
  EXPECT_EQ(setting.GetMaxWidth(SCANNER), 10200u);
  EXPECT_EQ(setting.GetMaxWidth(DRIVER), 10200u);
  EXPECT_EQ(setting.GetMaxLength(), 16800u);
  // From units the limit goes on to pixels at the resolution asked for: 10200 * 300 / 1200 = 2550,
  // and twice that at 600 dpi.
  EXPECT_EQ(setting.GetMaxImageWidth(SCANNER, FRONT, 300), 2550u);
  EXPECT_EQ(setting.GetMaxImageWidth(SCANNER, BACK, 300), 2550u);
  EXPECT_EQ(setting.GetMaxImageWidth(DRIVER, FRONT, 600), 5100u);
}

// An integer division by zero would bring down the process, so each accessor has to check its
// divisor and throw kVsInvalid. Each row zeroes one divisor, the MUD or a basic resolution, and
// keeps the others usable.
TEST(SettingGeometry, ZeroDivisorFailsTheCommand) {
  struct Case {
    const char* name;
    uint32_t mud;
    uint32_t basicX;
    uint32_t basicY;
    std::function<void(const COxaSetting&)> call;
  };
  const Case cases[] = {
      {"pixel width, MUD 0", 0, 400, 400, [](const COxaSetting& s) { s.GetPixelWidth(FRONT, DRIVER); }},
      {"image width, MUD 0", 0, 400, 400, [](const COxaSetting& s) { s.GetImageWidth(DRIVER, FRONT); }},
      {"pixel length, MUD 0", 0, 400, 400, [](const COxaSetting& s) { s.GetPixelLength(FRONT, DRIVER); }},
      {"units to pixels, MUD 0", 0, 400, 400, [](const COxaSetting& s) { s.UnitsToPixelsX(FRONT, DRIVER, 5); }},
      {"scanner offset, MUD 0", 0, 400, 400, [](const COxaSetting& s) { s.GetScannerOffsetX(FRONT); }},
      {"re-scan offset X, MUD 0", 0, 400, 400, [](const COxaSetting& s) { s.GetResamplingOffsetX(FRONT, 300); }},
      {"re-scan offset Y, MUD 0", 0, 400, 400, [](const COxaSetting& s) { s.GetResamplingOffsetY(FRONT, 300); }},
      {"max image width, MUD 0", 0, 400, 400,
       [](const COxaSetting& s) { s.GetMaxImageWidth(SCANNER, FRONT, 300); }},
      {"max width, basic X 0", 1200, 0, 400, [](const COxaSetting& s) { s.GetMaxWidth(SCANNER); }},
      {"max image width, basic X 0", 1200, 0, 400,
       [](const COxaSetting& s) { s.GetMaxImageWidth(SCANNER, FRONT, 300); }},
      {"max length, basic Y 0", 1200, 400, 0, [](const COxaSetting& s) { s.GetMaxLength(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COxaSetting setting;
    SetMud(setting, c.mud);
    // A missing page throws the same kVsInvalid as a zero divisor. With the windows of all three
    // directions filled, the zero is what is left to cause the failure.
    for (uint32_t direction : {DRIVER, SCANNER, RESAMPLING}) {
      FillWindow(setting.Window(direction, FRONT), {.ulx = 100, .uly = 100, .width = 2400, .length = 3000});
    }
    SetInquiryEx(setting, SCANNER, c.basicX, c.basicY, 3400, 5600);
    EXPECT_EQ(ThrownCode([&] { c.call(setting); }), kVsInvalid);
  }
}

// The pages arrive one at a time, so the same call fails for a new reason each time: first there
// is no MUD, then no window, then a window too short for its width.
TEST(SettingGeometry, MissingOrShortPagesFailTheCommand) {
  COxaSetting setting;
  EXPECT_EQ(ThrownCode([&] { setting.GetPixelWidth(FRONT, DRIVER); }), kVsInvalid);
  SetMud(setting, 1200);
  EXPECT_EQ(ThrownCode([&] { setting.GetPixelWidth(FRONT, DRIVER); }), kVsInvalid);
  ASSERT_TRUE(setting.Window(DRIVER, FRONT).SetSize(24));  // cut inside Width
  EXPECT_EQ(ThrownCode([&] { setting.GetPixelWidth(FRONT, DRIVER); }), kVsInvalid);
  // The MUD is set by now, so these three fail on pages of their own that were never filled.
  EXPECT_EQ(ThrownCode([&] { setting.GetMaxLength(); }), kVsInvalid);
  EXPECT_EQ(ThrownCode([&] { setting.IsDuplex(); }), kVsInvalid);
  EXPECT_EQ(ThrownCode([&] { setting.GetCutOffsetUnits(); }), kVsInvalid);
}

// There are three directions and two sides, so 3 and 2 are the first values past the end.
// Unchecked, they would index beyond the stored pages.
TEST(SettingGeometry, DirectionOrSideOutOfRangeIsRefused) {
  COxaSetting setting;
  SetMud(setting, 1200);
  EXPECT_EQ(ThrownCode([&] { setting.GetPixelWidth(FRONT, 3); }), kVsInvalid);
  EXPECT_EQ(ThrownCode([&] { setting.GetPixelWidth(2, DRIVER); }), kVsInvalid);
  EXPECT_EQ(ThrownCode([&] { setting.IsAutoSize(7); }), kVsInvalid);
  // RESAMPLING is a valid direction for a window, but GetMaxWidth does not accept it.
  EXPECT_EQ(ThrownCode([&] { setting.GetMaxWidth(RESAMPLING); }), kVsInvalid);
  // The gamma lookup answers a bad side with a null pointer instead of throwing, so its callers
  // have to test the result.
  EXPECT_EQ(setting.FindGammaTable(0x02, 2), nullptr);
}

// With a MUD of 1 nothing is divided away and the bare product has to fit: 0x20000 * 65535 is
// 8,589,803,520, about twice what 32 bits hold. A wrapped result would look like a plausible size.
TEST(SettingGeometry, ResultsPastTheirRangeAreRefusedNotWrapped) {
  COxaSetting setting;
  SetMud(setting, 1);
  FillWindow(setting.Window(DRIVER, FRONT), {.xRes = 65535, .yRes = 65535, .width = 0x20000, .length = 0x20000});
  FillWindow(setting.Window(RESAMPLING, FRONT), {.ulx = INT32_MAX});
  FillWindow(setting.Window(SCANNER, FRONT), {.xRes = 65535, .ulx = INT32_MIN});
  EXPECT_EQ(ThrownCode([&] { setting.GetPixelWidth(FRONT, DRIVER); }), kVsInvalid);
  EXPECT_EQ(ThrownCode([&] { setting.GetPixelLength(FRONT, DRIVER); }), kVsInvalid);
  EXPECT_EQ(ThrownCode([&] { setting.UnitsToPixelsX(FRONT, DRIVER, INT32_MAX); }), kVsInvalid);
  EXPECT_EQ(ThrownCode([&] { setting.GetScannerOffsetX(FRONT); }), kVsInvalid);
  // INT32_MAX * 2 would still fit an unsigned 32-bit number; it is refused because offsets are
  // signed.
  EXPECT_EQ(ThrownCode([&] { setting.GetResamplingOffsetX(FRONT, 2); }), kVsInvalid);
}

// An inch is 25,400 micrometres, so -2540 is a tenth of an inch backwards: 30 lines at 300 dpi and
// 120 units at a MUD of 1200. Lines depend on the resolution of the window chosen by the scan
// side; units do not.
TEST(SettingCutOffset, ServiceDistanceInLinesAndUnits) {
  struct Case {
    const char* name;
    int32_t micrometres;
    uint32_t scanSide;
    uint32_t frontYRes;
    uint32_t backYRes;
    int32_t lines;
    int32_t units;
  };
  // Scan side 0 takes the front window's resolution, 1 and 2 the back window's. The two
  // resolutions differ in the first three rows so that a wrong choice shows: 2540 * 200 / 25400 =
  // 20 lines, but 30 at the front's 300. For -2539 the exact results are about -29.99 and -119.95,
  // which truncate to -29 and -119.
  const Case cases[] = {
      {"behind the front line at 300 dpi", -2540, 0, 300, 600, -30, -120},
      {"back window when the device scans the back", -2540, 1, 300, 600, -60, -120},
      {"duplex reads the back window", 2540, 2, 300, 200, 20, 120},
      {"truncates toward zero", -2539, 0, 300, 300, -29, -119},
      {"no distance", 0, 0, 300, 300, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COxaSetting setting;
    SetMud(setting, 1200);
    SetServiceOffset(setting, c.micrometres);
    SetScanModePage(setting.ReadControl(SCANNER), COxaDefineScanModeData::kPageScanMode);
    // The scan side is taken from the scan mode page of the scanner direction, the one that
    // describes what the device does.
    ASSERT_TRUE(setting.ReadControl(SCANNER).SetDataContent(ScanModeField::ScanSide, c.scanSide));
    FillWindow(setting.Window(SCANNER, FRONT), {.yRes = c.frontYRes});
    FillWindow(setting.Window(SCANNER, BACK), {.yRes = c.backYRes});
    EXPECT_EQ(setting.GetCutOffsetLines(), c.lines);
    EXPECT_EQ(setting.GetCutOffsetUnits(), c.units);
  }
}

TEST(SettingCutOffset, ShortServicePageFails) {
  COxaSetting setting;
  SetMud(setting, 1200);
  SetScanModePage(setting.ReadControl(SCANNER), COxaDefineScanModeData::kPageScanMode);
  FillWindow(setting.Window(SCANNER, FRONT), {});
  // Three bytes cannot hold the four-byte distance. The MUD, scan mode page and front window are
  // in place, so the short service page is what fails the call.
  ASSERT_TRUE(setting.m_ReadServiceData.SetSize(3));
  EXPECT_EQ(ThrownCode([&] { setting.GetCutOffsetLines(); }), kVsInvalid);
}

}  // namespace
