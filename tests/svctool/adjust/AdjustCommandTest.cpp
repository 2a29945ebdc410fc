// The sensor adjustments and checks from BriskoTool's command line, against the simulator program:
// who may run them, what they print, and their errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/folders/Folders.h"
#include "simulator/Flash.h"
#include "simulator/StateStore.h"
#include "svctool/common/AppProfile.h"
#include "tests/host/IsisScanRun.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class AdjustCommand : public ::testing::Test {
 protected:
  AdjustCommand() { m_Tool.SetAccessCodes({{1, "OCTOPUSES"}, {5, "NARWHALS"}}); }

  // Gray LED targets at 120 % of the saturation rate: at the default 80 % the simulated sensor's
  // gray white level lies further below the gain target than the gains can amplify.
  static void BrighterGrayTargets() {
    for (const char* key : {"SensorSaturateRateGrayFront", "SensorSaturateRateGrayBack"}) {
      ASSERT_TRUE(GetToolProfile().WriteProfileInt("Scanner", key, 120));
    }
  }

  m470test::TestSysroot m_Root;
  svctest::InstalledTool m_Tool{m_Root};
};

TEST_F(AdjustCommand, OnlyTheAdministratorAdjustsTheSensors) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--sensor=physical"}));
  BrighterGrayTargets();
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"adjust", "sensor"}, {"adjust", "led"}, {"adjust", "anapro"}, {"adjust", "bit"}, {"sensor-check"}}) {
    std::vector<std::string> args{"-c"};
    args.insert(args.end(), words.begin(), words.end());
    const svctest::ToolRun run = m_Tool.Run(args, "octopuses\n");
    EXPECT_EQ(run.exitCode, 5) << words[0];
    EXPECT_THAT(run.errors, HasSubstr("not allowed at the service level")) << words[0];
  }
  const svctest::ToolRun run = m_Tool.Run({"-c", "adjust", "sensor"}, "narwhals\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("Sensor Adjustment Start...\nLED Adjustment...\n"));
  EXPECT_THAT(run.output, HasSubstr("Bit Adjustment...\n"));
  EXPECT_THAT(run.output, HasSubstr("LED Front: red "));
  EXPECT_THAT(run.output, HasSubstr("Sensor adjustment completed.\n"));
  EXPECT_EQ(m_Tool.Run({"-c", "sensor-check"}, "narwhals\n").exitCode, 0);
}

// The front-end adjustment against scripted captures: the dark capture of the offset step, the
// gain search's captures, the dark capture of the second offset step. A white level at the target
// keeps the starting gain (35); one far below the target drives the gain to its limit (255) short
// of the target, which is a failure and nothing is printed as adjusted.
TEST_F(AdjustCommand, AScriptedFrontEndGivesTheGainsAndOffsetsWorkedOutByHand) {
  struct Case {
    const char* name;
    const char* script;
    int exitCode;
    const char* said;
  };
  const Case cases[] = {
      // (335 - 35) x (250 - 10) x 2000 / 2743650 = 52 to the front; the back lies in its window.
      {"at the target",
       "capture\nfront 250\nback 100\ncapture\nfront 3685\nback 3685\ncapture\nfront 3685\nback 3685\n"
       "capture\nfront 250\nback 100\n",
       0, "Gain: front or FB red 35, back or FB blue/gray even 35, FB green/gray odd 35\nOffset: front or FB "
          "red 52, back or FB blue/gray even 10, FB green/gray odd 0\n"},
      {"far below the target", "capture\nfront 250\nback 100\n", 1, "Adjustment failed."},
  };
  for (const Case& c : cases) {
    const auto script = m_Root.Root() / "levels.txt";
    std::ofstream(script) << c.script;
    simtest::SimulatorProgram simulator;
    ASSERT_TRUE(simulator.Start({"--capture-script=" + script.string()})) << c.name;
    const svctest::ToolRun run = m_Tool.Run({"-c", "adjust", "anapro"}, "narwhals\n");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.errors;
    EXPECT_THAT(run.output + run.errors, HasSubstr(c.said)) << c.name;
    if (c.exitCode != 0) EXPECT_THAT(run.output, Not(HasSubstr("Gain: front"))) << c.name;
  }
}

