// Deskew by the device's corners with automatic size, through isis-scan, the installed driver, the
// virtual scanner and the simulated M-470: a sheet lying at any angle the feeder takes comes out
// upright and cut to its paper, measured by its registration marks. With punch-hole removal beside
// deskew every sheet is delivered with its holes filled by the paper around them. With blank-page
// skip on a two-sided scan, a side delivered in the page of a dropped side is straightened and cut
// by its own measurements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"
#include "tests/support/SheetMarksFinder.h"

namespace {

namespace fs = std::filesystem;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PageTruth;
using m470sim::pages::PointF;

constexpr int kDpi = 150;

// A file's gray levels (the first sample), paper beyond its edges.
struct FileGray {
  const scantest::ReadBack& file;
  int operator()(double x, double y) const {
    if (x < 0 || y < 0 || x >= file.width || y >= file.length) return 255;
    return file.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  }
};

class ScanDeskewAutoSize : public scantest::InProcessScanner {
 protected:
  // The sheets of `description` scanned with isis-scan's `options` into folder `name`; the number
  // of sides written, or -1 when the batch did not end normally.
  int Scan(const std::string& description, std::vector<std::string> options, const std::string& name,
           const char* mode = "gray") {
    Device().ClearTray();
    Load(description.c_str());
    return ScanTray(std::move(options), name, mode);
  }

  // The sheets in the tray scanned as Scan does.
  int ScanTray(std::vector<std::string> options, const std::string& name, const char* mode = "gray") {
    const fs::path folder = m_Out / name;
    fs::create_directories(folder);
    std::vector<std::string> args{"--mode", mode, "--resolution", std::to_string(kDpi), "-o",
                                  (folder / "page-%03d.png").string()};
    args.insert(args.end(), options.begin(), options.end());
    const auto parsed = scantest::ParseCommandLine(std::move(args));
    EXPECT_TRUE(parsed.has_value());
    if (!parsed || !isisscan::ApplySettings(m_Host, parsed->settings, false)) return -1;
    const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, *parsed);
    return summary.exit == isisscan::kExitOk ? static_cast<int>(summary.sides) : -1;
  }

  static scantest::ReadBack Page(const fs::path& folder, int side) {
    char file[32];
    std::snprintf(file, sizeof file, "page-%03d.png", side);
    return scantest::ReadImage(folder / file);
  }

  // The sheet's truth at the scan's resolution.
  static PageSpec SpecOf(const std::string& description) {
    const auto sheets = m470sim::scan::ParseTraySheets(description, 1);
    EXPECT_TRUE(sheets.has_value());
    if (!sheets || sheets->empty()) return PageSpec{};
    PageSpec spec = sheets->front().front;
    spec.xres = spec.yres = kDpi;
    return spec;
  }
};

// Where a point of the scanned image lies on the page once it is upright with the paper's
// left-top corner at the origin.
PointF Upright(const PageTruth& t, PointF p) {
  const double a = t.angleDegrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  const double dx = p.x - t.leftTop.x, dy = p.y - t.leftTop.y;
  return {dx * c + dy * s, -dx * s + dy * c};
}

// The page is the upright paper: its size within 3 px and every mark within 3 px of where the
// upright paper puts it (turned back and cut at its edges), the residual turn under 0.15 degrees.
void ExpectUprightAndCutToPaper(const scantest::ReadBack& file, const PageTruth& t) {
  const double pxPerMm = kDpi / 25.4;
  EXPECT_NEAR(file.width, t.paperWidth, 3) << "the page's width";
  EXPECT_NEAR(file.length, t.paperLength, 3) << "the page's length";
  const FileGray gray{file};
  std::vector<PointF> found;
  for (const PointF& mark : t.marks) {
    const PointF expected = Upright(t, mark);
    const auto at = m470test::FindMark(gray, expected, pxPerMm);
    ASSERT_TRUE(at.has_value()) << "no mark about (" << expected.x << ", " << expected.y << ")";
    EXPECT_NEAR(at->x, expected.x, 3);
    EXPECT_NEAR(at->y, expected.y, 3);
    found.push_back(*at);
  }
  // Left-top and right-top marks: the residual turn.
  const double across = std::atan2(found[1].y - found[0].y, found[1].x - found[0].x) * 180 / M_PI;
  EXPECT_LT(std::fabs(across), 0.15) << "the page is not upright";
}

