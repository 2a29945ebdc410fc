// Holes punched through any document: where the truth says they are, the page shows the backing;
// around them the paper; on the back the same holes at the mirrored edge; holes that do not fit a
// paper's edge are refused when the sheets are loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/TraySheets.h"

namespace {

using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PageTruth;
using m470sim::pages::PointF;
using m470sim::scan::ParseTraySheets;

constexpr uint32_t kDpi = 100;
constexpr double kPx = kDpi / 25.4;

PageSpec HoledAtDpi(PageSpec spec) {
  spec.xres = spec.yres = kDpi;
  spec.noise = 0;
  return spec;
}

uint8_t GrayAt(const PageGenerator& page, const std::vector<uint8_t>& gray, PointF p) {
  return gray[static_cast<size_t>(p.y) * page.Width() + static_cast<size_t>(p.x)];
}

// Distance of p from the line through a and b, in millimetres.
double FromEdgeMm(PointF p, PointF a, PointF b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::hypot(dx, dy) / kPx;
}

double FromEdgeMm(const PageTruth& t, PointF p, char edge) {
  switch (edge) {
    case 'l': return FromEdgeMm(p, t.leftTop, t.leftBottom);
    case 'r': return FromEdgeMm(p, t.rightTop, t.rightBottom);
    default: return FromEdgeMm(p, t.leftTop, t.rightTop);
  }
}

TEST(SheetHoles, TheTruthsHolesShowTheBackingOnEveryDocument) {
  struct Case {
    const char* text;
    size_t holes;
    char edge, backEdge;  // l, r or t
    double spacingMm;     // between neighbouring centres
  };
  const Case cases[] = {
      {"text,holes=2,back=text", 2, 'l', 'r', 80},
      {"letter,holes=3:left:6.5,skew=7,paper=a5", 3, 'l', 'r', 91.75},
      {"colour,holes=4:top:8,paper=a5,skew=-9", 4, 't', 't', 40},
      {"letter,holes=2:top,paper=receipt,back=blank", 2, 't', 't', 0},
      {"blank,holes=3:left:5,paper=a5,shift=10,back=letter", 3, 'l', 'r', 92.5},
      {"text,holes=2:left:7,paper=card", 2, 'l', 'l', 27},
      {"text,holes=3:left,paper=a4,sheets=1,turn=180", 3, 'l', 'l', 108},
      {"@/nonexistent.png,holes=2", 2, 'l', 'l', 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    const auto sheets = ParseTraySheets(c.text, 3, &problem);
    ASSERT_TRUE(sheets) << problem;
    const auto& sheet = sheets->front();
    EXPECT_EQ(sheet.front.holes.count, c.holes);
    if (sheet.front.document.kind == m470sim::pages::DocumentKind::Picture) continue;  // named, never read here
    std::vector<PageSpec> sides{sheet.front};
    if (sheet.back) sides.push_back(*sheet.back);
    for (size_t side = 0; side < sides.size(); ++side) {
      SCOPED_TRACE(side == 0 ? "front" : "back");
      const PageGenerator page(HoledAtDpi(sides[side]));
      const PageTruth& t = page.Truth();
      ASSERT_EQ(t.holes.size(), c.holes);
      const std::vector<uint8_t> gray = page.RenderPage();
      const double d = sides[side].holes.diameterMm;
      EXPECT_GE(d, 5.0);
      EXPECT_LE(d, 8.0);
      for (size_t i = 0; i < t.holes.size(); ++i) {
        const auto& h = t.holes[i];
        EXPECT_NEAR(h.radiusX, d / 2 * kPx, 1e-9);
        EXPECT_NEAR(FromEdgeMm(t, h.centre, side == 0 ? c.edge : c.backEdge), 12.0, 1e-6);
        // The backing through the hole, a little inside its rim too.
        EXPECT_EQ(GrayAt(page, gray, h.centre), 40);
        for (double a = 0; a < 6.28; a += 0.8) {
          const PointF inside{h.centre.x + 0.6 * h.radiusX * std::cos(a), h.centre.y + 0.6 * h.radiusY * std::sin(a)};
          EXPECT_EQ(GrayAt(page, gray, inside), 40);
        }
        // Paper (or print) just outside it: never the backing.
        for (double a = 0; a < 6.28; a += 0.8) {
          const PointF outside{h.centre.x + (h.radiusX + 3) * std::cos(a), h.centre.y + (h.radiusY + 3) * std::sin(a)};
          EXPECT_GT(GrayAt(page, gray, outside), 60);
        }
        if (!t.ink.empty()) {
          EXPECT_EQ(t.ink[static_cast<size_t>(h.centre.y) * page.Width() + size_t(h.centre.x)], 0);
        }
        if (i > 0 && c.spacingMm > 0) {
          const PointF p = t.holes[i - 1].centre;
          EXPECT_NEAR(std::hypot(h.centre.x - p.x, h.centre.y - p.y) / kPx, c.spacingMm, 1e-6);
        }
      }
    }
  }
}

TEST(SheetHoles, EachSheetsPunchHasASizeOfItsOwnUnlessGiven) {
  const auto sheets = ParseTraySheets("text,holes=2,sheets=8,back=text", 1);
  ASSERT_TRUE(sheets);
  double smallest = 99, largest = 0;
  for (const auto& s : *sheets) {
    smallest = std::min(smallest, s.front.holes.diameterMm);
    largest = std::max(largest, s.front.holes.diameterMm);
    EXPECT_EQ(s.back->holes.diameterMm, s.front.holes.diameterMm);
  }
  EXPECT_GE(smallest, 5.0);
  EXPECT_LE(largest, 8.0);
  EXPECT_GT(largest - smallest, 0.5);
  const auto sized = ParseTraySheets("text,holes=2:left:6,sheets=3", 1);
  ASSERT_TRUE(sized);
  for (const auto& s : *sized) EXPECT_EQ(s.front.holes.diameterMm, 6.0);
}

TEST(SheetHoles, HolesThatDoNotFitOrMakeNoSenseAreRefused) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"text,paper=card,holes=4:left:5", true},   // the spacing closes up on a 54 mm edge
      {"text,paper=card,holes=4:left:8", false},  // and still the holes would touch
      {"text,paper=card,holes=2:top:8", true},
      {"text,paper=50x50,holes=4:left:8", false},
      {"text,holes=1", false},
      {"text,holes=5", false},
      {"text,holes=2:right", false},
      {"text,holes=2:left:4.9", false},
      {"text,holes=2:left:8.1", false},
      {"text,holes=2:left:6:1", false},
      {"text,holes=", false},
      {"text,holes=3:top:nan", false},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(ParseTraySheets(c.text, 1, &problem).has_value(), c.accepted) << c.text << ": " << problem;
    if (!c.accepted) {
      EXPECT_FALSE(problem.empty()) << c.text;
    }
  }
  // A spec that asks the page generator for holes that do not fit is no page.
  PageSpec spec = HoledAtDpi(PageSpec{});
  spec.paperWidthMm = spec.paperLengthMm = 30;
  spec.holes = {.count = 2, .edge = m470sim::pages::HoleEdge::Left, .diameterMm = 6};
  EXPECT_THROW(PageGenerator{spec}, std::runtime_error);
}

}  // namespace
