// The driver's page rectangle, window guard and area of a side, with its real tags and the simulated
// M-470 answering the vendor INQUIRY (600 dpi base, 5104 pixels across, 8400 long).
#include <gtest/gtest.h>

#include <stdexcept>

#include "driver/core/WindowGuardC.h"
#include "driver/scan/DeskewSizeDetect.h"
#include "driver/scan/ScanGeometry.h"
#include "tests/driver/CommandTestSupport.h"

namespace {

class GeometryDriverTest : public cmdtest::CommandTest {
 protected:
  // The base class has already built m_Driver when this body runs, so the tags can be brought to
  // their reset values here, before a test touches them.
  GeometryDriverTest() {
    SDKTagBusyScopeC busy(m_Driver.get());
    for (int32_t k = 0; k < m_Driver->GetTagCount(); ++k) m_Driver->GetTagEntry(k).m_Tag->InitValues();
    m_Driver->ResetAllTags();
  }
  // A function that returns a value cannot use ASSERT, so a missing tag is reported by name and
  // null is returned.
  SDKTagBaseC* Tag(const char* name) {
    SDKTagBaseC* const tag = m_Driver->Tags().Find(name);
    EXPECT_NE(tag, nullptr) << name;
    return tag;
  }
  // Writes inside a busy scope and reads the value back, so a value the tag refuses or changes is
  // reported here and not as a puzzling geometry result later. The ASSERT leaves only this helper;
  // the test itself goes on.
  void SetLong(const char* name, int32_t value) {
    SDKTagBusyScopeC busy(m_Driver.get());
    Tag(name)->SetLong(0, value);
    ASSERT_EQ(Tag(name)->GetLong(0), value) << name;
  }
  // Sets both axes to the same value, so a test cannot pass by reading the wrong one.
  void SetDpi(int32_t dpi) {
    SDKTagBusyScopeC busy(m_Driver.get());
    for (const char* name : {"XResolution", "YResolution"}) {
      Tag(name)->SetRat(0, SDKRatC(dpi));
      ASSERT_EQ(Tag(name)->GetRat(0), SDKRatC(dpi)) << name;
    }
  }
  int32_t WindowValue() { return m_Driver->GetWindowTag()->GetLong(0); }
};

// The guard selects its window when built, can move to another through Select, and puts the
// earlier value back in its destructor. The second half leaves the scope by an exception, so the
// return to 0 has to come from stack unwinding.
TEST_F(GeometryDriverTest, WindowGuardPutsWindowBackOnEveryPath) {
  ASSERT_EQ(WindowValue(), 0);
  {
    WindowGuardC guard(Driver(), -1);
    EXPECT_EQ(WindowValue(), -1);
    EXPECT_EQ(guard.Select(2), 2);
  }
  EXPECT_EQ(WindowValue(), 0);
  EXPECT_THROW(
      {
        WindowGuardC guard(Driver(), 1);
        throw std::runtime_error("scope fails");
      },
      std::runtime_error);
  EXPECT_EQ(WindowValue(), 0);
}

// Image width and length are exchanged when just one of the two settings asks for a turn:
// orientation 2 alone or page rotation 1 alone. With both set the turns cancel out, and the
// device's own width and length never change.
TEST_F(GeometryDriverTest, PageRectWithAutomaticSizeIsTheDeviceTurnedWithThePage) {
  SetLong("TagAutoSize", 1);
  struct Case {
    int32_t dataOrientation, rotationPage;
    bool turned;
  };
  const Case cases[] = {
      {.dataOrientation = 1, .rotationPage = 0, .turned = false},
      {.dataOrientation = 2, .rotationPage = 0, .turned = true},
      {.dataOrientation = 2, .rotationPage = 1, .turned = false},
      {.dataOrientation = 1, .rotationPage = 1, .turned = true},
  };
  // The width is 5104 / 600, about 8.5067 inches, kept as an exact ratio; the length is 8400 / 600
  // = 14 inches.
  const SDKRatC width(5104, 600), length(14);
  for (const Case& c : cases) {
    SetLong("DataOrientation", c.dataOrientation);
    // Where the rotation tag is not available, the cases without page rotation still run and those
    // that need it are skipped.
    if (Tag("TagRotationPage")->IsAvailable()) SetLong("TagRotationPage", c.rotationPage);
    else if (c.rotationPage) continue;
    PageInchRect rect;
    Driver().GetPageRect(&rect, false);
    EXPECT_EQ(rect.DeviceWidth, width);
    EXPECT_EQ(rect.DeviceLength, length);
    EXPECT_EQ(rect.ImageWidth, c.turned ? length : width) << c.dataOrientation << "/" << c.rotationPage;
    EXPECT_EQ(rect.ImageLength, c.turned ? width : length) << c.dataOrientation << "/" << c.rotationPage;
  }
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().GetPageRect(nullptr, false); }), -4523);
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().GetScanRect(nullptr, 300, false); }), -4523);
}

