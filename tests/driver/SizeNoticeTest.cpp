// The model's size notice arithmetic and page overrides: the detected area in pixels, the
// re-sampling decisions (the 32 MiB rule among them), the document size limits, the merge of two
// windows' heavy-image records and the rescaled detected size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "driver/commands/SizeNotice.h"
#include "tests/driver/PageParamsTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using pagetest::ModelTest;
using ::testing::ElementsAre;

// The order is left, top, width and length, not two corners, so the right edge of a case comes
// from adding c to a. The values are fractions of an inch, and the vertical shift is zero unless
// given.
DetectedArea Area(SDKRatC a, SDKRatC b, SDKRatC c, SDKRatC d, SDKRatC e = SDKRatC(0)) {
  return {.Left = a, .Top = b, .Width = c, .Length = d, .VerticalShift = e};
}

// Each edge is a product of inches and resolution. For the letter case the left edge is 1/4 x 400
// = 100, the right edge 100 + 8 x 400 = 3300 and the bottom 11 x 400 = 4400. The line is 3402 bits
// of one sample, rounded up to 426 bytes.
TEST(SizeNoticeArithmetic, TheDetectedAreaBecomesThePagesPixels) {
  struct Case {
    const char* name;
    DetectedArea area;
    int32_t x, y, width, spp, bps;
    PixelRect rect;
    int64_t lineBytes;
  };
  // Position and size are cut separately and then added: in the third case 200/3 gives 66 and 2/3
  // x 200 gives 133, so the right edge is 199, though 200/3 + 400/3 is 200. A vertical shift moves
  // top and bottom together: half an inch at 400 dpi adds 200 to both.
  const Case cases[] = {
      {.name = "letter at 400 dpi", .area = Area(SDKRatC(1, 4), SDKRatC(0), SDKRatC(8), SDKRatC(11)),
       .x = 400, .y = 400, .width = 3402, .spp = 1, .bps = 1, .rect = {100, 0, 3300, 4400}, .lineBytes = 426},
      {.name = "moved down half an inch", .area = Area(SDKRatC(1, 4), SDKRatC(0), SDKRatC(8), SDKRatC(11), SDKRatC(1, 2)),
       .x = 400, .y = 400, .width = 3402, .spp = 3, .bps = 8, .rect = {100, 200, 3300, 4600}, .lineBytes = 10206},
      {.name = "other resolutions cut toward zero", .area = Area(SDKRatC(1, 3), SDKRatC(1, 3), SDKRatC(2, 3), SDKRatC(5, 7)),
       .x = 200, .y = 100, .width = 1701, .spp = 1, .bps = 8, .rect = {66, 33, 199, 104}, .lineBytes = 1701},
      // Half a pixel in and 1058.5 pixels wide: the edges alone would give 1059 pixels, a pixel
      // more than the window the page flow makes of the detected width.
      {.name = "the width is the detected width's pixels",
       .area = Area(SDKRatC(1, 300), SDKRatC(1, 300), SDKRatC(2117, 300), SDKRatC(2727, 300)),
       .x = 150, .y = 150, .width = 1276, .spp = 1, .bps = 8, .rect = {0, 0, 1058, 1363}, .lineBytes = 1276},
      {.name = "a hostile area is held at the ends",
       .area = Area(SDKRatC(std::numeric_limits<int32_t>::max(), 1), SDKRatC(-std::numeric_limits<int32_t>::max(), 1),
                    SDKRatC(1), SDKRatC(1)),
       .x = 1200, .y = 1200, .width = 0, .spp = 1, .bps = 1,
       .rect = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min() + 1200},
       .lineBytes = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SizeNoticeGeometry g = ComputeSizeNotice(c.area, c.x, c.y, c.width, c.spp, c.bps);
    EXPECT_EQ(g.Rect.left, c.rect.left);
    EXPECT_EQ(g.Rect.top, c.rect.top);
    EXPECT_EQ(g.Rect.right, c.rect.right);
    EXPECT_EQ(g.Rect.bottom, c.rect.bottom);
    EXPECT_EQ(g.PageWidth, c.width) << "the page keeps the window's whole width";
    EXPECT_EQ(g.LineBytes, c.lineBytes);
    // The length is the distance between the clipped edges. In the last case top is held at the
    // smallest 32-bit value and bottom lies 1200 above it, so the difference is still 1200 and
    // does not overflow.
    EXPECT_EQ(g.Length, c.rect.bottom - c.rect.top);
  }
}

