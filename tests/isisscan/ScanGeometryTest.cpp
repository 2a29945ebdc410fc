// What a sheet becomes through isis-scan, the installed driver, the virtual scanner and the
// simulated M-470, at every resolution the driver offers and with automatic size: the file's
// resolution is the one asked for, and the sheet's edges lie where the tray put it, measured in
// millimetres. A resolution the driver does not offer is refused when it is set.
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <string>
#include <vector>

#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using isisscan::BatchSummary;

constexpr uint16_t kXResolution = 282, kYResolution = 283;
constexpr double kMmPerInch = 25.4;

class ScanGeometry : public scantest::InProcessScanner {
 protected:
  // isis-scan's options applied to the driver; false when the driver refused one.
  bool Apply(std::vector<std::string> args, isisscan::ScanOptions& options) {
    const auto parsed = scantest::ParseCommandLine(std::move(args));
    EXPECT_TRUE(parsed.has_value());
    if (!parsed) return false;
    options = *parsed;
    return isisscan::ApplySettings(m_Host, options.settings, false);
  }
  double Resolution(uint16_t tag) {
    IsisRational r{};
    EXPECT_GE(m_Host.Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(tag), reinterpret_cast<intptr_t>(&r)), 0);
    return r.denominator != 0 ? static_cast<double>(r.numerator) / r.denominator : 0;
  }
  // The X resolutions the driver offers for the current mode.
  std::vector<int> OfferedResolutions() {
    uint32_t flags = 0;
    int16_t count = 0;
    EXPECT_GE(m_Host.Send(ZIZ_CHOICE_GET_FLAGS, IsisTagArgument(kXResolution), reinterpret_cast<intptr_t>(&flags)), 0);
    EXPECT_GE(m_Host.Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(kXResolution), reinterpret_cast<intptr_t>(&count)), 0);
    EXPECT_TRUE(flags & ZIZ_CHOICE_LIST) << "the M-470 offers a list of resolutions";
    std::vector<int> dpi;
    for (int16_t k = 0; k < count; ++k) {
      IsisRational r{};
      EXPECT_GE(m_Host.Send(ZIZ_CHOICE_GET_RATIONAL, IsisTagArgument(kXResolution, static_cast<uint16_t>(k)),
                            reinterpret_cast<intptr_t>(&r)),
                0);
      if (r.denominator != 0) dpi.push_back(static_cast<int>(r.numerator / r.denominator));
    }
    return dpi;
  }

};

// A scanned side read back, with distances in millimetres.
struct Side {
  const scantest::ReadBack& back;
  double dpi;
  double Px(double mm) const { return mm * dpi / kMmPerInch; }
  double Mm(double px) const { return px * kMmPerInch / dpi; }
  // Where the sheet's edge lies along a line (across the page at `atMm` down it, or down the page at
  // `atMm` across it), in millimetres from the page's start: the first pixel brighter than the
  // threshold walking from `fromMm` towards `toMm`; -1 when none is.
  double Edge(bool across, double atMm, double fromMm, double toMm, uint32_t threshold) const {
    const auto at = static_cast<uint32_t>(Px(atMm));
    const double step = fromMm < toMm ? 1 : -1;
    for (double p = Px(fromMm); step * (p - Px(toMm)) < 0; p += step) {
      const auto i = static_cast<uint32_t>(p);
      const uint32_t x = across ? i : at, y = across ? at : i;
      if (x >= back.width || y >= back.length) continue;
      if (back.At(x, y) > threshold) return Mm(step > 0 ? p : p + 1);
    }
    return -1;
  }
};