// The front side's LED levels in the simulator's sensor state: the registers last set.
std::string FrontLeds() {
  const simtest::RunResult state = simtest::RunSimulator({"--sensor-state"});
  const size_t at = state.output.find("front gain=");
  const size_t leds = state.output.find("leds=", at == std::string::npos ? state.output.size() : at);
  if (leds == std::string::npos) return {};
  return state.output.substr(leds + 5, state.output.find('\n', leds) - leds - 5);
}

int PrintedFrontGain(const std::string& output) {
  const std::string key = "Gain: front or FB red ";
  const size_t at = output.find(key);
  return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + key.size());
}

// The gain search on the physical sensor finds gains that bring the white level to its target below
// their limit, and what the sensor adjustment found stays in the device, where the next run of the
// tool (its level check) starts from it.
TEST_F(AdjustCommand, TheSensorAdjustmentConvergesAndTheNextCommandStartsFromItsResults) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--sensor=physical"}));
  BrighterGrayTargets();
  const svctest::ToolRun adjust = m_Tool.Run({"-c", "adjust", "sensor"}, "narwhals\n");
  ASSERT_EQ(adjust.exitCode, 0) << adjust.errors;
  const int gain = PrintedFrontGain(adjust.output);
  EXPECT_GT(gain, 35);
  EXPECT_LT(gain, 255) << "the search ends at the target, not at its limit\n" << adjust.output;

  const std::string leds = FrontLeds();
  EXPECT_FALSE(leds.empty());
  EXPECT_FALSE(leds.starts_with("0,0,0")) << "the adjusted LED levels are in the device: " << leds;

  const svctest::ToolRun bit = m_Tool.Run({"-c", "adjust", "bit"}, "narwhals\n");
  EXPECT_EQ(bit.exitCode, 0) << bit.errors;
  EXPECT_THAT(bit.output, HasSubstr("Black and white levels within their windows."));
  EXPECT_EQ(FrontLeds(), leds) << "the level check's white capture lit the kept levels";
}

// A sensor whose lamps give too little light: the LEDs end at full power and the gains at their
// limit short of the target, and the adjustment fails there, before its level check.
TEST_F(AdjustCommand, AGainSearchEndingAtItsLimitFailsTheSensorAdjustment) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--sensor=physical", "--lamp-ageing=1"}));
  const svctest::ToolRun adjust = m_Tool.Run({"-c", "adjust", "sensor"}, "narwhals\n");
  EXPECT_EQ(adjust.exitCode, 1);
  EXPECT_THAT(adjust.output, HasSubstr("Gain Adjustment...\n"));
  EXPECT_THAT(adjust.output, Not(HasSubstr("Bit Adjustment...")));
  EXPECT_THAT(adjust.errors, HasSubstr("Adjustment failed."));
  EXPECT_THAT(adjust.output, Not(HasSubstr("Sensor adjustment completed.")));
}

TEST_F(AdjustCommand, AFailedCheckEndsWithItsMessageAfterTheStepsItReported) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--sensor=physical", "--lamp-ageing=1"}));
  const svctest::ToolRun check = m_Tool.Run({"-c", "sensor-check"}, "narwhals\n");
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_THAT(check.errors, HasSubstr("Back Image sensor connect check error."));
  const svctest::ToolRun bit = m_Tool.Run({"-c", "adjust", "bit"}, "narwhals\n");
  EXPECT_EQ(bit.exitCode, 1);
  EXPECT_THAT(bit.errors, HasSubstr("White Level Error - Front"));
}

// The light curve's stamp in the device's flash, as the simulator reports it.
std::string CurveStamp() {
  const simtest::RunResult state = simtest::RunSimulator({"--sensor-state"});
  const size_t at = state.output.find("light-curve-stamp=");
  return at == std::string::npos ? std::string() : state.output.substr(at, 26);
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The virtual scanner's copies of the device's light curve, wherever its module keeps them.
std::vector<std::filesystem::path> CurveCopies() {
  std::vector<std::filesystem::path> found;
  const std::filesystem::path maker = platform::folders::AppData() / "Tarvo Electronics";
  if (!std::filesystem::exists(maker)) return found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(maker)) {
    if (e.path().filename().string().starts_with("OxaSlrDkt")) found.push_back(e.path());
  }
  return found;
}

