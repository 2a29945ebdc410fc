// The page options of a sheet on the started model driver: the blank test's parameters and
// threshold, page-type detection's choice of window, the pre-scan without a scan panel, blank
// skip and folded sheets as far as this driver takes them, and jam-less feeding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/commands/SenseTable.h"
#include "driver/scan/BlankSkipParams.h"
#include "framework/SDKErrors.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/driver/ScanSpineTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

namespace fs = std::filesystem;
using m470test::ThrownCode;
using spinetest::ScanSpine;

// ---- The blank test's parameters ----

TEST(BlankSkipParams, TheThresholdFollowsTheSliceOnTheScaleOfTheProductsMaximum) {
  const BlankSkipParamsC params;
  struct Case {
    int32_t slice;
    int32_t threshold;
  };
  for (const Case c : {Case{0, 0}, Case{1, 25}, Case{49, 1225}, Case{50, 1250}, Case{75, 20668}, Case{100, 40087}}) {
    EXPECT_EQ(BlankSkipThreshold(params, c.slice), c.threshold) << c.slice;
  }
}

class BlankSkipFile : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Dir = fs::temp_directory_path() / ("blankskip-" + std::to_string(::getpid()));
    fs::create_directories(m_Dir);
    m_File = m_Dir / "OxaScanParam.dat";
  }
  void TearDown() override { fs::remove_all(m_Dir); }
  void Write(const char* key, const std::string& value) {
    ASSERT_TRUE(platform::profile::WriteString(m_File, "M470_BlankSkip", key, value));
  }
  fs::path m_Dir;
  fs::path m_File;
};

TEST_F(BlankSkipFile, AMissingFileKeepsTheValuesTheDriverStartsWith) {
  BlankSkipParamsC params;
  EXPECT_TRUE(LoadBlankSkipParams(params, m_File, "M470"));
  EXPECT_EQ(params.ProductMaxLimitDotCount, 40087);
  EXPECT_EQ(params.BlankSkipPlus, BlankSkipParamsC{}.BlankSkipPlus);
}