// Where the content of `page` about a box lies from the same box of `reference`: the whole-pixel
// shift (within 8 px either way) with the least mean difference of the first sample.
struct Shift {
  int dx = 0, dy = 0;
};
Shift ContentShift(const scantest::ReadBack& reference, const scantest::ReadBack& page, int x0, int y0, int x1,
                   int y1) {
  Shift best;
  double least = 1e300;
  for (int dy = -8; dy <= 8; ++dy) {
    for (int dx = -8; dx <= 8; ++dx) {
      double sum = 0;
      for (int y = y0; y < y1; y += 2) {
        for (int x = x0; x < x1; x += 2) {
          const int px = x + dx, py = y + dy;
          const int b = px < 0 || py < 0 || px >= static_cast<int>(page.width) || py >= static_cast<int>(page.length)
                            ? 255
                            : page.At(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
          sum += std::abs(int{reference.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))} - b);
        }
      }
      if (sum < least) least = sum, best = {dx, dy};
    }
  }
  return best;
}

// `page` is `reference` (a page proven upright and cut to its paper by its marks): the same size
// within 2 px, and the text in its left and its right half where the reference has it, within 2 px
// (so turned by no more than about a tenth of a degree against it).
void ExpectSamePage(const scantest::ReadBack& reference, const scantest::ReadBack& page) {
  EXPECT_NEAR(page.width, reference.width, 2) << "the page's width";
  EXPECT_NEAR(page.length, reference.length, 2) << "the page's length";
  const int w = static_cast<int>(reference.width), h = static_cast<int>(reference.length);
  const Shift left = ContentShift(reference, page, w / 6, h / 5, w / 2 - 10, h * 3 / 5);
  const Shift right = ContentShift(reference, page, w / 2 + 10, h / 5, w * 5 / 6, h * 3 / 5);
  for (const Shift& s : {left, right}) {
    EXPECT_LE(std::abs(s.dx), 2) << "the text lies across by " << s.dx;
    EXPECT_LE(std::abs(s.dy), 2) << "the text lies down by " << s.dy;
  }
  EXPECT_LE(std::abs(left.dy - right.dy), 1) << "the page is turned against the upright one";
}

// Every hole of the truth, where the upright page puts it, within 10 levels of the paper around it.
void ExpectHolesFilled(const scantest::ReadBack& file, const PageTruth& t) {
  const double pxPerMm = kDpi / 25.4;
  ASSERT_FALSE(t.holes.empty());
  const FileGray gray{file};
  for (const auto& hole : t.holes) {
    const PointF centre = Upright(t, hole.centre);
    double inside = 0, n = 0, ring = 0, m = 0;
    const double r = hole.radiusX, reach = r + 2.5 * pxPerMm;
    for (double y = std::floor(centre.y - reach); y <= centre.y + reach; ++y) {
      for (double x = std::floor(centre.x - reach); x <= centre.x + reach; ++x) {
        const double d = std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y);
        if (d <= r - 1) inside += gray(x, y), ++n;
        if (d >= r + 1 * pxPerMm && d <= reach) ring += gray(x, y), ++m;
      }
    }
    ASSERT_GT(n * m, 0);
    EXPECT_NEAR(inside / n, ring / m, 10) << "the hole at (" << centre.x << ", " << centre.y << ") is not filled";
  }
}

// Large angles included: at some of them the detected width and the cut of the kept page used to
// round apart by a pixel and the page came out sheared. An A4 sheet turned by a few degrees is
// wider than the 8.5-inch feeder: two of its corners lie outside what the head saw, and it comes
// out upright and cut to its paper all the same, those corners white.
TEST_F(ScanDeskewAutoSize, ASkewedSheetComesOutUprightAndCutToItsPaper) {
  struct Case {
    const char* paper;
    double skew;
  };
  const Case cases[] = {
      {"a5", -10}, {"a5", -9}, {"a5", -7}, {"a5", -6}, {"a5", -5}, {"a5", -4}, {"a5", -2}, {"a5", 0},
      {"a5", 2},   {"a5", 4},  {"a5", 5},  {"a5", 6},  {"a5", 7},  {"a5", 9},  {"a5", 10}, {"letter", 0},
      {"a4", 3},   {"a4", -2.5},
  };
  for (const Case& c : cases) {
    char description[96];
    std::snprintf(description, sizeof description, "letter,marks,paper=%s,skew=%g", c.paper, c.skew);
    SCOPED_TRACE(description);
    const std::string name = std::string(c.paper) + std::to_string(c.skew);
    ASSERT_EQ(Scan(description, {"--set", "4176=1", "--set", "1403=1"}, name), 1);
    const scantest::ReadBack file = Page(m_Out / name, 1);
    ASSERT_TRUE(file.ok) << file.problem;
    const PageGenerator page(SpecOf(description));
    ExpectUprightAndCutToPaper(file, page.Truth());
    // Its corners are paper, or white where the head did not see the sheet; never backing.
    const uint32_t right = file.width - 5, bottom = file.length - 5;
    for (const auto& [x, y] : {std::pair{4u, 4u}, {right, 4u}, {4u, bottom}, {right, bottom}}) {
      EXPECT_GT(file.At(x, y), 160) << "backing at (" << x << ", " << y << ")";
    }
  }
}

