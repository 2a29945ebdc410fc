// The blank-page test, the side join and the page's extra-scan requests, through the driver with
// the installed image library.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/filter/MultiScanList.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/pipeline/PipelineStages.h"
#include "driver/scan/BlankSkipParams.h"
#include "tests/driver/BinarizeTestSupport.h"
#include "tests/driver/PageParamsTestSupport.h"
#include "tests/driver/PipelineTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using binarizetest::Bit;
using binarizetest::GrayImage;
using binarizetest::SetBit;
using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using pipelinetest::PipelineFixture;


// Drives the blank-page decision, the joining of two sides and the hole-removal scanner bits
// through a real driver object, and checks returned images, thrown codes and trace lines. Small
// 1-bit or gray pages are built in memory, handed to the driver, and compared with copies or
// counts worked out beforehand. The blank tests share the driver's own skip parameters, so a test
// sets those before it asks for a verdict. The join gives up its inputs' ownership to the driver,
// so anything needed later is copied first. An image type that counts its live objects shows that
// a refused join frees both sides.
struct CountedImage : CImageInfo {
  // One counter for all instances; it must be back at 0 after every case, or the next case starts
  // from a wrong count.
  static inline int alive = 0;
  CountedImage(int32_t width, int32_t height, int32_t bps, int32_t spp) : CImageInfo(width, height, bps, spp, 0) {
    ++alive;
  }
  ~CountedImage() override { --alive; }
};

// A 1-bit page (white-is-zero) with `dots` set bits spread over it.
std::unique_ptr<CImageInfo> Dots(int32_t dpi, int32_t dots, int32_t width = 400, int32_t height = 300) {
  auto image = std::make_unique<CImageInfo>(width, height, 1, 1, 0);
  image->MarkWhiteIsZero(true);
  for (int32_t i = 0; i < dots; ++i) SetBit(*image, (i * 7) % width, (i * 7) / width * 3 % height, true);
  image->SetResolution(dpi, dpi);
  return image;
}

// The fixture supplies `driver` and `tip`, and the capture keeps the trace lines that the tests
// search afterwards.
class BlankAndJoinTest : public ::testing::Test, public PipelineFixture {
 protected:
  pipelinetest::TraceCapture m_Trace;
  BlankAndJoinTest() {
  }
  // A reference into the driver, not a copy: what a test writes here is what the next IsBlankPage
  // call works with.
  BlankSkipParamsC& Params() { return driver.Members()->m_Spine.m_BlankSkipParams; }
  // Matches a whole line exactly, wherever it stands in the captured trace; order and repetition
  // don't matter.
  bool Traced(const std::string& line) {
    for (const std::string& l : m_Trace.Lines()) {
      if (l == line) return true;
    }
    return false;
  }
};

