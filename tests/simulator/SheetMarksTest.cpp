// Registration marks, the sheet's number and the ink mask in the page truth: the marks show where
// the truth puts them, so that a test finds a scanned page's angle and place by them; the number
// reads back from its row; the ink mask is what the page shows as print, holes and marks included.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulator/pages/PageGenerator.h"
#include "simulator/pages/SheetMarks.h"
#include "simulator/scan/TraySheets.h"
#include "tests/support/SheetMarksFinder.h"

namespace {

using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PageTruth;
using m470sim::pages::PointF;
using m470sim::scan::ParseTraySheets;

constexpr uint32_t kDpi = 150;
constexpr double kPx = kDpi / 25.4;

PageSpec MarkedAtDpi(PageSpec spec) {
  spec.xres = spec.yres = kDpi;
  spec.noise = 0;
  return spec;
}

struct RenderedGray {
  const PageGenerator& page;
  std::vector<uint8_t> bytes = page.RenderPage();
  // Paper beyond the image, as the mark finder takes it.
  uint8_t operator()(double x, double y) const {
    if (x < 0 || y < 0 || x >= page.Width() || y >= page.Length()) return 255;
    return bytes[static_cast<size_t>(y) * page.Width() + static_cast<size_t>(x)];
  }
};

PointF FindMark(const RenderedGray& gray, PointF near) {
  return m470test::FindMark(gray, near, kPx).value_or(PointF{-1, -1});
}

uint32_t ReadNumber(const RenderedGray& gray, const PageTruth& t) { return m470test::ReadNumber(gray, t.numberCells); }

TEST(SheetMarks, TheMarksShowWhereTheTruthSaysAndGiveTheAngleAndTheNumber) {
  const auto sheets =
      ParseTraySheets("text,marks,sheets=5,skew=-10..10,paper=a5/card/receipt,back=cover,holes=2:top", 41);
  ASSERT_TRUE(sheets);
  uint32_t expected = 21;  // the 21st place in the tray: the seeds 1, 3, ... 39 came before
  for (const auto& sheet : *sheets) {
    for (const PageSpec* side : {&sheet.front, &*sheet.back}) {
      SCOPED_TRACE(expected);
      const PageGenerator page(MarkedAtDpi(*side));
      const PageTruth& t = page.Truth();
      const RenderedGray gray{page};
      ASSERT_EQ(t.marks.size(), 4u);
      EXPECT_EQ(t.number, expected);
      EXPECT_EQ(ReadNumber(gray, t), expected);
      for (const PointF& m : t.marks) {
        // The dot, the white within the ring, the ring and the white around it, on any print.
        EXPECT_LT(gray(m.x, m.y), 40);
        for (double a = 0; a < 6.28; a += 0.5) {
          const auto at = [&](double mm) { return gray(m.x + mm * kPx * std::cos(a), m.y + mm * kPx * std::sin(a)); };
          EXPECT_GT(at(1.2), 200);
          EXPECT_LT(at(1.95), 40);
          EXPECT_GT(at(2.9), 200);
        }
        // Within the half pixel that the page's nearest-pixel sampling may move an edge by, and a
        // little for the mark's own pixels; from a guess a millimetre off too.
        for (const PointF guess : {m, PointF{m.x + kPx, m.y - 0.5 * kPx}}) {
          const PointF seen = FindMark(gray, guess);
          EXPECT_NEAR(seen.x, m.x, 0.6);
          EXPECT_NEAR(seen.y, m.y, 0.6);
        }
        // And searched for from 15 mm away.
        const auto searched = m470test::SearchMark(gray, PointF{m.x + 8 * kPx, m.y + 9 * kPx}, 15 * kPx, kPx);
        ASSERT_TRUE(searched.has_value());
        EXPECT_NEAR(searched->x, m.x, 0.6);
        EXPECT_NEAR(searched->y, m.y, 0.6);
      }
      // The angle a test measures by the marks is the sheet's.
      const PointF lt = FindMark(gray, t.marks[0]), rt = FindMark(gray, t.marks[1]);
      EXPECT_NEAR(std::atan2(rt.y - lt.y, rt.x - lt.x) * 180 / M_PI, side->angleDegrees, 0.1);
      // 6 mm in from the corners of the sheet.
      const double inset = std::hypot(t.marks[0].x - t.leftTop.x, t.marks[0].y - t.leftTop.y) / kPx;
      EXPECT_NEAR(inset, 6 * std::sqrt(2.0), 1e-6);
    }
    ++expected;
  }
}

// A sheet without a named back: the head reads blank paper there, unmarked, holes seen from behind.
TEST(SheetMarks, ABackLeftOutIsBlankPaperWithTheHolesAndNoMarks) {
  const auto sheets = ParseTraySheets("letter,marks,holes=3:left:6", 1);
  ASSERT_TRUE(sheets);
  const PageSpec back = m470sim::scan::BackSide(sheets->front());
  EXPECT_EQ(back.document.kind, m470sim::pages::DocumentKind::Blank);
  EXPECT_FALSE(back.marks);
  EXPECT_EQ(back.holes.count, 3u);
  EXPECT_EQ(back.holes.edge, m470sim::pages::HoleEdge::Right);
  const PageGenerator page(MarkedAtDpi(back));
  EXPECT_TRUE(page.Truth().marks.empty());
  ASSERT_EQ(page.Truth().holes.size(), 3u);
  EXPECT_GT(page.Truth().holes[0].centre.x, page.Truth().rightTop.x - 13 * kPx);
  // A named back is the description's own.
  const auto named = ParseTraySheets("letter,marks,back=text", 1);
  ASSERT_TRUE(named);
  EXPECT_TRUE(m470sim::scan::BackSide(named->front()).marks);
}

TEST(SheetMarks, NumbersBeyondTheRowAndSheetsTooSmallAreRefused) {
  std::string problem;
  EXPECT_TRUE(ParseTraySheets("text,marks", 2 * 65534 + 1, &problem)) << problem;
  EXPECT_FALSE(ParseTraySheets("text,marks", 2 * 65535 + 1, &problem));
  EXPECT_FALSE(problem.empty());
  PageSpec spec = MarkedAtDpi(PageSpec{});
  spec.marks = true;
  spec.paperWidthMm = 45;
  EXPECT_THROW(PageGenerator{spec}, std::runtime_error);
  spec.paperWidthMm = 60;
  spec.number = 70000;
  EXPECT_THROW(PageGenerator{spec}, std::runtime_error);
}

// Within the sheet, away from its anti-aliased edge and from the holes, the ink mask and the page
// agree pixel for pixel: ink is at or below halfway between the paper and the print.
TEST(SheetMarks, TheInkMaskIsWhatThePageShowsAsPrint) {
  for (const char* text : {"text,marks,skew=6", "colour,marks,holes=3:left:8", "article,marks,skew=-4",
                           "cover,marks", "near-blank,marks,through=25", "letter,marks,holes=2,skew=3",
                           "halftone,marks,paper=a5", "blank,through=30,holes=4:top:5,paper=letter"}) {
    SCOPED_TRACE(text);
    const auto sheets = ParseTraySheets(text, 5);
    ASSERT_TRUE(sheets);
    const PageSpec spec = MarkedAtDpi(sheets->front().front);
    const PageGenerator page(spec);
    const PageTruth& t = page.Truth();
    ASSERT_EQ(t.ink.size(), size_t{page.Width()} * page.Length());
    const RenderedGray gray{page};
    const double a = spec.angleDegrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double cx = (t.leftTop.x + t.rightBottom.x) / 2, cy = (t.leftTop.y + t.rightBottom.y) / 2;
    size_t inside = 0, ink = 0, differ = 0, holes = 0;
    for (uint32_t y = 0; y < page.Length(); ++y) {
      for (uint32_t x = 0; x < page.Width(); ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double u = dx * c + dy * s, v = -dx * s + dy * c;
        if (std::fabs(u) > t.paperWidth / 2.0 - 2 || std::fabs(v) > t.paperLength / 2.0 - 2) continue;
        bool inHole = false;
        for (const auto& h : t.holes) inHole |= std::hypot(x + 0.5 - h.centre.x, y + 0.5 - h.centre.y) < h.radiusX + 2;
        const uint8_t mask = t.ink[size_t{y} * page.Width() + x];
        if (inHole) {
          holes += gray(x, y) == 40;
          EXPECT_EQ(mask, 0);
          continue;
        }
        ++inside;
        ink += mask;
        differ += mask != (gray(x, y) <= 130);
      }
    }
    EXPECT_GT(ink, 0u);
    // The letter's mask is its glyphs' coverage; its blend rounds a level either way now and then.
    EXPECT_LE(differ, spec.document.kind == m470sim::pages::DocumentKind::Letter ? inside / 1000 : 0);
    if (!t.holes.empty()) {
      EXPECT_GT(holes, 0u);
    }
  }
}

TEST(SheetMarks, ThePageLeavesTheMaskOutWhenNotAsked) {
  PageSpec spec = MarkedAtDpi(PageSpec{});
  spec.inkTruth = false;
  spec.marks = true;
  spec.number = 9;
  const PageGenerator page(spec);
  EXPECT_TRUE(page.Truth().ink.empty());
  EXPECT_EQ(page.Truth().marks.size(), 4u);
  // The same bytes with or without it.
  spec.inkTruth = true;
  EXPECT_EQ(PageGenerator(spec).RenderPage(), page.RenderPage());
}

}  // namespace