// Both sides of a two-sided sheet, each by its own measurements: the back too is upright and cut to
// its paper, with its marks where the upright paper puts them.
TEST_F(ScanDeskewAutoSize, BothSidesOfATwoSidedSheetComeOutUprightAndCutToTheirPaper) {
  for (const double skew : {6.0, -4.0}) {
    char description[96];
    std::snprintf(description, sizeof description, "letter,marks,back=article,paper=a5,skew=%g", skew);
    SCOPED_TRACE(description);
    const std::string name = "both" + std::to_string(static_cast<int>(skew));
    ASSERT_EQ(Scan(description, {"--duplex", "--set", "4176=1", "--set", "1403=1"}, name), 2);
    const auto sheets = m470sim::scan::ParseTraySheets(description, 1);
    ASSERT_TRUE(sheets.has_value());
    for (int side = 1; side <= 2; ++side) {
      SCOPED_TRACE(side == 1 ? "front" : "back");
      const scantest::ReadBack file = Page(m_Out / name, side);
      ASSERT_TRUE(file.ok) << file.problem;
      PageSpec spec = side == 1 ? sheets->front().front : m470sim::scan::BackSide(sheets->front());
      spec.xres = spec.yres = kDpi;
      const PageGenerator page(spec);
      ExpectUprightAndCutToPaper(file, page.Truth());
    }
  }
}

