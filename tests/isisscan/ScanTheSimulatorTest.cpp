// isis-scan against the simulated M-470 through the real driver and virtual scanner: in this
// process (the still-image stand-in given a simulator the test loads) and over the simulator
// program's socket (isis-scan and m470-simulator run as a person runs them).
#include <elf.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "host/sti/Sti.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/time/Clock.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/ElfNeeds.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFixtures.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using isisscan::BatchSummary;
using isisscan::ScanOptions;

using scantest::Names;

ScanOptions Options(std::vector<std::string> args) {
  const auto options = scantest::ParseCommandLine(std::move(args));
  EXPECT_TRUE(options.has_value());
  return options.value_or(ScanOptions{});
}

// ---- in this process ----

class ScanInProcess : public scantest::InProcessScanner {
 protected:
  BatchSummary Scan(std::vector<std::string> args, const std::function<void(uint32_t)>& afterSide = {}) {
    const ScanOptions options = Options(std::move(args));
    EXPECT_TRUE(isisscan::ApplySettings(m_Host, options.settings, false));
    return isisscan::ScanBatch(m_Host, options, afterSide);
  }
  // After a batch that ended early, a new one of two sheets, with `args` but for the output pattern
  // (the last argument), scans normally into folder/again.
  void ExpectANewBatchWorks(const fs::path& folder, std::vector<std::string> args) {
    Device().ClearTray();
    Load("text,sheets=2,paper=a6");
    const fs::path again = folder / "again";
    fs::create_directory(again);
    args.back() = (again / "page-%03d.png").string();
    EXPECT_EQ(Scan(args).exit, isisscan::kExitOk);
    EXPECT_EQ(Names(again).size(), 2u);
  }

};

TEST_F(ScanInProcess, AnEmptyTrayEndsTheBatchAsAnEmptyFeeder) {
  const BatchSummary summary = Scan({"-o", (m_Out / "page-%03d.tif").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitEmptyFeeder);
  EXPECT_TRUE(Names(m_Out).empty());
}

TEST_F(ScanInProcess, AHostileFirstNameFeedsNoSheet) {
  Load("text,sheets=2");
  fs::create_symlink(m_Root.Root() / "elsewhere", m_Out / "page-001.tif");
  const BatchSummary summary = Scan({"--mode", "gray", "-o", (m_Out / "page-%03d.tif").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOutput);
  EXPECT_EQ(Device().PagesFed(), 0u);
  EXPECT_EQ(Device().SheetsInTray(), 2u);
  EXPECT_FALSE(fs::exists(m_Root.Root() / "elsewhere"));
}

// Scanning ahead, the driver feeds sheets before their sides are asked for: a refused name of a
// later side is refused before the first sheet moves, and nothing is written.
TEST_F(ScanInProcess, ScanningAheadARefusedLaterNameFeedsNoSheet) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& at)> make;
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"an existing file", [](const fs::path& at) { std::ofstream(at) << "keep"; }, {}},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }, {"--overwrite"}},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, {}},
      {"a link", [this](const fs::path& at) { fs::create_symlink(m_Root.Root() / "elsewhere", at); }, {"--overwrite"}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = m_Out / std::to_string(++run);
    fs::create_directory(folder);
    c.make(folder / "page-003.tif");
    Device().ClearTray();
    Load("text,sheets=4,paper=a6");
    std::vector<std::string> args = {"--mode", "gray", "--resolution", "150", "--page-size", "A6",
                                     "--set", "ScanAhead=1", "-o", (folder / "page-%03d.tif").string()};
    args.insert(args.end(), c.more.begin(), c.more.end());
    ::testing::internal::CaptureStderr();
    const BatchSummary summary = Scan(args);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(summary.exit, isisscan::kExitOutput) << said;
    EXPECT_NE(said.find("page 3 cannot be written to"), std::string::npos) << said;
    EXPECT_EQ(Device().PagesFed(), 0u);
    EXPECT_EQ(Device().SheetsInTray(), 4u);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"page-003.tif"});
  }
  EXPECT_FALSE(fs::exists(m_Root.Root() / "elsewhere"));
  // With a side limit before the refused name, the batch runs.
  Device().ClearTray();
  Load("text,sheets=2,paper=a6");
  EXPECT_EQ(Scan({"--mode", "gray", "--resolution", "150", "--page-size", "A6", "--set", "ScanAhead=1", "--pages",
                  "2", "-o", (m_Out / "1" / "page-%03d.tif").string()})
                .exit,
            isisscan::kExitOk);
  EXPECT_EQ(Names(m_Out / "1").size(), 3u);
}

// Scanning ahead with a side limit, the scanner feeds the sheets of those sides and no more: a sheet
// fed past the limit would be lost, read by no one. The batch's own limit is put back afterwards.
TEST_F(ScanInProcess, ScanningAheadTheSideLimitFeedsNoSheetPastIt) {
  struct Case {
    const char* sides;
    bool duplex;
    uint32_t fed;
  };
  const Case cases[] = {{"2", false, 2}, {"3", true, 2}, {"1", true, 1}};
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sides) + (c.duplex ? " duplex" : " simplex"));
    Device().ClearTray();
    Load("text,sheets=5,paper=a6");
    const fs::path folder = m_Out / std::to_string(++run);
    fs::create_directory(folder);
    const BatchSummary summary =
        Scan({"--mode", "gray", "--resolution", "150", "--page-size", "A6", c.duplex ? "--duplex" : "--simplex",
              "--set", "ScanAhead=1", "--pages", c.sides, "-o", (folder / "page-%03d.tif").string()});
    EXPECT_EQ(summary.exit, isisscan::kExitOk);
    EXPECT_EQ(summary.sides, static_cast<uint32_t>(std::stoi(c.sides)));
    EXPECT_EQ(Device().SheetsInTray(), 5u - c.fed);
    int32_t kept = -1;
    ASSERT_GE(m_Host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(1404), reinterpret_cast<intptr_t>(&kept)), 0);
    EXPECT_EQ(kept, 0) << "ScanAheadMaxPages is not put back";
  }
}

TEST_F(ScanInProcess, GrayAndColourSimplexAndDuplexBecomeFilesOfTheAnnouncedGeometry) {
  struct Case {
    const char* mode;
    int dpi;
    bool duplex;
    const char* extension;
  };
  const Case cases[] = {
      {"gray", 150, false, "tif"}, {"colour", 200, true, "png"}, {"gray", 300, true, "jpg"},
      {"colour", 600, false, "tif"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.dpi) + (c.duplex ? " duplex" : " simplex"));
    const fs::path folder = m_Out / std::to_string(++run);
    fs::create_directory(folder);
    Load("colour,back=text,paper=a6");
    Load("text,skew=3,paper=a6");
    const BatchSummary summary =
        Scan({"--mode", c.mode, "--resolution", std::to_string(c.dpi), c.duplex ? "--duplex" : "--simplex",
              "--page-size", "A6", "-o", (folder / (std::string("page-%03d.") + c.extension)).string()});
    EXPECT_EQ(summary.exit, isisscan::kExitOk);
    EXPECT_EQ(summary.sides, c.duplex ? 4u : 2u);
    for (uint32_t n = 1; n <= summary.sides; ++n) {
      const scantest::ReadBack back =
          scantest::ReadImage(folder / isisscan::FileNameFor(std::string("page-%03d.") + c.extension, n));
      ASSERT_TRUE(back.ok) << back.problem;
      EXPECT_NEAR(back.width, 105.0 / 25.4 * c.dpi, 8);
      EXPECT_NEAR(back.xResolution, c.dpi, 0.01);
      EXPECT_EQ(back.samplesPerPixel, std::string(c.mode) == "colour" ? 3u : 1u);
      // The middle of the sheet is text on paper: ink strokes with light paper between them.
      uint32_t lightest = 0;
      for (int d = 0; d < c.dpi / 10; ++d) {
        lightest = std::max<uint32_t>(lightest, back.At(back.width / 2 + d, back.length / 2));
      }
      EXPECT_GT(lightest, 150u);
    }
  }
}

