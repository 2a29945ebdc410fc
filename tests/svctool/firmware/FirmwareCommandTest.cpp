// `BriskoTool -c firmware FILE.mot [--yes]` as a technician runs it against the simulator program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "svctool/common/AppProfile.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"
#include "tests/svctool/firmware/FirmwareFiles.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the installed tool as a technician would, with arguments and typed input, and judges it by
// exit code, output and what the simulator reports. The fixture's temporary root holds the
// firmware files and the tool's installation. A test starts a simulator, writes a file, runs the
// tool and then asks for the revision in a separate run, so the result comes from the device and
// not from the download's own messages. This exit code means that the file itself was refused, as
// opposed to the level, the confirmation or the transfer.
constexpr int kFileRefused = 10;

class FirmwareCommand : public ::testing::Test {
 protected:
  // Sets one code for each of the levels 1, 3 and 5. A test chooses its level by the code it types
  // as the first line of input, and types it in lower case.
  FirmwareCommand() { m_Tool.SetAccessCodes({{1, "OCTOPUSES"}, {3, "WALRUSES"}, {5, "NARWHALS"}}); }

  // Binary mode keeps the CRLF line ends as given. The stream is a temporary, so the file is
  // flushed and closed before its path is returned to a caller that hands it to the tool.
  std::string File(const std::string& name, const std::string& text) {
    const std::filesystem::path path = m_Root.Root() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // Lines of the simulator's log of received commands.
  static size_t ReceivedCount() {
    const simtest::RunResult received = simtest::RunSimulator({"--received"});
    EXPECT_EQ(received.exitCode, 0) << received.errors;
    // The log has one command per line, so counting the newlines counts the commands.
    return static_cast<size_t>(std::count(received.output.begin(), received.output.end(), '\n'));
  }
  // Runs the info command at level 1 and cuts the four characters after the label, which is 10
  // characters long; "Revision: 2.10" gives "2.10". Without the label it returns an empty string,
  // which fails the caller's comparison.
  std::string Revision() {
    const svctest::ToolRun info = m_Tool.Run({"-c", "info"}, "octopuses\n");
    EXPECT_EQ(info.exitCode, 0) << info.errors;
    const size_t at = info.output.find("Revision: ");
    return at == std::string::npos ? "" : info.output.substr(at + 10, 4);
  }

  // Must stay ahead of m_Tool, which is constructed from it; members are initialised in the order
  // they are declared.
  m470test::TestSysroot m_Root;
  svctest::InstalledTool m_Tool{m_Root};
};

TEST_F(FirmwareCommand, AFileThatIsNotWhollyGoodOrALevelThatMayNotLoadReachesNothing) {
  EXPECT_THAT(m_Tool.Run({"--commands"}).output, HasSubstr("firmware         FILE.mot [--yes]"));
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  std::string badChecksum = srec::RecordLine(3, 0x10010000, std::vector<uint8_t>{1, 2, 3});
  badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
  const std::string good = File("good.mot", fwtest::FirmwareText("2.10", 100));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* input;
    int exitCode;
    const char* text;
  };
  // A whole file cut short at a line end: every line it keeps is well formed.
  std::string cut = fwtest::FirmwareText("2.10", 5000);
  // The search starts at size - 3, just ahead of the final CRLF, and so finds the end of the line
  // before it; the resize then drops exactly one line. Done twice, it takes off the last two
  // lines, and the text still ends in a clean CRLF.
  cut.resize(cut.rfind("\r\n", cut.size() - 3) + 2);
  cut.resize(cut.rfind("\r\n", cut.size() - 3) + 2);
  // The first input line is the access code and a second one answers the confirmation. Exit code 5
  // stands for a level that may not load, 6 for a missing or negative answer and 2 for wrong
  // arguments. An empty text matches any error output, so those cases rest on the exit code alone.
  const Case cases[] = {
      {"bad checksum", {File("sum.mot", "S00600004844521B\r\n" + badChecksum + "\r\n")}, "octopuses\n", kFileRefused, "line 2"},
      {"outside the flash", {File("far.mot", fwtest::Records(0x20000000, {1}))}, "octopuses\n", kFileRefused, "lies outside"},
      {"no data", {File("none.mot", "S00600004844521B\r\nS70500000000FA\r\n")}, "octopuses\n", kFileRefused, "holds no data"},
      {"missing file", {(m_Root.Root() / "missing.mot").string()}, "octopuses\n", kFileRefused, "missing.mot"},
      {"the light curve's block", {File("curve.mot", fwtest::FirmwareText("2.10", 100, fwtest::Records(0x10080000, {1})))},
       "octopuses\n", kFileRefused, "lies in the adjustment data"},
      {"cut short at a line end", {File("cut.mot", cut), "--yes"}, "octopuses\n", kFileRefused,
       "cut.mot: has no end record (S7, S8 or S9): the file is incomplete"},
      {"the checker's level", {good, "--yes"}, "walruses\n", 5, "not allowed at the checker level"},
      {"not confirmed", {good}, "octopuses\nn\n", 6, ""},
      {"no answer", {good}, "octopuses\n", 6, ""},
      {"no file", {"--yes"}, "octopuses\n", 2, "usage"},
      {"two files", {good, good}, "octopuses\n", 2, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-c", "firmware"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const svctest::ToolRun run = m_Tool.Run(args, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_THAT(run.errors, HasSubstr(c.text));
    EXPECT_EQ(ReceivedCount(), 0u) << "nothing reached the device";
  }
}

TEST_F(FirmwareCommand, AConfirmedDownloadRunsTheNewFirmwareAfterPowerUpAndAfterTheSimulatorRestarts) {
  simtest::SimulatorProgram simulator;
  // A device in its boot loader: no restart to wait for.
  ASSERT_TRUE(simulator.Start({"--revision=B100"}));
  // Adds two bytes at the start of the sub flash to the main flash image, so that the download
  // covers both memories.
  const std::string file = File("new.mot", fwtest::FirmwareText("2.10", 5000, fwtest::Records(0x8000, {1, 2})));
  const svctest::ToolRun run = m_Tool.Run({"-c", "firmware", file}, "narwhals\ny\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  // One main block of 65,536 bytes and one sub block of 32,768 make 98,304. The main block is
  // listed first although its address is higher.
  EXPECT_THAT(run.output, HasSubstr("Blocks (2, 98304 bytes):\n0x10010000-0x1001FFFF\n0x00008000-0x0000FFFF\n"));
  EXPECT_THAT(run.output, HasSubstr("Compare data completed."));
  EXPECT_THAT(run.output, HasSubstr("runs its boot loader until it is switched off and on")) << "no Auto Reset";
  // Taking the plug out and putting it back is the power cycle that the tool's message asks for;
  // only then does the device start the new image.
  EXPECT_EQ(simtest::RunSimulator({"--unplug"}).exitCode, 0);
  EXPECT_EQ(simtest::RunSimulator({"--plug"}).exitCode, 0);
  EXPECT_EQ(Revision(), "2.10");
  EXPECT_EQ(simulator.Stop(), 0);
  // A second simulator process has nothing but the kept flash to go by, so the revision shows that
  // the image outlived the first one.
  simtest::SimulatorProgram again;
  ASSERT_TRUE(again.Start());
  EXPECT_EQ(Revision(), "2.10");
}

TEST_F(FirmwareCommand, ADownloadCutShortIsTakenAgainAndWithAutoResetTheDeviceRunsTheFilesFirmware) {
  simtest::SimulatorProgram simulator;
  // The cable comes out in the middle of the image.
  ASSERT_TRUE(simulator.Start({"--flash-fault=unplug:3", "--reenumerate-ms=500"}));
  // Has to be set before the download, since it decides whether the tool resets the device at the
  // end and waits for it to come back.
  ASSERT_TRUE(GetToolProfile().WriteProfileInt("Firm Load", "AutoReset", 1));
  const std::string file = File("new.mot", fwtest::FirmwareText("2.10", 5000));
  const svctest::ToolRun cut = m_Tool.Run({"-c", "firmware", file, "--yes"}, "narwhals\n");
  EXPECT_EQ(cut.exitCode, 1) << cut.output;
  EXPECT_THAT(cut.errors, HasSubstr("takes the same download again")) << cut.output;
  EXPECT_EQ(simtest::RunSimulator({"--plug"}).exitCode, 0);
  // The torn image leaves the boot loader running: the tool says so, and refuses to scan with it.
  const svctest::ToolRun info = m_Tool.Run({"-c", "info"}, "octopuses\n");
  EXPECT_THAT(info.output, HasSubstr("Mode: boot loader"));
  const svctest::ToolRun scan =
      m_Tool.Run({"-c", "test-scan", "--mode", "22", "--output", m_Root.Root().string()}, "narwhals\n");
  EXPECT_EQ(scan.exitCode, 1);
  EXPECT_THAT(scan.errors, HasSubstr("The scanner runs its boot loader (revision B100)"));

  // The same file and arguments as in the failed run: the device is already in its boot loader,
  // and no repair step is needed between the two runs.
  const svctest::ToolRun again = m_Tool.Run({"-c", "firmware", file, "--yes"}, "narwhals\n");
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_THAT(again.output, HasSubstr("Compare data completed.\n"));
  EXPECT_THAT(again.output, HasSubstr("<Attention>")) << "the arrival wait's notice";
  EXPECT_THAT(again.output, HasSubstr("Revision: 2.10\n"));
  EXPECT_EQ(Revision(), "2.10") << "INQUIRY of the restarted device";
  EXPECT_EQ(simulator.Stop(), 0);
  simtest::SimulatorProgram restarted;
  ASSERT_TRUE(restarted.Start());
  EXPECT_EQ(Revision(), "2.10");
}

// A download that ends half-way says why, never "Unknown error.": a flash write the device refuses
// is a write error, and a scanner whose cable is pulled is a lost connection.
TEST_F(FirmwareCommand, ADownloadThatEndsHalfWaySaysWhetherTheWriteFailedOrTheConnectionWasLost) {
  // The file is shared by both scenarios. The block below ends the first simulator before the
  // second is started, and both begin in the boot loader so that no restart comes before the flash
  // fault.
  const std::string file = File("new.mot", fwtest::FirmwareText("2.10", 5000));
  {
    simtest::SimulatorProgram simulator;
    ASSERT_TRUE(simulator.Start({"--revision=B100", "--flash-fault=error:3"}));
    const svctest::ToolRun run = m_Tool.Run({"-c", "firmware", file, "--yes"}, "narwhals\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_THAT(run.errors, HasSubstr("The scanner could not write its memory (write error)."));
    EXPECT_THAT(run.errors, Not(HasSubstr("Unknown error")));
  }
  // The cable comes out half-way through a flash write.
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--revision=B100", "--flash-fault=unplug:2"}));
  const svctest::ToolRun run = m_Tool.Run({"-c", "firmware", file, "--yes"}, "narwhals\n");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_THAT(run.errors, HasSubstr("BriskoTool: The connection to the scanner was lost")) << run.output;
  EXPECT_THAT(run.errors, Not(HasSubstr("Unknown error")));
}

// A file whose records are all sound but whose image does not give the header's sum is written and
// read back whole; after the reset the device's boot loader keeps running, and the tool says so.
TEST_F(FirmwareCommand, WithAutoResetADeviceThatComesBackInItsBootLoaderIsAFailure) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--reenumerate-ms=500"}));
  ASSERT_TRUE(GetToolProfile().WriteProfileInt("Firm Load", "AutoReset", 1));
  const std::vector<uint8_t> image = fwtest::Image("2.10", 5000);
  // The header is made from the intact image. The bit is flipped afterwards, in the first image
  // byte behind the header, so the header's sum no longer fits.
  std::vector<uint8_t> firmware = m470sim::MakeFirmwareHeader("2.10", image);
  firmware.insert(firmware.end(), image.begin(), image.end());
  firmware[m470sim::kFirmwareHeaderSize] ^= 0x01;  // one bit of the image
  // The records are built after the flip, so their own checksums are right and the file passes the
  // check. The read-back also agrees, because it compares with the file's bytes; only the device's
  // start-up finds the wrong sum.
  const std::string file = File("bad-sum.mot", "S00600004844521B\r\n" +
                                                   fwtest::Records(m470sim::kFirmwareHeaderAddress, firmware) +
                                                   "S70500000000FA\r\n");
  const svctest::ToolRun run = m_Tool.Run({"-c", "firmware", file, "--yes"}, "narwhals\n");
  // A code of its own, distinct from the 1 of a transfer that broke off: the data arrived, but the
  // device does not run it.
  EXPECT_EQ(run.exitCode, 11) << run.errors << run.output;
  EXPECT_THAT(run.output, HasSubstr("Compare data completed.\n"));
  EXPECT_THAT(run.errors, HasSubstr("BriskoTool: The scanner came back in its boot loader (revision B100) after its "
                                    "reset: its firmware does not run. Load the firmware again.\n"));
  EXPECT_THAT(run.output, Not(HasSubstr("Revision:")));
  EXPECT_THAT(m_Tool.Run({"-c", "info"}, "octopuses\n").output, HasSubstr("Mode: boot loader"));
  EXPECT_EQ(simulator.Stop(), 0);
  // Done once the simulator has stopped, so that one started later does not take up this image and
  // its wrong sum.
  fwtest::ForgetFlash();
}

}  // namespace