ino_t Inode(const std::filesystem::path& file) {
  struct stat st{};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A batch of one sheet scanned by isis-scan through the driver and the virtual scanner, as
// ./scan.sh scans.
void ScanOneSheet(const std::filesystem::path& folder) {
  ASSERT_EQ(simtest::RunSimulator({"--load=text"}).exitCode, 0);
  std::filesystem::create_directories(folder);
  const isistest::ProgramRun run = isistest::RunIsisScan({"-o", (folder / "page-%03d.tif").string()});
  ASSERT_EQ(run.exitCode, 0) << run.out;
}

// After "&All Adjustment" the virtual scanner's next batch finds a curve of another stamp in the
// device: it copies it under that stamp before it calibrates, and the copy is the curve the tool
// built; the batch after that keeps the copy.
TEST_F(AdjustCommand, TheNextBatchAfterAllAdjustmentLoadsTheNewCurveUnderItsStamp) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--sensor=physical", "--reenumerate-ms=300"}));
  // The curve the device came with, copied by a batch before the adjustment.
  ASSERT_EQ(simtest::RunSimulator({"--light-curve-stamp=5EED0001"}).exitCode, 0);
  const std::string stampBefore = CurveStamp();
  ASSERT_EQ(stampBefore, "light-curve-stamp=5EED0001");
  const std::filesystem::path out = m_Root.Root() / "scans";
  ScanOneSheet(out / "before");
  const std::vector<std::filesystem::path> before = CurveCopies();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].filename(), "OxaSlrDkt5EED0001.dat");

  ASSERT_EQ(simtest::RunSimulator({"--load=regist-chart"}).exitCode, 0);
  ASSERT_EQ(simtest::RunSimulator({"--load=white-plate"}).exitCode, 0);
  const svctest::ToolRun run = m_Tool.Run({"-c", "adjust", "all"}, "octopuses\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.output;
  const std::string stamp = CurveStamp();
  ASSERT_NE(stamp, stampBefore);
  const std::vector<uint8_t> built = FileBytes(platform::folders::TempDir() / "Dokotai.dat");
  ASSERT_GT(built.size(), 12u);

  ScanOneSheet(out / "after");
  const std::filesystem::path copy =
      before[0].parent_path() / ("OxaSlrDkt" + stamp.substr(stamp.find('=') + 1) + ".dat");
  const std::vector<uint8_t> loaded = FileBytes(copy);
  ASSERT_EQ(loaded.size(), size_t{0x80000}) << copy;
  EXPECT_TRUE(std::equal(built.begin(), built.end(), loaded.begin())) << "the tool's curve, byte for byte";

  const ino_t copied = Inode(copy);
  ScanOneSheet(out / "again");
  EXPECT_EQ(Inode(copy), copied) << "a sound copy of the stamp is not read again";
}

// "&All Adjustment" from the command line at the service level: the registration sensor (No.1),
// the sensors checked and the registration sheet read (No.2), the white plate behind it measured
// for the light curve (No.3), the device restarted with it, and "Completed".
TEST_F(AdjustCommand, AllAdjustmentRunsItsThreeNumberedStepsAndTheDeviceRestartsWithTheNewCurve) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(
      simulator.Start({"--sensor=physical", "--reenumerate-ms=300", "--load=regist-chart", "--load=white-plate"}));
  const std::string stampBefore = CurveStamp();
  ASSERT_FALSE(stampBefore.empty());
  const svctest::ToolRun run = m_Tool.Run({"-c", "adjust", "all"}, "octopuses\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.output;
  EXPECT_THAT(run.output, HasSubstr("No.1\n\nRegistSensorAdjustment"));
  EXPECT_THAT(run.output, HasSubstr("No.3\n\nWait!\nA minute to complete for Light Adjustment."));
  EXPECT_THAT(run.output, HasSubstr("Wait!\nA little more."));
  EXPECT_LT(run.output.find("No.1"), run.output.find("No.3"));
  EXPECT_THAT(run.output, HasSubstr("MessageBox [470Tool] Completed -> IDOK"));
  EXPECT_THAT(run.output, HasSubstr("All Adjustment completed.\n"));
  EXPECT_NE(CurveStamp(), stampBefore) << "the light adjustment wrote its curve";
  // The sheet's bar at row 236 and its trailing edge 114 rows before the image's end give
  // (100 - 2 x 114, 2 x 236 - 100) (RegistAndDFD.ARegistrationSheetGivesThePairItsEdgesImply).
  const std::array<uint16_t, 2> pair = m470sim::StateStore(m470sim::StateStore::DefaultPath()).Load().registration;
  EXPECT_NEAR(static_cast<int16_t>(pair[0]), -128, 2);
  EXPECT_NEAR(static_cast<int16_t>(pair[1]), 372, 2);
  // The administrator is not told.
  EXPECT_EQ(simtest::RunSimulator({"--load=text"}).exitCode, 0);
  EXPECT_EQ(simtest::RunSimulator({"--load=white-plate"}).exitCode, 0);
  const svctest::ToolRun administrator = m_Tool.Run({"-c", "adjust", "all"}, "narwhals\n");
  EXPECT_EQ(administrator.exitCode, 0) << administrator.errors;
  EXPECT_THAT(administrator.output, Not(HasSubstr("Completed ->")));
  EXPECT_THAT(administrator.output, HasSubstr("All Adjustment completed.\n"));
}