TEST_F(ScanInProcess, AJamOrADoubleFeedKeepsThePagesBeforeItAndTheNextBatchWorks) {
  struct Case {
    const char* what;
    m470sim::scan::ScanScript script;
  };
  const Case cases[] = {
      {"jam in the second page", {.jamPage = 2, .jamAfterBytes = 10000}},
      {"double feed at the second page", {.doubleFeedPage = 2}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = m_Out / std::to_string(++run);
    fs::create_directory(folder);
    Device().ClearTray();
    Load("text,sheets=3,paper=a6");
    Device().SetScanScript(c.script);
    const std::vector<std::string> args = {"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o",
                                           (folder / "page-%03d.png").string()};
    const BatchSummary summary = Scan(args);
    EXPECT_EQ(summary.exit, isisscan::kExitError);
    EXPECT_EQ(summary.sides, 1u);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"page-001.png"});
    EXPECT_TRUE(scantest::ReadImage(folder / "page-001.png").ok);

    Device().SetScanScript({});
    ExpectANewBatchWorks(folder, args);
  }
}

// The colour test sheet (patches and a gray wedge at known places) of 90 x 130 mm, lying centred
// across the feeder at the start of an A6 window: where its parts must show on each side.
namespace sample {
constexpr double kWindowWidthMm = 105, kPaperWidthMm = 90, kPaperLengthMm = 130;
constexpr double kLeftMm = (kWindowWidthMm - kPaperWidthMm) / 2, kTopMm = 0;
// Middles of the patches and wedge steps that lie whole on the sheet, from its left-top corner.
struct Spot {
  const char* what;
  double xMm, yMm;
  uint8_t r, g, b;
};
constexpr Spot kPatches[] = {
    {.what = "red patch", .xMm = 32.5, .yMm = 27.5, .r = 210, .g = 40, .b = 40},
    {.what = "green patch", .xMm = 60.5, .yMm = 27.5, .r = 40, .g = 160, .b = 60},
};
constexpr Spot kSteps[] = {
    {.what = "wedge step 1", .xMm = 30, .yMm = 45, .r = 20, .g = 20, .b = 20},
    {.what = "wedge step 2", .xMm = 50, .yMm = 45, .r = 50, .g = 50, .b = 50},
    {.what = "wedge step 3", .xMm = 70, .yMm = 45, .r = 80, .g = 80, .b = 80},
};
constexpr uint8_t kPaper = 235, kBacking = 40;

struct Scanned {
  const scantest::ReadBack& back;
  double dpi;
  double Px(double mm) const { return mm * dpi / 25.4; }
  // The mean luma of a square of `sideMm` about a point of the window (0 black).
  double Luma(double xMm, double yMm, double sideMm = 2) const {
    const auto x0 = static_cast<uint32_t>(Px(xMm - sideMm / 2)), x1 = static_cast<uint32_t>(Px(xMm + sideMm / 2));
    const auto y0 = static_cast<uint32_t>(Px(yMm - sideMm / 2)), y1 = static_cast<uint32_t>(Px(yMm + sideMm / 2));
    double sum = 0;
    uint32_t n = 0;
    for (uint32_t y = y0; y < y1 && y < back.length; ++y) {
      for (uint32_t x = x0; x < x1 && x < back.width; ++x, ++n) {
        sum += back.samplesPerPixel == 3
                   ? 0.299 * back.At(x, y, 0) + 0.587 * back.At(x, y, 1) + 0.114 * back.At(x, y, 2)
                   : back.At(x, y);
      }
    }
    return n ? sum / n : -1;
  }
  // Where the sheet's edge lies along a line of the window, in pixels from its start: the first
  // pixel past the middle of backing and paper, walking from `fromMm` towards `toMm`.
  double Edge(bool across, double atMm, double fromMm, double toMm, double threshold) const {
    const double step = fromMm < toMm ? 1 : -1;
    for (double p = Px(fromMm); step * (p - Px(toMm)) < 0; p += step) {
      const auto i = static_cast<uint32_t>(p), at = static_cast<uint32_t>(Px(atMm));
      const uint32_t x = across ? i : at, y = across ? at : i;
      if (x >= back.width || y >= back.length) continue;
      const double v = back.samplesPerPixel == 3 ? (back.At(x, y, 0) + back.At(x, y, 1) + back.At(x, y, 2)) / 3.0
                                                 : back.At(x, y);
      if (v > threshold) return step > 0 ? p : p + 1;
    }
    return -1;
  }
};
}  // namespace sample

class ScanTheSampleSheet : public ScanInProcess {
 protected:
  struct Case {
    const char* mode;
    int dpi;
    bool duplex;
    const char* extension;
  };
  static constexpr Case kCases[] = {
      {"gray", 150, false, "tif"}, {"colour", 200, true, "png"}, {"gray", 300, true, "jpg"},
      {"colour", 600, false, "tif"},
  };
  // Each side of each case, read back, to `check`.
  void ForEachSide(const std::function<void(const sample::Scanned&, bool colour)>& check) {
    int run = 0;
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.dpi) + (c.duplex ? " duplex" : " simplex"));
      const fs::path folder = m_Out / std::to_string(++run);
      fs::create_directory(folder);
      Device().ClearTray();
      Load("colour,back=colour,paper=90x130");
      const std::string pattern = std::string("page-%03d.") + c.extension;
      const BatchSummary summary =
          Scan({"--mode", c.mode, "--resolution", std::to_string(c.dpi), c.duplex ? "--duplex" : "--simplex",
                "--page-size", "A6", "-o", (folder / pattern).string()});
      ASSERT_EQ(summary.exit, isisscan::kExitOk);
      ASSERT_EQ(summary.sides, c.duplex ? 2u : 1u);
      for (uint32_t n = 1; n <= summary.sides; ++n) {
        SCOPED_TRACE(n == 1 ? "front" : "back");
        const scantest::ReadBack back = scantest::ReadImage(folder / isisscan::FileNameFor(pattern, n));
        ASSERT_TRUE(back.ok) << back.problem;
        ASSERT_NEAR(back.xResolution, c.dpi, 0.01);
        check(sample::Scanned{back, static_cast<double>(c.dpi)}, std::string(c.mode) == "colour");
      }
    }
  }
};

