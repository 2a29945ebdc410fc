// The plane geometry of the scan area and the model's two geometry steps, on tables of pages,
// margins, orientations and resolutions of the M-470 (5104 pixels at 600 dpi across, 14 inches long).
#include <gtest/gtest.h>

#include <string>

#include "driver/core/ScanAreaGeometry.h"
#include "driver/scan/ScanGeometry.h"

namespace {

// Pins the arithmetic that turns a requested scan area in inches into device pixels. The helpers
// come first: rounding to the inch grid, orientation codes, turning points and rectangles,
// margins. The later tests run whole cases: Inputs builds a page, AreaCases varies it and pairs it
// with eight expected words, and the window step and then the image step fill one shared PlusArea.
// Words 2-3 are the size the application gets, words 4-5 the window's left and top, words 6-7 its
// width and length, in pixels at the scan resolution.
TEST(QuantizeInch, RoundsToTheDeviceGridAndKeepsBothPartsWithin16Bits) {
  struct Case {
    SDKRatC in;
    int32_t num, den;
  };
  // Reduction comes before halving: 480001/12000 has no common factor, so both parts are halved
  // with remainders dropped, through 240000/6000, 120000/3000 and 60000/1500 to 30000/750, the
  // first pair under 32768. That pair stays unreduced although it equals 40, which is why the
  // parts are compared and not just the value.
  const Case cases[] = {
      {.in = SDKRatC(1, 3), .num = 1, .den = 3},           // 4000/12000 reduced
      {.in = SDKRatC(5104, 600), .num = 638, .den = 75},   // the device's width
      {.in = SDKRatC(480001, 12000), .num = 30000, .den = 750},  // halved four times to fit
      {.in = SDKRatC(1, 24001), .num = 0, .den = 1},       // below half a grid step
      {.in = SDKRatC(17, 2), .num = 17, .den = 2},
  };
  for (const Case& c : cases) {
    const SDKRatC q = QuantizeInch(c.in);
    EXPECT_EQ(q.m_Num, c.num) << c.in.m_Num << "/" << c.in.m_Den;
    EXPECT_EQ(q.m_Den, c.den) << c.in.m_Num << "/" << c.in.m_Den;
    EXPECT_LE(q.m_Den, 32767);
  }
  EXPECT_EQ(QuantizeInch(SDKRatC(0)), SDKRatC(0));
}

TEST(Orientation, CodesDegreesAndTurns) {
  EXPECT_EQ(OrientationDegrees(1), 0);
  EXPECT_EQ(OrientationDegrees(4), 270);
  EXPECT_FALSE(OrientationDegrees(5).has_value());
  // The turn is the target's angle minus the source's, modulo 360: 0 - 270 gives 90. Swapping the
  // arguments therefore gives the opposite turn, 270.
  EXPECT_EQ(OrientationDifference(4, 1), 90);
  EXPECT_EQ(OrientationDifference(1, 4), 270);
  EXPECT_EQ(OrientationDifference(3, 3), 0);
  EXPECT_EQ(OrientationDifference(9, 2), 90);  // an unknown code counts as 0 degrees
  EXPECT_EQ(CodeFromOrientationTag(2), 4);
  EXPECT_EQ(CodeFromOrientationTag(4), 2);
  EXPECT_EQ(CodeFromOrientationTag(7), 1);
  // The back gains 180 degrees when the flag is set and the last argument is 1: code 2 is 90
  // degrees, and 90 + 180 = 270 is code 4. Changing either argument, as the next two lines do,
  // leaves the code alone.
  EXPECT_EQ(BackSideOrientation(2, true, 1), 4);
  EXPECT_EQ(BackSideOrientation(2, false, 1), 2);
  EXPECT_EQ(BackSideOrientation(2, true, 2), 2);
}

TEST(RotatePoint, QuarterTurnsInAPageAndNothingForOtherAngles) {
  struct Case {
    int32_t degrees, x, y;
  };
  // On this 100 x 50 page 90 degrees takes (x, y) to (50 - y, x), so (10, 20) becomes (30, 10),
  // and 270 takes it to (y, 100 - x). An angle that is no quarter turn zeroes the point rather
  // than leaving it in place.
  const Case cases[] = {
      {.degrees = 0, .x = 10, .y = 20},  {.degrees = 90, .x = 30, .y = 10}, {.degrees = 180, .x = 90, .y = 30},
      {.degrees = 270, .x = 20, .y = 90}, {.degrees = 45, .x = 0, .y = 0},
  };
  for (const Case& c : cases) {
    int32_t x = 10, y = 20;
    RotatePoint(100, 50, x, y, c.degrees);
    EXPECT_EQ(x, c.x) << c.degrees;
    EXPECT_EQ(y, c.y) << c.degrees;
  }
}

TEST(RotateRect, OrdersTheTurnedCorners) {
  struct Case {
    int32_t from, to;
    PixelRect out;
  };
  // Turning can put the old left corner on the right. From 1 to 2, (10, 20) goes to (30, 10) and
  // (30, 40) to (10, 30), so the left and right must be exchanged to give {10, 10, 30, 30}. The
  // size passed is that of the page before the turn.
  const Case cases[] = {
      {.from = 1, .to = 1, .out = {10, 20, 30, 40}}, {.from = 1, .to = 2, .out = {10, 10, 30, 30}},
      {.from = 1, .to = 3, .out = {70, 10, 90, 30}}, {.from = 1, .to = 4, .out = {20, 70, 40, 90}},
      {.from = 2, .to = 1, .out = {20, 70, 40, 90}},
  };
  for (const Case& c : cases) {
    PixelRect rect{10, 20, 30, 40};
    MapRectOrientation(100, 50, rect, c.from, c.to);
    EXPECT_EQ(rect.left, c.out.left) << c.from << "->" << c.to;
    EXPECT_EQ(rect.top, c.out.top) << c.from << "->" << c.to;
    EXPECT_EQ(rect.right, c.out.right) << c.from << "->" << c.to;
    EXPECT_EQ(rect.bottom, c.out.bottom) << c.from << "->" << c.to;
  }
}

TEST(MapInchRectOrientation, TurnsAndQuantizesEveryEdge) {
  InchRect rect{SDKRatC(1), SDKRatC(2), SDKRatC(4), SDKRatC(6)};
  // The corner (1, 2) goes to (8.5 - 2, 1) and (4, 6) to (8.5 - 6, 4); ordered, the left is 5/2
  // and the right 13/2.
  MapInchRectOrientation(SDKRatC(11), SDKRatC(17, 2), rect, 4, 1);  // 90 degrees
  EXPECT_EQ(rect.left, SDKRatC(5, 2));
  EXPECT_EQ(rect.top, SDKRatC(1));
  EXPECT_EQ(rect.right, SDKRatC(13, 2));
  EXPECT_EQ(rect.bottom, SDKRatC(4));
  InchRect third{SDKRatC(1, 3), SDKRatC(0), SDKRatC(1), SDKRatC(1)};
  MapInchRectOrientation(SDKRatC(1), SDKRatC(1), third, 1, 1);
  EXPECT_EQ(third.left.m_Den, 3);
}

TEST(MarginPixels, MillimetresAtTheResolutionAndWholeAtTheSecond) {
  EXPECT_EQ(MarginPixels(5, 300, 0), 59);
  // With a second resolution the margin is first rounded to whole pixels there: 5 mm at 200 dpi is
  // 39.4, so 39, and 39 * 300 / 200 = 58.5 ends as 58 instead of the direct 59.
  EXPECT_EQ(MarginPixels(5, 300, 200), 58);
  EXPECT_EQ(MarginPixels(0, 300, 0), 0);
  EXPECT_EQ(MarginPixels(10, 1200, 0), 472);
  EXPECT_EQ(MarginPixels(10, 1200, 300), 472);
}

// The M-470 at r with a page of inches, a custom area and a margin.
ScanAreaInputs Inputs(int32_t r, SDKRatC pageWidth, SDKRatC pageLength) {
  ScanAreaInputs in;
  in.Resolution = r;
  in.MaxWidth = SDKRatC(5104, 600);
  in.MaxLength = SDKRatC(8400, 600);
  in.MinWidth = SDKRatC(1);
  in.MinLength = SDKRatC(1);
  in.Page = {.ImageWidth = InchToPixels(pageWidth, r), .ImageLength = InchToPixels(pageLength, r),
             .DeviceWidth = InchToPixels(pageWidth, r), .DeviceLength = InchToPixels(pageLength, r)};
  in.AreaWidth = pageWidth;
  in.AreaLength = pageLength;
  return in;
}

struct AreaCase {
  std::string name;
  ScanAreaInputs in;
  PlusArea out;  // words 0-7
};

std::vector<AreaCase> AreaCases() {
  std::vector<AreaCase> cases;
  // The inputs are taken by value, so a caller can go on changing its copy after adding a case.
  auto add = [&](std::string name, ScanAreaInputs in, PlusArea out) { cases.push_back({name, in, out}); };
  const SDKRatC letterW(17, 2), letterL(11);
  // The device is 2552 pixels wide at 300 dpi and the page 2550, so the spare two are split and
  // the window starts at 1.
  add("letter 300 dpi, no margin: centred by one pixel", Inputs(300, letterW, letterL),
      {0, 0, 2550, 3300, 1, 0, 2550, 3300});
  {
    ScanAreaInputs in = Inputs(300, letterW, letterL);
    in.MarginMm = 5;
    // 5 mm is 59 pixels. The left edge 1 - 59 is cut to 0 and the right edge 1 + 2550 + 59 to
    // 2552, but the top may stay at -59, and the length takes both margins: 3300 + 118 = 3418.
    add("letter 300 dpi, 5 mm: the margin stops at the device, the top goes above the sheet", in,
        {0, 0, 2552, 3418, 0, -59, 2552, 3418});
  }
  {
    ScanAreaInputs in = Inputs(300, letterW, letterL);
    in.MarginMm = 5;
    in.SecondResolution = 200;
    add("letter 300 dpi, 5 mm whole at 200 dpi", in, {0, 0, 2552, 3416, 0, -58, 2552, 3416});
  }
  add("half the device's width starts at a quarter of it", Inputs(300, SDKRatC(5104, 1200), letterL),
      {0, 0, 1276, 3300, 638, 0, 1276, 3300});
  {
    ScanAreaInputs in = Inputs(300, SDKRatC(5104, 1200), letterL);
    in.MarginMm = 5;
    add("half width with a margin on each side", in, {0, 0, 1394, 3418, 579, -59, 1394, 3418});
  }
  // The device is 1701 pixels wide at 200 dpi; half of the spare 47 is cut down to 23.
  add("A4 at 200 dpi", Inputs(200, SDKRatC(827, 100), SDKRatC(1169, 100)), {0, 0, 1654, 2338, 23, 0, 1654, 2338});
  add("letter at 600 dpi", Inputs(600, letterW, letterL), {0, 0, 5100, 6600, 2, 0, 5100, 6600});
  {
    ScanAreaInputs in = Inputs(300, letterW, letterL);
    in.AreaX = SDKRatC(8);
    in.AreaWidth = SDKRatC(2);
    in.AreaLength = SDKRatC(3);
    // The area's left is held to 2550 - 600 = 1950 within the page, and centring adds 1.
    add("an area past the right edge moves left and keeps its width", in, {0, 0, 600, 900, 1951, 0, 600, 900});
  }
  {
    ScanAreaInputs in = Inputs(300, letterW, letterL);
    in.AreaX = SDKRatC(1);
    in.AreaWidth = SDKRatC(10);
    // Ten inches would be 3000 pixels; from the centred start at 1 the device has 2551 left.
    add("an area wider than the page stops at X = 0", in, {0, 0, 2551, 3300, 1, 0, 2551, 3300});
  }
  {
    ScanAreaInputs in = Inputs(300, letterW, letterL);
    in.AreaY = SDKRatC(1, 10);
    in.AreaWidth = SDKRatC(4);
    in.AreaLength = SDKRatC(4);
    in.MarginMm = 5;
    // The top is 30 - 59 = -29. The part of the margin left of the device is lost, so the width is
    // the right edge 1 + 1200 + 59 = 1260, while the length keeps both margins.
    add("a margin larger than the area's top gives a negative window top", in,
        {0, 0, 1260, 1318, 0, -29, 1260, 1318});
  }
  {
    ScanAreaInputs in = Inputs(300, letterW, letterL);
    in.AreaWidth = SDKRatC(1, 2);
    in.AreaLength = SDKRatC(1, 2);
    add("an area below the minimum grows to it", in, {0, 0, 300, 300, 1, 0, 300, 300});
  }
  {
    ScanAreaInputs in = Inputs(300, letterW, letterL);
    in.DataOrientation = 2;
    in.AreaX = SDKRatC(1);
    in.AreaY = SDKRatC(2);
    in.AreaWidth = SDKRatC(3);
    in.AreaLength = SDKRatC(4);
    // The window's left is 2550 - (600 + 1200) = 750 plus the centring pixel, and its top is the
    // area's left, 300. Its width and length trade places, while the application's image stays 900
    // x 1200.
    add("a landscape area on a turned page", in, {0, 0, 900, 1200, 751, 300, 1200, 900});
  }
  {
    ScanAreaInputs in = Inputs(300, SDKRatC(5104, 600), SDKRatC(14));
    in.AutoSize = true;
    in.MarginMm = 5;
    add("automatic size without a detected size: the whole device, no margin", in,
        {0, 0, 2552, 4200, 0, 0, 2552, 4200});
  }
  {
    ScanAreaInputs in = Inputs(300, SDKRatC(5104, 600), SDKRatC(14));
    in.AutoSize = true;
    in.Detected = {.X = 200, .Y = 100, .Width = 2000, .Length = 3000, .XResolution = 400, .YResolution = 400,
                   .Valid = 1};
    in.HardX = SDKRatC(1, 2);
    in.HardY = SDKRatC(1, 4);
    in.Area = {.Left = SDKRatC(1), .Top = SDKRatC(1, 2), .Width = SDKRatC(5), .Length = SDKRatC(7),
               .VerticalShift = SDKRatC(0)};
    // Image and window lengths differ here: the image takes the 7 inches of Area, 2100 lines, and
    // the window the detected 3000 lines at 400 dpi, which are 2250 at 300.
    add("automatic size with a detected size", in, {0, 0, 1500, 2100, 300, 150, 1500, 2250});
    // The page the application gets turned a quarter: the device reads the sheet as it lies, and
    // the lines the page pass takes are the detected width long.
    for (const int32_t orientation : {2, 4}) {
      in.DataOrientation = orientation;
      in.ScanOrientation = orientation == 2 ? 4 : 2;
      in.Page = {.ImageWidth = 4200, .ImageLength = 2552, .DeviceWidth = 2552, .DeviceLength = 4200};
      add(orientation == 2 ? "automatic size turned a quarter left" : "automatic size turned a quarter right", in,
          {0, 0, 1500, 2100, 300, 150, 1500, 2250});
    }
  }
  return cases;
}

TEST(ScanAreaSteps, WindowAndImageOfEachCase) {
  for (const AreaCase& c : AreaCases()) {
    PlusArea area{};
    // The return value packs the window's width in the low 32 bits and its length in the high 32.
    // It is compared after the image step has run, so that step must leave words 6 and 7 matching
    // it.
    const int64_t window = ComputeWindowArea(c.in, area);
    const int32_t width = ComputeImageArea(c.in, area);
    for (int32_t k = 0; k < kPlusFlowWord; ++k) EXPECT_EQ(area[k], c.out[k]) << c.name << ", word " << k;
    EXPECT_EQ(width, area[kImageWidthPLUS]) << c.name;
    EXPECT_EQ(static_cast<int32_t>(window & 0xFFFFFFFF), area[kTrueImageWidthPLUS]) << c.name;
    EXPECT_EQ(static_cast<int32_t>(window >> 32), area[kTrueImageLengthPLUS]) << c.name;
  }
}

TEST(ScanAreaSteps, ACommonDeviceDoesNotCentre) {
  ScanAreaInputs in = Inputs(300, SDKRatC(5104, 1200), SDKRatC(11));
  // The same page with centring on starts at 638.
  in.Centre = false;
  PlusArea area{};
  ComputeWindowArea(in, area);
  EXPECT_EQ(area[kTrueImageXPositionPLUS], 0);
}

}  // namespace
