// Punched sheets lying turned on the feeder, read through isis-scan, the installed driver and
// virtual scanner and the simulated M-470 with punch-hole removal on: every hole of every side comes
// out filled with the paper around it, and the page stays where the device read it (alone) or is
// cut to the sheet (with automatic size). The sheets carry no registration marks: those are 3 mm
// black discs, which a hole finder rightly takes for holes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

namespace {

namespace fs = std::filesystem;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PageTruth;

constexpr int kDpi = 150;

struct PunchedCase {
  const char* name;
  const char* sheet;  // as the simulator's --load takes it
  bool duplex;
  bool autoSize;
};

// What one side of the sheet should show, by the page truth at the scan's resolution.
class ExpectedSide {
 public:
  ExpectedSide(PageSpec spec, bool autoSize) : m_Page(AtScanResolution(std::move(spec))), m_AutoSize(autoSize) {}

  void Check(const scantest::ReadBack& file) const {
    const PageTruth& t = m_Page.Truth();
    ASSERT_FALSE(t.holes.empty()) << "the side has no holes to look at";
    if (m_AutoSize) {
      EXPECT_NEAR(file.width, t.width, 6) << "the page is not cut to the sheet";
      EXPECT_NEAR(file.length, t.height, 6) << "the page is not cut to the sheet";
    } else {
      ExpectTopEdgeWhereRead(file);
    }
    for (const auto& hole : t.holes) ExpectFilled(file, hole.centre.x - Left(), hole.centre.y - Top(), hole.radiusX);
  }

 private:
  static PageSpec AtScanResolution(PageSpec spec) {
    spec.xres = spec.yres = kDpi;
    spec.format = m470sim::pages::PixelFormat::Gray8;
    return spec;
  }
  double Left() const { return m_AutoSize ? m_Page.Truth().left : 0; }
  double Top() const { return m_AutoSize ? m_Page.Truth().top : 0; }

  static int Gray(const scantest::ReadBack& file, double x, double y) {
    if (x < 0 || y < 0 || x >= file.width || y >= file.length) return 255;
    return file.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  }

  // The hole's inside against the median of a ring of paper 1 to 2.5 mm beyond it.
  static void ExpectFilled(const scantest::ReadBack& file, double cx, double cy, double r) {
    const double pxPerMm = kDpi / 25.4;
    double inside = 0, n = 0;
    std::vector<int> ring;
    for (double y = std::floor(cy - r - 3 * pxPerMm); y <= cy + r + 3 * pxPerMm; ++y) {
      for (double x = std::floor(cx - r - 3 * pxPerMm); x <= cx + r + 3 * pxPerMm; ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d <= r - 1) inside += Gray(file, x, y), ++n;
        if (d >= r + pxPerMm && d <= r + 2.5 * pxPerMm) ring.push_back(Gray(file, x, y));
      }
    }
    ASSERT_GT(n, 0);
    std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
    EXPECT_NEAR(inside / n, ring[ring.size() / 2], 10) << "the hole at (" << cx << ", " << cy << ") is not filled";
  }

  // The sheet's top edge, 20 mm in from its first hole, lies on the line the truth gives it.
  void ExpectTopEdgeWhereRead(const scantest::ReadBack& file) const {
    const std::vector<uint8_t> levels = m_Page.RenderPage();
    const uint32_t w = m_Page.Width();
    const PageTruth& t = m_Page.Truth();
    const double hole = t.holes.front().centre.x, inwards = hole < t.left + t.width / 2.0 ? 1 : -1;
    const auto x = static_cast<uint32_t>(hole + inwards * 20 * kDpi / 25.4);
    ASSERT_LT(x, std::min(w, file.width));
    auto firstPaper = [](auto level, uint32_t length) {
      for (uint32_t y = 0; y < length; ++y) {
        if (level(y) >= 128) return static_cast<int>(y);
      }
      return -1;
    };
    const int truth = firstPaper([&](uint32_t y) { return levels[size_t{y} * w + x]; }, m_Page.Length());
    const int read = firstPaper([&](uint32_t y) { return file.At(x, y); }, file.length);
    ASSERT_GE(truth, 0);
    EXPECT_NEAR(read, truth, 1.5) << "the page is not where the device read it (column " << x << ")";
  }

  PageGenerator m_Page;
  bool m_AutoSize;
};

class ScanPunchedSheet : public scantest::InProcessScanner, public ::testing::WithParamInterface<PunchedCase> {};

TEST_P(ScanPunchedSheet, EveryHoleIsFilledWithThePaperAroundIt) {
  const PunchedCase& c = GetParam();
  const auto sheets = m470sim::scan::ParseTraySheets(c.sheet, 1);
  ASSERT_TRUE(sheets.has_value() && sheets->size() == 1) << c.sheet;
  Device().LoadSheet(sheets->front());
  std::vector<std::string> args{"--mode",      "gray",  "--resolution", std::to_string(kDpi),
                                c.duplex ? "--duplex" : "--simplex", "--page-size", "Legal", "--set", "1891=1",
                                "-o",          (m_Out / "page-%03d.png").string()};
  if (c.autoSize) args.insert(args.end(), {"--set", "1403=1"});
  const auto options = scantest::ParseCommandLine(args);
  ASSERT_TRUE(options.has_value());
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
  ASSERT_EQ(isisscan::ScanBatch(m_Host, *options).exit, isisscan::kExitOk);

  std::vector<PageSpec> sides{sheets->front().front};
  if (c.duplex) sides.push_back(m470sim::scan::BackSide(sheets->front()));
  const std::vector<std::string> names = scantest::Names(m_Out);
  ASSERT_EQ(names.size(), sides.size());
  for (size_t i = 0; i < sides.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "front" : "back");
    const scantest::ReadBack file = scantest::ReadImage(m_Out / names[i]);
    ASSERT_TRUE(file.ok) << file.problem;
    ExpectedSide(sides[i], c.autoSize).Check(file);
  }
}

const PunchedCase kCases[] = {
    // The 1-bit hole image of a Legal window at 100 dpi has lines of an odd number of bytes.
    {"a5_turned_9_degrees_6mm", "letter,paper=a5,skew=-9,holes=3:left:6", false, false},
    {"a4_turned_1_degree_8mm", "letter,paper=a4,skew=-1,holes=2:left:8", false, false},
    // An article's photograph starts at its 15 mm margin: the hole 9 to 15 mm in touches it.
    {"a4_article_hole_touching_its_photograph", "article,paper=a4,holes=2:left:6", false, false},
    // On A5 the photograph reaches the punch's row: the hole lies in it, darker than its level, and
    // shows the backing, darker than the photograph.
    {"a5_article_hole_punched_into_its_photograph", "article,paper=a5,holes=2:left:8", false, false},
    {"sized_a5_article_hole_punched_into_its_photograph", "article,paper=a5,holes=2:left:8", false, true},
    // The back head shows the sheet from below, mirrored: turned and moved the other way. Each side's
    // holes are confirmed by the other side's hole image at the mirrored place.
    {"two_sided_sized_a5_turned_9_degrees_and_moved", "letter,paper=a5,skew=-9,shift=20,holes=3:left:6,back=letter",
     true, true},
};

INSTANTIATE_TEST_SUITE_P(, ScanPunchedSheet, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
