// BriskoTool as a person runs it: its command line, the log-in and the level check, and the
// commands on the simulated M-470 (the simulator program behind the still-image transport).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/folders/Folders.h"
#include "svctool/common/AppProfile.h"
#include "tests/simulator/SimulatorProgram.h"
#include "svctool/app/CodeFailures.h"
#include "svctool/app/CommandLine.h"
#include "tests/support/NoWindows.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class ToolProgram : public ::testing::Test {
 protected:
  ToolProgram() { m_Tool.SetAccessCodes({{1, "OCTOPUSES"}, {3, "WALRUSES"}, {5, "NARWHALS"}}); }

  static std::string ToolLog() {
    std::ifstream in(platform::folders::TempDir() / "BriskoTool.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  m470test::TestSysroot m_Root;
  svctest::InstalledTool m_Tool{m_Root};
};

TEST_F(ToolProgram, AWrongCommandLineIsAUsageErrorBeforeAnyLogIn) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {{"-c"}, 2},
      {{"-c", "nosuch"}, 2},
      {{"-c", "reset"}, 2},
      {{"-c", "reset", "belt"}, 2},
      {{"-c", "info", "extra"}, 2},
      {{"OCTOPUSES"}, 2},  // a code is never taken from the command line
      {{"--commands", "-c", "info"}, 2},
      {{"--help"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // A right code typed would log in: none is asked for.
    const svctest::ToolRun run = m_Tool.Run(c.args, "narwhals\n");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
  }
  const svctest::ToolRun list = m_Tool.Run({"--commands"});
  EXPECT_EQ(list.exitCode, 0);
  for (const char* command : {"info ", "counters ", "reset roller ", "reset pad "}) {
    EXPECT_THAT(list.output, HasSubstr(command));
  }
  // Each command says who may run it, as the log-in would judge.
  for (const char* line :
       {"info             the device line: product, revision, serial number and total count [levels: service, "
        "checker, factory, administrator]\n",
        "counters         the counters of the service data [levels: service, administrator]\n",
        "check            [--sensors SECONDS]", "the verdict [levels: checker]\n",
        "speed            the factory tool's step 4: the speed batch's page count and pages per minute [levels: "
        "factory]\n",
        "capture          FILE.tif: the raw adjustment image, its TIFF written as FILE.tif [levels: administrator]\n"}) {
    EXPECT_THAT(list.output, HasSubstr(line));
  }
}

// Started for its windows where none can be shown, whatever the cause, it says why before any
// log-in and ends with its own code.
TEST_F(ToolProgram, WithoutAWindowItSaysWhyAndEndsWithItsCode) {
  ASSERT_TRUE(GetToolProfile().WriteProfileInt("General", "WRITELOG", 1));
  for (const m470test::NoWindowsCase& c : m470test::kNoWindowsCases) {
    SCOPED_TRACE(c.name);
    const m470test::NoWindowsSetting setting(c.way, m_Root);
    // A right code typed would log in: none is asked for.
    const svctest::ToolRun run = m_Tool.Run({}, "narwhals\n", false);
    EXPECT_EQ(run.exitCode, brisko::kExitNoWindows) << run.errors;
    EXPECT_THAT(run.errors, HasSubstr("BriskoTool: no window can be shown: " + setting.Said()));
    EXPECT_THAT(run.errors, HasSubstr("; a command runs without one (-c NAME, --commands lists them)\n"));
    EXPECT_EQ(run.output, "");
  }
  EXPECT_THAT(ToolLog(), Not(HasSubstr("Log-in"))) << "nobody logged in";
  const svctest::ToolRun help = m_Tool.Run({"--help"});
  EXPECT_THAT(help.output,
              HasSubstr("7 a check failed,\n8 no window can be shown (started without a command; the cause is said), 9"));
}

TEST_F(ToolProgram, WithoutAnAcceptedCodeNothingRuns) {
  // Nothing typed, no key file, no profile value: refused without a wait.
  svctest::ToolRun run = m_Tool.Run({"-c", "info"});
  EXPECT_EQ(run.exitCode, 3) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("refused"));

  // Codes others could have changed are not used at all.
  fs::permissions(m_Tool.Folder() / "470Tool.access", fs::perms::group_write, fs::perm_options::add);
  run = m_Tool.Run({"-c", "info"}, "octopuses\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_THAT(run.errors, HasSubstr("others may write it"));
  fs::remove(m_Tool.Folder() / "470Tool.access");
  run = m_Tool.Run({"-c", "info"}, "octopuses\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_THAT(run.errors, HasSubstr("missing"));
}

TEST_F(ToolProgram, ACheckerMayNotReadTheCountersAndTheLogSaysSoWithoutTheCode) {
  ASSERT_TRUE(GetToolProfile().WriteProfileInt("General", "WRITELOG", 1));
  const svctest::ToolRun run = m_Tool.Run({"-c", "counters"}, "walruses\n");
  EXPECT_EQ(run.exitCode, 5) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("not allowed at the checker level"));
  const std::string log = ToolLog();
  EXPECT_THAT(log, HasSubstr("Log-in at the checker level (access code from the input)."));
  EXPECT_THAT(log, HasSubstr("The checker level may not run \"counters\"."));
  EXPECT_THAT(log, Not(HasSubstr("WALRUSES")));
  EXPECT_THAT(log, Not(HasSubstr("walruses")));
}

TEST_F(ToolProgram, EveryLevelMaySeeWhoTheDeviceIs) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  const svctest::ToolRun run = m_Tool.Run({"-c", "info"}, "walruses\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("Product: TARVO   M-470           1.00\n"));
}

TEST_F(ToolProgram, TheProfilesKeyIsTakenWhenThereIsNoKeyFile) {
  ASSERT_TRUE(GetToolProfile().WriteProfileString("General", "Key", "walruses"));
  // The checker's level, from the profile: nothing typed is read.
  const svctest::ToolRun run = m_Tool.Run({"-c", "counters"}, "narwhals\n");
  EXPECT_EQ(run.exitCode, 5) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("checker"));
}