TEST_F(BlankSkipFile, TheModulesSectionChangesTheScaleAndTheAddendsItNames) {
  struct Case {
    const char* what;
    std::string length;
    size_t changed;  // the addends read from the file
  };
  const Case cases[] = {
      {"no length: fourteen", "", 14},
      {"more than the table holds: twenty", "25", 20},
      {"none", "0", 0},
      {"negative: none", "-3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(m_File);
    Write("ProductMaxLimitDotCount", "2250");
    if (!c.length.empty()) Write("BlankSkipPlusLength", c.length);
    for (int i = 0; i < 25; ++i) Write(("BlankSkipPlus_" + std::to_string(i)).c_str(), std::to_string(i + 1000));
    BlankSkipParamsC params;
    LoadBlankSkipParams(params, m_File, "M470");
    EXPECT_EQ(params.ProductMaxLimitDotCount, 2250);
    EXPECT_EQ(BlankSkipThreshold(params, 100), 2250);
    for (size_t i = 0; i < params.BlankSkipPlus.size(); ++i) {
      const double expected = i < c.changed ? 1000.0 + i : BlankSkipParamsC{}.BlankSkipPlus[i];
      EXPECT_EQ(params.BlankSkipPlus[i], expected) << i;
    }
  }
}

TEST_F(BlankSkipFile, AnAddendThatIsNoNumberCountsAsNothing) {
  Write("BlankSkipPlusLength", "6");
  const std::string values[] = {"abc", "nan", "1e999", "-inf", std::string(300, '7'), " 2.5"};
  for (int i = 0; i < 6; ++i) Write(("BlankSkipPlus_" + std::to_string(i)).c_str(), values[i]);
  BlankSkipParamsC params;
  LoadBlankSkipParams(params, m_File, "M470");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(params.BlankSkipPlus[static_cast<size_t>(i)], 0.0) << values[i];
  EXPECT_EQ(params.BlankSkipPlus[5], 2.5);
}

TEST(BlankSkipTest, APageIsBlankWhenItsDotsPerHundredDpiStayUnderTheThreshold) {
  const BlankSkipParamsC params;
  struct Case {
    const char* what;
    int32_t resolution;
    int64_t dots;
    bool blank;
  };
  // At 300 dpi the count is divided by 3 + 0.8; at 200 dpi by 2.
  const Case cases[] = {
      {"300 dpi, under", 300, 4749, true},   {"300 dpi, at", 300, 4750, false},
      {"200 dpi, under", 200, 2499, true},   {"200 dpi, at", 200, 2500, false},
      {"250 dpi: no addend", 250, 2499, true}, {"below 100 dpi: never", 75, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBlankByDotCount(params, 1250, c.dots, c.resolution), c.blank) << c.what;
}

TEST(BlankSkipTest, ANegativeAddendFromTheFileNeverMakesEveryPageBlank) {
  BlankSkipParamsC params;
  params.BlankSkipPlus[1] = -5.0;  // 100 dpi: 1 - 5 below zero
  EXPECT_FALSE(IsBlankByDotCount(params, 1250, 1000000, 100));
}

// ---- Page-type detection ----

class PageOptions : public ScanSpine {
 protected:
  // The device's page-type answer for the front: colour or not.
  void DeviceSays(bool colour) {
    const uint8_t page[8] = {static_cast<uint8_t>(colour ? 1 : 0)};
    Script<void(const uint8_t*, uint32_t)>("ScriptReadData")(page, sizeof page);
  }
  int32_t ColourQueries() {
    int32_t n = 0;
    const int32_t count = Script<int32_t()>("ScriptReceivedCount")();
    for (int32_t i = 0; i < count; ++i) {
      uint8_t cdb[16] = {};
      Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedCdb")(i, cdb, sizeof cdb);
      if (cdb[0] == 0x28 && cdb[2] == 0xA0) ++n;
    }
    return n;
  }
  // A device that knows its geometry, with one sheet of ten whole lines in its feeder, started;
  // the sheet's bytes.
  int32_t OneSheetScanned() {
    ScriptVendorWindow();
    Set("ScanType", 3);
    auto tag = [&](const char* name) { return Driver().FindTagByName(name)->GetLong(0); };
    const int32_t bytes = 10 * ((tag("ImageWidth") * tag("BitsPerSample") * tag("SamplesPerPixel") + 7) / 8);
    Script<void(int32_t, int32_t, int32_t)>("ScriptSheets")(1, bytes, 0);
    EXPECT_EQ(ThrownCode([&] { Driver().StartFeed(false, false, false); }), 0);
    EXPECT_EQ(ThrownCode([&] { Driver().ScanConditionSetup(); }), 0);
    EXPECT_EQ(ThrownCode([&] { Driver().PageProcessingSet(false, true); }), 0);
    return bytes;
  }
  // The current window as page-type detection sees it.
  void Window(int32_t window, int32_t bits, int32_t samples) {
    Set("Window", window);
    Set("BitsPerSample", bits);
    Set("SamplesPerPixel", samples);
  }
};

TEST_F(PageOptions, WithoutItsDetectionObjectEveryWindowOfAPageGoesOn) {
  // Page-type detection is offered while the first window scans colour.
  Window(1, 8, 3);
  Set("DetectPageType", 1);
  ASSERT_EQ(State().m_pAutoColor, nullptr);
  EXPECT_FALSE(Driver().IsAutoColorTransfer());
}

TEST_F(PageOptions, PageTypeDetectionPassesTheWindowThatSuitsThePage) {
  Window(1, 8, 3);
  Set("DetectPageType", 1);
  Set("WindowCountFront", 2);
  State().m_pAutoColor = std::make_unique<AutoColorC>();
  struct Case {
    const char* what;
    bool colour;
    int32_t window, bits, samples;
    bool skipped;
  };
  const Case cases[] = {
      {"colour page, colour window", true, 1, 8, 3, false},
      {"colour page, 1-bit window", true, 2, 1, 1, false},  // the last window, while no skip was done
      {"mono page, colour window", false, 1, 8, 3, true},
      {"mono page, 1-bit window", false, 2, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State().m_pAutoColor->Reset();
    DeviceSays(c.colour);
    Window(c.window, c.bits, c.samples);
    EXPECT_EQ(Driver().IsAutoColorTransfer(), c.skipped);
  }
  // Once the read path has done its skip, the last window is judged by its image too.
  State().m_pAutoColor->Reset();
  DeviceSays(true);
  State().m_pAutoColor->m_SkipDone = true;
  Window(2, 1, 1);
  EXPECT_TRUE(Driver().IsAutoColorTransfer());
}

TEST_F(PageOptions, ThePageTypeIsAskedOncePerPageAndAgainAfterThePagesEnd) {
  Window(1, 8, 3);
  Set("DetectPageType", 1);
  Set("WindowCountFront", 2);
  State().m_pAutoColor = std::make_unique<AutoColorC>();
  DeviceSays(true);
  Window(1, 8, 3);
  Script<void()>("ScriptClearReceived")();
  EXPECT_TRUE(Driver().AutoColorProc());
  Driver().IsAutoColorTransfer();
  EXPECT_EQ(ColourQueries(), 1);
  // The page's end on its last front window clears the answer and the side's kept image.
  SetTraceLogMode(kTraceLogReopen);
  Set("Window", 2);
  Driver().FinishPageSide(true);
  EXPECT_EQ(State().m_pAutoColor->m_ColorResult, AutoColorC::kNotAsked);
  EXPECT_EQ(TraceLines("ImageSkip AutoColorClass Clear Data").size(), 1u);
  EXPECT_EQ(TraceLines("ImageSkip AutoColorClass Finish Proc END").size(), 1u);
  EXPECT_TRUE(Driver().AutoColorProc());
  EXPECT_EQ(ColourQueries(), 2);
  // The batch's end deletes it.
  Driver().ScanBatchFinish(0);
  EXPECT_EQ(State().m_pAutoColor, nullptr);
  EXPECT_EQ(TraceLines("ImageSkip AutoColorClass Delete Class").size(), 1u);
}

TEST_F(PageOptions, AFailedPageTypeQuestionSkipsThePageAndPassesTheError) {
  Window(1, 8, 3);
  Set("DetectPageType", 1);
  State().m_pAutoColor = std::make_unique<AutoColorC>();
  Script<void(int32_t, const uint8_t*)>("ScriptNextResult")(-4996, nullptr);
  EXPECT_NE(ThrownCode([&] { Driver().AutoColorProc(); }), 0);
  EXPECT_EQ(State().m_pAutoColor->m_ColorResult, 0);
}

// ---- Pre-scan, blank skip, folded sheets ----

TEST_F(PageOptions, APreScanWithoutAScanPanelIsTurnedOffForTheBatch) {
  SetTraceLogMode(kTraceLogReopen);
  // The driver takes the panel for shown (the switch is offered beside it), but the panel
  // library has no window to pre-scan in.
  Spine().panel = true;
  Set("TagPreScan", 1);
  Driver().PreScanFunction(3);
  EXPECT_EQ(Driver().FindTagByName("TagPreScan")->GetLong(0), 0);
  EXPECT_EQ(TraceLines("PreScanFunction End(Prescan isn't done.)").size(), 1u);
  // Off, it does nothing at all.
  Driver().PreScanFunction(3);
  EXPECT_EQ(TraceLines("PreScanFunction Start").size(), 1u);
}

TEST_F(PageOptions, BlankSkipRunsOnlyForTheFirstWindowsAndOncePerSide) {
  SetTraceLogMode(kTraceLogReopen);
  Set("TagReadPage", 4);
  Set("WindowCountFront", 2);
  Set("Window", 2);
  Driver().BlankSkipFunction(3);
  EXPECT_TRUE(TraceLines("BlankSkipFunction Start").empty());
  // The sheet is read whole and tested; it holds the scripted pattern, which is not blank.
  const int32_t bytes = OneSheetScanned();
  Set("Window", 1);
  ASSERT_EQ(ThrownCode([&] { Driver().BlankSkipFunction(3); }), 0);
  EXPECT_EQ(TraceLines("BlankSkipFunction Start").size(), 1u);
  EXPECT_EQ(TraceLines("WhitePaperSkip return not blank page").size(), 1u);
  ASSERT_NE(Members().m_pPageFrontImageBuffer, nullptr);
  EXPECT_EQ(Members().m_pPageFrontImageBuffer->Buffer().GetSize(), static_cast<uint64_t>(bytes));
  EXPECT_EQ(Members().m_BlankSkip[0].Done, 1);
  // The side was tested: the next window of the sheet does not test it again.
  Driver().BlankSkipFunction(3);
  EXPECT_EQ(TraceLines("BlankSkipFunction return lpWindow").size(), 1u);
}

// ---- Jam-less feeding ----

TEST_F(PageOptions, JamLessFeedingReadsTheWholeSheetIntoThePageBuffersAtOnce) {
  SetTraceLogMode(kTraceLogReopen);
  const int32_t bytes = OneSheetScanned();
  Driver().JamLessScan(1);
  EXPECT_TRUE(TraceLines("JamLessScan START").empty()) << "only with jam-less feeding";
  Set("FeederJamless", 1);
  Driver().JamLessScan(3);
  EXPECT_TRUE(TraceLines("JamLessScan START").empty()) << "only at batch start and page load";
  ASSERT_EQ(ThrownCode([&] { Driver().JamLessScan(1); }), 0);
  EXPECT_EQ(TraceLines("JamLessScan END").size(), 1u);
  ASSERT_NE(Members().m_pPageFrontImageBuffer, nullptr);
  EXPECT_TRUE(Members().m_pPageFrontImageBuffer->HoldsData());
  EXPECT_EQ(Members().m_pPageFrontImageBuffer->Buffer().GetSize(), static_cast<uint64_t>(bytes));
  EXPECT_TRUE(Members().m_ManualFeedPanelWait.m_Active);
}

TEST_F(PageOptions, AJamDuringTheJamLessReadEndsTheSheetWithTheJam) {
  SetTraceLogMode(kTraceLogReopen);
  Set("FeederJamless", 1);
  OneSheetScanned();
  Script<void(int32_t, const uint8_t*)>("ScriptNextResult")(-4996, nullptr);
  const int32_t code = ThrownCode([&] { Driver().JamLessScan(1); });
  EXPECT_LT(code, 0);
  EXPECT_NE(code, ZIZ_ERR_ENDZONE);
  EXPECT_EQ(TraceLines("JamLessScan Error").size(), 1u);
  EXPECT_TRUE(TraceLines("JamLessScan END").empty());
}

}  // namespace
