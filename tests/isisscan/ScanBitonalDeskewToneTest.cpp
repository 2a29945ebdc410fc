// A black-and-white page is cut from gray in one of two places: by the device, or, with deskew, by
// the driver after it has straightened the page the device read in gray. Both must cut the same
// grays black: a user who turns deskew on for a straight sheet gets the page without it. Tried as
// a user tries it, isis-scan against the simulated M-470 program, on a sheet printed with a gray
// ramp, at brightness and contrast settings across their ranges.
//
// The ramp runs from black at its left to white at its right, beside a black bar with a white gap
// between them, so each line of the page reads: the bar, the gap, the ramp's black part up to
// where the grays turn white. How far that black part reaches is the measure; it does not depend on
// where the page puts the sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDpi = 150;
// The picture, 90 x 130 mm at 100 dpi: millimetres across it of the bar, the gap and the ramp, and
// the band of its length that holds them.
constexpr uint32_t kPictureWidth = 354, kPictureLength = 512;
constexpr double kPictureDpmm = 100 / 25.4;
constexpr double kBarLeftMm = 5, kGapLeftMm = 12, kRampLeftMm = 18, kRampRightMm = 84;
constexpr double kBandTopMm = 20, kBandBottomMm = 110;
constexpr double kGapMm = kRampLeftMm - kGapLeftMm;

void WriteRampPicture(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P5\n" << kPictureWidth << ' ' << kPictureLength << "\n255\n";
  for (uint32_t y = 0; y < kPictureLength; ++y) {
    const double yMm = y / kPictureDpmm;
    const bool band = yMm >= kBandTopMm && yMm < kBandBottomMm;
    for (uint32_t x = 0; x < kPictureWidth; ++x) {
      const double xMm = x / kPictureDpmm;
      uint8_t level = 255;
      if (band && xMm >= kBarLeftMm && xMm < kGapLeftMm) {
        level = 0;
      } else if (band && xMm >= kRampLeftMm && xMm < kRampRightMm) {
        level = static_cast<uint8_t>(std::clamp(255 * (xMm - kRampLeftMm) / (kRampRightMm - kRampLeftMm), 0.0, 255.0));
      }
      out.put(static_cast<char>(level));
    }
  }
}

// The runs of black along line y: [first, end) pairs.
std::vector<std::pair<uint32_t, uint32_t>> BlackRuns(const scantest::ReadBack& b, uint32_t y) {
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (uint32_t x = 0; x < b.width;) {
    if (b.At(x, y) >= 128) {
      ++x;
      continue;
    }
    const uint32_t first = x;
    while (x < b.width && b.At(x, y) < 128) ++x;
    runs.emplace_back(first, x);
  }
  return runs;
}

// The ramp's black part and the bar on the page, in pixels: medians over the lines that show the
// bar, the gap and then the ramp. The sheet holds the picture at a scale of its own, so the gap is
// known only against the bar.
struct RampOnPage {
  double black = 0, bar = 0;
  // The ramp's whole length, by the bar.
  double RampLength() const { return bar * (kRampRightMm - kRampLeftMm) / (kGapLeftMm - kBarLeftMm); }
};

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

std::optional<RampOnPage> FindRamp(const scantest::ReadBack& b) {
  std::vector<double> blacks, bars;
  const double gapByBar = kGapMm / (kGapLeftMm - kBarLeftMm);
  for (uint32_t y = 0; y < b.length; ++y) {
    const auto runs = BlackRuns(b, y);
    for (size_t k = 0; k + 1 < runs.size(); ++k) {
      const double bar = static_cast<double>(runs[k].second) - runs[k].first;
      const double white = static_cast<double>(runs[k + 1].first) - runs[k].second;
      if (bar >= 10 && std::abs(white / bar - gapByBar) <= 0.15) {
        bars.push_back(bar);
        blacks.push_back(static_cast<double>(runs[k + 1].second) - runs[k + 1].first);
        break;
      }
    }
  }
  // Most of the band's lines, not a few that happen to fit.
  if (bars.size() < 100) return std::nullopt;
  return RampOnPage{.black = Median(blacks), .bar = Median(bars)};
}