// The sheet's four edges, and so its corners, lie where the tray put it, within a pixel or two of
// the resolution; its size is the paper's.
TEST_F(ScanTheSampleSheet, TheSheetsCornersLieWhereTheTrayPutIt) {
  using namespace sample;
  ForEachSide([](const Scanned& s, bool) {
    const double backing = s.Luma(kLeftMm / 2, kTopMm + kPaperLengthMm / 2, 1);
    const double paper = s.Luma(kLeftMm + 5, kTopMm + 5, 2);
    ASSERT_GT(paper - backing, 30) << "the sheet does not stand out from the backing";
    const double threshold = (backing + paper) / 2;
    const double middleX = kLeftMm + kPaperWidthMm / 2, middleY = kTopMm + kPaperLengthMm / 2;
    const double tolerance = 2 + s.dpi / 300;
    const double right = kLeftMm + kPaperWidthMm, bottom = kTopMm + kPaperLengthMm;
    // Along the middle lines and along lines 3 mm inside each corner.
    for (const double y : {middleY, kTopMm + 3, bottom - 3}) {
      EXPECT_NEAR(s.Edge(true, y, 0, middleX, threshold), s.Px(kLeftMm), tolerance) << "left edge at " << y << " mm";
      EXPECT_NEAR(s.Edge(true, y, kWindowWidthMm - 0.5, middleX, threshold), s.Px(right), tolerance)
          << "right edge at " << y << " mm";
    }
    for (const double x : {middleX, kLeftMm + 3, right - 3}) {
      EXPECT_NEAR(s.Edge(false, x, 0, middleY, threshold), s.Px(kTopMm), tolerance) << "top edge at " << x << " mm";
      EXPECT_NEAR(s.Edge(false, x, bottom + 8, middleY, threshold), s.Px(bottom), tolerance)
          << "bottom edge at " << x << " mm";
    }
  });
}

// The level a page level comes out at through the device's default tone curve (brightness and
// contrast in the middle): 290 x v^(1/1.2) + 8 for gray, 345 x v^(1/2.2) - 55 per colour channel.
double Toned(double level, bool colour) {
  const double v = level / 255;
  const double out = colour ? 345 * std::pow(v, 1 / 2.2) - 55 : 290 * std::pow(v, 1 / 1.2) + 8;
  return std::clamp(out, 0.0, 255.0);
}

// The gray wedge and the colour patches keep their levels, through the default tone curve, within a
// tolerance: the tone chain neither washes the page out nor swaps its colours.
// A colour page's channels after the device's sRGB correction (coefficients in 1/1024) and its tone
// curve.
std::array<double, 3> TonedColour(const sample::Spot& spot) {
  constexpr double kToSRGB[3][3] = {{807, 204, 11}, {36, 1005, -18}, {64, -55, 1013}};
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c) {
    const double corrected =
        (kToSRGB[c][0] * spot.r + kToSRGB[c][1] * spot.g + kToSRGB[c][2] * spot.b) / 1024;
    out[c] = Toned(std::clamp(corrected, 0.0, 255.0), true);
  }
  return out;
}

TEST_F(ScanTheSampleSheet, TheWedgeAndThePatchesKeepTheirLevels) {
  using namespace sample;
  constexpr double kTolerance = 25;
  ForEachSide([](const Scanned& s, bool colour) {
    // A gray window reads the three channels as one; a colour window tones each channel.
    const auto luma = [colour](const Spot& spot) {
      if (!colour) return Toned(0.299 * spot.r + 0.587 * spot.g + 0.114 * spot.b, false);
      const std::array<double, 3> rgb = TonedColour(spot);
      return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
    };
    EXPECT_NEAR(s.Luma(kLeftMm / 2, kTopMm + kPaperLengthMm / 2, 1), Toned(kBacking, colour), kTolerance) << "backing";
    EXPECT_NEAR(s.Luma(kLeftMm + 5, kTopMm + 5), Toned(kPaper, colour), kTolerance) << "paper";
    double previous = -1;
    for (const Spot& step : kSteps) {
      const double level = s.Luma(kLeftMm + step.xMm, kTopMm + step.yMm);
      EXPECT_NEAR(level, luma(step), kTolerance) << step.what;
      EXPECT_GT(level, previous) << step.what;
      previous = level;
    }
    for (const Spot& patch : kPatches) {
      EXPECT_NEAR(s.Luma(kLeftMm + patch.xMm, kTopMm + patch.yMm), luma(patch), kTolerance) << patch.what;
      if (!colour) continue;
      const auto x = static_cast<uint32_t>(s.Px(kLeftMm + patch.xMm)), y = static_cast<uint32_t>(s.Px(kTopMm + patch.yMm));
      const std::array<double, 3> rgb = TonedColour(patch);
      EXPECT_NEAR(s.back.At(x, y, 0), rgb[0], kTolerance) << patch.what << " red";
      EXPECT_NEAR(s.back.At(x, y, 1), rgb[1], kTolerance) << patch.what << " green";
      EXPECT_NEAR(s.back.At(x, y, 2), rgb[2], kTolerance) << patch.what << " blue";
    }
  });
}

// Faults at the second sheet and the application's cancel after the first side: each ends the
// batch as the user is told, keeps the side before it whole, and the next batch works.
TEST_F(ScanInProcess, EndingsMidBatchKeepThePagesBeforeThemAndTheNextBatchWorks) {
  struct Case {
    const char* what;
    std::function<void(m470sim::Device&)> arm;    // before the batch
    std::function<void(m470sim::Device&)> clear;  // before the next batch
    isisscan::ExitCode exit;
    const char* said;  // on the error output
  };
  const Case cases[] = {
      {"the device is not ready", [](m470sim::Device& d) { d.SetScanScript({.notReadyPage = 2}); },
       [](m470sim::Device& d) { d.SetScanScript({}); }, isisscan::kExitError, "page 2: the driver reports error -"},
      {"a hardware error", [](m470sim::Device& d) { d.SetScanScript({.hardwareErrorPage = 2}); },
       [](m470sim::Device& d) { d.SetScanScript({}); }, isisscan::kExitError, "page 2: the driver reports error -"},
      {"the application cancels", [](m470sim::Device&) {},
       [](m470sim::Device&) { isisscan::g_StopRequested = false; }, isisscan::kExitCancelled, ""},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = m_Out / std::to_string(++run);
    fs::create_directory(folder);
    Device().ClearTray();
    Load("text,sheets=6,paper=a6");
    const std::vector<std::string> args = {"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o",
                                           (folder / "page-%03d.png").string()};
    ::testing::internal::CaptureStderr();
    c.arm(Device());
    const bool cancel = c.exit == isisscan::kExitCancelled;
    const BatchSummary summary = Scan(args, [&](uint32_t side) {
      if (side == 1 && cancel) isisscan::g_StopRequested = true;
    });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(summary.exit, c.exit) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // A code and its text, never a packed result or an empty text.
    if (c.exit == isisscan::kExitError) {
      EXPECT_EQ(said.find("error -4996: error"), std::string::npos) << said;
      EXPECT_EQ(said.find(": \n"), std::string::npos) << said;
    }
    EXPECT_EQ(summary.sides, 1u);
    EXPECT_GT(Device().SheetsInTray(), 0u);
    const std::vector<std::string> names = Names(folder);
    EXPECT_EQ(names.size(), summary.sides);
    for (const std::string& name : names) EXPECT_TRUE(scantest::ReadImage(folder / name).ok) << name;

    c.clear(Device());
    ExpectANewBatchWorks(folder, args);
  }
}

