// The article document: a report's page with real text in one and two columns, a heading, a ruled
// table and photographs made from the seed, one of them dark and reaching to within 2 mm of the
// paper's edge; the same bytes for the same seed, and the top of the page on the smallest papers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "simulator/pages/Documents.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/TraySheets.h"

namespace {

using namespace m470sim::pages;

constexpr uint32_t kDpi = 150;
constexpr double kPx = kDpi / 25.4;

Document Article() {
  Document d;
  d.kind = DocumentKind::Article;
  return d;
}

uint8_t LumaOf(const uint8_t* p) { return static_cast<uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u); }

// The page upright and noiseless: its pixels are the sheet's, the backing around.
PageGenerator Upright(uint64_t seed, double widthMm = 210, double lengthMm = 297) {
  PageSpec spec;
  spec.document = Article();
  spec.xres = spec.yres = kDpi;
  spec.noise = 0;
  spec.seed = seed;
  spec.paperWidthMm = widthMm;
  spec.paperLengthMm = lengthMm;
  spec.offsetXmm = 0;
  spec.offsetYmm = 0;
  return PageGenerator(spec);
}

TEST(ArticleDocument, OnePhotographIsDarkAndReachesToWithinTwoMillimetresOfTheEdge) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const Sheet sheet = DrawSheet(Article(), 1240, 1754, kDpi, kDpi, seed);  // A4
    ASSERT_GE(sheet.colorAreas.size(), 2u);
    const auto edge = std::max_element(sheet.colorAreas.begin(), sheet.colorAreas.end(),
                                       [](const Area& a, const Area& b) { return a.x1 < b.x1; });
    EXPECT_GE(edge->x1, sheet.width - static_cast<uint32_t>(2 * kPx));
    EXPECT_LT(edge->x1, sheet.width);
    // Its last few millimetres are dark: a scanner finds little contrast there against the backing.
    uint64_t sum = 0, n = 0;
    for (uint32_t y = edge->y0; y < edge->y1; ++y) {
      for (uint32_t x = edge->x1 - static_cast<uint32_t>(5 * kPx); x < edge->x1; ++x, ++n) {
        sum += LumaOf(sheet.rgba.data() + 4 * (size_t{sheet.width} * y + x));
      }
    }
    EXPECT_LT(sum / n, 45u);
    // Shading and texture, not a flat fill: many levels over the photograph.
    std::vector<bool> seen(256);
    for (uint32_t y = edge->y0; y < edge->y1; y += 3) {
      for (uint32_t x = edge->x0; x < edge->x1; x += 3) seen[LumaOf(sheet.rgba.data() + 4 * (size_t{sheet.width} * y + x))] = true;
    }
    EXPECT_GT(std::count(seen.begin(), seen.end(), true), 100);
  }
}

// Rows of ink tell the layout apart: lines across the whole text width are the table's rules; a
// band of lines with ink on both sides of the page's middle and none in a gutter between is the
// two columns; text lines crossing the middle are the one-column parts.
TEST(ArticleDocument, TextInOneAndTwoColumnsAndARuledTable) {
  const PageGenerator page = Upright(4);
  const auto& t = page.Truth();
  const uint32_t w = page.Width(), sheetRight = static_cast<uint32_t>(std::lround(210 * kPx));
  const uint32_t textLeft = static_cast<uint32_t>(15 * kPx), textRight = sheetRight - textLeft;
  const uint32_t middle = sheetRight / 2, gutter = static_cast<uint32_t>(2 * kPx);
  size_t rules = 0, twoColumnLines = 0, acrossLines = 0;
  bool inRule = false;
  uint32_t longestVertical = 0;
  std::vector<uint32_t> down(w);
  for (uint32_t y = 0; y < page.Length(); ++y) {
    const uint8_t* ink = t.ink.data() + size_t{y} * w;
    // The photographs' dark parts are ink too: their lines say nothing of rules and text.
    bool photo = false;
    for (const auto& lines : t.colorLines) photo |= y >= lines[0] && y < lines[1];
    const size_t across = std::count(ink + textLeft, ink + textRight, 1);
    const bool rule = !photo && across > (textRight - textLeft) * 95 / 100;
    rules += rule && !inRule;
    inRule = rule;
    const bool leftInk = std::count(ink + textLeft, ink + middle - gutter, 1) > 0;
    const bool rightInk = std::count(ink + middle + gutter, ink + textRight, 1) > 0;
    const bool gutterInk = std::count(ink + middle - gutter, ink + middle + gutter, 1) > 0;
    twoColumnLines += leftInk && rightInk && !gutterInk;
    acrossLines += gutterInk && !rule && !photo;
    for (uint32_t x = textLeft; x < textRight; ++x) {
      down[x] = ink[x] && !photo ? down[x] + 1 : 0;
      longestVertical = std::max(longestVertical, down[x]);
    }
  }
  // A heading line, five rows and a closing rule; its columns ruled all the way down.
  EXPECT_GE(rules, 7u);
  EXPECT_GT(longestVertical, static_cast<uint32_t>(20 * kPx));
  EXPECT_GT(twoColumnLines, static_cast<size_t>(40 * kPx));
  EXPECT_GT(acrossLines, static_cast<size_t>(20 * kPx));
  EXPECT_FALSE(t.colorLines.empty());
}

TEST(ArticleDocument, SameSeedSameBytesOtherSeedOtherPage) {
  const auto a = Upright(7, 148, 210).RenderPage();
  EXPECT_EQ(Upright(7, 148, 210).RenderPage(), a);
  EXPECT_NE(Upright(8, 148, 210).RenderPage(), a);
}

TEST(ArticleDocument, TheSmallestPapersShowTheTopOfThePage) {
  for (const char* text : {"article,paper=card", "article,paper=receipt", "article,paper=a6,turn=90",
                           "article,fold,paper=a5", "article,paper=letter,skew=-10..10,sheets=3"}) {
    SCOPED_TRACE(text);
    const auto sheets = m470sim::scan::ParseTraySheets(text, 1);
    ASSERT_TRUE(sheets);
    for (const auto& sheet : *sheets) {
      PageSpec spec = sheet.front;
      spec.xres = spec.yres = 100;
      const PageGenerator page(spec);
      const size_t ink = std::count(page.Truth().ink.begin(), page.Truth().ink.end(), 1);
      EXPECT_GT(ink, size_t{page.Truth().paperWidth} * page.Truth().paperLength / 100);
    }
  }
}

}  // namespace
