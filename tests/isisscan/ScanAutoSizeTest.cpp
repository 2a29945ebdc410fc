// Automatic size through isis-scan's loop, the installed driver, the virtual scanner and the
// simulated M-470: the page the application is told of at its start and the file written have the
// size the device measured, the sheet's own. Alone, automatic size cuts the page to the area the
// sheet covers on the backing (a skewed sheet's bounding box, no wider than the feeder); with
// deskew the sheet comes out upright and cut to its paper.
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
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"

namespace {

namespace fs = std::filesystem;
constexpr double kMmPerInch = 25.4;
constexpr int kDpi = 200;
constexpr double kA5WidthMm = 148, kA5LengthMm = 210, kA4WidthMm = 210, kA4LengthMm = 297;
constexpr double kFeederWidthInch = 8.5;  // the device's widest scan

double Px(double mm) { return mm * kDpi / kMmPerInch; }

class ScanAutoSize : public scantest::InProcessScanner {
 protected:
  // One sheet scanned with isis-scan's options; the file read back, or a failure.
  scantest::ReadBack ScanOne(const std::string& sheet, const std::string& mode, std::vector<std::string> settings,
                             const std::string& name) {
    Device().ClearTray();
    Load(sheet.c_str());
    const fs::path folder = m_Out / name;
    fs::create_directories(folder);
    std::vector<std::string> args{"isis-scan", "--mode", mode, "--resolution", std::to_string(kDpi)};
    args.insert(args.end(), settings.begin(), settings.end());
    args.insert(args.end(), {"-o", (folder / "page-%03d.png").string()});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const auto options = isisscan::ParseScanOptions(static_cast<int>(argv.size()), argv.data());
    scantest::ReadBack back;
    if (!options || !isisscan::ApplySettings(m_Host, options->settings, false)) {
      back.problem = "the settings were refused";
      return back;
    }
    const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, *options);
    if (summary.exit != isisscan::kExitOk || summary.sides != 1) {
      back.problem = "the batch ended with " + std::to_string(summary.exit) + " after " +
                     std::to_string(summary.sides) + " sides";
      return back;
    }
    return scantest::ReadImage(folder / "page-001.png");
  }
};

struct Case {
  const char* mode;
  double skew;
};
constexpr Case kCases[] = {{"gray", -7}, {"colour", 3}, {"bw", 10}, {"colour", -7}, {"bw", 3}, {"gray", 10}};

// The area a sheet of w x l millimetres turned by `degrees` covers, in pixels.
void BoundingBox(double w, double l, double degrees, double& width, double& length) {
  const double a = std::abs(degrees) * M_PI / 180;
  width = std::min(Px(w * std::cos(a) + l * std::sin(a)), kFeederWidthInch * kDpi);
  length = Px(w * std::sin(a) + l * std::cos(a));
}

// Automatic size alone: the page is the area the sheet covers, in every mode.
TEST_F(ScanAutoSize, ThePageIsTheAreaTheSheetCovers) {
  for (const Case c : kCases) {
    const std::string name = std::string(c.mode) + " skew " + std::to_string(c.skew);
    SCOPED_TRACE(name);
    const scantest::ReadBack back = ScanOne("text,paper=a5,skew=" + std::to_string(c.skew), c.mode,
                                            {"--set", "1403=1"}, "alone-" + std::string(c.mode) + std::to_string(c.skew));
    ASSERT_TRUE(back.ok) << back.problem;
    double width = 0, length = 0;
    BoundingBox(kA5WidthMm, kA5LengthMm, c.skew, width, length);
    EXPECT_NEAR(back.width, width, 3);
    EXPECT_NEAR(back.length, length, 3);
  }
}

// An A4 text page at 4 degrees reaches past the feeder's width:
// the page is as wide as the device reads.
TEST_F(ScanAutoSize, AnA4SheetSkewedPastTheFeederIsCutToWhatTheDeviceSees) {
  for (const char* mode : {"gray", "colour", "bw"}) {
    SCOPED_TRACE(mode);
    const scantest::ReadBack back = ScanOne("text,skew=4", mode, {"--set", "1403=1"}, std::string("sample-") + mode);
    ASSERT_TRUE(back.ok) << back.problem;
    double width = 0, length = 0;
    BoundingBox(kA4WidthMm, kA4LengthMm, 4, width, length);
    EXPECT_NEAR(back.width, width, 3);
    EXPECT_NEAR(back.length, length, 3);
  }
}