// How long the virtual scanner waits for the device to get ready for the next sheet.
void SetNextReadyTimeLimit(platform::DWORD milliseconds) {
  platform::HKEY general = nullptr;
  ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER,
                                      "Software\\Tarvo Electronics Inc.\\OxaVScan\\OxaVS\\General", 0, nullptr,
                                      platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS, nullptr, &general,
                                      nullptr),
            platform::ERROR_SUCCESS);
  EXPECT_EQ(platform::registry::SetDword(general, "ScannerNextReadyTimeLimit", milliseconds), platform::ERROR_SUCCESS);
  platform::RegCloseKey(general);
}

int ReadinessPolls(m470sim::Device& device) {
  int polls = 0;
  for (const m470sim::ReceivedCommand& c : device.Received()) polls += c.cdb[0] == 0x28 && c.cdb[2] == 0x9C;
  return polls;
}

// A device that stays not ready after its first sheet: the virtual scanner waits for it as long as
// its registry says, keeps the sheet it read whole, and the batch ends with the device's state, not
// a double feed the device never reported.
TEST_F(ScanInProcess, ADeviceThatStaysNotReadyAfterASheetKeepsItAndSaysNotReady) {
  SetNextReadyTimeLimit(1000);
  Load("text,sheets=3,paper=a6");
  Device().SetScanScript({.neverReadyAfterPage = 1});
  const std::vector<std::string> args = {"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o",
                                         (m_Out / "page-%03d.png").string()};
  ::testing::internal::CaptureStderr();
  const BatchSummary summary = Scan(args);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(summary.exit, isisscan::kExitError) << said;
  EXPECT_NE(said.find("page 2: the driver reports error -4400: "), std::string::npos) << said;
  EXPECT_EQ(said.find("-4619"), std::string::npos) << said;
  EXPECT_EQ(summary.sides, 1u);
  EXPECT_EQ(Names(m_Out), std::vector<std::string>{"page-001.png"});
  EXPECT_TRUE(scantest::ReadImage(m_Out / "page-001.png").ok);

  Device().SetScanScript({});
  ExpectANewBatchWorks(m_Out, args);
}

