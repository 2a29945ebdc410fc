// The settings that decide how a page's grays become black and white, tried as a user tries them:
// isis-scan against the simulated M-470 program on sheets of known gray levels. Each pattern and
// each brightness the driver takes gives the page it names; one it would scan as another is
// refused when it is set (exit 2, a message, no sheet fed).
//
// The sheets are 90 x 130 mm pictures at 100 dpi, lying centred across the feeder at the start of
// an A6 window (105 x 148 mm): the window's top is the sheet's leading edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSheetLeftMm = (105.0 - 90.0) / 2, kSheetTopMm = 0;
constexpr uint32_t kPictureWidth = 354, kPictureLength = 512;  // 90 x 130 mm at 100 dpi
constexpr double kPictureDpmm = 100 / 25.4;

// A rectangle of the sheet, in millimetres from its left-top corner.
struct Area {
  double left, top, right, bottom;
};

// The sheet's paper at `paper` with `patch` at `level` (8-bit gray, 0 black), as a PGM file.
void WritePicture(const fs::path& file, uint8_t paper, const Area& patch, uint8_t level) {
  std::ofstream out(file, std::ios::binary);
  out << "P5\n" << kPictureWidth << ' ' << kPictureLength << "\n255\n";
  for (uint32_t y = 0; y < kPictureLength; ++y) {
    for (uint32_t x = 0; x < kPictureWidth; ++x) {
      const double xMm = x / kPictureDpmm, yMm = y / kPictureDpmm;
      const bool in = xMm >= patch.left && xMm < patch.right && yMm >= patch.top && yMm < patch.bottom;
      out.put(static_cast<char>(in ? level : paper));
    }
  }
}

// The share of dark pixels (below mid-gray) in an area of the sheet, 0 to 1.
double Darkness(const scantest::ReadBack& b, const Area& a) {
  const auto px = [](double mm, double dpi) { return static_cast<uint32_t>(mm * dpi / 25.4); };
  uint64_t dark = 0, all = 0;
  for (uint32_t y = px(kSheetTopMm + a.top, b.yResolution); y < px(kSheetTopMm + a.bottom, b.yResolution); ++y) {
    for (uint32_t x = px(kSheetLeftMm + a.left, b.xResolution); x < px(kSheetLeftMm + a.right, b.xResolution); ++x) {
      if (y >= b.length || x >= b.width) continue;
      ++all;
      if (b.At(x, y) < 128) ++dark;
    }
  }
  return all ? static_cast<double>(dark) / static_cast<double>(all) : -1;
}

class ScanBitonalLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    ASSERT_TRUE(m_Simulator.Start());
  }

  fs::path Picture(const char* name, uint8_t paper, const Area& patch, uint8_t level) {
    const fs::path file = m_Root.Root() / name;
    WritePicture(file, paper, patch, level);
    return file;
  }

  // One sheet of `picture` scanned with `args`: the side read back, or nothing when the setting
  // was refused at set time (then no sheet was fed).
  std::optional<scantest::ReadBack> Scan(const fs::path& picture, std::vector<std::string> args, const char* name) {
    const simtest::RunResult loaded =
        simtest::RunSimulator({"--clear-tray", "--load=@" + picture.string() + ",paper=90x130"});
    EXPECT_EQ(loaded.exitCode, 0) << loaded.output << loaded.errors;
    const fs::path folder = m_Root.Root() / "out" / name;
    fs::create_directories(folder);
    args.insert(args.end(), {"--page-size", "A6", "-o", (folder / "page-%03d.png").string()});
    const isistest::ProgramRun run = isistest::RunIsisScan(args);
    if (run.exitCode == isisscan::kExitUsage) {
      EXPECT_TRUE(isistest::Has(run, "refused")) << run.out;
      EXPECT_NE(simtest::RunSimulator({"--status"}).output.find(" sheets=1 "), std::string::npos)
          << "a sheet was fed";
      EXPECT_TRUE(scantest::Names(folder).empty());
      return std::nullopt;
    }
    EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
    const std::vector<std::string> names = scantest::Names(folder);
    if (names.size() != 1) {
      ADD_FAILURE() << "sides written: " << names.size() << "\n" << run.out;
      return scantest::ReadBack{};
    }
    scantest::ReadBack back = scantest::ReadImage(folder / names.front());
    EXPECT_TRUE(back.ok) << back.problem;
    return back;
  }

  m470test::TestSysroot m_Root;
  simtest::SimulatorProgram m_Simulator;
};