TEST(SizeNoticeArithmetic, TheRawColourSizeIsCountedIn64Bits) {
  // The first factor is 64-bit, which makes the whole product 64-bit; a plain 8 * 3 * 4096 would
  // start the expected value in 32 bits.
  EXPECT_EQ(RawPageBytes(8, 3, 4096, 2731), int64_t{8} * 3 * 4096 * 2731 / 8);
  // The two sizes straddle the limit by one line of 12288 bytes: 2730 lines are 33,546,240 bytes,
  // 8192 below 32 MiB (33,554,432), and 2731 lines are 33,558,528, 4096 above it.
  EXPECT_LT(RawPageBytes(8, 3, 4096, 2730), kReSampleColourLimit);
  EXPECT_GE(RawPageBytes(8, 3, 4096, 2731), kReSampleColourLimit);
  // 32-bit arithmetic would wrap this to a small number and allow the re-sampling.
  EXPECT_EQ(RawPageBytes(16, 3, 70000, 70000), int64_t{16} * 3 * 70000 * 70000 / 8);
}

class SizeNoticeTest : public ModelTest {};

TEST_F(SizeNoticeTest, CanReSampleByImageType) {
  struct Case {
    const char* name;
    // The zero defaults let a row name just the tags it is about; a tag left out is written as 0
    // and not carried over from the row before.
    int32_t spp = 0, bps = 0, x = 0, y = 0, autoSize = 0, textEnhanced = 0, readPage = 0;
    bool expected = false;
  };
  const Case cases[] = {
      {.name = "bi-level", .spp = 1, .bps = 1, .x = 300, .y = 300, .expected = true},
      {.name = "text enhancement", .spp = 1, .bps = 1, .x = 300, .y = 300, .textEnhanced = 1, .expected = false},
      {.name = "grey", .spp = 1, .bps = 8, .x = 300, .y = 300, .expected = true},
      {.name = "grey, read-page bit 2 without JPEG", .spp = 1, .bps = 8, .x = 300, .y = 300, .readPage = 4,
       .expected = true},
      {.name = "colour 400 x 400 with the automatic size", .spp = 3, .bps = 8, .x = 400, .y = 400, .autoSize = 1,
       .expected = false},
      {.name = "colour 300 x 300 with the automatic size", .spp = 3, .bps = 8, .x = 300, .y = 300, .autoSize = 1,
       .expected = true},
  };
  // All rows run on the same driver, so each one writes the complete set of tags before it asks. A
  // new field in the struct needs its own Set here, or its value would have no effect on the
  // answer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("SamplesPerPixel", c.spp);
    Set("BitsPerSample", c.bps);
    SetDpi(c.x, c.y);
    Set("TagAutoSize", c.autoSize);
    Set("FilterTextEnhanced", c.textEnhanced);
    Set("TagReadPage", c.readPage);
    EXPECT_EQ(m_Driver.CanReSample(), c.expected);
  }
}

TEST_F(SizeNoticeTest, AColourPageOf32MiBOrMoreIsNotReSampled) {
  Set("SamplesPerPixel", 3);
  Set("BitsPerSample", 8);
  // With the automatic size off, the raw size of the page alone decides between the resolutions
  // below.
  Set("TagAutoSize", 0);
  // The default page at rising resolutions: below, and then at or beyond the limit.
  bool sawBelow = false, sawAbove = false;
  for (const int32_t dpi : {200, 300, 400, 600}) {
    SetDpi(dpi, dpi);
    // The page's pixels are read back from the tags after the resolution is set, so the expected
    // answer follows the default page's size and needs no fixed numbers here.
    const int64_t raw = RawPageBytes(8, 3, Tag("ImageLength")->GetLong(0), Tag("ImageWidth")->GetLong(0));
    SCOPED_TRACE(dpi);
    EXPECT_EQ(m_Driver.CanReSample(), raw < kReSampleColourLimit);
    (raw < kReSampleColourLimit ? sawBelow : sawAbove) = true;
  }
  // Without these two checks the loop would also pass if all four resolutions fell on the same
  // side of the limit, and the switch between the answers would go untested.
  EXPECT_TRUE(sawBelow);
  EXPECT_TRUE(sawAbove);
}

