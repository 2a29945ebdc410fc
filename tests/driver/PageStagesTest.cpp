// What the driver's filter pipeline is asked to do with a page: the page's state words as its
// parameters carry them, the kept page cut to its document by the size notice, and the size notice
// the device's page measurement runs first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "driver/core/PageParams.h"
#include "tests/driver/PageParamsTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using pagetest::ModelTest;

class PageStagesTest : public ModelTest {
 protected:
  PageStagesTest() {
    Set("SamplesPerPixel", 1);
    Set("BitsPerSample", 8);
    SetDpi(300, 300);
    Set("DetectPageType", 0);
    Set("TagAutoSize", 0);
    Set("OxaDeskew", 0);
    Set("FilterTextEnhanced", 0);
    // The window areas the start would make: the size notice puts the document's area back into them.
    M().m_pWindowAreaTable.resize(2);
    Set("Window", 1);
  }
  TIP Fill() {
    TIP tip{};
    m_Driver.FillPageParams(tip, false, 0, false, 0, 0);
    return tip;
  }
};

// The page flow keeps its own flags in its scan-state word (page processing is bit 0): none of
// them may reach the filter pipeline, where bit 0 asks for skew correction and bit 14 for frame
// detection.
TEST_F(PageStagesTest, TheScanFlowsOwnFlagsNeverReachThePage) {
  M().m_ScannerState = 0xFFFF;
  const TIP tip = Fill();
  EXPECT_EQ(tip.ScannerState & (SS_SKEW_CORRECT | SS_PAGE_PROCESS | SS_AUTO_SIZE | SS_DETECT_WAKU | SS_BOTTOM_UP), 0u);
  EXPECT_EQ(tip.ScannerState2, 0u);
  // The page's own settings still do.
  Set("MedianFilter", 1);
  EXPECT_NE(Fill().ScannerState & SS_MEDIAN, 0u);
}

