// The edges of a page that deskew and automatic size cut from a slanted sheet, through isis-scan,
// the installed driver, the virtual scanner and the simulated M-470: the page holds the sheet's
// paper to its last line and column, never a line of the darker backing around the sheet (in black
// and white, a line of black pixels), at any angle and resolution; and the cut takes no more of the
// sheet than the pixels along its edges, the registration marks where the upright paper puts them.
#include <gtest/gtest.h>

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
#include "tests/isisscan/MarkFit.h"
#include "tests/support/SheetMarksFinder.h"

namespace {

namespace fs = std::filesystem;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PageTruth;
using m470sim::pages::PointF;

// Below this a pixel reads as ink or backing: a black-and-white page's black, a gray page's dark.
constexpr int kDark = 128;

using scantest::FileGray;

// The dark pixels of the page's first and last line and first and last column.
struct EdgeDarks {
  int top = 0, bottom = 0, left = 0, right = 0;
};
EdgeDarks DarkAlongEdges(const scantest::ReadBack& file) {
  EdgeDarks d;
  const uint32_t w = file.width, h = file.length;
  for (uint32_t x = 0; x < w; ++x) {
    d.top += file.At(x, 0) < kDark;
    d.bottom += file.At(x, h - 1) < kDark;
  }
  for (uint32_t y = 0; y < h; ++y) {
    d.left += file.At(0, y) < kDark;
    d.right += file.At(w - 1, y) < kDark;
  }
  return d;
}

// Where a point of the scanned image lies on the upright paper, its left-top corner at the origin.
PointF Upright(const PageTruth& t, PointF p) {
  const double a = t.angleDegrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  const double dx = p.x - t.leftTop.x, dy = p.y - t.leftTop.y;
  return {dx * c + dy * s, -dx * s + dy * c};
}

class ScanDeskewEdge : public scantest::InProcessScanner {
 protected:
  // One sheet scanned with deskew and automatic size into folder `name`: its page, read back.
  scantest::ReadBack ScanOne(const std::string& description, const char* mode, int dpi, const std::string& name) {
    Device().ClearTray();
    Load(description.c_str());
    const fs::path folder = m_Out / name;
    fs::create_directories(folder);
    const auto parsed = scantest::ParseCommandLine({"--mode", mode, "--resolution", std::to_string(dpi), "--set",
                                                    "4176=1", "--set", "1403=1", "-o",
                                                    (folder / "page-%03d.png").string()});
    EXPECT_TRUE(parsed.has_value());
    scantest::ReadBack none;
    none.problem = "not scanned";
    if (!parsed || !isisscan::ApplySettings(m_Host, parsed->settings, false)) return none;
    const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, *parsed);
    if (summary.exit != isisscan::kExitOk || summary.sides != 1) return none;
    return scantest::ReadImage(folder / "page-001.png");
  }

  static PageTruth TruthOf(const std::string& description, int dpi) {
    const auto sheets = m470sim::scan::ParseTraySheets(description, 1);
    EXPECT_TRUE(sheets.has_value());
    if (!sheets || sheets->empty()) return PageTruth{};
    PageSpec spec = sheets->front().front;
    spec.xres = spec.yres = dpi;
    return PageGenerator(spec).Truth();
  }
};

// The sheet's edge falls anywhere on the pixel grid: at most angles and resolutions the rectangle
// cut from the device's corners used to take in part of the backing along one edge.
TEST_F(ScanDeskewEdge, NoEdgeOfACutPageShowsTheBacking) {
  struct Case {
    const char* mode;
    const char* paper;
    int dpi;
    double skew;
  };
  const Case cases[] = {
      {"bw", "a5", 150, -7},    {"bw", "a5", 150, -3},   {"bw", "a5", 150, 1},    {"bw", "a5", 150, 5},
      {"bw", "a5", 200, -3},    {"bw", "a5", 200, -1},   {"bw", "a5", 200, 2},    {"bw", "a5", 200, 9},
      {"bw", "a5", 300, -7},    {"bw", "a5", 300, -1},   {"bw", "a5", 300, 5},    {"bw", "a5", 400, -4},
      {"bw", "a4", 200, -2.5},  {"gray", "a5", 150, -3}, {"gray", "a5", 200, 2},
  };
  for (const Case& c : cases) {
    char description[96];
    std::snprintf(description, sizeof description, "letter,marks,paper=%s,skew=%g", c.paper, c.skew);
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.dpi) + " dpi " + description);
    const std::string name = std::string(c.mode) + c.paper + std::to_string(c.dpi) + "_" + std::to_string(c.skew);
    const scantest::ReadBack file = ScanOne(description, c.mode, c.dpi, name);
    ASSERT_TRUE(file.ok) << file.problem;
    const EdgeDarks d = DarkAlongEdges(file);
    EXPECT_EQ(d.top, 0) << "dark pixels along the top edge";
    EXPECT_EQ(d.bottom, 0) << "dark pixels along the bottom edge";
    EXPECT_EQ(d.left, 0) << "dark pixels along the left edge";
    EXPECT_EQ(d.right, 0) << "dark pixels along the right edge";
    // The cut takes no more than the pixels along the paper's edges: the page is the paper within
    // three pixels, each mark within two of where the upright paper puts it.
    const PageTruth t = TruthOf(description, c.dpi);
    EXPECT_NEAR(file.width, t.paperWidth, 3) << "the page's width";
    EXPECT_NEAR(file.length, t.paperLength, 3) << "the page's length";
    const FileGray gray{file};
    for (const PointF& mark : t.marks) {
      const PointF expected = Upright(t, mark);
      const auto at = m470test::FindMark(gray, expected, c.dpi / 25.4);
      ASSERT_TRUE(at.has_value()) << "no mark about (" << expected.x << ", " << expected.y << ")";
      EXPECT_NEAR(at->x, expected.x, 2);
      EXPECT_NEAR(at->y, expected.y, 2);
    }
  }
}

}  // namespace