// Three conditions are taken away one at a time from a page that can be re-sampled: the function's
// own tag, the absence of a full reread, and a page that CanReSample accepts.
TEST_F(SizeNoticeTest, ReSamplingOfAutoSizeAndBlankSkipNeedsTheirTagAndNoFullReread) {
  Set("SamplesPerPixel", 1);
  Set("BitsPerSample", 1);
  Set("FilterTextEnhanced", 0);
  Set("TagAutoSize", 1);
  Set("TagBlankSkip", 0);
  EXPECT_TRUE(m_Driver.IsAutoSizeReSampling());
  EXPECT_FALSE(m_Driver.IsBlankSkipReSampling());
  M().m_ReSampling.m_FullReread = true;
  EXPECT_FALSE(m_Driver.IsAutoSizeReSampling());
  // The reread flag is cleared again first, so the last refusal can come from the text enhancement
  // alone.
  M().m_ReSampling.m_FullReread = false;
  Set("FilterTextEnhanced", 1);
  EXPECT_FALSE(m_Driver.IsAutoSizeReSampling());
}

TEST_F(SizeNoticeTest, DocumentSizeLimitsAndTheLengthWithMargins) {
  SDKRatC width[2], length[2];
  EXPECT_EQ(m_Driver.GetDocumentSizeLimits(width, length), 0);
  // Index 0 holds the minimum and index 1 the maximum. The fractions are tenths of a millimetre
  // over 254, so 500/254 inch is 50 mm and 539/254 inch is 53.9 mm.
  EXPECT_EQ(width[0], SDKRatC(500, 254));
  EXPECT_EQ(length[0], SDKRatC(539, 254));
  EXPECT_EQ(width[1], m_Driver.Features().m_AreaLimits.m_MaxWidth.m_Inches);
  EXPECT_EQ(length[1], m_Driver.Features().m_AreaLimits.m_MaxLength.m_Inches);

  // The M-470 offers no margin: a margin asked for is not kept and adds nothing to the length.
  Tag("Margin")->SetLong(0, 1);
  Tag("Marginmm")->SetLong(0, 5);
  EXPECT_EQ(Tag("Margin")->GetLong(0), 0);
  EXPECT_EQ(Tag("Marginmm")->GetLong(0), 0);
  SDKRatC withMargins;
  m_Driver.GetMaxLengthWithMargins(withMargins);
  EXPECT_EQ(withMargins, length[1]) << "the device is not open: the driver's own maximum";
  int32_t filterWidth = 0, filterLength = 0;
  m_Driver.GetFilterLimits(&filterWidth, &filterLength);
  EXPECT_EQ(filterWidth, 2000);
  EXPECT_EQ(filterLength, 2000);
  EXPECT_TRUE(m_Driver.RestrictsCompressionChoice());
}

TEST_F(SizeNoticeTest, ManualFeedFlagFollowsManualFeedEx) {
  int32_t flag = 0;
  Set("ManualFeedEx", 0);
  m_Driver.CheckManualFeed(0, &flag, 0);
  EXPECT_EQ(flag, 0);
  // The M-470 has no separation button: a stored manual feeding (1) is not among ManualFeedEx's
  // values, reads as another, and never turns the flag on.
  m_Driver.CheckManualFeed(0, nullptr, 0);
  m_Driver.FindTagByName("ManualFeedEx")->SetLongRaw(0, 1);
  m_Driver.CheckManualFeed(0, &flag, 0);
  EXPECT_EQ(flag, 0);
}