// Ctrl-C while the device stays not ready: the wait for the next sheet ends on the application's
// cancel, long before the readiness limit (polls 100 ms apart), and the batch ends as cancelled.
TEST_F(ScanInProcess, TheApplicationsCancelEndsTheWaitForADeviceThatStaysNotReady) {
  constexpr int kLimitMs = 30000, kPollMs = 100;
  SetNextReadyTimeLimit(kLimitMs);
  Load("text,sheets=3,paper=a6");
  Device().SetScanScript({.neverReadyAfterPage = 1});
  const std::vector<std::string> args = {"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o",
                                         (m_Out / "page-%03d.png").string()};
  // The user presses Ctrl-C once the scanner waits for the device to get ready.
  std::atomic<bool> scanned{false};
  std::thread user([&] {
    while (!scanned.load() && ReadinessPolls(Device()) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    isisscan::g_StopRequested = true;
  });
  ::testing::internal::CaptureStderr();
  const BatchSummary summary = Scan(args);
  const std::string said = ::testing::internal::GetCapturedStderr();
  scanned = true;
  user.join();
  isisscan::g_StopRequested = false;
  EXPECT_EQ(summary.exit, isisscan::kExitCancelled) << said;
  EXPECT_LT(ReadinessPolls(Device()), kLimitMs / kPollMs / 3) << "the wait went on after the cancel";
  for (const std::string& name : Names(m_Out)) EXPECT_TRUE(scantest::ReadImage(m_Out / name).ok) << name;

  Device().SetScanScript({});
  ExpectANewBatchWorks(m_Out, args);
}

// The stop key on the panel, pressed while the first side is being saved: the driver reads the
// panel at a later page start and stops the device, which feeds no further sheet. The batch ends
// normally with the rest left in the tray, and every sheet that was fed is saved whole. Colour
// above 300 dpi keeps the virtual scanner at most two pages ahead, so the feeder is still running
// when the stop reaches it.
TEST_F(ScanInProcess, TheStopKeyEndsTheBatchNormallyWithTheRestLeftInTheTray) {
  constexpr uint32_t kSheets = 20;
  Load("text,sheets=20,paper=a6");
  bool pressed = false;
  const BatchSummary summary =
      Scan({"--mode", "colour", "--resolution", "400", "--simplex", "--page-size", "A6", "--set", "ScanAhead=1", "-o",
            (m_Out / "page-%03d.tif").string()},
           [&](uint32_t side) {
             if (side != 1) return;
             pressed = Device().PressButton(m470sim::PanelKey::Stop);
             // The driver reads the panel at most once a second.
             std::this_thread::sleep_for(std::chrono::milliseconds(1100));
           });
  ASSERT_TRUE(pressed);
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  EXPECT_GE(Device().StopBatchRequests(), 1u);
  EXPECT_LT(summary.sides, kSheets);
  EXPECT_EQ(Device().SheetsInTray(), kSheets - summary.sides);
  const std::vector<std::string> names = Names(m_Out);
  EXPECT_EQ(names.size(), summary.sides);
  for (const std::string& name : names) EXPECT_TRUE(scantest::ReadImage(m_Out / name).ok) << name;

  ExpectANewBatchWorks(m_Out, {"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o", ""});
}

TEST_F(ScanInProcess, ErrorsOfTheVirtualScannerPrintTheirCodeAndText) {
  for (const int32_t code : {-4996, -4997, -4999}) {
    SCOPED_TRACE(code);
    for (const int32_t result : {code, IsisErrorResult(code, 0x1234)}) {
      const std::string text = isisscan::DriverErrorText(m_Host, result);
      EXPECT_EQ(text.rfind("error " + std::to_string(code) + ": ", 0), 0u) << text;
      EXPECT_EQ(text.find("error " + std::to_string(result)), result == code ? 0u : std::string::npos) << text;
      EXPECT_GT(text.size(), std::string("error -4996: ").size() + 10) << text;
    }
  }
}

// Every side's end reaches the application: the filter thread hands the driver's LastPageSide on,
// 0 after the front and 1 after the back of a duplex sheet.
TEST_F(ScanInProcess, EachSideTellsTheApplicationWhichSideItWas) {
  constexpr uint16_t kLastPageSide = 1791;
  Load("text,sheets=2,paper=a6");
  auto told = [&] {
    std::vector<intptr_t> values;
    for (const isis::NextModule::Message& m : m_Host.Next().Messages()) {
      if (m.message == ZIZ_TAG_SET_LONG && static_cast<uint16_t>(m.arg1) == kLastPageSide) values.push_back(m.arg2);
    }
    return values;
  };
  std::vector<std::vector<intptr_t>> afterEachSide;
  const BatchSummary summary =
      Scan({"--mode", "gray", "--resolution", "150", "--duplex", "--page-size", "A6", "-o",
            (m_Out / "page-%03d.png").string()},
           [&](uint32_t) { afterEachSide.push_back(told()); });
  ASSERT_EQ(summary.exit, isisscan::kExitOk);
  ASSERT_EQ(summary.sides, 4u);
  const std::vector<std::vector<intptr_t>> expected = {{0}, {0, 1}, {0, 1, 0}, {0, 1, 0, 1}};
  EXPECT_EQ(afterEachSide, expected);
}

// Page-type detection needs page work the driver does not have yet, and a scan orientation other
// than upright is one this model does not take (the page is turned by DataOrientation): each offers
// the one value it can do (off, upright) alone, and any other is refused when it is set, by number
// and as isis-scan sets it (text), with the code that says so; that value is taken, and a batch
// after the refusals scans as before.
TEST_F(ScanInProcess, OptionsWithoutTheirPageWorkAreRefusedWhenSet) {
  struct Case {
    const char* what;
    uint16_t number;
    int32_t only;     // the value the driver can do
    int32_t refused;  // one it cannot
  };
  const Case cases[] = {{"ScanOrientation 90", 275, 1, 2},
                        {"ScanOrientation 180", 275, 1, 3},
                        {"ScanOrientation 270", 275, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int16_t choices = 0;
    int32_t only = -1;
    EXPECT_GE(m_Host.Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(c.number), reinterpret_cast<intptr_t>(&choices)), 0);
    EXPECT_GE(m_Host.Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(c.number), reinterpret_cast<intptr_t>(&only)), 0);
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(only, c.only);
    const int32_t asLong = m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(c.number), c.refused);
    EXPECT_EQ(IsisErrorCode(asLong), ERR_TAG_NOT_FOUND);
    EXPECT_EQ(isisscan::DriverErrorText(m_Host, asLong), "error -4502: The driver does not support this setting.");
    const std::string refusedText = std::to_string(c.refused);
    EXPECT_EQ(IsisErrorCode(m_Host.Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(c.number),
                                        reinterpret_cast<intptr_t>(refusedText.c_str()))),
              ERR_TAG_NOT_FOUND);
    int32_t value = -1;
    EXPECT_GE(m_Host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(c.number), reinterpret_cast<intptr_t>(&value)), 0);
    EXPECT_EQ(value, c.only);
    const std::string onlyText = std::to_string(c.only);
    EXPECT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(c.number), c.only), 0);
    EXPECT_GE(m_Host.Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(c.number), reinterpret_cast<intptr_t>(onlyText.c_str())),
              0);
  }
  const ScanOptions refused = Options({"--set", "4176=1", "--set", "5792=1"});
  EXPECT_FALSE(isisscan::ApplySettings(m_Host, refused.settings, false));
  Load("text,sheets=2,paper=a6");
  const BatchSummary summary =
      Scan({"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o", (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  EXPECT_EQ(summary.sides, 2u);
}

// The text-enhancement modes: the M-470 offers its own binariser (0) and advanced II (3); the
// others (high-speed is a way of reading this model has not) and values beyond the list are refused
// when set, as a long and as text, and the mode keeps what it was.
TEST_F(ScanInProcess, TextEnhancedModesTheModelDoesNotOfferAreRefusedWhenSet) {
  constexpr uint16_t kMode = 1848;
  struct Case {
    int32_t mode;
    bool taken;
    int32_t reads;
  };
  const Case cases[] = {{0, true, 0}, {1, false, 0}, {2, false, 0}, {3, true, 3}, {4, false, 3}, {5, false, 3},
                        {-1, false, 3}};
  ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(4880), 1), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const int32_t asLong = m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kMode), c.mode);
    const std::string text = std::to_string(c.mode);
    const int32_t asText =
        m_Host.Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(kMode), reinterpret_cast<intptr_t>(text.c_str()));
    if (c.taken) {
      EXPECT_GE(asLong, 0);
      EXPECT_GE(asText, 0);
    } else {
      EXPECT_EQ(IsisErrorCode(asLong), ERR_BAD_ARGUMENT);
      EXPECT_EQ(IsisErrorCode(asText), ERR_BAD_ARGUMENT);
    }
    int32_t value = -1;
    EXPECT_GE(m_Host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(kMode), reinterpret_cast<intptr_t>(&value)), 0);
    EXPECT_EQ(value, c.reads);
  }
  ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kMode), 3), 0);
  Load("letter,paper=a6");
  const BatchSummary summary =
      Scan({"--mode", "bw", "--resolution", "150", "--page-size", "A6", "-o", (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(summary.exit, isisscan::kExitOk);
  EXPECT_EQ(summary.sides, 1u);
}

// The M-470 offers no margin: a margin asked for is refused when it is set, and the page scanned
// after it is the A6 area alone.
TEST_F(ScanInProcess, AMarginIsRefusedAndThePageIsScannedWithoutOne) {
  constexpr int kDpi = 150;
  const uint32_t a6Width = 620, a6Length = 874;  // the A6 area at 150 dpi, as the driver cuts it
  int run = 0;
  for (const int32_t mm : {5, -3}) {
    SCOPED_TRACE(mm);
    const fs::path folder = m_Out / std::to_string(++run);
    fs::create_directory(folder);
    Device().ClearTray();
    Load("text,paper=a6");
    const std::vector<std::string> page = {"--mode", "gray", "--resolution", std::to_string(kDpi), "--page-size", "A6",
                                           "-o", (folder / "page-%03d.png").string()};
    std::vector<std::string> withMargin = page;
    withMargin.insert(withMargin.begin(), {"--set", "5316=1", "--set", "5317=" + std::to_string(mm)});
    EXPECT_FALSE(isisscan::ApplySettings(m_Host, Options(withMargin).settings, false));
    EXPECT_TRUE(Names(folder).empty());
    const BatchSummary summary = Scan(page);
    ASSERT_EQ(summary.exit, isisscan::kExitOk);
    ASSERT_EQ(summary.sides, 1u);
    const scantest::ReadBack back = scantest::ReadImage(folder / "page-001.png");
    ASSERT_TRUE(back.ok) << back.problem;
    EXPECT_EQ(back.width, a6Width);
    EXPECT_EQ(back.length, a6Length);
  }
}

// ---- over the simulator program's socket ----

class ScanOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    m_Out = m_Root.Root() / "out";
    fs::create_directory(m_Out);
  }
  // The sheets in the tray, as the program tells them after a blank sheet is added.
  std::string TrayAndOneMore() { return simtest::RunSimulator({"--load=blank"}).output; }

  m470test::TestSysroot m_Root;
  fs::path m_Out;
  simtest::SimulatorProgram m_Simulator;
};

TEST_F(ScanOverSocket, AnEmptyTraySaysSoWithItsOwnExitStatus) {
  ASSERT_TRUE(m_Simulator.Start());
  const isistest::ProgramRun run = isistest::RunIsisScan({"-o", (m_Out / "page-%03d.tif").string()});
  EXPECT_EQ(run.exitCode, isisscan::kExitEmptyFeeder) << run.out;
  EXPECT_TRUE(isistest::Has(run, "the feeder is empty, nothing scanned")) << run.out;
}

