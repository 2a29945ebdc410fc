// Variety within one load of the tray: angles and shifts spread over a range by the load's seed,
// and papers from A4 down to a receipt and a card, taken by the sheets in turn. The page each
// sheet renders reports the angle and place its description gave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/TraySheets.h"

namespace {

using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::scan::ParseTraySheets;

constexpr double kFeederMm = 215.9;

std::vector<double> Angles(const std::vector<m470sim::scan::Sheet>& sheets) {
  std::vector<double> out;
  for (const auto& s : sheets) out.push_back(s.front.angleDegrees);
  return out;
}

// The page the sheet gives at a low resolution: its truth is what a test compares a scan with.
PageGenerator Rendered(PageSpec spec) {
  spec.xres = spec.yres = 50;
  return PageGenerator(spec);
}

TEST(TrayVariety, ASkewRangeSpreadsTheAnglesFromEndToEndInASeededOrder) {
  const auto sheets = ParseTraySheets("text,skew=-10..10,sheets=21,paper=a6,back=text", 7);
  ASSERT_TRUE(sheets);
  std::vector<double> angles = Angles(*sheets);
  const std::vector<double> asLoaded = angles;
  std::sort(angles.begin(), angles.end());
  for (size_t i = 0; i < angles.size(); ++i) EXPECT_NEAR(angles[i], -10.0 + i, 1e-9) << i;
  // Shuffled, not a ramp; the same for the same seed, another order for another one.
  EXPECT_NE(asLoaded, angles);
  EXPECT_EQ(Angles(*ParseTraySheets("text,skew=-10..10,sheets=21,paper=a6", 7)), asLoaded);
  EXPECT_NE(Angles(*ParseTraySheets("text,skew=-10..10,sheets=21,paper=a6", 9)), asLoaded);
  for (const auto& sheet : *sheets) {
    // The back head shows the sheet from below, mirrored: turned the other way.
    ASSERT_TRUE(sheet.back);
    EXPECT_EQ(sheet.back->angleDegrees, -sheet.front.angleDegrees);
    const PageGenerator page = Rendered(sheet.front);
    const auto& t = page.Truth();
    EXPECT_EQ(t.angleDegrees, sheet.front.angleDegrees);
    const double slant = std::atan2(t.rightTop.y - t.leftTop.y, t.rightTop.x - t.leftTop.x) * 180 / M_PI;
    EXPECT_NEAR(slant, sheet.front.angleDegrees, 1e-6);
    // The leading corner meets the reading line and the sheet lies whole on the feeder.
    EXPECT_NEAR(std::min({t.leftTop.y, t.rightTop.y}) * 25.4 / 50, 0.0, 1e-6);
    EXPECT_GE(std::min({t.leftTop.x, t.leftBottom.x}), 0.0);
    EXPECT_LE(std::max({t.rightTop.x, t.rightBottom.x}), page.Width());
  }
}

// What scan.sh feeds when it is given nothing: every sheet, skewed or not, lies whole on the feeder.
TEST(TrayVariety, EverySheetOfTheSampleBatchLiesOnTheFeeder) {
  for (const auto& sheet : m470sim::scan::SampleBatch()) {
    for (const PageSpec& side : {sheet.front, m470sim::scan::BackSide(sheet)}) {
      const PageGenerator page = Rendered(side);
      const auto& t = page.Truth();
      SCOPED_TRACE(testing::Message() << side.paperWidthMm << " x " << side.paperLengthMm << " mm at "
                                      << side.angleDegrees << " degrees");
      EXPECT_GE(std::min({t.leftTop.x, t.leftBottom.x, t.rightTop.x, t.rightBottom.x}), 0.0);
      EXPECT_LE(std::max({t.leftTop.x, t.leftBottom.x, t.rightTop.x, t.rightBottom.x}), kFeederMm * 50 / 25.4);
      EXPECT_GE(std::min({t.leftTop.y, t.rightTop.y}), 0.0);
    }
  }
}

TEST(TrayVariety, OneSheetTakesAnAngleWithinTheRangeAndAFixedAngleStays) {
  for (uint64_t seed : {1u, 3u, 5u, 7u}) {
    const auto one = ParseTraySheets("letter,skew=2..6", seed);
    ASSERT_TRUE(one);
    EXPECT_GE(one->front().front.angleDegrees, 2.0);
    EXPECT_LE(one->front().front.angleDegrees, 6.0);
  }
  const auto fixed = ParseTraySheets("text,skew=-3.5,sheets=4", 1);
  ASSERT_TRUE(fixed);
  for (double a : Angles(*fixed)) EXPECT_EQ(a, -3.5);
}

TEST(TrayVariety, ShiftMovesTheSheetsAcrossTheFeeder) {
  struct Case {
    const char* text;
    double lowMm, highMm;  // the sheets' centres from the feeder's middle
  };
  const Case cases[] = {
      {"text,paper=a5,shift=20", 20, 20},
      {"text,paper=a5,shift=-33.9", -33.9, -33.9},
      {"text,paper=card,shift=-60..60,sheets=5", -60, 60},
      {"text,paper=a4,shift=2.5", 2.5, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    const auto sheets = ParseTraySheets(c.text, 1, &problem);
    ASSERT_TRUE(sheets) << problem;
    double low = 1e9, high = -1e9;
    for (const auto& sheet : *sheets) {
      const PageGenerator page = Rendered(sheet.front);
      const auto& t = page.Truth();
      const double centreMm = (t.leftTop.x + t.rightBottom.x) / 2 * 25.4 / 50 - kFeederMm / 2;
      low = std::min(low, centreMm);
      high = std::max(high, centreMm);
    }
    EXPECT_NEAR(low, c.lowMm, 1e-6);
    EXPECT_NEAR(high, c.highMm, 1e-6);
  }
}

TEST(TrayVariety, PapersFromA4ToACardTakenInTurn) {
  const auto sheets = ParseTraySheets("text,paper=a4/a5/letter/receipt/card,sheets=6", 1);
  ASSERT_TRUE(sheets);
  const double sizes[][2] = {{210, 297}, {148, 210}, {215.9, 279.4}, {80, 200}, {85, 54}, {210, 297}};
  for (size_t i = 0; i < sheets->size(); ++i) {
    SCOPED_TRACE(i);
    const PageSpec& spec = (*sheets)[i].front;
    EXPECT_DOUBLE_EQ(spec.paperWidthMm, sizes[i][0]);
    EXPECT_DOUBLE_EQ(spec.paperLengthMm, sizes[i][1]);
    // Centred across the feeder.
    EXPECT_NEAR(spec.offsetXmm + spec.paperWidthMm / 2, kFeederMm / 2, 1e-9);
    const PageGenerator page = Rendered(spec);
    EXPECT_EQ(page.Truth().paperWidth, static_cast<uint32_t>(std::lround(sizes[i][0] * 50 / 25.4)));
  }
  // Turned a quarter, every paper of the list goes in sideways and must fit.
  const auto sideways = ParseTraySheets("text,paper=receipt/card,turn=90,sheets=2", 1);
  ASSERT_TRUE(sideways);
  EXPECT_DOUBLE_EQ(sideways->at(0).front.paperWidthMm, 200);
  EXPECT_DOUBLE_EQ(sideways->at(1).front.paperWidthMm, 54);
}

TEST(TrayVariety, RangesAndPapersThatMakeNoSheetAreRefused) {
  for (const char* text : {
           "text,skew=10..-10",          // backwards
           "text,skew=-20..0",           // past the limit
           "text,skew=..",               //
           "text,skew=1..",              //
           "text,shift=3",               // A4 has 2.95 mm each way
           "text,paper=a5,shift=-40..0",  // past the left edge
           "text,shift=nan",             //
           "text,paper=a4/",             // an empty paper
           "text,paper=a4/b5",           // an unknown one
           "text,paper=receipt/a4,turn=90",  // A4 sideways is wider than the feeder
       }) {
    std::string problem;
    EXPECT_FALSE(ParseTraySheets(text, 1, &problem)) << text;
    EXPECT_FALSE(problem.empty()) << text;
  }
}

}  // namespace
