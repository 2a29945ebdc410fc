// Where the page starts while deskew or automatic size is on, tried as a user tries it: isis-scan
// against the simulated M-470 program. The page is then the sheet (or the page size from the
// device's origin), not an area the position tags place: XPosition and YPosition offer only 0, a
// position other than 0 is refused when it is set (exit 2, no sheet fed), and a position set
// before deskew went on reads 0 and leaves the page as deskew alone makes it. Without either,
// XPosition moves the page's left edge into the scan by its pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSkewedSheet = "letter,marks,paper=a5,skew=3";
constexpr const char* kUprightSheet = "letter,marks,paper=a5";

class ScanDeskewArea : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root.InstallStage();
    m_Out = m_Root.Root() / "out";
    fs::create_directory(m_Out);
    ASSERT_TRUE(m_Simulator.Start());
  }

  static void LoadOne(const char* sheet) {
    ASSERT_EQ(simtest::RunSimulator({"--clear-tray", std::string("--load=") + sheet}).exitCode, 0);
  }
  static std::string TrayStatus() {
    const std::string status = simtest::RunSimulator({"--status"}).output;
    const size_t at = status.find(" sheets=");
    return at == std::string::npos ? status : status.substr(at, status.find(' ', at + 1) - at);
  }

  // isis-scan in gray at 150 dpi with `settings` into folder `name`.
  isistest::ProgramRun Scan(std::vector<std::string> settings, const std::string& name) {
    const fs::path folder = m_Out / name;
    fs::create_directories(folder);
    std::vector<std::string> args{"--mode", "gray", "--resolution", "150"};
    args.insert(args.end(), settings.begin(), settings.end());
    args.insert(args.end(), {"-o", (folder / "page-%03d.png").string()});
    return isistest::RunIsisScan(args);
  }
  scantest::ReadBack Page(const std::string& name) const { return scantest::ReadImage(m_Out / name / "page-001.png"); }

  m470test::TestSysroot m_Root;
  fs::path m_Out;
  simtest::SimulatorProgram m_Simulator;
};

// The mean difference of the first sample between `page` and `reference` read `dx` pixels to the
// right, over the whole of `page`.
double MeanDifference(const scantest::ReadBack& reference, const scantest::ReadBack& page, uint32_t dx) {
  double sum = 0;
  uint64_t n = 0;
  for (uint32_t y = 0; y < page.length && y < reference.length; ++y) {
    for (uint32_t x = 0; x < page.width && x + dx < reference.width; ++x, ++n) {
      sum += std::abs(int{reference.At(x + dx, y)} - int{page.At(x, y)});
    }
  }
  return n ? sum / static_cast<double>(n) : 1e9;
}

TEST_F(ScanDeskewArea, APositionOtherThanZeroIsRefusedWhileDeskewOrAutomaticSizeIsOn) {
  struct Case {
    std::vector<std::string> settings;
    const char* tag;
  };
  const Case cases[] = {
      {{"--set", "4176=1", "--set", "XPosition=150"}, "XPosition"},
      {{"--set", "4176=1", "--set", "YPosition=150"}, "YPosition"},
      {{"--set", "1403=1", "--set", "XPosition=150"}, "XPosition"},
      {{"--set", "1403=1", "--set", "YPosition=150"}, "YPosition"},
      // The deskew capability's tag is a view of deskew.
      {{"--set", "2166=1", "--set", "XPosition=150"}, "XPosition"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "refused" + std::to_string(n++);
    SCOPED_TRACE(c.settings[1] + " " + c.settings[3]);
    LoadOne(kSkewedSheet);
    const std::string before = TrayStatus();
    const isistest::ProgramRun run = Scan(c.settings, name);
    EXPECT_EQ(run.exitCode, isisscan::kExitUsage) << run.out;
    EXPECT_TRUE(isistest::Has(run, c.tag) && isistest::Has(run, "refused")) << run.out;
    EXPECT_TRUE(scantest::Names(m_Out / name).empty()) << "a page was written";
    EXPECT_EQ(TrayStatus(), before) << "a sheet was fed";
  }
  // The one position they offer is taken.
  LoadOne(kSkewedSheet);
  const isistest::ProgramRun zero = Scan({"--set", "4176=1", "--set", "XPosition=0", "--set", "YPosition=0"}, "zero");
  EXPECT_EQ(zero.exitCode, isisscan::kExitOk) << zero.out;
  EXPECT_TRUE(Page("zero").ok);
}

TEST_F(ScanDeskewArea, APositionThatDeskewSetAfterItTakesBackIsRefusedWithBothNamed) {
  // The driver keeps 0 once deskew is on: the position asked for would be dropped without a word.
  LoadOne(kSkewedSheet);
  const std::string before = TrayStatus();
  const isistest::ProgramRun run = Scan({"--set", "XPosition=150", "--set", "4176=1"}, "placed-deskew");
  EXPECT_EQ(run.exitCode, isisscan::kExitUsage) << run.out;
  EXPECT_TRUE(isistest::Has(run, "XPosition = \"150\": taken back by the later --set 4176 = \"1\"")) << run.out;
  EXPECT_TRUE(scantest::Names(m_Out / "placed-deskew").empty()) << "a page was written";
  EXPECT_EQ(TrayStatus(), before) << "a sheet was fed";
}

TEST_F(ScanDeskewArea, WithoutDeskewXPositionMovesThePagesLeftEdgeIntoTheScan) {
  LoadOne(kUprightSheet);
  ASSERT_EQ(Scan({"--set", "4176=0", "--set", "XPosition=0"}, "origin").exitCode, isisscan::kExitOk);
  LoadOne(kUprightSheet);
  ASSERT_EQ(Scan({"--set", "4176=0", "--set", "XPosition=150"}, "moved").exitCode, isisscan::kExitOk);
  const scantest::ReadBack origin = Page("origin"), moved = Page("moved");
  ASSERT_TRUE(origin.ok && moved.ok) << origin.problem << moved.problem;
  EXPECT_EQ(moved.width + 150, origin.width);
  EXPECT_EQ(moved.length, origin.length);
  EXPECT_LT(MeanDifference(origin, moved, 150), 0.5) << "the page is not the scan from 150 pixels in";
}

}  // namespace