TEST_F(ToolProgram, AProfileOthersCanReadGivesNoKey) {
  ASSERT_TRUE(GetToolProfile().WriteProfileString("General", "Key", "walruses"));
  const std::filesystem::path store = platform::folders::RegistryDir() / "HKEY_CURRENT_USER";
  ASSERT_EQ(std::filesystem::status(store).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::permissions(store, std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  // The checker's code in the profile (which may not read the counters) is passed over: the
  // administrator's typed one is taken.
  const svctest::ToolRun run = m_Tool.Run({"-c", "counters"}, "narwhals\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
}

TEST_F(ToolProgram, ADeviceErrorEndsWithItsText) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--not-ready"}));
  const svctest::ToolRun run = m_Tool.Run({"-c", "counters"}, "octopuses\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_THAT(run.errors, ::testing::MatchesRegex("BriskoTool: [^\n]+\n"));
}

TEST_F(ToolProgram, NoDeviceEndsWithItsOwnCode) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--unplug"}));
  const svctest::ToolRun run = m_Tool.Run({"-c", "info"}, "Narwhals\n");
  EXPECT_EQ(run.exitCode, 4) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("No Devices Found."));
}

TEST_F(ToolProgram, InfoShowsTheDeviceLineAndABootLoaderHasNoSerialAndNoCount) {
  struct Case {
    const char* revision;
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
  };
  const Case cases[] = {
      {"1.00",
       {"Device: STI\\TARVO M-470 USB\n", "Product: TARVO   M-470           1.00\n", "Revision: 1.00\n",
        "Mode: normal\n", "Serial: M470SIM000000001\n", "Total: 4321\n"},
       {}},
      {"B100", {"Product: TARVO   M-470           B100\n", "Mode: boot loader\n", "Total: 0\n"}, {"Serial:"}},
  };
  // The code from the key file, in lower case.
  m_Tool.SetKeyFile("octopuses\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revision);
    simtest::SimulatorProgram simulator;
    ASSERT_TRUE(simulator.Start({std::string("--revision=") + c.revision, "--service-data=PaperSupply=4321"}));
    const svctest::ToolRun run = m_Tool.Run({"-c", "info"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (const std::string& line : c.shown) EXPECT_THAT(run.output, HasSubstr(line));
    for (const std::string& text : c.notShown) EXPECT_THAT(run.output, Not(HasSubstr(text)));
    EXPECT_EQ(simulator.Stop(), 0);
  }
}

// A key file the technician left readable by others is not used, and the terminal says why.
TEST_F(ToolProgram, AKeyFileOthersMayReadIsRefusedWithItsModeOnStandardError) {
  m_Tool.SetKeyFile("octopuses\n");
  const std::filesystem::path key = m_Tool.Folder() / "BriskoTool.KEY";
  std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                        std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  const svctest::ToolRun run = m_Tool.Run({"-c", "info"});
  EXPECT_EQ(run.exitCode, 3) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("BriskoTool: the key file " + key.string() +
                                    " is not used: its group or others may read it (mode 0644; only its owner may: "
                                    "chmod 600)\n"));
  EXPECT_THAT(run.errors, HasSubstr("BriskoTool: the access code was refused\n"));
  EXPECT_THAT(run.errors, Not(HasSubstr("octopuses")));
}

// Wrong codes are counted for the user, not for one process: the next process waits the longer
// wait, and after ten in a row even the right code is refused for a quarter of an hour.
TEST_F(ToolProgram, WrongCodesCountAcrossProcessesAndTenInARowLockOut) {
  const std::filesystem::path record = brisko::CodeFailures::DefaultFile();
  ASSERT_TRUE(GetToolProfile().WriteProfileInt("General", "WRITELOG", 1));
  EXPECT_EQ(m_Tool.Run({"-c", "info"}, "wrong-one\n").exitCode, 3);
  EXPECT_EQ(m_Tool.Run({"-c", "info"}, "wrong-two\n").exitCode, 3);
  EXPECT_THAT(ToolLog(), HasSubstr("An access code from the input was refused; waiting 2000 ms."));
  struct stat st {};
  ASSERT_EQ(stat(record.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Eight more, as parallel or later processes would have left them.
  std::ofstream(record, std::ios::trunc) << "10 " << brisko::CodeFailures::WallMs() << "\n";
  const svctest::ToolRun locked = m_Tool.Run({"-c", "info"}, "octopuses\n");
  EXPECT_EQ(locked.exitCode, 3) << locked.errors;
  EXPECT_THAT(locked.errors, HasSubstr("BriskoTool: 10 wrong access codes in a row: no code is checked for another 15 "
                                       "minute(s)\n"));
  // A quarter of an hour later the right code logs in and starts the count again.
  std::ofstream(record, std::ios::trunc) << "10 " << brisko::CodeFailures::WallMs() - brisko::CodeFailures::kLockOutMs
                                        << "\n";
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  const svctest::ToolRun later = m_Tool.Run({"-c", "info"}, "octopuses\n");
  EXPECT_EQ(later.exitCode, 0) << later.errors;
  std::ifstream in(record);
  std::string count;
  in >> count;
  EXPECT_EQ(count, "0");
}

TEST_F(ToolProgram, TheRollerAndPadCountsRestartFromTheTotal) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--service-data=PaperSupply=5000,RollerBaseCount=1000,PadBaseCount=2000"}));
  const auto counters = [&] {
    const svctest::ToolRun run = m_Tool.Run({"-c", "counters"}, "octopuses\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return run.output;
  };
  EXPECT_THAT(counters(), HasSubstr("Total Count: 5000\nP01 Jam Count: 0\nP02 Jam Count: 0\nRoller Count: 4000\nPad Count: 3000\n"));
  EXPECT_EQ(m_Tool.Run({"-c", "reset", "roller"}, "octopuses\n").exitCode, 0);
  EXPECT_THAT(counters(), HasSubstr("Roller Count: 0\nPad Count: 3000\n"));
  EXPECT_EQ(m_Tool.Run({"-c", "reset", "pad"}, "narwhals\n").exitCode, 0);
  EXPECT_THAT(counters(), HasSubstr("Roller Count: 0\nPad Count: 0\n"));
  // The checker may not, whatever it asks.
  EXPECT_EQ(m_Tool.Run({"-c", "reset", "pad"}, "walruses\n").exitCode, 5);
}

TEST_F(ToolProgram, TheFirstListedDeviceWithOneOfTheNamesIsTaken) {
  struct Case {
    std::vector<std::string> simulator;
    const char* device;
    const char* product;
  };
  const Case cases[] = {
      {{"--second-device"}, "Device: STI\\TARVO M-470 USB\n", "Product: TARVO   M-470           1.00\n"},
      {{"--second-device", "--unplug"}, "Device: STI\\TARVO TX-470 USB\n", "Product: TARVO   TX-470          1.00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    simtest::SimulatorProgram simulator;
    ASSERT_TRUE(simulator.Start(c.simulator));
    const svctest::ToolRun run = m_Tool.Run({"-c", "info"}, "octopuses\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_THAT(run.output, HasSubstr(c.device));
    EXPECT_THAT(run.output, HasSubstr(c.product));
    EXPECT_EQ(simulator.Stop(), 0);
  }
}

// The commands the device received, each as its operation code and, for READ and SEND, the data
// type ("28 8C").
std::vector<std::string> ReceivedCommands() {
  const simtest::RunResult received = simtest::RunSimulator({"--received"});
  EXPECT_EQ(received.exitCode, 0) << received.errors;
  std::vector<std::string> commands;
  std::istringstream lines(received.output);
  for (std::string line; std::getline(lines, line);) {
    std::string command = line.substr(0, 2);
    if (command == "28" || command == "2A") command += line.substr(5, 3);
    commands.push_back(command);
  }
  return commands;
}

TEST_F(ToolProgram, TheCommandRunsReservedAndTheDeviceIsReleasedAndDrainedAfterIt) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  // A level that may not run the command reaches nothing.
  EXPECT_EQ(m_Tool.Run({"-c", "reset", "roller"}, "walruses\n").exitCode, 5);
  EXPECT_EQ(ReceivedCommands(), std::vector<std::string>{});

  EXPECT_EQ(m_Tool.Run({"-c", "reset", "roller"}, "octopuses\n").exitCode, 0);
  const std::vector<std::string> commands = ReceivedCommands();
  const auto reserve = std::find(commands.begin(), commands.end(), "16");
  ASSERT_NE(reserve, commands.end());
  EXPECT_NE(std::find(commands.begin(), reserve, "12"), reserve) << "identified first";
  const std::vector<std::string> around(reserve, std::min(reserve + 5, commands.end()));
  EXPECT_EQ(around, (std::vector<std::string>{"16", "28 8C", "2A 8C", "17", "28 84"}));
  // After the release only the panel's button events are read.
  EXPECT_TRUE(std::all_of(reserve + 4, commands.end(), [](const std::string& c) { return c == "28 84"; }));
}

}  // namespace

namespace {

// The factory tool's steps from the command line: `speed` (step 4) counts the pages of the speed
// batch and gives the pages per minute; only the factory level runs them. A speed out of spec or a
// batch without pages is a failure.
TEST(ToolProgramFactory, SpeedCountsTheBatchsPagesAtTheFactoryLevelOnly) {
  m470test::TestSysroot root;
  svctest::InstalledTool tool{root};
  tool.SetAccessCodes({{4, "PUFFLING"}, {3, "WALRUSES"}});
  simtest::SimulatorProgram simulator;
  // Two sheets, 2 s each: about 30 pages a minute.
  ASSERT_TRUE(simulator.Start({"--load=blank,sheets=2,paper=card", "--feed-pace=2000"}));
  svctest::ToolRun run = tool.Run({"-c", "speed"}, "walruses\n");
  EXPECT_EQ(run.exitCode, 5) << run.errors;
  run = tool.Run({"-c", "speed"}, "puffling\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors << run.output;
  EXPECT_THAT(run.output, HasSubstr("Count: 2\n"));
  EXPECT_THAT(run.output, ::testing::ContainsRegex("Speed: [0-9]+\\.[0-9]{6} ppm\n"));
  EXPECT_THAT(run.output, Not(HasSubstr("Out of spec!")));

  // Without a pace the simulated feeder is far faster than any scanner.
  ASSERT_EQ(simtest::RunSimulator({"--feed-pace=0"}).exitCode, 0);
  for (const char* words : {"speed", "factory-step 4"}) {
    SCOPED_TRACE(words);
    ASSERT_EQ(simtest::RunSimulator({"--load=blank,sheets=3,paper=card"}).exitCode, 0);
    run = tool.Run(std::string(words) == "speed" ? std::vector<std::string>{"-c", "speed"}
                                                  : std::vector<std::string>{"-c", "factory-step", "4"},
                   "puffling\n");
    EXPECT_EQ(run.exitCode, 7) << run.errors << run.output;
    EXPECT_THAT(run.output, HasSubstr("Count: 3\n"));
    EXPECT_THAT(run.output, HasSubstr("Out of spec!\n"));
    EXPECT_THAT(run.errors, HasSubstr("BriskoTool: the speed is out of spec (1.0 to 40.0 pages a minute).\n"));
  }
  ASSERT_EQ(simtest::RunSimulator({"--clear-tray"}).exitCode, 0);
  run = tool.Run({"-c", "speed"}, "puffling\n");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(run.errors, "BriskoTool: No page was found in the feeder.\n");
  EXPECT_THAT(run.output, Not(HasSubstr("Speed:")));
  const struct {
    std::vector<std::string> args;
  } usage[] = {{{"-c", "factory-step"}}, {{"-c", "factory-step", "5"}}, {{"-c", "factory-step", "3"}},
               {{"-c", "factory-step", "2", "X"}}, {{"-c", "speed", "1"}}};
  for (const auto& u : usage) {
    SCOPED_TRACE(::testing::PrintToString(u.args));
    EXPECT_EQ(tool.Run(u.args, "puffling\n").exitCode, 2);
  }
  const svctest::ToolRun list = tool.Run({"--commands"});
  EXPECT_THAT(list.output, HasSubstr("factory-step "));
  EXPECT_THAT(list.output, HasSubstr("speed "));
  EXPECT_EQ(simulator.Stop(), 0);
}

}  // namespace

namespace {

// Steps 1 to 3 from the command line on the served device: the serial number cut to 15
// characters and the reset waited for, the motor check's commands, and All Adjustment ending with
// the counters cleared. Another level may not run them.
TEST(ToolProgramFactory, TheFirstThreeStepsRunOnTheServedDevice) {
  m470test::TestSysroot root;
  svctest::InstalledTool tool{root};
  tool.SetAccessCodes({{4, "PUFFLING"}, {5, "NARWHALS"}});
  simtest::SimulatorProgram simulator;
  // The registration chart, then the white plate.
  ASSERT_TRUE(simulator.Start({"--load=regist-chart", "--load=white-plate", "--service-data=PaperSupply=777"}));

  EXPECT_EQ(tool.Run({"-c", "factory-step", "3", "ABCDEFGHIJKLMNOPQRS"}, "narwhals\n").exitCode, 5);
  EXPECT_EQ(ReceivedCommands(), std::vector<std::string>{}) << "the refused step reached nothing";
  svctest::ToolRun run = tool.Run({"-c", "factory-step", "3", "ABCDEFGHIJKLMNOPQRS"}, "puffling\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("Serial Number: ABCDEFGHIJKLMNO\n"));
  const auto info = [&tool] {
    const svctest::ToolRun shown = tool.Run({"-c", "info"}, "narwhals\n");
    EXPECT_EQ(shown.exitCode, 0) << shown.errors;
    return shown.output;
  };
  EXPECT_THAT(info(), HasSubstr("Serial: ABCDEFGHIJKLMNO\n"));

  EXPECT_EQ(simtest::RunSimulator({"--clear-received"}).exitCode, 0);
  run = tool.Run({"-c", "factory-step", "2"}, "puffling\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  // Both feed motors stopped, fast, stopped, slow, stopped: FF 50 the main motor, FF 5E the pick motor.
  std::vector<std::string> motors;
  std::istringstream lines(simtest::RunSimulator({"--received"}).output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("FF ") && line.size() > 8 && (line.substr(6, 3) == "50 " || line.substr(6, 3) == "5E ")) {
      motors.push_back(line.substr(6, 2));
    }
  }
  ASSERT_GE(motors.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(motors[i], i % 2 == 0 ? "50" : "5E") << i;

  EXPECT_THAT(info(), HasSubstr("Total: 777\n"));
  run = tool.Run({"-c", "factory-step", "1"}, "puffling\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("All Adjustment completed.\n"));
  EXPECT_THAT(info(), HasSubstr("Total: 0\n"));
  EXPECT_EQ(simulator.Stop(), 0);
}

}  // namespace