class ScanBitonalDeskewTone : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    ASSERT_TRUE(m_Simulator.Start());
    m_Picture = m_Root.Root() / "ramp.pgm";
    WriteRampPicture(m_Picture);
  }

  // The straight ramp sheet scanned in black and white with `args`.
  scantest::ReadBack Scan(std::vector<std::string> args, const std::string& name) {
    const simtest::RunResult loaded =
        simtest::RunSimulator({"--clear-tray", "--load=@" + m_Picture.string() + ",paper=90x130"});
    EXPECT_EQ(loaded.exitCode, 0) << loaded.output << loaded.errors;
    const fs::path folder = m_Root.Root() / "out" / name;
    fs::create_directories(folder);
    args.insert(args.end(), {"--mode", "bw", "--simplex", "--resolution", std::to_string(kDpi), "--page-size", "A6",
                             "-o", (folder / "page-%03d.png").string()});
    const isistest::ProgramRun run = isistest::RunIsisScan(args);
    EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
    const std::vector<std::string> names = scantest::Names(folder);
    if (names.size() != 1) {
      ADD_FAILURE() << "sides written: " << names.size() << "\n" << run.out;
      return {};
    }
    scantest::ReadBack back = scantest::ReadImage(folder / names.front());
    EXPECT_TRUE(back.ok) << back.problem;
    EXPECT_EQ(back.bitsPerSample, 1u);
    return back;
  }

  m470test::TestSysroot m_Root;
  simtest::SimulatorProgram m_Simulator;
  fs::path m_Picture;
};

// Each setting's cut lies well inside the ramp, so a cut at another level shows as another length;
// the two cuts agree within two levels of the ramp. The settings are apart enough that each moves
// the cut.
TEST_F(ScanBitonalDeskewTone, DeskewCutsTheGraysWhereTheDeviceCutsThem) {
  struct Setting {
    const char* brightness;
    const char* contrast;
  };
  const Setting settings[] = {{"128", "4"}, {"80", "4"}, {"200", "4"}, {"128", "1"}, {"128", "7"}, {"80", "7"}};
  std::vector<double> device;
  for (const Setting& s : settings) {
    const std::string name = std::string("b") + s.brightness + "c" + s.contrast;
    SCOPED_TRACE(name);
    const scantest::ReadBack plain = Scan({"--brightness", s.brightness, "--contrast", s.contrast}, name);
    const scantest::ReadBack deskewed =
        Scan({"--brightness", s.brightness, "--contrast", s.contrast, "--set", "4176=1"}, name + "-deskew");
    ASSERT_TRUE(plain.ok && deskewed.ok);
    const std::optional<RampOnPage> byDevice = FindRamp(plain), byDriver = FindRamp(deskewed);
    ASSERT_TRUE(byDevice) << "no line shows the bar, the gap and the ramp without deskew";
    ASSERT_TRUE(byDriver) << "no line shows the bar, the gap and the ramp with deskew";
    const double ramp = byDevice->RampLength();
    EXPECT_NEAR(byDriver->bar, byDevice->bar, 2) << "the sheet is scaled";
    EXPECT_GT(byDevice->black, 0.05 * ramp) << "the cut lies at the ramp's black end";
    EXPECT_LT(byDevice->black, 0.95 * ramp) << "the cut lies at the ramp's white end";
    EXPECT_NEAR(byDriver->black, byDevice->black, 2 * ramp / 255)
        << "the ramp is black for " << byDriver->black << " pixels with deskew, " << byDevice->black << " without";
    device.push_back(byDevice->black);
  }
  // A setting that changed nothing would hide a cut that ignores it.
  ASSERT_EQ(device.size(), std::size(settings));
  EXPECT_GT(device[1], device[0] + 10) << "a lower brightness does not darken";
  EXPECT_LT(device[2], device[0] - 10) << "a higher brightness does not lighten";
  EXPECT_GT(std::abs(device[3] - device[0]), 10) << "contrast 1 changes nothing";
  EXPECT_GT(std::abs(device[4] - device[0]), 10) << "contrast 7 changes nothing";
}

}  // namespace