// The Dither patterns as isis-scan --list prints them in black and white.
std::vector<std::string> OfferedPatterns() {
  const isistest::ProgramRun run = isistest::RunIsisScan({"--mode", "bw", "--list"});
  std::smatch found;
  std::vector<std::string> patterns;
  if (!std::regex_search(run.out, found, std::regex(R"(tag 1280 Dither \(text\)[^\n]*\n\s*choices: list ([^\n]*))"))) {
    return patterns;
  }
  const std::string list = found[1].str();
  const std::regex item("\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), item); it != std::sregex_iterator(); ++it) {
    patterns.push_back((*it)[1].str());
  }
  return patterns;
}

// Error diffusion renders a flat mid-gray as a mixture of black and white dots in about its share
// of ink, where the plain threshold makes it all one colour; a driver that would scan it as the
// plain threshold refuses it. Every pattern the driver lists is taken, and only the plain one
// gives the plain threshold's page.
TEST_F(ScanBitonalLevels, ErrorDiffusionShadesAMidGrayOrIsRefused) {
  const Area patch{20, 30, 70, 100};
  const fs::path picture = Picture("mid-gray.pgm", 255, patch, 128);
  const std::optional<scantest::ReadBack> plain = Scan(picture, {"--mode", "bw", "--set", "Dither=None"}, "none");
  ASSERT_TRUE(plain);
  const double plainInk = Darkness(*plain, {25, 40, 65, 90});
  ASSERT_TRUE(plainInk < 0.05 || plainInk > 0.95) << "the plain threshold shades the gray: " << plainInk;

  const std::optional<scantest::ReadBack> diffused =
      Scan(picture, {"--mode", "bw", "--set", "Dither=Error Diffusion"}, "diffusion");
  if (diffused) {
    const double ink = Darkness(*diffused, {25, 40, 65, 90});
    EXPECT_GT(ink, 0.25) << "the mid-gray is not shaded";
    EXPECT_LT(ink, 0.75) << "the mid-gray is not shaded";
    EXPECT_LT(Darkness(*diffused, {5, 5, 85, 25}), 0.02) << "the white paper is dotted";
  }

  for (const std::string& pattern : OfferedPatterns()) {
    if (pattern == "None") continue;
    SCOPED_TRACE(pattern);
    const std::optional<scantest::ReadBack> other = Scan(picture, {"--mode", "bw", "--set", "Dither=" + pattern}, "other");
    ASSERT_TRUE(other) << "a listed pattern is refused";
    EXPECT_FALSE(other->pixels == plain->pixels) << "the pattern gives the plain threshold's page";
    fs::remove_all(m_Root.Root() / "out" / "other");
  }
}

// Automatic brightness ("Auto", -3) takes the page's level from the page itself: a dark paper comes
// out white, where the middle brightness makes it black, and the print on it stays black. The
// modes whose brightness has no automatic setting refuse it.
TEST_F(ScanBitonalLevels, AutomaticBrightnessLightensADarkPaperWhereOfferedAndIsRefusedElsewhere) {
  const Area bar{10, 45, 80, 65};
  const Area paper{10, 15, 80, 40};
  const fs::path picture = Picture("dark-paper.pgm", 110, bar, 20);
  struct Mode {
    const char* name;
    bool offered;
  };
  for (const Mode& mode : {Mode{"bw", true}, Mode{"gray", false}, Mode{"colour", false}}) {
    SCOPED_TRACE(mode.name);
    const std::string folder = std::string(mode.name) + "-auto";
    const std::optional<scantest::ReadBack> automatic = Scan(picture, {"--mode", mode.name, "--brightness", "-3"}, folder.c_str());
    if (!mode.offered) {
      EXPECT_FALSE(automatic) << "taken where it has no automatic setting";
      continue;
    }
    ASSERT_TRUE(automatic) << "refused where it is offered";
    const std::optional<scantest::ReadBack> middle =
        Scan(picture, {"--mode", mode.name, "--brightness", "128"}, (std::string(mode.name) + "-128").c_str());
    ASSERT_TRUE(middle);
    EXPECT_GT(Darkness(*middle, paper), 0.9) << "the dark paper is not dark at the middle brightness";
    EXPECT_LT(Darkness(*automatic, paper), 0.05) << "the dark paper is not lightened";
    EXPECT_GT(Darkness(*automatic, {20, 50, 70, 60}), 0.9) << "the print is lost";
  }
}

}  // namespace