// The libraries of the file writers are opened by the first page that needs them, and the
// simulator's picture reader, linked into the still-image layer every scanning process loads,
// opens its PNG library (and the compression library under it) at the first picture: a batch that
// writes no page and draws no picture loads none of them at its start, whatever the files it would
// have written.
TEST_F(ScanOverSocket, AnEmptyTrayLoadsNoLibraryOfTheFileWritersOrThePictureReader) {
  ASSERT_TRUE(m_Simulator.Start());
  for (const char* pattern : {"page-%03d.tif", "page-%03d.png", "page-%03d.jpg"}) {
    SCOPED_TRACE(pattern);
    m470test::ScopedEnvironment environment;
    // The loader names each object it maps.
    environment.Set("LD_DEBUG", "files");
    const isistest::ProgramRun run = isistest::RunIsisScan({"-o", (m_Out / pattern).string()});
    EXPECT_EQ(run.exitCode, isisscan::kExitEmptyFeeder) << run.out;
    ASSERT_TRUE(isistest::Has(run, "file=libsti.so")) << "the loader did not say what it mapped";
    for (const char* library : {"file=libtiff", "file=libjpeg", "file=libdeflate", "file=libpng", "file=libz."}) {
      EXPECT_FALSE(isistest::Has(run, library)) << library;
    }
  }
}

// The loader relocates every library of ours a batch loads, at every start: their relative
// relocations are packed, so that it reads a few pages of them instead of a list longer than the
// data it relocates.
TEST_F(ScanOverSocket, TheLibrariesOfOursAnEmptyTrayLoadsHaveTheirRelativeRelocationsPacked) {
  ASSERT_TRUE(m_Simulator.Start());
  m470test::ScopedEnvironment environment;
  // The loader names each object whose initialisers it runs, by its path.
  environment.Set("LD_DEBUG", "libs");
  const isistest::ProgramRun run = isistest::RunIsisScan({"-o", (m_Out / "page-%03d.tif").string()});
  EXPECT_EQ(run.exitCode, isisscan::kExitEmptyFeeder) << run.out;
  const std::string roots[] = {fs::weakly_canonical(m_Root.Root()).string(),
                               fs::weakly_canonical(m470test::FixturePath("M470_STAGE_DIR")).string()};
  std::set<std::string> ours;
  std::istringstream lines(run.out);
  const std::string init = "calling init: ";
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(init);
    if (at == std::string::npos) continue;
    const fs::path library = line.substr(at + init.size());
    if (library.filename().string().find(".so") == std::string::npos) continue;
    const std::string real = fs::weakly_canonical(library).string();
    for (const std::string& root : roots) {
      if (real.rfind(root + "/", 0) == 0) ours.insert(real);
    }
  }
  ASSERT_TRUE(std::any_of(ours.begin(), ours.end(), [](const std::string& p) { return p.ends_with("/libM470.so"); }))
      << "the loader did not name the driver";
  for (const std::string& library : ours) {
    SCOPED_TRACE(library);
    const std::optional<uint64_t> packed = m470test::DynamicEntry(library, DT_RELRSZ);
    EXPECT_TRUE(packed.has_value() && *packed > 0);
    // What is left unpacked is the few relocations a packed list cannot say.
    EXPECT_LT(m470test::DynamicEntry(library, DT_RELACOUNT).value_or(0), 64u);
  }
}

// A process maps a library's code a window of pages at a time as it first runs it: the code a
// batch against an empty feeder runs lies together at the front of the driver's and the platform
// library's code, not spread over all of it.
TEST_F(ScanOverSocket, TheCodeOfABatchsStartLiesAtTheFrontOfTheDriverAndThePlatformLibrary) {
  if (!M470_START_ORDER_ON) GTEST_SKIP() << "built without the start order";
  const fs::path stage = m470test::FixturePath("M470_STAGE_DIR");
  for (const fs::path& library :
       {stage / "Program Files" / "Tarvo Electronics" / "M470" / "libM470.so", stage / "lib" / "libm470_platform.so"}) {
    SCOPED_TRACE(library.string());
    const std::vector<m470test::ElfSection> sections = m470test::Sections(library);
    const auto named = [&](const char* name) {
      return std::find_if(sections.begin(), sections.end(), [&](const m470test::ElfSection& s) { return s.name == name; });
    };
    const auto start = named(".text.start");
    const auto rest = named(".text");
    ASSERT_TRUE(start != sections.end()) << "no section of start code";
    ASSERT_TRUE(rest != sections.end()) << "no section of code";
    EXPECT_LT(start->address, rest->address);
    // More than the few functions of a list that names what the library no longer has.
    EXPECT_GT(start->size, 64u * 1024);
  }
}

// The loader relocates every page of the driver's vtables at every start. A kit tag class the
// catalogue builds a leaf over has no object of its own: the driver leaves its vtable out.
TEST(DriverLayout, TheDriverHasNoVtableOfTheKitTagClassesItsCatalogueBuildsOn) {
  const fs::path driver =
      fs::path(m470test::FixturePath("M470_STAGE_DIR")) / "Program Files" / "Tarvo Electronics" / "M470" / "libM470.so";
  const std::set<std::string> symbols = m470test::SymbolNames(driver);
  // The driver's own vtable says the symbol table was read.
  ASSERT_TRUE(symbols.contains("_ZTV10OxaDriverC")) << driver;
  for (const char* kit : {"_ZTV11SDKStdModeC", "_ZTV13SDKStdWindowC", "_ZTV13SDKStdFeederC", "_ZTV17SDKStdBrightnessC",
                          "_ZTV18SDKStdCompressionC", "_ZTV22SDKStdScanOrientationC"}) {
    EXPECT_FALSE(symbols.contains(kit)) << kit;
  }
}

