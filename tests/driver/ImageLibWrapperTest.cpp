// The wrappers over the image library issue their exports with the blocks the library expects,
// checked against a library that records every call.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/OxaClassLib/CHistogram.h"
#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/imagelibs/ImgDeleteHole.h"
#include "driver/imagelibs/MultiScanParam.h"
#include "driver/imagelibs/RorUzWrappers.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "tests/driver/MakerLibraryFixture.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/ThrownCode.h"
#include "tests/support/TestFixtures.h"

namespace {

// The recording library fills these structures and the test reads them through a plain pointer, so
// field order and sizes must agree with the library's own declaration; nothing checks this at
// build time.
struct RecordedCall {
  char name[32];
  const void* destination;
  const void* source;
  uint32_t blockSize;
  uint8_t block[96];
  int64_t args[6];
};

// Puts the recording library where the wrappers load RORUZ.DLL from, and reads its log through
// functions looked up by name. The temporary root is a member and so exists before the constructor
// body places the file.
class ImageLibWrapperTest : public ::testing::Test {
 protected:
  ImageLibWrapperTest() {
    const std::string placed =
        drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_RECORDING_RORUZ").c_str(), "RORUZ.DLL").string();
    // Held open by the test as well, so the recorder's state outlives each wrapper.
    m_Handle = dlopen(placed.c_str(), RTLD_NOW);
    EXPECT_NE(m_Handle, nullptr);
    m_Count = reinterpret_cast<int (*)()>(dlsym(m_Handle, "RecCount"));
    m_Call = reinterpret_cast<const RecordedCall* (*)(int)>(dlsym(m_Handle, "RecCall"));
    m_SetError = reinterpret_cast<void (*)(int32_t)>(dlsym(m_Handle, "RecSetError"));
    // Tests that count calls exactly rely on starting from an empty log.
    reinterpret_cast<void (*)()>(dlsym(m_Handle, "RecReset"))();
  }
  ~ImageLibWrapperTest() override { dlclose(m_Handle); }

  // The pointers refer to the library's own log and are not copies, so use them while the fixture
  // still holds the library open.
  std::vector<const RecordedCall*> Calls() const {
    std::vector<const RecordedCall*> calls;
    for (int i = 0; i < m_Count(); ++i) calls.push_back(m_Call(i));
    return calls;
  }
  // Needs at least one recorded call; with none, the index asked for would be -1.
  const RecordedCall* Last() const { return m_Call(m_Count() - 1); }
  // Copies the leading bytes of the recorded block, so Block may be shorter than what the wrapper
  // sent but not longer than the 96 bytes kept. It must be trivially copyable; going through
  // memcpy avoids any demand on alignment.
  template <class Block>
  static Block BlockOf(const RecordedCall* call) {
    Block block{};
    std::memcpy(&block, call->block, sizeof block);
    return block;
  }

