// Deskew by the device's corners with automatic size, through isis-scan, the installed driver, the
// virtual scanner and the simulated M-470: a sheet lying at any angle the feeder takes comes out
// upright and cut to its paper, measured by its registration marks. With punch-hole removal beside
// deskew every sheet is delivered with its holes filled by the paper around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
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
  int Scan(const std::string& description, std::vector<std::string> options, const std::string& name) {
    Device().ClearTray();
    Load(description.c_str());
    const fs::path folder = m_Out / name;
    fs::create_directories(folder);
    std::vector<std::string> args{"--mode", "gray", "--resolution", std::to_string(kDpi), "-o",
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

// Large angles included (on A5: a letter sheet fills the feeder's width and turned at all it
// reaches past its edges, where deskew takes the clip): at some of them the detected width and the cut of the kept page used to
// round apart by a pixel and the page came out sheared.
TEST_F(ScanDeskewAutoSize, ASkewedSheetComesOutUprightAndCutToItsPaper) {
  struct Case {
    const char* paper;
    double skew;
  };
  const Case cases[] = {
      {"a5", -10}, {"a5", -9}, {"a5", -7}, {"a5", -6}, {"a5", -5}, {"a5", -4}, {"a5", -2}, {"a5", 0},
      {"a5", 2},   {"a5", 4},  {"a5", 5},  {"a5", 6},  {"a5", 7},  {"a5", 9},  {"a5", 10}, {"letter", 0},
  };
  const double pxPerMm = kDpi / 25.4;
  for (const Case& c : cases) {
    char description[96];
    std::snprintf(description, sizeof description, "letter,marks,paper=%s,skew=%g", c.paper, c.skew);
    SCOPED_TRACE(description);
    const std::string name = std::string(c.paper) + std::to_string(c.skew);
    ASSERT_EQ(Scan(description, {"--set", "4176=1", "--set", "1403=1"}, name), 1);
    const scantest::ReadBack file = Page(m_Out / name, 1);
    ASSERT_TRUE(file.ok) << file.problem;
    const PageGenerator page(SpecOf(description));
    const PageTruth& t = page.Truth();
    EXPECT_NEAR(file.width, t.paperWidth, 3) << "the page's width";
    EXPECT_NEAR(file.length, t.paperLength, 3) << "the page's length";
    // Every mark where the upright paper puts it: the page is turned back and cut at its edges.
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
}

// Deskew reads the hole images in gray like every black-and-white image; they are still matched
// with the page and the holes filled.
TEST_F(ScanDeskewAutoSize, WithHoleRemovalEverySheetComesWithItsHolesFilled) {
  const char* const sheet = "letter,marks,paper=a5,skew=-5,holes=3:left:6";
  const std::string load = std::string(sheet) + ",sheets=2";
  ASSERT_EQ(Scan(load, {"--set", "4176=1", "--set", "1891=1"}, "holes"), 2) << "every sheet delivered";
  const double pxPerMm = kDpi / 25.4;
  for (int side = 1; side <= 2; ++side) {
    SCOPED_TRACE(side);
    const scantest::ReadBack file = Page(m_Out / "holes", side);
    ASSERT_TRUE(file.ok) << file.problem;
    const PageGenerator page(SpecOf(sheet));
    const PageTruth& t = page.Truth();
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
}

}  // namespace
