// The normal chain's steps on rasters: the exact colour steps (drop-out, emphasis, colour to gray)
// against their arithmetic, the resolution step across pieces against one conversion of the whole
// page, and the library steps by their properties (bi-level output, edge keeps the page, the
// colour-or-gray answer taken once).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/virtualscan/FilterFixtures.h"
#include "tests/virtualscan/FilterKeySupport.h"
#include "virtualscan/filter/OxaBriskoFilter.h"
#include "virtualscan/image/ResCon.h"

namespace {

using namespace filtertest;

// Tests start from the windows and settings that FilterTest prepares, change only what they need,
// and then drive a filter built on the same m_Setting. They call either a single step or
// raw_NormalFilter, which runs the whole normal chain. Both rewrite the raster they are given, so
// the results are read back from the input image.
class NormalChain : public FilterTest {
 protected:
  // The window differs from a default Window only in its composition, so size, resolution and bit
  // depth stay at the defaults.
  void Colour(uint32_t direction) {
    Window w;
    w.composition = kCompositionColor;
    SetWindow(m_Setting, direction, w);
  }
};

// Two pixels (10, 20, 30) and (200, 100, 51).
const std::vector<uint8_t> kTwoPixels = {10, 20, 30, 200, 100, 51};

TEST_F(NormalChain, DropOutAndEmphasisByColourCode) {
  struct Case {
    uint32_t code;
    bool emphasis;
    std::vector<uint8_t> expected;
  };
  // Drop-out copies the channel the code names into all three. Emphasis takes the mean of the
  // other two, rounded down: for code 1, (10, 20, 30) gives (20 + 30) / 2 = 25 and (200, 100, 51)
  // gives 151 / 2 = 75.
  const Case cases[] = {
      {.code = 0, .emphasis = false, .expected = kTwoPixels},
      {.code = 1, .emphasis = false, .expected = {10, 10, 10, 200, 200, 200}},
      {.code = 2, .emphasis = false, .expected = {20, 20, 20, 100, 100, 100}},
      {.code = 3, .emphasis = false, .expected = {30, 30, 30, 51, 51, 51}},
      {.code = 1, .emphasis = true, .expected = {25, 25, 25, 75, 75, 75}},
      {.code = 2, .emphasis = true, .expected = {20, 20, 20, 125, 125, 125}},
      {.code = 3, .emphasis = true, .expected = {15, 15, 15, 150, 150, 150}},
      // Codes the page does not define leave the image as it is.
      {.code = 5, .emphasis = false, .expected = kTwoPixels},
      {.code = 0xFF, .emphasis = true, .expected = kTwoPixels},
  };
  Colour(DRIVER);
  COxaBriskoFilter filter(&m_Setting);
  for (const Case& c : cases) {
    COxaDefineScanModeData& page = m_Setting.FilterControl(DRIVER);
    // Both codes are written for each case, the unused one as 0, because m_Setting outlives the
    // loop pass and would otherwise still hold the previous case's code.
    ASSERT_TRUE(page.SetDropOutColor(FRONT, c.emphasis ? 0 : c.code));
    ASSERT_TRUE(page.SetEmphasisColor(FRONT, c.emphasis ? c.code : 0));
    auto image = Raster(Info(2, 1, 8, 3, PIXEL_ORDER, 6), kTwoPixels);
    const bool done = c.emphasis ? filter.EmphasisColor(*image, FIRST_IMAGE, SCANNER, DRIVER, FRONT)
                                 : filter.DropOutColor(*image, FIRST_IMAGE, SCANNER, DRIVER, FRONT);
    ASSERT_TRUE(done) << c.code;
    EXPECT_EQ(Bytes(*image), c.expected) << c.code << (c.emphasis ? " emphasis" : " drop-out");
  }
}

TEST_F(NormalChain, ColourToGrayForGrayAndBiLevelWindowsOnly) {
  COxaBriskoFilter filter(&m_Setting);
  // (299 x 10 + 587 x 20 + 114 x 30) / 1000 = 18; (299 x 200 + 587 x 100 + 114 x 51) / 1000 = 124.
  auto image = Raster(Info(2, 2, 8, 3, PIXEL_ORDER, 8), {10, 20, 30, 200, 100, 51, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0});
  // Input lines are 8 bytes long, 6 of pixels and 2 of padding. The padding must not reach the
  // output, whose lines shrink to 2 bytes, one per pixel.
  ASSERT_TRUE(filter.ColorToGray(*image, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*image), (std::vector<uint8_t>{18, 124, 255, 0}));
  EXPECT_EQ(image->Info().Spp, 1u);
  EXPECT_EQ(image->Info().Sync, 2u);

  // The driver's window turns to colour after the filter was built, so the same filter has to
  // follow the setting as it stands at the call.
  Colour(DRIVER);
  auto kept = Raster(Info(2, 1, 8, 3, PIXEL_ORDER, 6), kTwoPixels);
  ASSERT_TRUE(filter.ColorToGray(*kept, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*kept), kTwoPixels);
}

TEST_F(NormalChain, LineOrderedColourForAGrayWindowFailsTheChain) {
  COxaBriskoFilter filter(&m_Setting);
  // Three planes of 2 bytes each, so the first pixel is (1, 3, 5). The gray conversion works on
  // pixel-ordered samples, and the chain has to report failure instead of weighting neighbours of
  // one plane as if they were channels.
  auto planes = Raster(Info(2, 1, 8, 3, LINE_ORDER, 2), {1, 2, 3, 4, 5, 6});
  EXPECT_FALSE(filter.raw_NormalFilter(*planes, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
}

TEST_F(NormalChain, EmptyPiecesPassAndEqualResolutionsLeaveTheImage) {
  COxaBriskoFilter filter(&m_Setting);
  // An empty raster is valid input at any position in a page: the chain succeeds and adds no data.
  for (VSImageStatus status : {FIRST_IMAGE, MIDLE_IMAGE, LAST_IMAGE, COMPLETE_IMAGE}) {
    COxaImageRaster empty;
    EXPECT_TRUE(filter.raw_NormalFilter(empty, status, SCANNER, DRIVER, FRONT)) << status;
    EXPECT_EQ(empty.GetSize(), 0u);
  }
  // Gamma would change the sample values even at equal resolutions, so it is switched off before
  // bytes are compared.
  vstest::SetFilterValue("CancelGamma", 1);
  COxaBriskoFilter plain(&m_Setting);
  auto image = Raster(Info(3, 1, 8, 1, PIXEL_ORDER, 3), {7, 8, 9});
  ASSERT_TRUE(plain.raw_NormalFilter(*image, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(Bytes(*image), (std::vector<uint8_t>{7, 8, 9}));
}

// A gray page at 300 dpi converted to 200 dpi in pieces of every size gives the bytes of one
// conversion of the whole page.
TEST_F(NormalChain, ResolutionStepAcrossPiecesEqualsTheWholePage) {
  vstest::SetFilterValue("CancelGamma", 1);
  constexpr uint32_t kWidth = 60, kLength = 90;
  Window scanner;
  scanner.width = kWidth * kMud / 300;
  scanner.length = kLength * kMud / 300;
  SetWindow(m_Setting, SCANNER, scanner);
  Window driver = scanner;
  driver.xres = driver.yres = 200;
  SetWindow(m_Setting, DRIVER, driver);
  std::vector<uint8_t> page(kWidth * kLength);
  // The shifted term makes the pattern vary from line to line, so a lost, repeated or swapped line
  // shows in the comparison.
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));

  COxaResCon reference;
  ASSERT_TRUE(reference.SetFormat(8, 1));
  // 60 columns at 300 dpi become 60 x 200 / 300 = 40 at 200 dpi, and 90 lines become 60.
  ASSERT_TRUE(reference.SetXRatio(40, kWidth));
  ASSERT_TRUE(reference.SetYRatio(60, kLength));
  // Room for one line more than expected, so a surplus line is caught by the count below. The
  // buffer is cut to 60 lines before it serves as the reference.
  std::vector<uint8_t> expected(40 * 61);
  reference.SetOutputSync(40);
  reference.SetOutputBuffer(expected.data(), expected.size());
  int lines = 0;
  // WriteLine returns how many output lines the input line completed, which can be none.
  for (uint32_t y = 0; y < kLength; ++y) lines += reference.WriteLine(page.data() + y * kWidth, kWidth);
  ASSERT_EQ(lines, 60);
  expected.resize(40 * 60);

  // 7 does not divide 90 and leaves a last piece of 6 lines, 32 leaves one of 26, and 90 is the
  // whole page at once.
  for (uint32_t pieceLines : {1u, 7u, 32u, 90u}) {
    // A new filter for each piece size keeps converter state from one run out of the next.
    COxaBriskoFilter filter(&m_Setting);
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < kLength; y += pieceLines) {
      const uint32_t n = std::min(pieceLines, kLength - y);
      auto piece = Raster(Info(kWidth, n, 8, 1, PIXEL_ORDER, kWidth),
                          std::vector<uint8_t>(page.begin() + y * kWidth, page.begin() + (y + n) * kWidth));
      // No closing piece is sent: the 60th output line is due as soon as the 90th input line has
      // gone in.
      ASSERT_TRUE(filter.raw_NormalFilter(*piece, y == 0 ? FIRST_IMAGE : MIDLE_IMAGE, SCANNER, DRIVER, FRONT));
      // With 90 lines becoming 60, some one-line pieces complete no output line and come back
      // empty, with no format to check.
      if (piece->GetSize() != 0) {
        EXPECT_EQ(piece->Info().Width, 40u);
        EXPECT_EQ(piece->Info().XRes, 200u);
        const std::vector<uint8_t> b = Bytes(*piece);
        out.insert(out.end(), b.begin(), b.end());
      }
    }
    EXPECT_EQ(out, expected) << "pieces of " << pieceLines;
  }
}

TEST_F(NormalChain, BiLevelWindowGivesInvertedOneBitLines) {
  Window driver;
  driver.composition = kCompositionBiLevel;
  driver.bitsPerPixel = 1;
  driver.brightness = 128;
  SetWindow(m_Setting, DRIVER, driver);
  vstest::SetFilterValue("CancelGamma", 1);
  COxaBriskoFilter filter(&m_Setting);
  // Left half dark, right half paper white.
  constexpr uint32_t kWidth = 16;
  std::vector<uint8_t> gray(kWidth * 4);
  // Eight dark and eight light pixels fill exactly one output byte each, and 20 and 240 lie far
  // from the middle of the range.
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = (i % kWidth) < 8 ? 20 : 240;
  auto image = Raster(Info(kWidth, 4, 8, 1, PIXEL_ORDER, kWidth), gray);
  ASSERT_TRUE(filter.raw_NormalFilter(*image, COMPLETE_IMAGE, SCANNER, DRIVER, FRONT));
  const VSImageInfo& info = image->Info();
  EXPECT_EQ(info.Bps * info.Spp, 1u);
  EXPECT_EQ(info.Width, kWidth);
  // Lines are addressed through Sync, as they may be longer than the 2 bytes that 16 pixels need.
  ASSERT_EQ(image->GetSize(), info.Sync * 4u);
  const std::vector<uint8_t> bits = Bytes(*image);
  // After the final inversion a set bit is black.
  for (uint32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(bits[y * info.Sync], 0xFF) << y;
    EXPECT_EQ(bits[y * info.Sync + 1], 0x00) << y;
  }
}

TEST_F(NormalChain, EdgeEmphasisKeepsEveryLineOfThePage) {
  ASSERT_TRUE(m_Setting.FilterControl(DRIVER).SetDataContent(ScanModeField::EdgeEmphasisIntensity, 100));
  vstest::SetFilterValue("CancelGamma", 1);
  COxaBriskoFilter filter(&m_Setting);
  constexpr uint32_t kWidth = 32;
  uint32_t total = 0;
  const VSImageStatus statuses[] = {FIRST_IMAGE, MIDLE_IMAGE, MIDLE_IMAGE, LAST_IMAGE};
  for (VSImageStatus status : statuses) {
    std::unique_ptr<COxaImageRaster> piece;
    // The page ends with an empty piece, which gives the chain the chance to hand out lines it
    // still holds back.
    if (status == LAST_IMAGE) {
      piece = std::make_unique<COxaImageRaster>();
    } else {
      std::vector<uint8_t> bytes(kWidth * 10);
      // Pairs of dark and light lines put horizontal edges inside the pieces, so the emphasis has
      // something to work on.
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (i / kWidth) % 4 < 2 ? 60 : 200;
      piece = Raster(Info(kWidth, 10, 8, 1, PIXEL_ORDER, kWidth), bytes);
    }
    ASSERT_TRUE(filter.raw_NormalFilter(*piece, status, SCANNER, DRIVER, FRONT)) << status;
    if (piece->GetSize() != 0) {
      EXPECT_EQ(piece->Info().Width, kWidth);
      total += piece->Info().Height;
    }
  }
  // Three pieces of 10 lines went in. Only the sum is checked, since a single piece may return
  // fewer or more lines than it brought.
  EXPECT_EQ(total, 30u);
}

TEST_F(NormalChain, ColourOrGrayAnswerIsTakenOncePerPage) {
  ASSERT_TRUE(m_Setting.AddOn(DRIVER).SetDataContent(ScanModeField::DetectColorOrGray, 1));
  ASSERT_TRUE(m_Setting.AddOn(DRIVER).SetDataContent(ScanModeField::DetectColorOrGray1, 3));
  Colour(SCANNER);
  Colour(DRIVER);
  constexpr uint32_t kWidth = 40, kLength = 40;
  Window w;
  w.composition = kCompositionColor;
  w.width = kWidth * kMud / 300;
  w.length = kLength * kMud / 300;
  SetWindow(m_Setting, SCANNER, w);
  SetWindow(m_Setting, DRIVER, w);
  COxaBriskoFilter filter(&m_Setting);
  std::vector<uint8_t> red(kWidth * kLength * 3);
  // Strongly red pixels throughout, so the page can only be judged as colour.
  for (size_t i = 0; i < red.size(); i += 3) {
    red[i] = 230;
    red[i + 1] = red[i + 2] = 30;
  }
  auto page = Raster(Info(kWidth, kLength, 8, 3, PIXEL_ORDER, kWidth * 3), red);
  ASSERT_TRUE(filter.raw_NormalFilter(*page, COMPLETE_IMAGE, SCANNER, DRIVER, FRONT));
  // The starting value 9 is neither expected answer, so it shows that the call writes both
  // outputs, even when it returns false.
  uint32_t result = 9, lines = 9;
  ASSERT_TRUE(filter.GetDetectColorOrGrayResult(result, lines, FRONT));
  EXPECT_EQ(result, 1u);
  EXPECT_GT(lines, 0u);
  // The first call used up the page's answer. A second one returns false and sets both outputs to
  // 0, so a caller must keep what it read.
  EXPECT_FALSE(filter.GetDetectColorOrGrayResult(result, lines, FRONT));
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(lines, 0u);
}

}  // namespace