  m470test::TestSysroot m_Root;
  void* m_Handle = nullptr;
  int (*m_Count)() = nullptr;
  const RecordedCall* (*m_Call)(int) = nullptr;
  void (*m_SetError)(int32_t) = nullptr;
};

// One wrapper with the exports it should reach; the order of the names must match the order of the
// operations in the test below.
struct BandCase {
  const char* label;
  std::function<std::unique_ptr<OxaCFilter>()> make;
  std::vector<const char*> exports;  // start, continue, finish, whole
  int32_t word1;                     // the setting in the block's second word
};

TEST_F(ImageLibWrapperTest, BandedWrappersCallTheirExportsDestinationFirstWithTheirBlock) {
  const std::vector<BandCase> cases = {
      {"CEdge", [] { return std::make_unique<CEdge>(3); },
       {"EdgeFuncStartEx", "EdgeFuncContEx", "EdgeFuncFinishEx", "EdgeFuncEx"}, 3},
      {"CMedian", [] { return std::make_unique<CMedian>(); },
       {"MedianFuncStart", "MedianFuncCont", "MedianFuncFinish", "MedianFunc"}, 0},
      {"CAvgFilter", [] { return std::make_unique<CAvgFilter>(1); },
       {"AvgFilterStart", "AvgFilterCont", "AvgFilterEnd", "AvgFilter"}, 1},
      {"CBinFilter", [] { return std::make_unique<CBinFilter>(0x30C); },
       {"BinFilterStart", "BinFilterCont", "BinFilterEnd", "BinFilter"}, 0x30C},
  };
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<OxaCFilter> filter = c.make();
    EXPECT_STREQ(filter->GetClassName(), c.label);
    CImageInfo destination(8, 4, 8, 1, 0);
    CImageInfo source(8, 4, 8, 1, 0);
    // Position k here pairs with exports[k]: start, continue, finish, then the whole image in one
    // call.
    const std::function<void()> ops[4] = {[&] { filter->Start(destination, source); },
                                          [&] { filter->Continue(destination, source); },
                                          [&] { filter->Finish(destination, source); },
                                          [&] { filter->Process(destination, source); }};
    for (int k = 0; k < 4; ++k) {
      ops[k]();
      EXPECT_STREQ(Last()->name, c.exports[k]);
      // Compares addresses: the library must get the images' own records, destination first, and
      // not temporary copies.
      EXPECT_EQ(Last()->destination, destination.GetInfo());
      EXPECT_EQ(Last()->source, source.GetInfo());
      const auto block = BlockOf<RorUzBandBlock>(Last());
      // Only a lower bound of three words, as some wrappers send a longer block than the common
      // one.
      EXPECT_GE(Last()->blockSize, 12u);
      EXPECT_EQ(block.Word1, c.word1);
    }
  }
}

TEST_F(ImageLibWrapperTest, EdgeStartClearsTheRunHandleAndTheDestructorReleasesIt) {
  {
    CEdge edge(5);
    // The mode must not disturb the intensity given to the constructor, which still reads 5 in the
    // block.
    edge.SetMode(77);
    CImageInfo image(8, 2, 8, 1, 0);
    edge.Start(image, image);
    const auto block = BlockOf<RorUzEdgeRecord>(Last());
    EXPECT_EQ(block.Size, sizeof(RorUzEdgeRecord));
    EXPECT_EQ(block.Intensity, 5u);
    EXPECT_EQ(block.Handle, 0u);
  }
  // The inner scope has ended, so the last call comes from the destructor. The log is still
  // readable because the fixture keeps its own handle on the library.
  EXPECT_STREQ(Last()->name, "ReleaseEdgeFuncHandle");
}

TEST_F(ImageLibWrapperTest, ErrorCheckMapsEightToNoMemoryAndEverythingElseToSoftware) {
  struct Case {
    int32_t error;
    int32_t code;
  };
  // Zero stands for no exception. Only 8 becomes -4500; the others, negative ones included, become
  // -4433.
  for (const Case c : {Case{0, 0}, Case{8, -4500}, Case{5, -4433}, Case{1, -4433}, Case{-1, -4433}}) {
    SCOPED_TRACE(c.error);
    CMedian median;
    CImageInfo image(8, 2, 8, 1, 0);
    // Set after the wrapper is built and cleared before it is destroyed, so the error meets
    // nothing but the Process call.
    m_SetError(c.error);
    EXPECT_EQ(m470test::ThrownCode([&] { median.Process(image, image); }), c.code);
    m_SetError(0);
  }
}