TEST_F(ScanOverSocket, BadOutputNamesAreRefusedBeforeAnySheetMoves) {
  ASSERT_TRUE(m_Simulator.Start({"--load-samples"}));
  const fs::path precious = m_Root.Root() / "precious";
  std::ofstream(precious) << "keep me";
  fs::create_symlink(precious, m_Out / "page-001.tif");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* said;
  };
  const Case cases[] = {
      {{"-o", (m_Out / "page-%03d.tif").string()}, isisscan::kExitOutput, "it is a symbolic link"},
      {{"-o", (m_Out / "page-%s.tif").string()}, isisscan::kExitUsage, "only one %d"},
      {{"-o", (m_Out / "page-%d-%d.tif").string()}, isisscan::kExitUsage, "exactly one %d"},
      {{"-o", (m_Out / "page-%03d.bmp").string()}, isisscan::kExitUsage, "--format"},
      {{"-o", (m_Out / "missing" / "page-%03d.tif").string()}, isisscan::kExitOutput, "no such folder"},
  };
  for (const Case& c : cases) {
    const isistest::ProgramRun run = isistest::RunIsisScan(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_TRUE(isistest::Has(run, c.said)) << run.out;
  }
  EXPECT_EQ(TrayAndOneMore(), "sheets in the tray: 7\n");
  std::ifstream in(precious);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

TEST_F(ScanOverSocket, ADeviceThatIsNotReadyIsReportedWithCodeAndText) {
  ASSERT_TRUE(m_Simulator.Start({"--load-samples", "--not-ready"}));
  const isistest::ProgramRun run = isistest::RunIsisScan({"-o", (m_Out / "page-%03d.tif").string()});
  EXPECT_EQ(run.exitCode, isisscan::kExitError) << run.out;
  EXPECT_TRUE(isistest::Has(run, "error -")) << run.out;
  EXPECT_TRUE(Names(m_Out).empty());
}

// Pages are made as any new file is: 0666 less the user's umask.
TEST_F(ScanOverSocket, PagesHaveTheModeTheUmaskLeaves) {
  ASSERT_TRUE(m_Simulator.Start());
  for (const mode_t mask : {mode_t{077}, mode_t{022}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    const fs::path folder = m_Out / std::to_string(mask);
    fs::create_directory(folder);
    ASSERT_EQ(simtest::RunSimulator({"--clear-tray", "--load=text,paper=a6"}).exitCode, 0);
    const mode_t old = umask(mask);
    const isistest::ProgramRun run =
        isistest::RunIsisScan({"--page-size", "A6", "-o", (folder / "page-%03d.tif").string()});
    umask(old);
    ASSERT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
    struct stat st {};
    ASSERT_EQ(stat((folder / "page-001.tif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  }
}

// isis-scan's own temporaries in a folder.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : Names(folder)) {
    if (name.starts_with(".isis-scan.") && name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

// isis-scan killed while it writes a page leaves its temporary file; the next run into the same
// folder removes it (its writer is gone) though it writes a batch of other names, and leaves alone
// what is not a leftover of its own.
TEST_F(ScanOverSocket, TheLeftoverOfARunKilledMidPageIsRemovedByTheNextRun) {
  ASSERT_TRUE(m_Simulator.Start({"--load=colour,sheets=3"}));
  auto spawned = platform::process::Process::Spawn(
      m470test::TestSysroot::StageDir() / "bin" / "isis-scan",
      {"--mode", "colour", "--resolution", "600", "-o", (m_Out / "page-%03d.tif").string()});
  ASSERT_TRUE(spawned);
  platform::process::Process writer = spawned.Take();
  // Killed once a page's temporary file is there, before the page is in place.
  while (Temporaries(m_Out).empty() && writer.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(writer.Terminate(SIGKILL));
  ASSERT_TRUE(writer.Wait(platform::kInfinite));
  const std::string dead = std::to_string(writer.Pid());
  ASSERT_EQ(Temporaries(m_Out).size(), 1u) << "the run ended before it wrote a page";
  EXPECT_TRUE(Temporaries(m_Out)[0].starts_with(".isis-scan." + dead + "-")) << Temporaries(m_Out)[0];
  // Files of other names that look like leftovers of the same dead writer are not its own.
  const std::vector<std::string> others = {"notes.txt." + dead + "-0-0.tmp", "page-001.png." + dead + "-0-0.tmp"};
  for (const std::string& name : others) std::ofstream(m_Out / name) << "not ours";

  ASSERT_EQ(simtest::RunSimulator({"--clear-tray", "--load=text,paper=a6"}).exitCode, 0);
  const isistest::ProgramRun run = isistest::RunIsisScan({"--page-size", "A6", "-o", (m_Out / "other-%03d.png").string()});
  EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  EXPECT_EQ(Temporaries(m_Out), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(m_Out / "other-001.png"));
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(m_Out / name)) << name;
}

// The id of a process that has ended.
pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A dead run's temporary goes, whatever batch it was written for; a live run's stays, and so do a
// link of that name (not followed), a folder and names that are not the program's.
TEST_F(ScanOverSocket, OnlyTheTemporariesOfDeadRunsAreRemoved) {
  ASSERT_TRUE(m_Simulator.Start({"--load=text,paper=a6"}));
  const std::string dead = std::to_string(DeadPid());
  const std::string live = ".isis-scan." + std::to_string(getpid()) + "-0-1.tmp";
  const std::string stale = ".isis-scan." + dead + "-0-1.tmp";
  const std::string link = ".isis-scan." + dead + "-2-3.tmp";
  const std::string folder = ".isis-scan." + dead + "-4-5.tmp";
  const std::vector<std::string> others = {"notes." + dead + "-0-1.tmp", ".isis-scan-" + dead + "-0-1.tmp",
                                           ".isis-scan." + dead, ".isis-scan.x" + dead + "-0-1.tmp"};
  const fs::path precious = m_Root.Root() / "precious";
  std::ofstream(precious) << "keep me";
  std::ofstream(m_Out / stale) << "half a page of another batch";
  std::ofstream(m_Out / live) << "a page being written";
  fs::create_symlink(precious, m_Out / link);
  fs::create_directory(m_Out / folder);
  for (const std::string& other : others) std::ofstream(m_Out / other) << "someone's";

  const isistest::ProgramRun run = isistest::RunIsisScan({"--page-size", "A6", "-o", (m_Out / "page-%03d.tif").string()});
  ASSERT_EQ(run.exitCode, isisscan::kExitOk) << run.out;

  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {folder, link, live, "page-001.tif"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(m_Out), expected);
  std::ifstream kept(precious);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
  EXPECT_EQ(fs::read_symlink(m_Out / link), precious);
}

TEST_F(ScanOverSocket, TheSampleBatchBecomesOneFilePerSide) {
  ASSERT_TRUE(m_Simulator.Start({"--load-samples"}));
  const isistest::ProgramRun run = isistest::RunIsisScan(
      {"--device", "Tarvo M-470 on STI - 0000", "--mode", "colour", "--resolution", "150", "--duplex", "-o",
       (m_Out / "page-%03d.png").string()});
  EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  EXPECT_EQ(Names(m_Out).size(), 12u);
  for (const std::string& name : Names(m_Out)) EXPECT_TRUE(scantest::ReadImage(m_Out / name).ok) << name;
}

// The simulator program dies while the application reads a batch through its socket: the
// application gets a code and a text, the sides before are whole on disk, nothing waits for ever,
// and once the program runs again a new batch works.
TEST_F(ScanOverSocket, TheSimulatorKilledMidBatchEndsItWithAnErrorAndANewBatchWorksAfterARestart) {
  ASSERT_TRUE(m_Simulator.Start({"--load=text,sheets=6,paper=a6"}));
  {
    Dv1HostReset();
    isis::IsisHost host;
    scantest::OpenAndStart(host);
    if (HasFatalFailure()) return;
    const ScanOptions options = Options(
        {"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o", (m_Out / "page-%03d.png").string()});
    ASSERT_TRUE(isisscan::ApplySettings(host, options.settings, false));
    ::testing::internal::CaptureStderr();
    const BatchSummary summary = isisscan::ScanBatch(host, options, [&](uint32_t side) {
      if (side == 1) m_Simulator.Kill();
    });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(summary.exit, isisscan::kExitError) << said;
    EXPECT_EQ(summary.sides, 1u);
    EXPECT_NE(said.find("page 2: the driver reports error -"), std::string::npos) << said;
    EXPECT_EQ(said.find("no text for this code"), std::string::npos) << said;
    EXPECT_EQ(Names(m_Out), std::vector<std::string>{"page-001.png"});
    EXPECT_TRUE(scantest::ReadImage(m_Out / "page-001.png").ok);
    host.Close();
    host.Unload();
    Dv1HostReset();
  }
  ASSERT_TRUE(m_Simulator.Start({"--load=text,sheets=2,paper=a6"}));
  const fs::path again = m_Out / "again";
  fs::create_directory(again);
  const isistest::ProgramRun run = isistest::RunIsisScan(
      {"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o", (again / "page-%03d.png").string()});
  EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  EXPECT_EQ(Names(again).size(), 2u);
}

// The simulator program dies while the virtual scanner reads the second sheet (two-sided colour
// above 300 dpi keeps it one sheet ahead: it starts that sheet when the application has taken the
// first): the read that fails has no sense of its own, and the batch ends as the scanner not
// answering, never as a device condition read from the sense of the sheet before.
TEST_F(ScanOverSocket, AConnectionLostWithinTheBatchIsReportedAsTheScannerNotAnswering) {
  ASSERT_TRUE(m_Simulator.Start({"--load=colour,back=text,sheets=4,paper=a5"}));
  Dv1HostReset();
  isis::IsisHost host;
  scantest::OpenAndStart(host);
  if (HasFatalFailure()) return;
  const ScanOptions options = Options(
      {"--mode", "colour", "--resolution", "400", "--duplex", "--page-size", "A5", "-o",
       (m_Out / "page-%03d.png").string()});
  ASSERT_TRUE(isisscan::ApplySettings(host, options.settings, false));
  ::testing::internal::CaptureStderr();
  // Once the application has the first sheet and asks for the next, the program dies a few dozen
  // commands into the second sheet (about seven hundred READs).
  const auto commands = [] {
    const std::string status = simtest::RunSimulator({"--status"}).output;
    const size_t at = status.find("commands=");
    return at == std::string::npos ? 0ul : std::stoul(status.substr(at + 9));
  };
  std::thread killer;
  const BatchSummary summary = isisscan::ScanBatch(host, options, [&](uint32_t side) {
    if (side != 2) return;
    const unsigned long before = commands();
    killer = std::thread([&, before] {
      for (int i = 0; i < 2000 && commands() < before + 40; ++i) {
      }
      m_Simulator.Kill();
    });
  });
  if (killer.joinable()) killer.join();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(summary.exit, isisscan::kExitError) << said;
  EXPECT_NE(said.find("the driver reports error -4556: "), std::string::npos) << said;
  EXPECT_EQ(said.find("-4619"), std::string::npos) << said;
  EXPECT_GE(summary.sides, 2u);
  EXPECT_EQ(Names(m_Out).size(), summary.sides);
  for (const std::string& name : Names(m_Out)) EXPECT_TRUE(scantest::ReadImage(m_Out / name).ok) << name;
  host.Close();
  host.Unload();
  Dv1HostReset();
}

TEST_F(ScanOverSocket, AFaultAtTheSecondSheetKeepsThePagesBeforeIt) {
  struct Case {
    const char* fault;
    const char* said;
  };
  const Case cases[] = {
      {"--scan-fault=jam:2:10000", "page 2: the driver reports error -4426: "},
      {"--scan-fault=hardware:2", "page 2: the driver reports error -4431: "},
      {"--scan-fault=not-ready:2", "page 2: the driver reports error -4400: "},
  };
  ASSERT_TRUE(m_Simulator.Start());
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const fs::path folder = m_Out / std::to_string(++run);
    fs::create_directory(folder);
    ASSERT_EQ(simtest::RunSimulator({"--clear-tray", "--load=text,sheets=3,paper=a6", c.fault}).exitCode, 0);
    const isistest::ProgramRun run = isistest::RunIsisScan(
        {"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o", (folder / "page-%03d.tif").string()});
    EXPECT_EQ(run.exitCode, isisscan::kExitError) << run.out;
    EXPECT_TRUE(isistest::Has(run, c.said)) << run.out;
    EXPECT_EQ(Names(folder), std::vector<std::string>{"page-001.tif"});
  }
}

// A start the device refuses says what the device said, with the code the same condition has
// within a batch, and feeds no sheet: a device off line, a hardware error at the first command
// (the virtual scanner's TEST UNIT READY), and the simulator program gone with its socket left
// behind (the scanner no longer answers the still-image service).
TEST_F(ScanOverSocket, AStartTheDeviceRefusesSaysWhatTheDeviceSaid) {
  struct Case {
    const char* name;
    std::vector<std::string> fault;  // m470-simulator options; none: the program is killed
    const char* said;
  };
  const Case cases[] = {
      {"not ready", {"--not-ready"}, "start: failed, error -4400: "},
      {"hardware error", {"--hardware-error=8001,123"}, "start: failed, error -4431: "},
      {"gone", {}, "start: failed, error -4556: The scanner did not answer a command; the connection to it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_Simulator.Start({"--load=text,sheets=2,paper=a6"}));
    if (c.fault.empty()) {
      m_Simulator.Kill();
    } else {
      ASSERT_EQ(simtest::RunSimulator(c.fault).exitCode, 0);
    }
    const isistest::ProgramRun run = isistest::RunIsisScan(
        {"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o", (m_Out / "page-%03d.tif").string()});
    EXPECT_EQ(run.exitCode, isisscan::kExitError) << run.out;
    EXPECT_TRUE(isistest::Has(run, c.said)) << run.out;
    EXPECT_FALSE(isistest::Has(run, "Unknown error")) << run.out;
    EXPECT_TRUE(Names(m_Out).empty());
    if (c.fault.empty()) continue;
    EXPECT_NE(simtest::RunSimulator({"--status"}).output.find("sheets=2"), std::string::npos) << "no sheet fed";
    EXPECT_EQ(m_Simulator.Stop(), 0);
  }
}

// A virtual-scanner setting far outside its range (a damaged or mistyped registry value) stops the
// start before any sheet moves, and the message names the setting, its key, its value and its
// range (within the 127 characters of an application's error text); with the value gone a batch
// works again.
TEST_F(ScanOverSocket, AVirtualScannerSettingOutsideItsRangeIsNamedWithItsRange) {
  struct Case {
    const char* key;  // below the virtual scanner's own key
    const char* name;
    uint32_t value;
    const char* said;
  };
  const Case cases[] = {
      {"General", "AdjustScanLine", 0xFFFFFFFF,
       "error -4995: Virtual scanner setting AdjustScanLine (key OxaVS\\General) is 4294967295; it must be 0 to 256."},
      {"General", "LightTargetRate", 0,
       "error -4995: Virtual scanner setting LightTargetRate (key OxaVS\\General) is 0; it must be 1 to 100."},
      {"Filter", "ShadingTarget.Feeder.Gray", 0xFFFFFFFF,
       "error -4995: Virtual scanner setting ShadingTarget.Feeder.Gray (key OxaVS\\Filter) is 4294967295; it must be 0 "
       "to 65535."},
  };
  using namespace platform;
  ASSERT_TRUE(m_Simulator.Start({"--load=text,sheets=2,paper=a6"}));
  const std::vector<std::string> args = {"--mode", "gray", "--resolution", "150", "--page-size", "A6", "-o",
                                         (m_Out / "page-%03d.tif").string()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("Software\\Tarvo Electronics Inc.\\OxaVScan\\OxaVS\\") + c.key;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, c.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.value), sizeof c.value),
              ERROR_SUCCESS);
    const isistest::ProgramRun refused = isistest::RunIsisScan(args);
    EXPECT_EQ(refused.exitCode, isisscan::kExitError) << refused.out;
    EXPECT_TRUE(isistest::Has(refused, c.said)) << refused.out;
    EXPECT_TRUE(Names(m_Out).empty());
    EXPECT_NE(simtest::RunSimulator({"--status"}).output.find("sheets=2"), std::string::npos) << "no sheet fed";
    ASSERT_EQ(RegDeleteValueA(key, c.name), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  const isistest::ProgramRun works = isistest::RunIsisScan(args);
  EXPECT_EQ(works.exitCode, isisscan::kExitOk) << works.out;
  EXPECT_EQ(Names(m_Out).size(), 2u);
}

}  // namespace