// Deskew with automatic size: the sheet's ruled lines, 20 mm from its top and left edges, run
// along the page's axes at 20 mm from its origin, and the page is the paper's size.
TEST_F(ScanAutoSize, WithDeskewTheSheetComesOutUprightAtItsPapersSize) {
  for (const Case c : {Case{"gray", -7}, Case{"colour", 3}, Case{"bw", 10}, Case{"gray", 3}, Case{"colour", 10},
                       Case{"bw", -7}, Case{"gray", 0.3}, Case{"gray", 0}}) {
    const std::string name = std::string(c.mode) + " skew " + std::to_string(c.skew);
    SCOPED_TRACE(name);
    const scantest::ReadBack back =
        ScanOne("thin-lines,paper=a5,skew=" + std::to_string(c.skew), c.mode, {"--set", "4176=1", "--set", "1403=1"},
                "deskew-" + std::string(c.mode) + std::to_string(c.skew));
    ASSERT_TRUE(back.ok) << back.problem;
    EXPECT_NEAR(back.width, Px(kA5WidthMm), 3);
    EXPECT_NEAR(back.length, Px(kA5LengthMm), 3);
    const int32_t reach = int32_t(Px(1.5));
    const double top1 = scantest::InkCentre(back, true, uint32_t(Px(60)), Px(20), reach);
    const double top2 = scantest::InkCentre(back, true, uint32_t(Px(120)), Px(20), reach);
    const double left1 = scantest::InkCentre(back, false, uint32_t(Px(120)), Px(20), reach);
    const double left2 = scantest::InkCentre(back, false, uint32_t(Px(180)), Px(20), reach);
    ASSERT_GE(std::min({top1, top2, left1, left2}), 0);
    const double across = std::atan2(top2 - top1, Px(60)) * 180 / M_PI;
    const double down = std::atan2(left1 - left2, Px(60)) * 180 / M_PI;
    std::printf("residual %s: %.3f, %.3f degrees; %u x %u pixels\n", name.c_str(), across, down, back.width,
                back.length);
    EXPECT_LT(std::abs(across), 0.1);
    EXPECT_LT(std::abs(down), 0.1);
    EXPECT_NEAR(top1, Px(20), 3);
    EXPECT_NEAR(left1, Px(20), 3);
  }
}

// Deskew in a window narrower than the feeder (A6, centred over the sheet): the device's corners,
// measured across its whole width, are taken from the window's left edge, so the sheet comes out
// upright at the page's origin in the window's size.
TEST_F(ScanAutoSize, DeskewInANarrowWindowPutsTheSheetUprightAtItsOrigin) {
  for (const Case c : {Case{"gray", -7}, Case{"colour", 4}, Case{"bw", 10}}) {
    const std::string name = std::string(c.mode) + " skew " + std::to_string(c.skew);
    SCOPED_TRACE(name);
    const scantest::ReadBack back =
        ScanOne("thin-lines,paper=90x130,skew=" + std::to_string(c.skew), c.mode,
                {"--page-size", "A6", "--set", "4176=1"}, "a6-" + std::string(c.mode) + std::to_string(c.skew));
    ASSERT_TRUE(back.ok) << back.problem;
    EXPECT_NEAR(back.width, Px(105), 3);
    EXPECT_NEAR(back.length, Px(148), 3);
    const int32_t reach = int32_t(Px(1.5));
    // Along the top ruling clear of the lines that fan out from its corner.
    const double top1 = scantest::InkCentre(back, true, uint32_t(Px(45)), Px(20), reach);
    const double top2 = scantest::InkCentre(back, true, uint32_t(Px(67)), Px(20), reach);
    const double left1 = scantest::InkCentre(back, false, uint32_t(Px(70)), Px(20), reach);
    const double left2 = scantest::InkCentre(back, false, uint32_t(Px(110)), Px(20), reach);
    ASSERT_GE(std::min({top1, top2, left1, left2}), 0);
    const double across = std::atan2(top2 - top1, Px(22)) * 180 / M_PI;
    const double down = std::atan2(left1 - left2, Px(40)) * 180 / M_PI;
    std::printf("residual %s at A6: %.3f, %.3f degrees\n", name.c_str(), across, down);
    EXPECT_LT(std::abs(across), 0.1);
    EXPECT_LT(std::abs(down), 0.1);
    EXPECT_NEAR(top1, Px(20), 3);
    EXPECT_NEAR(left1, Px(20), 3);
  }
}

}  // namespace