// A gray sheet of 90 x 130 mm, centred across the feeder at the top of an A6 window, at every
// resolution the driver offers: the file says the resolution asked for and holds the sheet at its
// size and place. The device reads only 300 or 600 across, so the others are converted.
TEST_F(ScanGeometry, EveryOfferedResolutionGivesTheSheetAtThatResolution) {
  constexpr double kWindowWidthMm = 105, kWindowLengthMm = 148, kPaperWidthMm = 90, kPaperLengthMm = 130;
  constexpr double kLeftMm = (kWindowWidthMm - kPaperWidthMm) / 2, kTopMm = 0;
  const std::vector<int> offered = OfferedResolutions();
  ASSERT_FALSE(offered.empty());
  for (const int dpi : offered) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const fs::path folder = m_Out / std::to_string(dpi);
    fs::create_directory(folder);
    m_Simulator->GetDevice().ClearTray();
    Load("blank,paper=90x130");
    isisscan::ScanOptions options;
    ASSERT_TRUE(Apply({"--mode", "gray", "--resolution", std::to_string(dpi), "--page-size", "A6", "-o",
                       (folder / "page-%03d.tif").string()},
                      options));
    EXPECT_EQ(Resolution(kXResolution), dpi);
    EXPECT_EQ(Resolution(kYResolution), dpi);
    const BatchSummary summary = isisscan::ScanBatch(m_Host, options);
    ASSERT_EQ(summary.exit, isisscan::kExitOk);
    ASSERT_EQ(summary.sides, 1u);
    const scantest::ReadBack back = scantest::ReadImage(folder / "page-001.tif");
    ASSERT_TRUE(back.ok) << back.problem;
    EXPECT_NEAR(back.xResolution, dpi, 0.01);
    EXPECT_NEAR(back.yResolution, dpi, 0.01);
    const Side s{back, static_cast<double>(dpi)};
    EXPECT_NEAR(back.width, s.Px(kWindowWidthMm), 8);
    EXPECT_NEAR(back.length, s.Px(kWindowLengthMm), 8);
    // The sheet's four edges along its middle lines, within a pixel or two at 150 dpi.
    constexpr double kToleranceMm = 0.5;
    constexpr uint32_t kThreshold = 128;
    const double middleX = kLeftMm + kPaperWidthMm / 2, middleY = kTopMm + kPaperLengthMm / 2;
    EXPECT_NEAR(s.Edge(true, middleY, 0, middleX, kThreshold), kLeftMm, kToleranceMm) << "left edge";
    EXPECT_NEAR(s.Edge(true, middleY, kWindowWidthMm - 0.5, middleX, kThreshold), kLeftMm + kPaperWidthMm,
                kToleranceMm)
        << "right edge";
    EXPECT_NEAR(s.Edge(false, middleX, 0, middleY, kThreshold), kTopMm, kToleranceMm) << "top edge";
    EXPECT_NEAR(s.Edge(false, middleX, kTopMm + kPaperLengthMm + 8, middleY, kThreshold), kTopMm + kPaperLengthMm,
                kToleranceMm)
        << "bottom edge";
  }
}

// A resolution the device cannot give is refused when it is set, and the resolution stays what
// it was; nothing is scanned at another resolution without a word.
TEST_F(ScanGeometry, AResolutionNotOfferedIsRefusedWhenSet) {
  isisscan::ScanOptions options;
  ASSERT_TRUE(Apply({"--resolution", "300"}, options));
  for (const char* dpi : {"100", "240", "1200", "299"}) {
    SCOPED_TRACE(dpi);
    EXPECT_LT(m_Host.Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(kXResolution), reinterpret_cast<intptr_t>(dpi)), 0);
    EXPECT_LT(m_Host.Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(kYResolution), reinterpret_cast<intptr_t>(dpi)), 0);
    EXPECT_FALSE(Apply({"--resolution", dpi}, options));
    EXPECT_EQ(Resolution(kXResolution), 300);
    EXPECT_EQ(Resolution(kYResolution), 300);
  }
}

// Automatic size: the device measures each side and the page is the sheet, whatever the window.
// An A5 sheet (148 x 210 mm) reported in the unit the driver told the device (1200 an inch), read
// at the vendor page's 600, would be twice its size and outside the window. The application reads
// each side through the driver's messages as isis-scan does; the side's bytes are the sheet's area.
TEST_F(ScanGeometry, AutomaticSizeGivesEachSideTheSheetsOwnSize) {
  struct Case {
    const char* mode;
    int dpi;
    bool duplex;
    uint32_t bytesPerPixel;
  };
  constexpr double kWidthMm = 148, kLengthMm = 210, kToleranceMm = 3;
  for (const Case c : {Case{"gray", 200, false, 1}, Case{"colour", 300, true, 3}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.dpi));
    m_Simulator->GetDevice().ClearTray();
    Load("text,sheets=2,paper=a5");
    isisscan::ScanOptions options;
    ASSERT_TRUE(Apply({"--mode", c.mode, "--resolution", std::to_string(c.dpi), c.duplex ? "--duplex" : "--simplex",
                       "--set", "1403=1"},
                      options));
    const auto px = [&](double mm) { return mm * c.dpi / kMmPerInch; };
    const double fewest = px(kWidthMm - kToleranceMm) * px(kLengthMm - kToleranceMm) * c.bytesPerPixel;
    const double most = px(kWidthMm + kToleranceMm) * px(kLengthMm + kToleranceMm) * c.bytesPerPixel;
    std::vector<uint8_t> chunk(60 * 1024);  // as isis-scan asks
    for (uint32_t side = 0; side < (c.duplex ? 4u : 2u); ++side) {
      SCOPED_TRACE("side " + std::to_string(side + 1));
      const int32_t started = m_Host.Send(ZIZ_DRV_SPAGE);
      ASSERT_GE(started, 0) << isisscan::DriverErrorText(m_Host, started);
      uint64_t bytes = 0;
      int32_t n = 0;
      while ((n = m_Host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()),
                              reinterpret_cast<intptr_t>(chunk.data()))) > 0) {
        bytes += static_cast<uint64_t>(n);
      }
      EXPECT_EQ(IsisErrorCode(n), ZIZ_ERR_ENDZONE) << isisscan::DriverErrorText(m_Host, n);
      EXPECT_GE(static_cast<double>(bytes), fewest);
      EXPECT_LE(static_cast<double>(bytes), most);
    }
    EXPECT_EQ(IsisErrorCode(m_Host.Send(ZIZ_DRV_SPAGE)), ZIZ_ERR_NOPAGE);
  }
}

}  // namespace
