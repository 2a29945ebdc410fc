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
  // One sheet scanned with isis-scan's options into folder `name`: its one side read back, or the
  // problem.
  scantest::ReadBack ScanOne(const std::string& sheet, std::vector<std::string> args, const std::string& name) {
    scantest::ReadBack back;
    Device().ClearTray();
    Load(sheet.c_str());
    const fs::path folder = m_Out / name;
    fs::create_directories(folder);
    args.insert(args.end(), {"-o", (folder / "page-%03d.png").string()});
    isisscan::ScanOptions options;
    if (!Apply(std::move(args), options)) {
      back.problem = "the settings were refused";
      return back;
    }
    const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, options);
    if (summary.exit != isisscan::kExitOk || summary.sides != 1) {
      back.problem = "the batch ended with " + std::to_string(summary.exit) + " after " +
                     std::to_string(summary.sides) + " sides";
      return back;
    }
    return scantest::ReadImage(folder / "page-001.png");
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
                       Case{"bw", -7}, Case{"gray", 0.3}, Case{"gray", 0}, Case{"gray", 3}, Case{"bw", 3},
                       Case{"colour", 10}}) {
    const std::string name = std::string(c.mode) + " skew " + std::to_string(c.skew);
    SCOPED_TRACE(name);
    const scantest::ReadBack back =
        ScanOne("thin-lines,paper=a5,skew=" + std::to_string(c.skew),
                {"--mode", c.mode, "--resolution", std::to_string(kDpi), "--set", "4176=1"},
                std::string(c.mode) + std::to_string(c.skew));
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

// Where the sheet's left edge meets line y: the first of three pixels in a row lighter than the
// dark backing (the text starts well inside the sheet); -1 when the line shows no paper.
double PaperLeftEdge(const scantest::ReadBack& b, uint32_t y) {
  int32_t light = 0;
  for (uint32_t x = 0; x < b.width; ++x) {
    uint32_t level = 0;
    for (uint32_t s = 0; s < b.samplesPerPixel; ++s) level += b.At(x, y, s);
    light = level >= 128 * b.samplesPerPixel ? light + 1 : 0;
    if (light == 3) return x - 2.0;
  }
  return -1;
}

// An A4 text page turned by 4 degrees reaches past both edges of
// the feeder (7 mm each side): two of the corners the device measures lie off the image. With
// automatic size it is straightened all the same and cut to the A4 paper, the parts the head did
// not see white: its left edge runs straight down the page's first column, with no backing beside
// it. Alone, in the Letter window, the sheet also runs past the window's end: its bottom lies the
// device's length below its top edge, and it is straightened all the same into the window's page.
TEST_F(ScanDeskew, AnA4SheetSkewedWiderThanTheFeederComesOutUpright) {
  constexpr int kDpi = 200;
  constexpr double kA4WidthMm = 210, kA4LengthMm = 297;
  const auto px = [](double mm) { return mm * kDpi / kMmPerInch; };
  struct Case {
    const char* mode;
    bool autoSize;
    double width, length;  // pixels
  };
  const Case cases[] = {
      {"gray", false, 8.5 * kDpi, 11 * kDpi},          {"colour", false, 8.5 * kDpi, 11 * kDpi},
      {"bw", false, 8.5 * kDpi, 11 * kDpi},            {"gray", true, px(kA4WidthMm), px(kA4LengthMm)},
      {"colour", true, px(kA4WidthMm), px(kA4LengthMm)}, {"bw", true, px(kA4WidthMm), px(kA4LengthMm)},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.mode) + (c.autoSize ? " with automatic size" : " alone");
    SCOPED_TRACE(name);
    std::vector<std::string> args{"--mode", c.mode, "--resolution", std::to_string(kDpi), "--set", "4176=1"};
    if (c.autoSize) args.insert(args.end(), {"--set", "1403=1"});
    const scantest::ReadBack back =
        ScanOne("text,skew=4", std::move(args), std::string("sample-") + c.mode + (c.autoSize ? "-size" : ""));
    ASSERT_TRUE(back.ok) << back.problem;
    EXPECT_NEAR(back.width, c.width, 3);
    EXPECT_NEAR(back.length, c.length, 3);
    // Near the top, where the turned sheet lay off the feeder's left edge, and lower down to the
    // page's end.
    for (const double mm : {5.0, 40.0, 140.0, c.autoSize ? 280.0 : 270.0}) {
      EXPECT_LE(PaperLeftEdge(back, uint32_t(px(mm))), 1) << "backing beside the sheet " << mm << " mm down";
    }
  }
}

}  // namespace