TEST_F(GeometryDriverTest, ScanRectIsThePageInWholeUnits) {
  SetLong("TagAutoSize", 1);
  SetLong("DataOrientation", 1);
  PageScanRect rect;
  Driver().GetScanRect(&rect, 1200, false);
  // Scaled from the 600 dpi base: 5104 * 1200 / 600 = 10208 and 14 * 1200 = 16800. At 200 dpi the
  // width would be 1701.33, and the fraction is dropped, not rounded.
  EXPECT_EQ(rect.DeviceWidth, 10208);
  EXPECT_EQ(rect.DeviceLength, 16800);
  Driver().GetScanRect(&rect, 200, true);
  EXPECT_EQ(rect.ImageWidth, 1701);  // 8.5067 inches, cut
  EXPECT_EQ(rect.ImageLength, 2800);
}

// With the automatic size off, the page dimensions from the tags fill the device and the image
// fields alike, so the device maximum plays no part.
TEST_F(GeometryDriverTest, PageRectWithoutAutomaticSizeIsThePageSize) {
  SetLong("TagAutoSize", 0);
  SDKRatC width, length;
  ASSERT_TRUE(Driver().GetPageDimensions(&width, &length));
  PageInchRect rect;
  Driver().GetPageRect(&rect, true);
  EXPECT_EQ(rect.ImageWidth, width);
  EXPECT_EQ(rect.ImageLength, length);
  EXPECT_EQ(rect.DeviceWidth, width);
  EXPECT_EQ(rect.DeviceLength, length);
}

TEST_F(GeometryDriverTest, AreaWithAMarginAtTheMeasurementUnitIsWholePixelsAtTheScanResolution) {
  SetLong("TagAutoSize", 0);
  PageScanRect page;
  Driver().GetScanRect(&page, 1200, false);
  PlusArea area{};
  // The margin in millimetres becomes 10 / 25.4 * 1200 = 472.44, cut to 472 units. That is 472 / 4
  // = 118 pixels at 300 dpi with nothing left over, so the area starts and ends on whole pixels of
  // the scan.
  Driver().ImageTerritoryPLUS_Margin(area, page, 10, 0, 1200, 300);
  // 10 mm at 1200 is 472 units, 118 whole pixels at 300.
  EXPECT_EQ(area[kTrueImageYPositionPLUS], -472);
  // Across the page the margin is held within the device: the left edge stays at 0 or above and
  // the right edge at 10208 or below. Along the page it is not held, so the start goes negative
  // and the length grows by 472 at each end, 944 in all.
  EXPECT_LE(area[kTrueImageXPositionPLUS] + area[kTrueImageWidthPLUS], 10208);
  EXPECT_GE(area[kTrueImageXPositionPLUS], 0);
  EXPECT_EQ(area[kTrueImageLengthPLUS], page.DeviceLength + 2 * 472);
  EXPECT_EQ(TraceLines("ImageTerritoryPLUS_Margin computes area at 1200 dpi (lResolution2 = 300)").size(), 1u);
  EXPECT_EQ(TraceLines("iMarginPlusX=472, iMarginPlusY=472").size(), 1u);
  EXPECT_EQ(TraceLines("  TrueImageYPositionPLUS = -472").size(), 1u);
  EXPECT_EQ(TraceLines("rectTrueArea: (").size(), 1u);
}

TEST_F(GeometryDriverTest, AreaAtResolutionZeroTakesTheXResolutionTag) {
  SetLong("TagAutoSize", 1);
  PageScanRect page;
  Driver().GetScanRect(&page, 0, false);
  PlusArea area{};
  Driver().ImageTerritoryPLUS_Margin(area, page, 0, 1, 0, 0);
  // The expected width is worked out from the tag itself, so the test holds for whatever
  // resolution the reset left there.
  const int32_t xres = static_cast<long>(Tag("XResolution")->GetRat(0));
  EXPECT_EQ(area[kImageWidthPLUS], Driver().GetMaxWidthPixels(xres));
  EXPECT_EQ(area[kTrueImageWidthPLUS], Driver().GetMaxWidthPixels(xres));
}

