// Automatic size and slant through the library's entry points: a sheet of known size lying at a
// known angle on the simulated M-470's backing is found by the virtual scanner, and the driver's
// result READs give its size and slant.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "simulator/pages/PageGenerator.h"
#include "tests/virtualscan/ScanPipelineFixture.h"

namespace {

using namespace vstest;

// The result READs count in 1/1200 inch while the expected values are in pixels at the job's
// default 300 dpi, so one pixel is 4 units.
constexpr uint32_t kUnitsPerPixel = 1200 / 300;  // the job's unit against its resolution

// The big-endian word is taken as signed, so a direction or an edge difference can come out
// negative for a sheet turned the other way.
int32_t Field(const uint8_t* page, size_t at) { return static_cast<int32_t>(wire::LoadBE32(page + at)); }

struct Skewed {
  const char* name;
  double widthMm, lengthMm, angleDegrees;
  uint8_t composition;
  // From 2 up, the fixture sends a window for each side and starts a scan of both; 0 scans the
  // front alone.
  uint8_t scanSide = 0;
};

void PrintTo(const Skewed& sheet, std::ostream* os) { *os << sheet.name; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ScanPipelineAutoSizeTest : public ScanPipelineTest, public ::testing::WithParamInterface<Skewed> {};

TEST_P(ScanPipelineAutoSizeTest, TheSheetsSizeAndSlantComeBackThroughTheResultReads) {
  // Without the library the fixture's constructor returns before it creates the virtual scanner,
  // so nothing below could run.
  ASSERT_TRUE(m_Library.Bound());
  const Skewed& sheet = GetParam();
  m470sim::pages::PageSpec spec;
  spec.document.kind = m470sim::pages::DocumentKind::Text;
  spec.paperWidthMm = sheet.widthMm;
  spec.paperLengthMm = sheet.lengthMm;
  spec.angleDegrees = sheet.angleDegrees;
  spec.offsetXmm = 40;
  spec.offsetYmm = 8;
  // The full window of 10208 units at 4 units a pixel.
  spec.imageWidth = 2552;
  const m470sim::pages::PageTruth truth = m470sim::pages::PageGenerator(spec).Truth();
  device().LoadSheet({.front = spec, .back = spec});
  const Job job{.name = sheet.name, .composition = sheet.composition, .scanSide = sheet.scanSide, .pages = 1,
                .length = 14 * 1200,
                .autoSize = true, .deskew = true};
  SendJobSettings(job);
  ASSERT_EQ(Scan(job), 0);
  // The side is read through to its short last piece before its size and slant are asked for.
  const std::vector<uint8_t> page = ReadSide();
  ASSERT_FALSE(page.empty());

  std::array<uint8_t, 16> size{};
  // Byte 5 picks the result, 0 here and 100 for the slant below; byte 8 is the transfer length and
  // must match the buffer.
  const uint8_t readSize[10] = {0x28, 0, 0x80, 0, 0, 0, 0, 0, 16, 0};
  ASSERT_EQ(m_Vs.ExecRead(readSize, size.data(), size.size()), 0);
  EXPECT_NEAR(Field(size.data(), 8), truth.width * int32_t{kUnitsPerPixel}, 3 * kUnitsPerPixel) << "width";
  EXPECT_NEAR(Field(size.data(), 12), truth.height * int32_t{kUnitsPerPixel}, 3 * kUnitsPerPixel) << "length";

  std::array<uint8_t, 40> slant{};
  const uint8_t readSlant[10] = {0x28, 0, 0x80, 0, 0, 100, 0, 0, 40, 0};
  ASSERT_EQ(m_Vs.ExecRead(readSlant, slant.data(), slant.size()), 0);
  // Only the ratio of the two components counts, so their scale drops out: at 3 degrees the second
  // is about 0.052 of the first.
  const double angle = std::atan2(Field(slant.data(), 36), Field(slant.data(), 32)) * 180 / std::numbers::pi;
  EXPECT_NEAR(angle, truth.angleDegrees, 0.1) << "slant";
  // The top edge from corner to corner: the sheet's width along its own slant.
  const double topX = Field(slant.data(), 8) - Field(slant.data(), 0);
  const double topY = Field(slant.data(), 12) - Field(slant.data(), 4);
  // The hypotenuse undoes the slant: 120 mm is about 1417 pixels, which at 3 degrees spans some
  // 1415 across and 74 down.
  EXPECT_NEAR(std::hypot(topX, topY) / kUnitsPerPixel, truth.paperWidth, 3.0) << "the top edge";
  const double leftX = Field(slant.data(), 16) - Field(slant.data(), 0);
  const double leftY = Field(slant.data(), 20) - Field(slant.data(), 4);
  EXPECT_NEAR(std::hypot(leftX, leftY) / kUnitsPerPixel, truth.paperLength, 3.0) << "the left edge";
}

// The sheets turn both ways, since a lost sign would pass with one direction alone. GoogleTest
// needs each name unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sheets, ScanPipelineAutoSizeTest,
    ::testing::Values(Skewed{.name = "GrayTurnedRight", .widthMm = 120, .lengthMm = 90, .angleDegrees = 3,
                             .composition = wire::kCompositionGray},
                      Skewed{.name = "ColourTurnedLeft", .widthMm = 100, .lengthMm = 70, .angleDegrees = -2,
                             .composition = wire::kCompositionColor},
                      Skewed{.name = "GrayTwoSided", .widthMm = 90, .lengthMm = 110, .angleDegrees = 1.5,
                             .composition = wire::kCompositionGray, .scanSide = 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