TEST_F(ImageLibWrapperTest, GammaPicksItsExportByDepthAndLoadsEveryTable) {
  uint8_t user[256];
  for (int i = 0; i < 256; ++i) user[i] = static_cast<uint8_t>(255 - i);
  // Twelve bits need 4096 entries, so each of the 256 given ones serves 4096 / 256 = 16 levels: 0
  // to 15 read entry 0, which is 255, and 16 starts entry 1, which is 254.
  CGamma deep(12, user, user, user, 256);
  EXPECT_EQ(deep.Entries(), 4096);
  // A 256-entry table repeated 16 times for 12-bit levels.
  EXPECT_EQ(deep.Table(0)[0], 255);
  EXPECT_EQ(deep.Table(0)[15], 255);
  EXPECT_EQ(deep.Table(0)[16], 254);
  EXPECT_EQ(deep.Table(0)[4095], 0);
  CImageInfo image(4, 1, 8, 1, 0);
  deep.Process(image, image);
  // The depth given to the constructor decides the export, for the image passed here has 8 bits.
  EXPECT_STREQ(Last()->name, "GammaFunc16Ex");
  const auto block = BlockOf<RorUzGammaRecord>(Last());
  EXPECT_EQ(block.Size, sizeof(RorUzGammaRecord));
  // The block carries pointers to the wrapper's tables, so the wrapper must stay alive during the
  // call.
  EXPECT_EQ(block.Red, deep.Table(0).data());
  EXPECT_EQ(block.Blue, deep.Table(2).data());

  // Without user tables a linear one is built. With 256 entries it is the identity: entry 100 is
  // (256 + 51000 - 1) / 510, which integer division makes 100.
  CGamma plain(8, nullptr, nullptr, nullptr, 0);
  plain.Process(image, image);
  EXPECT_STREQ(Last()->name, "GammaFuncEx");
  // The linear table: (E + 2 i (max - min) - 1) / (2 E - 2).
  for (int i : {0, 1, 100, 255}) EXPECT_EQ(plain.Table(0)[i], (256 + 2 * i * 255 - 1) / 510) << i;
  // The final flag travels as 0x10000 added to the fourth argument, so 4 arrives as 0x10004, and
  // the table length of 256 goes first.
  plain.LoadTables(0x108, 10, 4, 8, true);
  const auto calls = Calls();
  ASSERT_GE(calls.size(), 3u);
  const RecordedCall* load = calls.back();
  EXPECT_STREQ(load->name, "GetGammaData");
  EXPECT_EQ(load->args[0], 256);
  EXPECT_EQ(load->args[1], 0x108);
  EXPECT_EQ(load->args[2], 10);
  EXPECT_EQ(load->args[3], 4 + 0x10000);
  EXPECT_EQ(load->args[4], 8);
}

TEST_F(ImageLibWrapperTest, HistogramJudgementsHandTheCountsInTheBlock) {
  CImageInfo image(16, 2, 8, 1, 0);
  CHistogram histogram;
  ASSERT_NE(histogram.Count(image, 8), nullptr);
  CNPJudge judge;
  judge.Judge(histogram);
  auto negaPosi = BlockOf<RorUzNegaPosiBlock>(Last());
  EXPECT_STREQ(Last()->name, "NegaPosiJudge");
  // The histogram's own array is passed by address, so it has to outlive the judgement. Eight-bit
  // samples give 256 counts.
  EXPECT_EQ(negaPosi.Counts, histogram.Counts());
  EXPECT_EQ(negaPosi.Count, 256);
  CAutoExposure exposure;
  exposure.SetNegative(true);
  exposure.SetFaintAdjustment(3);
  exposure.Compute(histogram);
  auto block = BlockOf<RorUzExposureBlock>(Last());
  // A negative original is coded as polarity 2.
  EXPECT_EQ(block.Polarity, 2);
  EXPECT_EQ(block.FaintAdjustment, 3);
  EXPECT_EQ(block.Count, 256);
}

TEST_F(ImageLibWrapperTest, BinaliseTakesItsSliceLevelsFromTheBrightness) {
  CBinalise binalise(8, 127, 40);
  const auto block = binalise.GetBlock();
  EXPECT_EQ(block.Halftone, 8u);
  // The first slice level is the brightness turned round, 255 - 127 = 128, while the second is
  // passed on as given.
  EXPECT_EQ(block.Slice1, 255u - 127u);
  EXPECT_EQ(block.Slice2, 40u);
  binalise.SetMode(3);
  CImageInfo image(8, 2, 8, 1, 0);
  binalise.Continue(image, image);
  EXPECT_STREQ(Last()->name, "BinalizeRectEx");
  EXPECT_EQ(BlockOf<RorUzBinalizeRecord>(Last()).Parameter, 3u);
}