TEST_F(GeometryDriverTest, ResolutionZeroMeansTheXResolutionTagsDotsPerInch) {
  SetDpi(300);
  // 5104 * 300 / 600 = 2552 exactly; at 200 dpi the same sum gives 1701.33, cut to 1701.
  EXPECT_EQ(Driver().GetMaxWidthPixels(0), 2552);
  SetDpi(200);
  EXPECT_EQ(Driver().GetMaxWidthPixels(0), 1701);
}

TEST_F(GeometryDriverTest, LineBytesComeFromTheSidesImageWidth) {
  SetDpi(300);
  SetLong("TagAutoSize", 0);
  PageScanRect page;
  Driver().GetScanRect(&page, 300, false);
  PlusArea area{};
  Driver().ImageTerritoryPLUS_Margin(area, page, 0, 0, 300, 0);
  ASSERT_GT(area[kImageWidthPLUS], 0);
  // 8 bits grey: a byte per pixel; line art: eight pixels per byte.
  EXPECT_EQ(Driver().GetLineBytes(300, false, true, 1, 8), area[kImageWidthPLUS]);
  // Resolution 0 falls back to the 300 dpi set in the tags, so the width is the same as above, and
  // three samples of 8 bits treble the bytes.
  EXPECT_EQ(Driver().GetLineBytes(0, false, true, 3, 8), 3 * area[kImageWidthPLUS]);
  // Adding 7 before the division rounds up to a whole byte: 10 pixels need 17 / 8 = 2 bytes.
  EXPECT_EQ(Driver().GetLineBytes(300, false, true, 1, 1), (area[kImageWidthPLUS] + 7) / 8);
  // The automatic size without a noticed size: the widest window.
  SetLong("TagAutoSize", 1);
  EXPECT_EQ(Driver().GetLineBytes(300, false, true, 1, 8), 2552);
  // The size record and the area describe the same page: 1200 / 300 = 4 inches wide and 1500 / 300
  // = 5 inches long. Once the record is valid, its 1200 pixels replace the widest window of 2552.
  Members().m_PageState[0].Size = {.X = 0, .Y = 0, .Width = 1200, .Length = 1500, .XResolution = 300,
                                   .YResolution = 300, .Valid = 1, .Extended = 0};
  Members().m_DetectedArea[0] = {.Left = SDKRatC(0), .Top = SDKRatC(0), .Width = SDKRatC(4), .Length = SDKRatC(5),
                              .VerticalShift = SDKRatC(0)};
  EXPECT_EQ(Driver().GetLineBytes(300, false, true, 1, 8), 1200 + 0);
}

// Only a pair with exactly one valid record is changed. The valid side's right margin becomes the
// other side's left margin, measured within the page width of 2552 pixels at 300 dpi: 2552 - 2000
// - 100 = 452. The vertical start and the length are taken over as they are.
TEST_F(GeometryDriverTest, DetectedSizeOfOneSideIsMirroredToTheOther) {
  SetDpi(300);
  DetectedSizeRecord front{.X = 100, .Y = 20, .Width = 2000, .Length = 3000, .XResolution = 300,
                           .YResolution = 300, .Valid = 1, .Extended = 0};
  DetectedSizeRecord back;
  Driver().MirrorDetectedSize(front, back);
  EXPECT_EQ(back.Valid, 1);
  EXPECT_EQ(back.X, 2552 - 2000 - 100);
  EXPECT_EQ(back.Y, 20);
  EXPECT_EQ(back.Length, 3000);
  // Both valid: nothing changes.
  back.X = 7;
  Driver().MirrorDetectedSize(front, back);
  EXPECT_EQ(back.X, 7);
  EXPECT_EQ(front.X, 100);
  // Neither valid: nothing changes.
  DetectedSizeRecord none1, none2;
  none2.X = 5;
  Driver().MirrorDetectedSize(none1, none2);
  EXPECT_EQ(none2.X, 5);
  EXPECT_EQ(none1.X, 0);
}