// A page is blank only if its count, scaled down for the resolution, lies strictly below the
// threshold. The cases sit on both sides of that limit: 380 dots at 300 dpi give 380 / 3.8 = 100,
// so threshold 101 says blank and 100 does not.
TEST_F(BlankAndJoinTest, TheBlankTestsDotRule) {
  struct Case {
    const char* what;
    int32_t dpi, dots, threshold;
    bool emptyTable, blank;
  };
  const Case cases[] = {
      {"threshold 0: never blank", 200, 0, 0, false, false},
      {"200 dpi without a table entry: threshold x 2 > D", 200, 100, 51, true, true},
      {"200 dpi without a table entry, threshold x 2 = D", 200, 100, 50, true, false},
      {"300 dpi, addend 0.8: D / 3.8", 300, 380, 101, false, true},
      {"300 dpi, addend 0.8, threshold = D / 3.8", 300, 380, 100, false, false},
      {"below 100 dpi without an entry: nothing to divide by, kept", 50, 0, 1000000, true, false},
      {"100 dpi: D itself", 100, 999, 1000, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the defaults, since a table emptied by the case before would otherwise
    // stay empty.
    Params() = BlankSkipParamsC{};
    // Zeros mean no entry for any resolution, which leaves the plain factor: 2 at 200 dpi, so 100
    // dots compare with 2 x 51 = 102.
    if (c.emptyTable) Params().BlankSkipPlus.fill(0.0);
    const auto page = Dots(c.dpi, c.dots);
    EXPECT_EQ(driver.IsBlankPage(page.get(), 0, 128, c.threshold), c.blank);
  }
  // No image is answered as not blank, so a missing page is never taken for one to skip.
  EXPECT_FALSE(driver.IsBlankPage(nullptr, 0, 128, 1000));
  EXPECT_TRUE(Traced("BlankSkip Calc. Data  Resolution XY-Edge,300,0,0,"));
  // The device's own count stands in for the image's.
  Params().HardwareResult = true;
  // The image has no dots and would pass as blank under 1000; only the device's count of 5000 can
  // make the answer false.
  Params().HardwareCount = 5000;
  EXPECT_FALSE(driver.IsBlankPage(Dots(100, 0).get(), 0, 128, 1000));
}

TEST_F(BlankAndJoinTest, TheEdgeKeepsTheSheetsBorderOutOfTheCount) {
  // A gray page at 200 dpi with a dark frame 30 pixels wide: edge 20 (at 100 dpi) leaves 40 out.
  auto page = std::make_unique<CImageInfo>(400, 400, 8, 1, 0);
  for (int32_t y = 0; y < 400; ++y) {
    for (int32_t x = 0; x < 400; ++x) {
      // The frame's 40 lies below the level 128 and the inside's 235 above it, so the frame alone
      // supplies dots: 400 x 400 - 340 x 340 = 44400.
      const bool frame = x < 30 || y < 30 || x >= 370 || y >= 370;
      page->GetPtr()[y * page->LinePitch() + x] = frame ? 40 : 235;
    }
  }
  page->SetResolution(200, 200);
  Params().BlankSkipPlus.fill(0.0);
  // With 40 pixels left out on each side the 30-pixel frame is gone and the count is 0, which even
  // threshold 1 calls blank.
  EXPECT_TRUE(driver.IsBlankPage(page.get(), 20, 128, 1));
  EXPECT_TRUE(Traced("BlankSkip Calc. Data  Resolution XY-Edge,200,40,40,"));
  // Without an edge all 44400 frame dots count, far past 1000 x 2 at this resolution.
  EXPECT_FALSE(driver.IsBlankPage(page.get(), 0, 128, 1000));
}

TEST_F(BlankAndJoinTest, FltBlankCheckAnswersInTheTip) {
  tip.BlankCheckParam2 = 128;
  tip.BlankCheckParam3 = 10;
  // Neither of the two answers, 0 and 1, so a result the filter left alone can be told from one it
  // wrote.
  tip.BlankCheckResult = 7;
  auto page = driver.FltBlankCheck(Dots(100, 5), &tip, kPageFlags, nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(tip.BlankCheckResult, 7);  // not asked
  tip.BlankCheckRequest = 1;
  // The filter hands the page back whatever the verdict, so the same page can go through again now
  // that the request is set; 5 dots are under the limit of 10.
  page = driver.FltBlankCheck(std::move(page), &tip, kPageFlags, nullptr);
  EXPECT_EQ(tip.BlankCheckResult, 1);
  page = driver.FltBlankCheck(Dots(100, 50), &tip, kPageFlags, nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(tip.BlankCheckResult, 0);
}

TEST_F(BlankAndJoinTest, EmptySheetsAndTextSheetsSeparateAtTheDefaultSlice) {
  // Taken from the driver's defaults rather than written as a number, so the sheets are judged by
  // the threshold a user gets without changing anything.
  const int32_t threshold = BlankSkipThreshold(Params(), driver.Members()->m_BlankSkipSecondDefault);
  struct Sheet {
    const char* what;
    DocumentKind kind;
    uint32_t specks;
    bool blank;
  };
  const Sheet sheets[] = {
      {"blank", DocumentKind::Blank, 0, true},      {"speckled", DocumentKind::Blank, 60, true},
      {"show-through", DocumentKind::ShowThrough, 0, true}, {"text", DocumentKind::Text, 0, false},
      {"letter", DocumentKind::Letter, 0, false},
  };
  for (const Sheet& s : sheets) {
    PageSpec spec;
    spec.xres = spec.yres = 100;
    spec.document.kind = s.kind;
    spec.document.specks = s.specks;
    // The sheet as the device cuts it out of the backing.
    spec.offsetXmm = spec.offsetYmm = 0;
    // At 100 dpi this is 8.26 by 11.69 inches, about A4; with the offsets at zero the image starts
    // at the sheet's corner.
    spec.imageWidth = 826;
    spec.imageLength = 1169;
    const PageGenerator sheet(spec);
    const auto page = GrayImage(sheet);
    EXPECT_EQ(driver.IsBlankPage(page.get(), 0, 128, threshold), s.blank) << s.what;
    // A separate count for the printed line only; it shows how far each sheet lies from the
    // threshold.
    CIsBlankPage count(0, 128, false);
    std::printf("[ blank test ] %-12s %6d dots at 100 dpi, threshold %d\n", s.what, count.Check(page->GetImageInfo()),
                threshold);
  }
}

TEST_F(BlankAndJoinTest, SidesJoinAtTheLeftImagesWidth) {
  for (int32_t alignment : {1, 0}) {
    // 1700 bits are 212.5 bytes, so the right side begins in the middle of a byte and its bits
    // must be shifted into place.
    auto left = Dots(300, 3000, 1700, 50), right = Dots(300, 2000, 1650, 50);
    // Marks the right side's first and last columns, where a wrong shift or a cut-off last byte
    // would show.
    for (int32_t y = 0; y < 50; ++y) SetBit(*right, 0, y, true), SetBit(*right, 1649, y, y % 2 == 0);
    // The join takes both images, so the comparison needs copies made before the move.
    const auto leftCopy = binarizetest::Band(*left, 0, 50), rightCopy = binarizetest::Band(*right, 0, 50);
    const auto joined = driver.PutImageOnSide(std::move(left), std::move(right), alignment, 0);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->Width(), 3350);
    // 3350 bits need 419 bytes; alignment 1 keeps that line length, while 0 rounds it up to a
    // multiple of four, 420.
    EXPECT_EQ(joined->Sync(), alignment ? 419 : 420);
    EXPECT_TRUE(joined->IsWhiteIsZero());
    EXPECT_EQ(joined->XRes(), 300);
    bool same = true;
    for (int32_t y = 0; y < 50; ++y) {
      for (int32_t x = 0; x < 1700; ++x) same = same && Bit(*joined, x, y) == Bit(*leftCopy, x, y);
      for (int32_t x = 0; x < 1650; ++x) same = same && Bit(*joined, 1700 + x, y) == Bit(*rightCopy, x, y);
    }
    EXPECT_TRUE(same) << alignment;
  }
}

TEST_F(BlankAndJoinTest, TheShorterSideIsFilledWithTheBackground) {
  struct Case {
    const char* what;
    bool whiteIsZero;
    int32_t background;
    // The bit the fill must have: background 0 is white and 1 is black, and the mark decides which
    // bit value stands for that colour.
    bool setBit;
  };
  const Case cases[] = {
      {"white, white-is-zero: clear", true, 0, false},
      {"black, white-is-zero: set", true, 1, true},
      {"white, black-is-zero: set", false, 0, true},
      {"black, black-is-zero: clear", false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto left = std::make_unique<CImageInfo>(21, 100, 1, 1, 0), right = std::make_unique<CImageInfo>(13, 120, 1, 1, 0);
    left->MarkWhiteIsZero(c.whiteIsZero);
    right->MarkWhiteIsZero(c.whiteIsZero);
    for (int32_t y = 0; y < 100; ++y) SetBit(*left, 20, y, !c.setBit);
    const auto joined = driver.PutImageOnSide(std::move(left), std::move(right), 1, c.background);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->Height(), 120);
    EXPECT_EQ(Bit(*joined, 20, 99), !c.setBit);
    for (int32_t y = 100; y < 120; ++y) {
      for (int32_t x = 0; x < 21; ++x) ASSERT_EQ(Bit(*joined, x, y), c.setBit) << x << "," << y;
      // Column 21 is the right side's first and shares a byte with the fill's last bits, which
      // must not run over into it.
      EXPECT_FALSE(Bit(*joined, 21, y));
    }
  }
  // 8-bit: 0xFF for white, 0x00 for black.
  for (int32_t background : {0, 1}) {
    auto left = std::make_unique<CImageInfo>(10, 100, 8, 1, 0), right = std::make_unique<CImageInfo>(6, 120, 8, 1, 0);
    std::fill_n(right->GetPtr(), right->GetSize(), uint8_t{77});
    const auto joined = driver.PutImageOnSide(std::move(left), std::move(right), 0, background);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->Sync(), 16);
    EXPECT_EQ(joined->GetPtr()[110 * 16 + 3], background == 1 ? 0x00 : 0xFF);
    EXPECT_EQ(joined->GetPtr()[110 * 16 + 12], 77);
    EXPECT_EQ(joined->GetPtr()[50 * 16 + 3], 0);
  }
  EXPECT_TRUE(Traced("PutImageOnSide background color is 1(not white)"));
  EXPECT_TRUE(Traced("PutImageOnSide background color is 0(White)"));
}

TEST_F(BlankAndJoinTest, JoinsPastThirtyTwoMegabytesGoThroughTheFile) {
  // The width is a multiple of four, so lines have no padding and the offsets below can use kWidth
  // directly.
  constexpr int32_t kWidth = 5000, kHeight = 3500;  // 35 MB joined
  auto left = std::make_unique<CImageInfo>(kWidth, kHeight, 8, 1, 0), right = std::make_unique<CImageInfo>(kWidth, kHeight, 8, 1, 0);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; x += 97) {
      left->GetPtr()[int64_t{y} * kWidth + x] = static_cast<uint8_t>(y + x);
      // A different slope from the left side's, so swapped halves or shifted lines don't compare
      // equal.
      right->GetPtr()[int64_t{y} * kWidth + x] = static_cast<uint8_t>(y * 3 + x);
    }
  }
  const auto joined = driver.PutImageOnSide(std::move(left), std::move(right), 0, 0);
  ASSERT_NE(joined, nullptr);
  ASSERT_EQ(joined->Height(), kHeight);
  bool same = true;
  for (int32_t y = 0; y < kHeight; y += 7) {
    for (int32_t x = 0; x < kWidth; x += 97) {
      same = same && joined->GetPtr()[int64_t{y} * 2 * kWidth + x] == static_cast<uint8_t>(y + x) &&
             joined->GetPtr()[int64_t{y} * 2 * kWidth + kWidth + x] == static_cast<uint8_t>(y * 3 + x);
    }
  }
  EXPECT_TRUE(same);
}