// AddMode returns the running total, 100 and then 150, and SetMode returns the new value, so
// setting 0 restarts the count. The base filter works here without a derived wrapper.
TEST_F(ImageLibWrapperTest, TheLineCounterCountsInItsModeWord) {
  OxaCFilter counter;
  EXPECT_FALSE(counter.IsUnavailable());
  EXPECT_EQ(counter.AddMode(100), 100);
  EXPECT_EQ(counter.AddMode(50), 150);
  EXPECT_EQ(counter.SetMode(0), 0);
  EXPECT_FALSE(counter.IsMultiScanNeeded());
  EXPECT_EQ(counter.GetMultiScanParam(), *GetDefaultMultiScanParam());
}

TEST(MultiScanParamTest, DefaultKeepsEveryScanSettingAndARequestSetsItsResolution) {
  const MultiScanParam param = *GetDefaultMultiScanParam();
  for (int i = 0; i < MultiScanParam::kWords; ++i) {
    // Words 2 to 9 and from 18 upwards hold -1, all others 0.
    EXPECT_EQ(param.Words[i], (i >= 2 && i <= 9) || i >= 18 ? -1 : 0) << i;
  }
  // A request starts from the default and overrides some words: the resolution goes into both 5
  // and 6, while word 8 still shows the default -1.
  const MultiScanParam request = MakeMultiScanRequest(100);
  EXPECT_EQ(request.Words[2], 1);
  EXPECT_EQ(request.Words[3], 1);
  EXPECT_EQ(request.Words[5], 100);
  EXPECT_EQ(request.Words[6], 100);
  EXPECT_EQ(request.Words[7], 0);
  EXPECT_EQ(request.Words[8], -1);
}

// Uses no fixture, as that would install a working library. The order matters: the first check
// needs the root without RORUZ.DLL, and only then is the one lacking an export put there.
TEST(ImageLibWrapperLoadTest, MissingLibraryAndMissingExportFailWithTheLoadersCodes) {
  m470test::TestSysroot root;
  EXPECT_EQ(m470test::ThrownCode([] { CMedian median; }), -4702);
  drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_NO_EXPORT").c_str(), "RORUZ.DLL");
  EXPECT_EQ(m470test::ThrownCode([] { CEdge edge(3); }), -4703);
}

}  // namespace

namespace {

TEST_F(ImageLibWrapperTest, OneCallDetectorsHandTheImageRecordAndTheirBlock) {
  IMAGEINFO gray = MakeImageInfoRecord();
  gray.lBps = 8, gray.lSpp = 1, gray.lWidth = 100, gray.lHeight = 50;
  IMAGEINFO bits = gray;
  bits.lBps = 1;

  // The blank-page test: 72 bytes, the height parameter in word 3, width and 30000 as halves at
  // bytes 20 and 22, and the page's mark in word 6, turned for an image that is not 1-bit.
  {
    // The two images differ only in depth, so the mark in word 6 must differ as well: true stays 1
    // for the one-bit image and becomes 0 for the 8-bit one.
    CIsBlankPage blank(640, 480, true);
    blank.Check(gray);
    blank.Check(bits);
  }
  std::vector<const RecordedCall*> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const RecordedCall* call : calls) {
    EXPECT_STREQ(call->name, "IsBlankPageEx2");
    EXPECT_EQ(call->blockSize, 72u);
    const auto words = BlockOf<std::array<int32_t, 7>>(call);
    EXPECT_EQ(words[3], 480);
    // Reads the same bytes again as 16-bit halves: byte 20 is half 10 and byte 22 is half 11.
    const auto halves = BlockOf<std::array<uint16_t, 12>>(call);
    EXPECT_EQ(halves[10], 640);
    EXPECT_EQ(halves[11], 30000);
  }
  EXPECT_EQ(calls[0]->destination, &gray);
  EXPECT_EQ((BlockOf<std::array<int32_t, 7>>(calls[0])[6]), 0);
  EXPECT_EQ((BlockOf<std::array<int32_t, 7>>(calls[1])[6]), 1);

