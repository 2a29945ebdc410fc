// Punched sheets scanned on both sides with punch-hole removal, through DivOrod, the installed
// driver and virtual scanner and the simulated M-470. The holes go through the sheet: 12 mm from
// the front's left edge, and so 12 mm from the back's right edge. The device keeps the sheet, the
// driver reads both sides again with the settings that show the holes, and each side's holes are
// filled with the paper beside them, confirmed by the other side's image.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"
#include "tests/support/SheetMarksFinder.h"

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

// A two-sided sheet straightened and cut to its paper: each side's hole image is matched with a
// page cut to its own sheet, the other side's too, although that side's page comes later. The
// front's holes are found by a registration mark and must show the paper around them, at any
// angle the feeder takes; the back (an article whose photograph leaves paper at other places than
// the front's text) is what confirms them.
TEST_F(ScanPunchedDuplex, TwoSidedSizedAndStraightenedSheetHasTheFrontsHolesFilled) {
  using m470sim::pages::PageGenerator;
  using m470sim::pages::PointF;
  constexpr int kSizedDpi = 150;
  const double pxPerMm = kSizedDpi / 25.4;
  struct Case {
    const char* mode;
    double skew;
  };
  const Case cases[] = {{"bw", -9}, {"bw", 0}, {"bw", 9}, {"gray", 4}};
  for (const Case& c : cases) {
    char sheet[128];
    std::snprintf(sheet, sizeof sheet, "letter,back=article,marks,paper=a4,skew=%g,holes=2:left:7", c.skew);
    SCOPED_TRACE(std::string(c.mode) + " " + sheet);
    Device().ClearTray();
    Load(sheet);
    const fs::path folder = m_Out / (std::string(c.mode) + std::to_string(static_cast<int>(c.skew) + 10));
    fs::create_directories(folder);
    const auto options = scantest::ParseCommandLine(
        {"--mode", c.mode, "--resolution", std::to_string(kSizedDpi), "--duplex", "--page-size", "Legal", "--set",
         "4176=1", "--set", "1403=1", "--set", "1891=1", "-o", (folder / "page-%03d.png").string()});
    ASSERT_TRUE(options.has_value());
    ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
    ASSERT_EQ(isisscan::ScanBatch(m_Host, *options).exit, isisscan::kExitOk);
    const scantest::ReadBack front = scantest::ReadImage(folder / "page-001.png");
    ASSERT_TRUE(front.ok) << front.problem;
    ASSERT_TRUE(fs::exists(folder / "page-002.png"));

    // The truth upright, placed on the file by its left-top mark.
    const auto sheets = m470sim::scan::ParseTraySheets(sheet, 1);
    ASSERT_TRUE(sheets.has_value());
    m470sim::pages::PageSpec spec = sheets->front().front;
    spec.xres = spec.yres = kSizedDpi;
    const PageGenerator page(spec);
    const auto& t = page.Truth();
    ASSERT_EQ(t.holes.size(), 2u);
    const double a = t.angleDegrees * M_PI / 180, cosA = std::cos(a), sinA = std::sin(a);
    const auto upright = [&](PointF p) {
      const double dx = p.x - t.leftTop.x, dy = p.y - t.leftTop.y;
      return PointF{dx * cosA + dy * sinA, -dx * sinA + dy * cosA};
    };
    const auto gray = [&](double x, double y) {
      if (x < 0 || y < 0 || x >= front.width || y >= front.length) return 255;
      return int{front.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y))};
    };
    // A corner of an A4 sheet turned this far lies beyond the feeder's width: the first mark read.
    PointF expectedMark{};
    std::optional<PointF> mark;
    for (size_t k = 0; k < t.marks.size() && !mark; ++k) {
      expectedMark = upright(t.marks[k]);
      mark = m470test::SearchMark(gray, expectedMark, 3 * pxPerMm, pxPerMm);
    }
    ASSERT_TRUE(mark.has_value()) << "none of the front's marks";
    for (const auto& hole : t.holes) {
      const PointF u = upright(hole.centre);
      const PointF centre{u.x - expectedMark.x + mark->x, u.y - expectedMark.y + mark->y};
      double inside = 0, n = 0, ring = 0, m = 0;
      const double r = hole.radiusX, reach = r + 2.5 * pxPerMm;
      for (double y = std::floor(centre.y - reach); y <= centre.y + reach; ++y) {
        for (double x = std::floor(centre.x - reach); x <= centre.x + reach; ++x) {
          const double d = std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y);
          if (d <= r - 1) inside += gray(x, y), ++n;
          if (d >= r + pxPerMm && d <= reach) ring += gray(x, y), ++m;
        }
      }
      ASSERT_GT(n * m, 0);
      EXPECT_GT(ring / m, 200) << "paper around the hole at (" << centre.x << ", " << centre.y << ")";
      EXPECT_NEAR(inside / n, ring / m, 10) << "the hole at (" << centre.x << ", " << centre.y << ") is not filled";
    }
  }
}

}  // namespace
