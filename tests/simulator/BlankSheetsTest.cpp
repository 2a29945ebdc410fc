// Sheets a blank-page test has to tell apart: blank paper showing the other side's print through
// it by a chosen number of levels, a near-blank sheet with one short line, and a cover printed dark
// to its edges, about as dark as the backing.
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

constexpr uint32_t kDpi = 100;
constexpr double kPx = kDpi / 25.4;

PageSpec BlankSpec(const std::string& text, uint64_t seed = 1) {
  const auto sheets = ParseTraySheets(text, seed);
  EXPECT_TRUE(sheets) << text;
  PageSpec spec = sheets->front().front;
  spec.xres = spec.yres = kDpi;
  spec.noise = 0;
  return spec;
}

// Counts of the gray levels over the upright sheet's inner part, `insetMm` in from its edges.
struct Levels {
  std::vector<size_t> count = std::vector<size_t>(256);
  size_t all = 0, ink = 0;
};
Levels InnerLevels(const PageGenerator& page, double insetMm) {
  const std::vector<uint8_t> gray = page.RenderPage();
  const auto& t = page.Truth();
  Levels l;
  const auto x0 = static_cast<uint32_t>(t.leftTop.x + insetMm * kPx), x1 = static_cast<uint32_t>(t.rightTop.x - insetMm * kPx);
  const auto y0 = static_cast<uint32_t>(t.leftTop.y + insetMm * kPx), y1 = static_cast<uint32_t>(t.leftBottom.y - insetMm * kPx);
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      ++l.count[gray[size_t{y} * page.Width() + x]];
      l.ink += t.ink[size_t{y} * page.Width() + x];
      ++l.all;
    }
  }
  return l;
}

TEST(BlankSheets, ShowThroughLiesTheChosenLevelsBelowThePaper) {
  for (const uint32_t levels : {5u, 12u, 30u}) {
    SCOPED_TRACE(levels);
    const PageGenerator page(BlankSpec("blank,through=" + std::to_string(levels)));
    const Levels l = InnerLevels(page, 1);
    const size_t paper = l.count[235], through = l.count[235 - levels];
    // Mirrored lines of words: a good part of the sheet, never most of it.
    EXPECT_GT(through, l.all / 30);
    EXPECT_LT(through, l.all / 2);
    // Besides the paper and the show-through only the few specks of a blank sheet.
    EXPECT_GT(paper + through, l.all - l.all / 200);
    // None of it is ink: a bw reading of the sheet is blank but for the specks.
    EXPECT_LT(l.ink, l.all / 200);
  }
  // Any document can show its back through; the show-through document keeps its own depth.
  EXPECT_GT(InnerLevels(PageGenerator(BlankSpec("letter,through=20")), 1).count[215], 1000u);
  EXPECT_GT(InnerLevels(PageGenerator(BlankSpec("show-through")), 1).count[235 - 22], 1000u);
  EXPECT_GT(InnerLevels(PageGenerator(BlankSpec("show-through,through=8")), 1).count[235 - 8], 1000u);
  // Both sides of a two-sided sheet show it.
  const auto two = ParseTraySheets("blank,back=blank,through=9", 1);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->front().back->document.through, 9);
  for (const char* bad : {"blank,through=0", "blank,through=61", "blank,through=x", "blank,through="}) {
    std::string problem;
    EXPECT_FALSE(ParseTraySheets(bad, 1, &problem)) << bad;
    EXPECT_FALSE(problem.empty());
  }
}

TEST(BlankSheets, ANearBlankSheetHoldsOneShortLine) {
  std::vector<double> places;
  for (uint64_t seed : {1u, 3u, 5u}) {
    SCOPED_TRACE(seed);
    const PageGenerator page(BlankSpec("near-blank,paper=a5", seed));
    const auto& t = page.Truth();
    uint32_t x0 = page.Width(), x1 = 0, y0 = page.Length(), y1 = 0;
    size_t ink = 0;
    for (uint32_t y = 0; y < page.Length(); ++y) {
      for (uint32_t x = 0; x < page.Width(); ++x) {
        if (!t.ink[size_t{y} * page.Width() + x]) continue;
        ++ink;
        x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
      }
    }
    ASSERT_GT(ink, 0u);
    EXPECT_LE((y1 - y0) / kPx, 3.5);
    EXPECT_GE((x1 - x0) / kPx, 20.0);
    EXPECT_LE((x1 - x0) / kPx, 46.0);
    // A line, not a bar: strokes with paper between them.
    EXPECT_LT(ink, size_t((x1 - x0) * (y1 - y0)) * 3 / 4);
    places.push_back(y0);
  }
  EXPECT_FALSE(places[0] == places[1] && places[1] == places[2]);
}

TEST(BlankSheets, ACoverIsPrintedDarkToItsEdges) {
  PageSpec spec = BlankSpec("cover,paper=a5");
  const PageGenerator page(spec);
  const auto& t = page.Truth();
  const std::vector<uint8_t> gray = page.RenderPage();
  // Two pixels in from every edge the print is there, as dark as the backing give or take a few.
  const double cx = (t.leftTop.x + t.rightBottom.x) / 2, cy = (t.leftTop.y + t.rightBottom.y) / 2;
  for (const auto& [x, y] : {std::pair{t.leftTop.x + 2, cy}, std::pair{t.rightTop.x - 3, cy},
                             std::pair{cx, t.leftTop.y + 2}, std::pair{cx, t.leftBottom.y - 3}}) {
    const int level = gray[size_t(y) * page.Width() + size_t(x)];
    EXPECT_NEAR(level, 40, 10) << x << "," << y;
  }
  const Levels l = InnerLevels(page, 0.5);
  size_t dark = 0;
  for (int v = 0; v < 60; ++v) dark += l.count[v];
  EXPECT_GT(dark, l.all * 9 / 10);
  EXPECT_GT(l.ink, l.all * 9 / 10);
  // Its title in light letters.
  size_t light = 0;
  for (int v = 180; v < 256; ++v) light += l.count[v];
  EXPECT_GT(light, l.all / 200);
}

}  // namespace