  // Width detection: the library's rectangle, a missing extent from the default, growth and clip.
  auto setRect = reinterpret_cast<void (*)(int32_t, int32_t, int32_t, int32_t)>(dlsym(m_Handle, "RecSetRect"));
  CDetectWidth width;
  width.SetLevels(2000, 2100);
  width.SetThreshold(150);
  width.SetDefault({.left = 0, .top = 5, .width = 100, .height = 40});
  EXPECT_EQ(width.Detect(gray), (DetectRect{0, 5, 100, 40}));  // the library found nothing
  // The library now reports left 10 and width 60 but no height, so top 5 and height 40 come from
  // the default.
  setRect(10, 0, 60, 0);
  EXPECT_EQ(width.Detect(gray), (DetectRect{10, 5, 60, 40}));
  EXPECT_STREQ(Last()->name, "DetectWidth");
  EXPECT_EQ(Last()->blockSize, 48u);
  const auto words = BlockOf<std::array<int32_t, 11>>(Last());
  EXPECT_EQ(words[8], 2000);
  EXPECT_EQ(words[9], 2100);
  EXPECT_EQ(words[10], 150);
  // Growing acts on both sides: left 10 - 4 = 6 and width 60 + 8 = 68, top 5 - 2 = 3 and height 40
  // + 4 = 44.
  width.Grow(4, 2);
  EXPECT_EQ(width.Result(), (DetectRect{6, 3, 68, 44}));
  // The left edge moves from 6 to 8 while the right stays at 74, leaving 66. The bottom comes down
  // from 47 to 45, leaving 42.
  width.ClipTo({.left = 8, .top = 0, .width = 100, .height = 45});
  EXPECT_EQ(width.Result(), (DetectRect{8, 3, 66, 42}));
  // No overlap gives an all-zero rectangle, not one with negative extents.
  width.ClipTo({.left = 500, .top = 0, .width = 10, .height = 10});
  EXPECT_EQ(width.Result(), DetectRect{});
  // Passing false selects the other detection export.
  CDetectWidth frame(false);
  frame.Detect(gray);
  EXPECT_STREQ(Last()->name, "DetectWaku");

  // The outline: its levels in words 1-2 and 8-9, and the release when the holder goes.
  {
    CDetectOutline outline;
    outline.SetMask(50, -800);
    outline.SetSizeLevels(2000, 2000);
    EXPECT_TRUE(outline.Detect(gray));
    // Mask follows a Detect on the same holder and sends the image as the source argument, unlike
    // the blank-page check, where it comes first.
    EXPECT_TRUE(outline.Mask(gray));
    EXPECT_STREQ(Last()->name, "ImageMask");
    EXPECT_EQ(Last()->source, &gray);
    const auto block = BlockOf<std::array<int32_t, 10>>(Last());
    EXPECT_EQ(block[0], 44);
    EXPECT_EQ(block[1], 50);
    EXPECT_EQ(block[2], -800);
    EXPECT_EQ(block[8], 2000);
  }
  // The holder's scope has closed, so its destructor must have made this last call.
  EXPECT_STREQ(Last()->name, "ReleaseOutline");
}

TEST(ImageLibWrapperLoadTest, LaterStagesWrappersReportTheirLibrarysAbsence) {
  m470test::TestSysroot root;
  // Each entry does nothing but construct, so the code has to come from the constructor: a wrapper
  // without its library must fail there and not at first use.
  const std::vector<std::pair<const char*, std::function<void()>>> wrappers = {
      {"CLumet", [] { CLumet w; }},
      {"CRemSlant", [] { CRemSlant w; }},
      {"CQuendl", [] { CQuendl w; }},
      {"CRecognizeDirection", [] { CRecognizeDirection w; }},
      {"CMirvaneEx", [] { CMirvaneEx w; }},
      {"CImgDeleteHole", [] { CImgDeleteHole w; }},
      {"CIsBlankPage", [] { CIsBlankPage w(1, 2, true); }},
      {"CDetectWidth", [] { CDetectWidth w; }},
      {"CDetectOutline", [] { CDetectOutline w; }},
      {"CBinalise", [] { CBinalise w(0, 128, -1); }},
      {"CIsolateEraseEx", [] { CIsolateEraseEx w; }},
      {"CClipImage", [] { CClipImage w; }},
      {"CToGrayFilter", [] { CToGrayFilter w; }},
  };
  for (const auto& [name, make] : wrappers) EXPECT_EQ(m470test::ThrownCode(make), -4702) << name;
}

}  // namespace