// Without a sheet the registration fails: the run ends there with its error, the light
// adjustment never starts and the curve stays.
TEST_F(AdjustCommand, AllAdjustmentEndsAtTheFirstStepThatFails) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--sensor=physical", "--load=white-plate"}));
  const std::string stampBefore = CurveStamp();
  const svctest::ToolRun run = m_Tool.Run({"-c", "adjust", "all"}, "octopuses\n");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_THAT(run.output, HasSubstr("No.1\n\nRegistSensorAdjustment"));
  EXPECT_THAT(run.output, HasSubstr("MessageBox [470Tool] "));
  EXPECT_THAT(run.output, Not(HasSubstr("No.3")));
  EXPECT_THAT(run.output, Not(HasSubstr("Completed")));
  EXPECT_THAT(run.errors, HasSubstr("All Adjustment stopped at a step that failed."));
  EXPECT_EQ(CurveStamp(), stampBefore);
  const svctest::ToolRun list = m_Tool.Run({"--commands"});
  EXPECT_THAT(list.output, HasSubstr("adjust all "));
}

// The firmware image in the flash no longer gives its header's sum (a bit flipped where the device
// keeps it): the device runs until the light adjustment restarts it, and then comes back in its
// boot loader. All Adjustment is then not done, whatever its steps measured.
TEST_F(AdjustCommand, AllAdjustmentWhoseDeviceComesBackInItsBootLoaderFails) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(
      simulator.Start({"--sensor=physical", "--reenumerate-ms=300", "--load=regist-chart", "--load=white-plate"}));
  {
    // The flash file keeps every byte inverted; the image starts behind the 16-byte header.
    std::fstream flash(m470sim::SimFlash::PathBeside(m470sim::StateStore::DefaultPath()),
                       std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(flash.is_open());
    const std::streamoff at = m470sim::kFirmwareHeaderAddress - m470sim::kFlashMainBase + 16 + 100;
    flash.seekg(at);
    char byte = 0;
    ASSERT_TRUE(flash.get(byte));
    flash.seekp(at);
    flash.put(static_cast<char>(byte ^ 0x04));
  }
  const svctest::ToolRun run = m_Tool.Run({"-c", "adjust", "all"}, "octopuses\n");
  EXPECT_EQ(run.exitCode, 11) << run.errors << run.output;
  EXPECT_THAT(run.output, HasSubstr("No.3\n\nWait!\nA minute to complete for Light Adjustment."));
  EXPECT_THAT(run.output, HasSubstr("The scanner came back in its boot loader (revision B100) after its reset"));
  EXPECT_THAT(run.errors, HasSubstr("BriskoTool: The scanner came back in its boot loader (revision B100)"));
  EXPECT_THAT(run.output, Not(HasSubstr("Completed")));
  EXPECT_THAT(run.output, Not(HasSubstr("All Adjustment completed.")));
  EXPECT_EQ(simulator.Stop(), 0);
  std::filesystem::remove(m470sim::SimFlash::PathBeside(m470sim::StateStore::DefaultPath()));
}

}  // namespace
