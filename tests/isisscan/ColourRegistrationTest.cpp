// The colour channels of a scan lie on one another: the simulated M-470's sensor lights red, green
// and blue one after the other in each line time, so its raw colour lines show the sheet's edges a
// third of a line apart, and the virtual scanner's colour-gap correction brings them together
// again. Measured on the edges of a blank sheet on the dark backing, through isis-scan, the
// installed driver and virtual scanner and the simulator in this process, with the correction on
// and switched off in the virtual scanner's filter key.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "host/sti/Sti.h"
#include "platform/registry/Registry.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"
#include "simulator/sensor/SensorModel.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"
#include "tests/support/TestSysroot.h"
#include "wire/ScanSettingsPages.h"

namespace {

namespace fs = std::filesystem;

// The virtual scanner's filter key, as the driver loads it (libOxaVS.so).
constexpr const char* kFilterKey = "Software\\Tarvo Electronics Inc.\\OxaVScan\\OxaVS\\Filter";

// A 90 x 130 mm sheet centred in an A6 window (105 x 148 mm) that starts at its leading edge, so
// the backing shows below its trailing edge; the middle 60 mm of its width are measured there.
constexpr double kSideMm = (105 - 90) / 2.0;
constexpr double kRegBottomMm = 130, kRegLeftMm = kSideMm + 15, kRegRightMm = kSideMm + 75;
constexpr double kEdgeSpanMm = 1.5;  // each side of an edge that the measure takes in

void SetCancelColorGap(uint32_t value) {
  using namespace platform;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kFilterKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "CancelColorGap", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// Where channel c's edge lies between lines y0 and y1 (the backing on the `dark` side, the paper on
// the other), in lines: the backing's share of the span, counted from the dark end, summed over the
// span and averaged over the columns x0..x1. A step shifted by s lines moves it by s.
double EdgeLine(const scantest::ReadBack& image, uint32_t c, uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1,
                bool darkAbove) {
  const uint32_t plateau = 3;  // lines at each end that are backing or paper only
  double total = 0;
  for (uint32_t x = x0; x < x1; ++x) {
    double dark = 0, light = 0;
    for (uint32_t i = 0; i < plateau; ++i) {
      dark += image.At(x, darkAbove ? y0 + i : y1 - 1 - i, c);
      light += image.At(x, darkAbove ? y1 - 1 - i : y0 + i, c);
    }
    dark /= plateau;
    light /= plateau;
    if (light - dark < 40) return NAN;  // no edge here
    double share = 0;
    for (uint32_t y = y0; y < y1; ++y) share += std::clamp((light - image.At(x, y, c)) / (light - dark), 0.0, 1.0);
    total += darkAbove ? y0 + share : y1 - share;
  }
  return total / (x1 - x0);
}

class ColourRegistration : public scantest::InProcessScanner {
 protected:

  // Scans one blank sheet; the files of its sides.
  std::vector<scantest::ReadBack> Scan(int dpi, bool duplex, const std::string& name) {
    const auto sheets = m470sim::scan::ParseTraySheets("blank,back=blank,paper=90x130", 1);
    EXPECT_TRUE(sheets.has_value());
    for (const auto& sheet : *sheets) m_Simulator->GetDevice().LoadSheet(sheet);
    const fs::path folder = m_Out / name;
    fs::create_directory(folder);
    std::vector<std::string> args = {"isis-scan",     "--mode", "colour", "--resolution", std::to_string(dpi),
                                     duplex ? "--duplex" : "--simplex", "--page-size", "A6", "-o",
                                     (folder / "page-%d.png").string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const auto options = isisscan::ParseScanOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(options.has_value());
    if (!options) return {};
    EXPECT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
    const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, *options);
    EXPECT_EQ(summary.exit, isisscan::kExitOk);
    std::vector<scantest::ReadBack> sides;
    for (uint32_t n = 1; n <= summary.sides; ++n) {
      sides.push_back(scantest::ReadImage(folder / isisscan::FileNameFor("page-%d.png", n)));
      EXPECT_TRUE(sides.back().ok) << sides.back().problem;
    }
    return sides;
  }

  // The lines the device read per inch along the sheet, from the window it was last given.
  double DeviceLinesPerInch() {
    const auto page = m_Simulator->GetDevice().Window(0);
    if (!page) return 0;
    const auto window = wire::DecodeWindow(*page);
    return window ? window->yResolution : 0;
  }

};

// Red's and blue's offsets from green, in lines of the file, at the sheet's trailing edge (paper to
// backing).
struct Offsets {
  double red, blue;
};

Offsets Measure(const scantest::ReadBack& image, double dpi) {
  const auto px = [dpi](double mm) { return static_cast<uint32_t>(std::lround(mm * dpi / 25.4)); };
  const uint32_t x0 = px(kRegLeftMm), x1 = px(kRegRightMm);
  Offsets o{};
  const uint32_t y0 = px(kRegBottomMm - kEdgeSpanMm), y1 = px(kRegBottomMm + kEdgeSpanMm);
  const double green = EdgeLine(image, 1, y0, y1, x0, x1, false);
  o.red = EdgeLine(image, 0, y0, y1, x0, x1, false) - green;
  o.blue = EdgeLine(image, 2, y0, y1, x0, x1, false) - green;
  return o;
}

TEST_F(ColourRegistration, RedAndBlueLieOnGreenWithTheCorrectionAndAThirdOfALineOffWithout) {
  struct Case {
    int dpi;
    bool duplex;
  };
  const Case cases[] = {{200, false}, {300, true}, {600, false}};
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi" + (c.duplex ? " duplex" : " simplex"));
    SetCancelColorGap(0);
    const std::vector<scantest::ReadBack> corrected = Scan(c.dpi, c.duplex, std::to_string(++run));
    SetCancelColorGap(1);
    const std::vector<scantest::ReadBack> raw = Scan(c.dpi, c.duplex, std::to_string(++run));
    ASSERT_EQ(corrected.size(), c.duplex ? 2u : 1u);
    ASSERT_EQ(raw.size(), corrected.size());
    // The lag in lines of the file: the device's lines, converted to the resolution asked for.
    const double deviceDpi = DeviceLinesPerInch();
    ASSERT_GT(deviceDpi, 0);
    const double lag = m470sim::sensor::kColourLagLines[1] * c.dpi / deviceDpi;
    for (size_t side = 0; side < corrected.size(); ++side) {
      SCOPED_TRACE(side == 0 ? "front" : "back");
      ASSERT_TRUE(corrected[side].ok);
      ASSERT_TRUE(raw[side].ok);
      // The tone curve bends the falling edge's profile, which moves its measure by up to a tenth
      // of a line and scales the lag a little (a rising edge would move it the other way, but
      // without a margin the window shows no backing above the sheet).
      const Offsets on = Measure(corrected[side], c.dpi);
      const Offsets off = Measure(raw[side], c.dpi);
      EXPECT_NEAR(on.red, 0, 0.1);
      EXPECT_NEAR(on.blue, 0, 0.1);
      // Without the correction red shows the sheet a third of a line before green, blue a third
      // after; the device's sRGB correction mixes a fifth of green into red and a little of red
      // and blue into green.
      EXPECT_NEAR(off.red - on.red, 0.72 * lag, 0.25 * lag);
      EXPECT_NEAR(off.blue - on.blue, -lag, 0.25 * lag);
    }
  }
  SetCancelColorGap(0);
}

}  // namespace