// On the two-sided scan with blank-page skip a sheet's blank back is dropped and the next sheet's
// front goes out in its page: it is straightened and cut by its own corners and size, as is the
// first sheet's front before it.
TEST_F(ScanDeskewAutoSize, AFrontDeliveredInADroppedBacksPageIsUprightAndCutToItsPaper) {
  struct Case {
    const char* first;
    const char* second;
    int sides;
  };
  const Case cases[] = {
      {"letter,marks,paper=a4,skew=1", "letter,marks,back=letter,paper=a5,skew=-3", 3},
      {"letter,marks,paper=a5,skew=4", "letter,marks,paper=a5,skew=-6", 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    const std::string name = "moved" + std::to_string(n++);
    Device().ClearTray();
    Load(c.first);
    Load(c.second);
    ASSERT_EQ(ScanTray({"--duplex", "--page-size", "Legal", "--set", "4176=1", "--set", "1403=1", "--set", "5440=1"},
                       name),
              c.sides);
    for (int side = 1; side <= 2; ++side) {
      SCOPED_TRACE("page " + std::to_string(side));
      const scantest::ReadBack file = Page(m_Out / name, side);
      ASSERT_TRUE(file.ok) << file.problem;
      const PageGenerator page(SpecOf(side == 1 ? c.first : c.second));
      ExpectUprightAndCutToPaper(file, page.Truth());
    }
    if (c.sides < 3) continue;
    // The second sheet's back follows in the page of a front: it is the back the same sheet gives
    // on a two-sided scan without the skip.
    const std::string alone = name + "-alone";
    ASSERT_EQ(Scan(c.second, {"--duplex", "--page-size", "Legal", "--set", "4176=1", "--set", "1403=1"}, alone), 2);
    const scantest::ReadBack back = Page(m_Out / alone, 2);
    const scantest::ReadBack moved = Page(m_Out / name, 3);
    ASSERT_TRUE(back.ok) << back.problem;
    ASSERT_TRUE(moved.ok) << moved.problem;
    ExpectSamePage(back, moved);
  }
}

// Deskew reads the hole images in gray like every black-and-white image; they are still matched
// with the page and the holes filled.
TEST_F(ScanDeskewAutoSize, WithHoleRemovalEverySheetComesWithItsHolesFilled) {
  const char* const sheet = "letter,marks,paper=a5,skew=-5,holes=3:left:6";
  const std::string load = std::string(sheet) + ",sheets=2";
  ASSERT_EQ(Scan(load, {"--set", "4176=1", "--set", "1891=1"}, "holes"), 2) << "every sheet delivered";
  for (int side = 1; side <= 2; ++side) {
    SCOPED_TRACE(side);
    const scantest::ReadBack file = Page(m_Out / "holes", side);
    ASSERT_TRUE(file.ok) << file.problem;
    const PageGenerator page(SpecOf(sheet));
    ExpectHolesFilled(file, page.Truth());
  }
}

// All three together: the kept sheet read again for its holes and for the page is read where the
// device found it, so each side comes out as deskew and automatic size make it (the front proven
// upright and cut to its paper by its marks), in gray and in colour, at angles either way, and a
// one-sided sheet with its holes filled.
TEST_F(ScanDeskewAutoSize, WithAutomaticSizeAndHoleRemovalTooThePageIsUprightCutAndFilled) {
  struct Case {
    const char* mode;
    bool duplex;
    double skew;
  };
  const Case cases[] = {
      {.mode = "gray", .duplex = false, .skew = -7},  {.mode = "gray", .duplex = false, .skew = 4},
      {.mode = "gray", .duplex = true, .skew = 6},    {.mode = "colour", .duplex = false, .skew = -4},
      {.mode = "colour", .duplex = true, .skew = -9},
  };
  for (const Case& c : cases) {
    char sheet[128];
    std::snprintf(sheet, sizeof sheet, "letter,marks,%spaper=a5,skew=%g,holes=3:left:6",
                  c.duplex ? "back=letter," : "", c.skew);
    SCOPED_TRACE(std::string(c.mode) + " " + sheet);
    const std::string name = std::string(c.mode) + (c.duplex ? "-duplex" : "-simplex") + std::to_string(c.skew);
    const int sides = c.duplex ? 2 : 1;
    // The driver keeps its settings from batch to batch.
    std::vector<std::string> pair{c.duplex ? "--duplex" : "--simplex", "--set", "4176=1", "--set", "1403=1"};
    std::vector<std::string> trio = pair;
    pair.insert(pair.end(), {"--set", "1891=0"});
    trio.insert(trio.end(), {"--set", "1891=1"});
    ASSERT_EQ(Scan(sheet, pair, name + "-upright", c.mode), sides);
    ASSERT_EQ(Scan(sheet, trio, name + "-filled", c.mode), sides);
    for (int side = 1; side <= sides; ++side) {
      SCOPED_TRACE(side == 1 ? "front" : "back");
      const scantest::ReadBack upright = Page(m_Out / (name + "-upright"), side);
      const scantest::ReadBack filled = Page(m_Out / (name + "-filled"), side);
      ASSERT_TRUE(upright.ok && filled.ok) << upright.problem << filled.problem;
      ExpectSamePage(upright, filled);
      if (side == 2) continue;
      const PageGenerator page(SpecOf(sheet));
      ExpectUprightAndCutToPaper(upright, page.Truth());
      // Hole removal leaves the marks.
      ExpectUprightAndCutToPaper(filled, page.Truth());
      if (!c.duplex) ExpectHolesFilled(filled, page.Truth());
    }
  }
}

// The device keeps a two-sided sheet and the driver reads it again side by side, ending on the
// back; the next batch, one-sided, still scans its sheets from the front.
TEST_F(ScanDeskewAutoSize, AOneSidedBatchAfterATwoSidedKeptSheetStartsFromTheFront) {
  const std::vector<std::string> optionSets[] = {
      {"--set", "1403=1", "--set", "1891=1"},
      {"--set", "4176=1", "--set", "1403=1", "--set", "1891=1"},
  };
  int run = 0;
  for (const std::vector<std::string>& options : optionSets) {
    SCOPED_TRACE(run);
    std::vector<std::string> duplex{"--duplex"}, simplex{"--simplex"};
    duplex.insert(duplex.end(), options.begin(), options.end());
    simplex.insert(simplex.end(), options.begin(), options.end());
    const std::string name = "after-duplex-" + std::to_string(run++);
    EXPECT_EQ(Scan("letter,marks,back=letter,paper=a5,skew=6,holes=3:left:6", duplex, name + "-two"), 2);
    EXPECT_EQ(Scan("letter,marks,paper=a5,skew=-7,holes=3:left:6", simplex, name + "-one"), 1);
  }
}

}  // namespace