TEST_F(GeometryDriverTest, RotationAngleFollowsTheDirectionThenTheOrientationTag) {
  // Starting from -1 shows that the call really writes the 0.
  int32_t angle = -1;
  Driver().GetRotationAngle(&angle, false);
  EXPECT_EQ(angle, 0);
  // Without recognition the orientation code's quarters, clockwise; without detection the default.
  for (const int32_t code : {2, 3, 4, 1}) {
    SetLong("OxaScanOrientation", code);
    Driver().GetRotationAngle(&angle, true);
    EXPECT_EQ(angle, (code - 1) * 90) << code;
    Driver().GetRotationAngle(&angle, false);
    EXPECT_EQ(angle, 0) << code;
  }
  SetLong("RecognizeDirection", 1);
  // A recognised angle of 90 comes out as 270, that is 360 - 90. The orientation tag still holds
  // 1, which alone would give 0, so the result can only come from the recognition.
  Members().m_Direction = {.Valid = 1, .Recognised = 1, .Angle = 90};
  Driver().GetRotationAngle(&angle, true);
  EXPECT_EQ(angle, 270);
  Members().m_Direction = {};
  Driver().GetRotationAngle(&angle, true);
  EXPECT_EQ(angle, 0);  // recognition on without a result
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().GetRotationAngle(nullptr, true); }), -4523);
}

TEST_F(GeometryDriverTest, DeskewReadReachesTheDeviceAndItsRefusalIsPassedOn) {
  Members().m_DeskewByDevice = 1;
  const int32_t code = m470test::ThrownCode([&] { Driver().ImageRotDeskewProccess(true); });
  EXPECT_LT(code, 0);
  // The READ, then the device's sense of its refusal.
  const auto cdbs = Cdbs();
  // Exactly two commands: the refused read is not tried again.
  ASSERT_EQ(cdbs.size(), 2u);
  EXPECT_EQ(cdbs[0], (std::vector<uint8_t>{0x28, 0x00, 0x80, 0x00, 0x00, 0x64, 0x00, 0x00, 0x28, 0x00}));
  EXPECT_EQ(cdbs[1].at(0), 0x03);
  // The trace carries the same code that was thrown, and the front side's record is not marked
  // precise after the failed read.
  EXPECT_EQ(TraceLines("ImageRotDeskewProccess Error " + std::to_string(code)).size(), 1u);
  EXPECT_EQ(Members().m_DeskewInfo[0].isPrecise, 0);
}

TEST_F(GeometryDriverTest, ScanAreaIsPutBackAfterAPage) {
  SetDpi(300);
  SetLong("TagAutoSize", 0);
  auto setArea = [&](SDKRatC x, SDKRatC y, SDKRatC w, SDKRatC l) {
    SDKTagBusyScopeC busy(m_Driver.get());
    Tag("XPositionInch")->SetRat(0, x);
    Tag("YPositionInch")->SetRat(0, y);
    Tag("ImageWidthInch")->SetRat(0, w);
    Tag("ImageLengthInch")->SetRat(0, l);
  };
  // The reference values are taken before the save and before the tags are overwritten with 1 and
  // 2 inches.
  const SDKRatC x = Tag("XPositionInch")->GetRat(0), w = Tag("ImageWidthInch")->GetRat(0);
  Driver().SaveScanAreas();
  setArea(SDKRatC(1), SDKRatC(1), SDKRatC(2), SDKRatC(2));
  // The zero resolutions are replaced by those of the tags, which is why the trace line shows 300
  // on both axes.
  Driver().RestoreScanArea(1, 0, 0);
  EXPECT_EQ(Tag("XPositionInch")->GetRat(0), x);
  EXPECT_EQ(Tag("ImageWidthInch")->GetRat(0), w);
  EXPECT_EQ(TraceLines("RestoreScanArea  nWindow=1, XRes=300, YRes=300").size(), 1u);
  // The automatic size takes the side's detected size.
  SetLong("TagAutoSize", 1);
  // The members hold inches, 600 / 300 = 2 and 900 / 300 = 3, while the trace line prints the
  // pixel values of the record.
  Members().m_PageState[0].Size = {.X = 30, .Y = 60, .Width = 600, .Length = 900, .XResolution = 300,
                                   .YResolution = 300, .Valid = 1, .Extended = 0};
  Driver().RestoreScanArea(1, 0, 0);
  EXPECT_EQ(Members().m_ImageWidthInch, SDKRatC(2));
  EXPECT_EQ(Members().m_ImageLengthInch, SDKRatC(3));
  EXPECT_EQ(TraceLines("RestoreScanArea sets m_XPositionInch=30, m_YPositionInch=60, m_ImageWidthInch=600, "
                       "m_ImageLengthInch=900").size(),
            1u);
  // A window the driver does not have.
  for (int32_t window : {0, 9, -9, INT32_MIN}) {
    EXPECT_EQ(m470test::ThrownCode([&] { Driver().RestoreScanArea(window, 0, 0); }), -4408) << window;
  }
}

}  // namespace
