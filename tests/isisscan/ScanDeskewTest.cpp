// Skewed sheets through isis-scan, the installed driver, the virtual scanner and the simulated
// M-470 with deskew: the sheet comes out upright with its left-top corner at the page's origin and
// the window's size kept. The device measures the corners (the M-470 deskews by them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"

namespace {

namespace fs = std::filesystem;
constexpr double kMmPerInch = 25.4;

class ScanDeskew : public scantest::InProcessScanner {
 protected:
  bool Apply(std::vector<std::string> args, isisscan::ScanOptions& options) {
    const auto parsed = scantest::ParseCommandLine(std::move(args));
    EXPECT_TRUE(parsed.has_value());
    if (!parsed) return false;
    options = *parsed;
    return isisscan::ApplySettings(m_Host, options.settings, false);
  }
};

// Deskew asked: every side is delivered whole at the window's size, gray and colour.
TEST_F(ScanDeskew, EverySideIsDeliveredAtTheWindowsSize) {
  for (const char* mode : {"gray", "colour"}) {
    SCOPED_TRACE(mode);
    const fs::path folder = m_Out / (std::string("whole-") + mode);
    fs::create_directories(folder);
    Device().ClearTray();
    Load("text,sheets=2,skew=3");
    isisscan::ScanOptions options;
    ASSERT_TRUE(Apply({"--mode", mode, "--resolution", "200", "--duplex", "--set", "4176=1", "-o",
                       (folder / "page-%03d.png").string()},
                      options));
    const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, options);
    ASSERT_EQ(summary.exit, isisscan::kExitOk);
    ASSERT_EQ(summary.sides, 4u);
    for (int side = 1; side <= 4; ++side) {
      char name[32];
      std::snprintf(name, sizeof name, "page-%03d.png", side);
      const scantest::ReadBack back = scantest::ReadImage(folder / name);
      ASSERT_TRUE(back.ok) << back.problem;
      EXPECT_NEAR(back.width, 8.5 * 200, 8);
      EXPECT_NEAR(back.length, 11 * 200, 8);
    }
  }
}

// The sheet shows ruled lines 20 mm from its top and left edges: upright, they run along the
// page's axes, at 20 mm from its origin.
TEST_F(ScanDeskew, ASkewedSheetComesOutUprightAtTheOriginInTheWindowsSize) {
  struct Case {
    const char* mode;
    double skew;
  };
  constexpr int kDpi = 200;
  const auto px = [](double mm) { return mm * kDpi / kMmPerInch; };
  for (const Case c : {Case{"gray", -7}, Case{"colour", 3}, Case{"gray", 10}, Case{"colour", -7}, Case{"bw", 10},
                       Case{"bw", -7}, Case{"gray", 0.3}, Case{"gray", 0}}) {
    const std::string name = std::string(c.mode) + " skew " + std::to_string(c.skew);
    SCOPED_TRACE(name);
    const fs::path folder = m_Out / (std::string(c.mode) + std::to_string(c.skew));
    fs::create_directories(folder);
    Device().ClearTray();
    const std::string sheet = "thin-lines,paper=a5,skew=" + std::to_string(c.skew);
    Load(sheet.c_str());
    isisscan::ScanOptions options;
    ASSERT_TRUE(Apply({"--mode", c.mode, "--resolution", std::to_string(kDpi), "--set", "4176=1", "-o",
                       (folder / "page-%03d.png").string()},
                      options));
    const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, options);
    ASSERT_EQ(summary.exit, isisscan::kExitOk);
    ASSERT_EQ(summary.sides, 1u);
    const scantest::ReadBack back = scantest::ReadImage(folder / "page-001.png");
    ASSERT_TRUE(back.ok) << back.problem;
    // The window's size: the driver's default page, 8.5 x 11 inches.
    EXPECT_NEAR(back.width, 8.5 * kDpi, 8);
    EXPECT_NEAR(back.length, 11 * kDpi, 8);
    const int32_t reach = int32_t(px(1.5));
    const double top1 = scantest::InkCentre(back, true, uint32_t(px(60)), px(20), reach);
    const double top2 = scantest::InkCentre(back, true, uint32_t(px(120)), px(20), reach);
    const double left1 = scantest::InkCentre(back, false, uint32_t(px(120)), px(20), reach);
    const double left2 = scantest::InkCentre(back, false, uint32_t(px(180)), px(20), reach);
    ASSERT_GE(std::min({top1, top2, left1, left2}), 0);
    const double across = std::atan2(top2 - top1, px(60)) * 180 / M_PI;
    const double down = std::atan2(left1 - left2, px(60)) * 180 / M_PI;
    std::printf("residual %s: %.3f, %.3f degrees\n", name.c_str(), across, down);
    EXPECT_LT(std::abs(across), 0.1);
    EXPECT_LT(std::abs(down), 0.1);
    // The sheet's left-top corner at the page's origin.
    EXPECT_NEAR(top1, px(20), 3);
    EXPECT_NEAR(left1, px(20), 3);
  }
}

}  // namespace
