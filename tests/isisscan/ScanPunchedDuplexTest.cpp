// Punched sheets scanned on both sides with punch-hole removal, through DivOrod, the installed
// driver and virtual scanner and the simulated M-470. The holes go through the sheet: 12 mm from
// the front's left edge, and so 12 mm from the back's right edge. The device keeps the sheet, the
// driver reads both sides again with the settings that show the holes, and each side's holes are
// filled with the paper beside them, confirmed by the other side's image.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"

namespace {

namespace fs = std::filesystem;

// 90 x 130 mm sheets centred across an A6 window (105 x 148 mm), their leading edge its top.
constexpr double kWindowWidthMm = 105;
constexpr double kSheetWidthMm = 90, kSheetLengthMm = 130;
constexpr double kSheetLeftMm = (kWindowWidthMm - kSheetWidthMm) / 2, kSheetTopMm = 0;
constexpr double kHoleFromEdgeMm = 12, kHolesApartMm = 40;
constexpr int kDpi = 200;

struct Side {
  const scantest::ReadBack& back;
  double Px(double mm, double dpi) const { return mm * dpi / 25.4; }
  // The mean gray over a 2 mm square about a point of the window.
  double Mean(double xMm, double yMm) const {
    double sum = 0;
    uint32_t n = 0;
    for (auto y = static_cast<uint32_t>(Px(yMm - 1, back.yResolution)); y < Px(yMm + 1, back.yResolution) && y < back.length; ++y) {
      for (auto x = static_cast<uint32_t>(Px(xMm - 1, back.xResolution)); x < Px(xMm + 1, back.xResolution) && x < back.width;
           ++x, ++n) {
        sum += back.At(x, y);
      }
    }
    return n ? sum / n : -1;
  }
};

class ScanPunchedDuplex : public scantest::InProcessScanner {
 protected:
  std::optional<isisscan::ScanOptions> Options(const char* pattern, bool holes) {
    std::vector<std::string> args = {"--mode", "gray", "--resolution", std::to_string(kDpi), "--duplex",
                                     "--page-size", "A6", "-o", (m_Out / pattern).string()};
    if (holes) args.insert(args.end(), {"--set", "1891=1"});
    return scantest::ParseCommandLine(std::move(args));
  }
  // The re-scan buffers of the driver: "BufferSize" megabytes, in the section of the installed
  // driver's module (libM470.so) of the settings file.
  static void SetBufferSize(const char* megabytes) {
    fs::create_directories(platform::folders::WindowsDir());
    ASSERT_TRUE(platform::profile::WriteString(platform::folders::WindowsDir() / "setscan.ini", "M470", "BufferSize",
                                               megabytes));
  }
};

// The holes of one side, by the window's millimetres: where they are, and the paper beside them.
void ExpectHolesFilled(const scantest::ReadBack& image, bool front, bool filled) {
  const Side s{image};
  const double x = front ? kSheetLeftMm + kHoleFromEdgeMm : kSheetLeftMm + kSheetWidthMm - kHoleFromEdgeMm;
  for (const double dy : {-kHolesApartMm, kHolesApartMm}) {
    const double y = kSheetTopMm + kSheetLengthMm / 2 + dy;
    const double hole = s.Mean(x, y);
    const double paper = s.Mean(x, y + 6);
    EXPECT_GT(paper, 150) << "paper beside the hole at " << dy << " mm";
    if (filled) {
      EXPECT_NEAR(hole, paper, 12) << (front ? "front" : "back") << ": the hole at " << dy << " mm";
    } else {
      EXPECT_LT(hole, paper - 60) << (front ? "front" : "back") << ": the hole at " << dy << " mm shows the backing";
    }
  }
}

TEST_F(ScanPunchedDuplex, BothSidesOfEachSheetHaveTheirHolesFilled) {
  Load("punch-holes,sheets=2,paper=90x130");
  const auto options = Options("page-%03d.png", true);
  ASSERT_TRUE(options.has_value());
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
  ASSERT_EQ(isisscan::ScanBatch(m_Host, *options).exit, isisscan::kExitOk);
  EXPECT_EQ(Device().SheetsInTray(), 0u);
  for (int page = 1; page <= 4; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", page);
    SCOPED_TRACE(name);
    const scantest::ReadBack image = scantest::ReadImage(m_Out / name);
    ASSERT_TRUE(image.ok) << image.problem;
    ExpectHolesFilled(image, page % 2 == 1, true);
  }
  EXPECT_FALSE(fs::exists(m_Out / "page-005.png")) << "two sheets, two sides each";
}

// The control: the holes show on both sides, where the test looks.
TEST_F(ScanPunchedDuplex, WithoutTheOptionTheHolesShow) {
  Load("punch-holes,paper=90x130");
  const auto options = Options("plain-%03d.png", false);
  ASSERT_TRUE(options.has_value());
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
  ASSERT_EQ(isisscan::ScanBatch(m_Host, *options).exit, isisscan::kExitOk);
  for (int page = 1; page <= 2; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "plain-%03d.png", page);
    SCOPED_TRACE(name);
    const scantest::ReadBack image = scantest::ReadImage(m_Out / name);
    ASSERT_TRUE(image.ok) << image.problem;
    ExpectHolesFilled(image, page == 1, false);
  }
}

// The second sheet jams while the device reads it, with the re-scan buffers at 1 MB: the first
// sheet's two sides come whole and once, nothing of the jammed sheet comes, and the jam is reported
// as such.
TEST_F(ScanPunchedDuplex, ASheetThatJamsMidwayGivesNoSideAndNoEarlierSideTwice) {
  SetBufferSize("1");
  Load("punch-holes,sheets=3,paper=90x130");
  Device().SetScanScript({.jamPage = 2, .jamAfterBytes = 20000});
  const auto options = Options("jam-%03d.png", true);
  ASSERT_TRUE(options.has_value());
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
  const auto [whole, failure] = ReadPagesUntilFailure();
  EXPECT_NE(failure, 0);
  EXPECT_NE(failure, ZIZ_ERR_NOPAGE) << "the jam is reported, not an empty feeder";
  EXPECT_EQ(whole, 2) << "the first sheet's two sides, once each";
}

}  // namespace