TEST_F(SizeNoticeTest, HeavyImagesOfTheSameDepthMergeAndOthersFallBackToEightBits) {
  // Both records of a merge come from the same template with valid dither and exposure values, so
  // what the merged record has lost was dropped by the merge and was not absent from the start.
  auto record = [](int32_t bps, int32_t spp) {
    HEAVY_IMAGE h;
    h.valid = 1;
    h.lBps = bps;
    h.lSpp = spp;
    h.lXResolution = h.lYResolution = 300;
    h.ditherValid = 1;
    h.lDither = 2;
    h.aeValid = 1;
    h.AE_mode = 1;
    return h;
  };
  Set("FilterEnhancedColor", 0);
  HEAVY_IMAGE plain;
  // The free function's result serves as the reference: where the windows agree, the driver's
  // checked merge must add nothing of its own.
  MergeHeavyImages(record(8, 3), record(24, 1), plain);
  HEAVY_IMAGE out;
  // Depths are compared as bits per pixel, not field by field: 8 bits x 3 samples and 24 bits x 1
  // sample both give 24 and count as equal.
  EXPECT_TRUE(m_Driver.MergeHeavyImageChecked(record(8, 3), record(24, 1), out));
  EXPECT_EQ(out.lBps, plain.lBps) << "24 bits per pixel each: unchanged";
  EXPECT_EQ(out.lDither, 2);
  EXPECT_EQ(out.AE_mode, 1);

  // Here 8 bits meet 24 bits per pixel. The output still holds dither 2 and exposure mode 1 from
  // the merge above, so the zeros below show that the fallback clears the old values and does not
  // merely leave them unwritten.
  m_Driver.MergeHeavyImage(record(8, 1), record(8, 3), out);
  EXPECT_EQ(out.lBps, 8);
  EXPECT_EQ(out.ditherValid, 0);
  EXPECT_EQ(out.lDither, 0);
  EXPECT_EQ(out.aeValid, 0);
  EXPECT_EQ(out.AE_mode, 0);

  // The depth is now equal, and one differing horizontal resolution, 300 against 400, is enough to
  // drop the exposure values.
  HEAVY_IMAGE other = record(8, 3);
  other.lXResolution = 400;
  m_Driver.MergeHeavyImage(record(8, 3), other, out);
  EXPECT_EQ(out.aeValid, 0) << "resolutions differ";
  HEAVY_IMAGE unknown = record(8, 3);
  unknown.lXResolution = 0;
  MergeHeavyImages(record(8, 3), unknown, plain);
  m_Driver.MergeHeavyImage(record(8, 3), unknown, out);
  EXPECT_EQ(out.aeValid, plain.aeValid) << "a record without a resolution is no difference";
  EXPECT_EQ(out.lDither, plain.lDither);
}

TEST_F(SizeNoticeTest, TheDetectedSizeIsBroughtToTheResolutionOfTheTags) {
  SetDpi(300, 300);
  Set("Window", 1);
  m_Driver.SaveScanAreas();
  // This is a reference to the driver's live record, so the checks below see what
  // RescaleDetectedSize writes in place.
  DetectedSizeRecord& size = M().m_PageState[0].Size;
  // The two axes scale independently. Horizontally 400 goes to 300 dpi, so 40 becomes 30 and 2040
  // becomes 1530; vertically the record is already at 300 and keeps 60 and 3300.
  size = {.X = 40, .Y = 60, .Width = 2040, .Length = 3300, .XResolution = 400, .YResolution = 300, .Valid = 1};
  m_Driver.RescaleDetectedSize(0);
  EXPECT_EQ(size.Width, 2040) << "X 0: nothing";
  m_Driver.RescaleDetectedSize(300);
  EXPECT_EQ(size.X, 30);
  EXPECT_EQ(size.Width, 1530);
  EXPECT_EQ(size.Y, 60);
  EXPECT_EQ(size.Length, 3300);
  EXPECT_EQ(size.XResolution, 300);
  EXPECT_EQ(size.YResolution, 300);
  DetectedSizeRecord& back = M().m_PageState[1].Size;
  back = {.X = 1, .Width = 2, .XResolution = 0, .YResolution = 0, .Valid = 1};
  // This flag makes the call work on the back side's record, index 1, in place of the front's.
  M().m_ReadingBackSide = true;
  m_Driver.RescaleDetectedSize(300);
  // With resolutions of 0 there is no ratio to scale by, so the record stays as it is even though
  // it is marked valid.
  EXPECT_EQ(back.Width, 2) << "a record without resolutions is not a noticed size";
}

// Window 0 stands for every window: the rescaled size goes to the first front window's area.
TEST_F(SizeNoticeTest, WithWindowZeroTheRescaledSizeRestoresTheFirstFrontWindowsArea) {
  SetDpi(300, 300);
  Set("TagAutoSize", 1);
  Set("OxaDeskew", 0);
  Set("Window", 1);
  // The areas are saved while window 1 is selected, and window 0 is chosen afterwards, so the
  // restore has a saved area of a real window to find.
  m_Driver.SaveScanAreas();
  Set("Window", 0);
  DetectedSizeRecord& size = M().m_PageState[0].Size;
  size = {.X = 40, .Y = 60, .Width = 2040, .Length = 3300, .XResolution = 400, .YResolution = 300, .Valid = 1};
  ASSERT_EQ(m470test::ThrownCode([&] { m_Driver.RescaleDetectedSize(300); }), 0);
  EXPECT_EQ(size.Width, 1530);
  // The trace must name window 1 although the Window tag is 0, which shows that the number was
  // replaced before the restore.
  EXPECT_THAT(TraceLinesOf("RestoreScanArea  nWindow="), ::testing::ElementsAre("RestoreScanArea  nWindow=1, XRes=300, YRes=300"));
}

}  // namespace