TEST_F(BlankAndJoinTest, ImagesThatCannotBeJoinedAreDeletedWithTheCode) {
  struct Case {
    const char* what;
    int32_t leftBps, leftSpp, rightBps, rightSpp;
    bool leftWhiteIsZero, rightWhiteIsZero;
  };
  const Case cases[] = {
      {"depths differ", 8, 1, 1, 1, false, false},
      {"8-bit with different marks", 8, 1, 8, 1, true, false},
      {"colour", 8, 3, 8, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto left = std::make_unique<CountedImage>(8, 4, c.leftBps, c.leftSpp);
    auto right = std::make_unique<CountedImage>(8, 4, c.rightBps, c.rightSpp);
    left->MarkWhiteIsZero(c.leftWhiteIsZero);
    right->MarkWhiteIsZero(c.rightWhiteIsZero);
    EXPECT_EQ(m470test::ThrownCode([&] { driver.PutImageOnSide(std::move(left), std::move(right), 0, 0); }), -4433);
    // Both pointers are still in scope but moved from, so a count of 0 means the images went with
    // the failed call and not with this block.
    EXPECT_EQ(CountedImage::alive, 0);
  }
  // 1-bit sides of different marks: the left one takes the right's.
  auto left = Dots(300, 0, 8, 1);
  left->GetPtr()[0] = 0x0F;
  auto right = std::make_unique<CImageInfo>(8, 1, 1, 1, 0);
  const auto joined = driver.PutImageOnSide(std::move(left), std::move(right), 1, 0);
  ASSERT_NE(joined, nullptr);
  EXPECT_FALSE(joined->IsWhiteIsZero());
  // Taking the right side's mark means inverting the left side's bits, 0x0F to 0xF0, so that the
  // picture stays the same.
  EXPECT_EQ(joined->GetPtr()[0], 0xF0);
  // One side missing: the other is the answer.
  auto only = Dots(300, 0);
  // Kept to compare addresses: the very same object must come back, not a copy.
  CImageInfo* given = only.get();
  EXPECT_EQ(driver.PutImageOnSide(nullptr, std::move(only), 0, 0).get(), given);
}

using MultiImageTest = pagetest::ModelTest;

TEST_F(MultiImageTest, APageWithoutHoleRemovalAsksForNoExtraScan) {
  CMultiScanList list;
  CTIP tip;
  Set("TagDeleteHole", 0);
  EXPECT_TRUE(tip.RegisterMultiScan(&list, &m_Driver));
  // Having no list to register in is no failure either.
  EXPECT_TRUE(tip.RegisterMultiScan(nullptr, &m_Driver));
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(MultiImageTest, HolesAreFilledOnThePageAloneWhileTheSheetIsNotReadAgain) {
  // Builds the state anew on each call, so every check sees the settings as they are then; the
  // hole bits are in the second word.
  const auto state2 = [&] {
    uint32_t state = 0, second = 0;
    m_Driver.BuildScannerState(state, second, 0, false);
    return second;
  };
  Set("TagDeleteHole", 0);
  EXPECT_EQ(state2() & (SS2_DELETE_HOLE | SS2_DELETE_HOLE_ALONE), 0u);
  Set("TagDeleteHole", 1);
  EXPECT_EQ(state2() & (SS2_DELETE_HOLE | SS2_DELETE_HOLE_ALONE), SS2_DELETE_HOLE | SS2_DELETE_HOLE_ALONE);
  // With resampling active the hole bit stays, but the bit for the page alone must go.
  M().m_ReSampling.m_Active = true;
  EXPECT_EQ(state2() & (SS2_DELETE_HOLE | SS2_DELETE_HOLE_ALONE), SS2_DELETE_HOLE);
}

}  // namespace