// The device has shaded the page, mapped its tones and emphasised its edges: the driver does so
// again only with tables that travel with the page, and never maps the tones of a one-bit page.
TEST_F(PageStagesTest, OnlyTablesThatTravelWithThePageAskForTheDriversShadingAndGamma) {
  struct Case {
    const char* what;
    int32_t bits;
    bool shadingTravels;
    bool gammaTravels;
    bool shadingOff, gammaOff;
  };
  const Case cases[] = {
      {"as the device delivers it", 8, false, false, true, true},
      {"with its gamma tables", 8, false, true, true, false},
      {"with its shading tables", 8, true, false, false, true},
      {"one bit with gamma tables", 1, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("BitsPerSample", c.bits);
    M().m_ScanStateFlags[24] = c.shadingTravels ? 0 : 1;
    M().m_ScanStateFlags[25] = c.gammaTravels ? 0 : 1;
    M().m_ShadingTables = std::make_unique<ShadingTableSet>();
    M().m_GammaTables[0] = std::make_unique<GammaTableSet>();
    const TIP tip = Fill();
    EXPECT_EQ((tip.ScannerState & SS_SHADING_OFF) != 0, c.shadingOff);
    EXPECT_EQ((tip.ScannerState & SS_GAMMA_OFF) != 0, c.gammaOff);
    EXPECT_NE(tip.ScannerState & SS_EDGE_OFF, 0u);
  }
}

// A page of automatic size kept whole across the device's width (2552 pixels at 300 dpi), with the
// document at 0.1 and 0.05 inch, 0.5 by 2 inch large (more lines than the cut takes at a time).
// Read at the window's resolutions, the size notice leaves the document alone in the buffer, to be
// delivered from there, whether the buffer holds the page in memory or has moved it to its file;
// read at others, the page stays as read.
TEST_F(PageStagesTest, TheSizeNoticeCutsTheDocumentOutOfTheKeptPage) {
  constexpr int32_t kWidth = 2552;
  constexpr int32_t kLines = 700;
  auto pixel = [](int32_t x, int32_t y) { return static_cast<uint8_t>(x * 3 + y * 7); };
  std::vector<uint8_t> page(static_cast<size_t>(kWidth) * kLines);
  for (int32_t y = 0; y < kLines; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) page[static_cast<size_t>(y) * kWidth + x] = pixel(x, y);
  }
  std::vector<uint8_t> document;
  for (int32_t y = 15; y < 15 + 600; ++y) {
    for (int32_t x = 30; x < 30 + 150; ++x) document.push_back(pixel(x, y));
  }
  struct Case {
    const char* what;
    int32_t windowDpi;
    const std::vector<uint8_t>* expected;
    uint32_t lineBytes;
    uint32_t memoryLimit;  // of the kept buffer: a page past it is held in the buffer's file
  };
  constexpr uint32_t kInMemory = 0x1000000;
  const Case cases[] = {
      {"at the window's resolutions", 300, &document, 150, kInMemory},
      {"at the window's resolutions, in the buffer's file", 300, &document, 150, 0x10000},
      {"at other resolutions", 600, &page, kWidth, kInMemory},
  };
  Set("TagAutoSize", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    M().m_pPageFrontImageBuffer = std::make_unique<PageImageBufferC>();
    PageImageBufferC& kept = *M().m_pPageFrontImageBuffer;
    kept.Buffer().SetBufferSize(c.memoryLimit);
    kept.Buffer().Write(page.data(), static_cast<uint32_t>(page.size()), true);
    ASSERT_EQ(kept.Buffer().IsSpilled(), c.memoryLimit < page.size());
    kept.SetHoldsData(true);
    M().m_Spine.m_Replay[0].BytesPerLine = kWidth;
    M().m_PageState[0].Size = {.XResolution = 300, .YResolution = 300};
    M().m_DetectedArea[0] = {.Left = SDKRatC(1, 10), .Top = SDKRatC(1, 20), .Width = SDKRatC(1, 2),
                          .Length = SDKRatC(2), .VerticalShift = SDKRatC(0)};
    M().m_ScanSetup.m_LastWindow.XResolution = c.windowDpi;
    M().m_ScanSetup.m_LastWindow.YResolution = c.windowDpi;
    ASSERT_EQ(m470test::ThrownCode([&] { m_Driver.SizeNoticeStep(); }), 0);
    EXPECT_TRUE(M().m_PageState[0].Size.IsValid());
    EXPECT_EQ(kept.Buffer().GetOffset(), 0u);
    std::vector<uint8_t> held(kept.Buffer().GetSize());
    kept.Buffer().Read(held.data(), static_cast<uint32_t>(held.size()));
    EXPECT_EQ(held, *c.expected);
    EXPECT_EQ(M().m_Spine.m_Replay[0].BytesPerLine, c.lineBytes);
  }
}

// The device measures a page once it has been read to its end: the size notice runs before the
// page's corners are read, whether or not that read succeeds.
TEST_F(PageStagesTest, TheDevicesPageMeasurementNoticesTheSizeFirst) {
  Set("TagAutoSize", 1);
  M().m_DeskewByDevice = 1;
  M().m_PageState[0].Size = {.XResolution = 300, .YResolution = 300};
  M().m_DetectedArea[0] = {.Left = SDKRatC(0), .Top = SDKRatC(0), .Width = SDKRatC(1), .Length = SDKRatC(2),
                        .VerticalShift = SDKRatC(0)};
  // No device: the read of the corners fails, after the notice.
  const int32_t code = m470test::ThrownCode([&] { m_Driver.ImageRotDeskewProccess(false); });
  EXPECT_LT(code, 0);
  EXPECT_THAT(TraceLinesOf("ImageRotDeskewProccess Error " + std::to_string(code)), ::testing::SizeIs(1));
  EXPECT_THAT(TraceLinesOf("SizeNotice START"), ::testing::SizeIs(1));
  EXPECT_TRUE(M().m_PageState[0].Size.IsValid());
}

}  // namespace