namespace {

class SizeNoticeRunTest : public ModelTest {
 protected:
  // Leaves the driver as it stands just before the notice: scan areas saved for window 1, a
  // detected area in inches, and a size record in pixels that is not yet marked valid.
  SizeNoticeRunTest() {
    Set("SamplesPerPixel", 1);
    Set("BitsPerSample", 1);
    SetDpi(400, 400);
    Set("TagAutoSize", 1);
    Set("TagSpreadSize", 0);
    Set("OxaDeskew", 0);
    Set("Window", 1);
    m_Driver.SaveScanAreas();
    M().m_DetectedArea[0] = Area(SDKRatC(1, 4), SDKRatC(0), SDKRatC(8), SDKRatC(11));
    // What the device's size read leaves: the detected size at the page's resolutions.
    M().m_PageState[0].Size = {.X = 100, .Y = 0, .Width = 3200, .Length = 4400, .XResolution = 400,
                               .YResolution = 400};
  }
  // The page information is read from the front page's image buffer once there is one, and from
  // the structure passed to the call otherwise, so the tests need not know which of the two was
  // filled.
  TIP& Info() { return M().m_pPageFrontImageBuffer ? M().m_pPageFrontImageBuffer->PageParameters() : m_Info; }

  TIP m_Info{};
};

TEST_F(SizeNoticeRunTest, WithoutTheAutomaticSizeOnlyTheTraceIsWritten) {
  Set("TagAutoSize", 0);
  m_Driver.SizeNotice(nullptr, m_Info);
  EXPECT_THAT(TraceLinesOf("ReScan SizeNotice"), ElementsAre("ReScan SizeNotice Not AutoSize"));
  EXPECT_THAT(TraceLinesOf("SizeNotice START"), ::testing::IsEmpty());
  EXPECT_EQ(Info().ImageWidth, 0);
  EXPECT_FALSE(M().m_PageState[0].Size.IsValid());
}

TEST_F(SizeNoticeRunTest, TheDetectedAreaBecomesThePageInformationOnce) {
  m_Driver.SizeNotice(nullptr, m_Info);
  const int32_t width = m_Driver.GetMaxWidthPixels(400);
  // The product is formed before the division: 400 x 5104 = 2,041,600, and over 600 that is cut to
  // 3402.
  EXPECT_EQ(width, 400 * 5104 / 600);
  const TIP& info = Info();
  EXPECT_EQ(info.ScanPageWidth, width);
  EXPECT_EQ(info.ImageWidth, width);
  EXPECT_EQ(info.TrueImageWidth, width);
  // A 1-bit line is rounded up to whole bytes: (3402 + 7) / 8 = 426.
  EXPECT_EQ(info.TransferWidthSync, (width + 7) / 8);
  EXPECT_EQ(info.ImageLength, 4400);
  EXPECT_EQ(info.ScanPageLength, 4400);
  EXPECT_EQ(info.XPosition, 100);
  EXPECT_EQ(info.YPosition, 0);
  // The page keeps the window's whole width of 3402 pixels; the detected 8 inches, 3200 pixels,
  // are carried in this field.
  EXPECT_EQ(info.AddScaleWidth, 3200);
  EXPECT_EQ(info.ScannerState & SS_AUTO_SIZE, 0u);
  // The first notice marks the record valid, and the second call below stops at a mark of this
  // kind: it leaves a skip line and no second start line.
  EXPECT_TRUE(M().m_PageState[0].Size.IsValid());

  m_Driver.SizeNotice(nullptr, m_Info);
  EXPECT_THAT(TraceLinesOf("SizeNotice skip"), ElementsAre("SizeNotice skip (lpScan->bSizeNotice)"));
  EXPECT_THAT(TraceLinesOf("SizeNotice START"), ::testing::SizeIs(1));
}

TEST_F(SizeNoticeRunTest, APageRecordWithoutResolutionsIsRefused) {
  // Samples and depth are filled in, so the zero resolutions are what the refusal is about. The
  // call must throw before it marks the size record valid.
  TIP record{};
  record.SamplesPerPixel = 1;
  record.BitsPerSample = 1;
  EXPECT_EQ(m470test::ThrownCode([&] { m_Driver.SizeNotice(&record, m_Info); }), -4433);
  EXPECT_FALSE(M().m_PageState[0].Size.IsValid());
}

}  // namespace
