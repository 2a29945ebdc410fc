// The test scan's jobs: what is refused before the device is touched, and the jobs through
// BriskoTool's command line against the simulator program, as a technician runs them.

#include "svctool/scan/TestScanJob.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "host/sti/Sti.h"
#include "platform/folders/Folders.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/svctool/scan/ScanTestSupport.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A fresh folder of the test's own, removed at its end.
class Folder {
 public:
  // mkdtemp overwrites the X characters in place, so it needs the writable buffer of `pattern`;
  // the resulting name is copied into m_Path before that buffer goes away.
  Folder() {
    std::string pattern = (fs::path(::testing::TempDir()) / "testscanXXXXXX").string();
    m_Path = ::mkdtemp(pattern.data());
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor. remove_all
  // deletes symbolic links themselves without following them, so a link that points back to this
  // folder is no obstacle.
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(m_Path, ignored);
  }
  const fs::path& Path() const { return m_Path; }
  // Lists the top level only, and a symbolic link appears under its own name. Tests compare the
  // whole set, so an unexpected extra file fails them just as a missing one does.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_Path)) names.insert(entry.path().filename().string());
    return names;
  }

 private:
  fs::path m_Path;
};

// The comma in "okushiro,txt" belongs to the expected name: the names are compared exactly.
const std::set<std::string> kShadingFiles = {"temaeshiro.txt", "temaekuro.txt", "okushiro,txt", "okukuro.txt",
                                             "afterokushiro.txt"};

TEST(TestScanJobCheck, RefusesWhatCannotRunBeforeTouchingTheDevice) {
  Folder folder;
  // The link leads to a folder that exists, so a refusal of it can only come from its being a
  // link.
  fs::create_symlink(folder.Path(), folder.Path() / "link");
  std::ofstream(folder.Path() / "plain") << "x";
  // "plain" serves twice: as the target of a linked bitmap, and as a path that exists but is not a
  // folder.
  fs::create_symlink(folder.Path() / "plain", folder.Path() / "linked.bmp");
  // Never created: the accepted cases show that the bitmap itself need not exist yet, only its
  // folder.
  const fs::path page = folder.Path() / "page.bmp";
  struct Case {
    int32_t mode;
    fs::path folder;
    fs::path bitmap;
    const char* problem;  // nullptr: accepted
  };
  // Which paths count depends on the mode. The first two cases are accepted with no folder, since
  // only their bitmap matters; kShadingSheetFiles is accepted with no bitmap but refused with an
  // empty, missing or linked folder. Each refused case has one path at fault for its mode, and
  // `problem` names the part of the message that tells which.
  const Case cases[] = {
      {brisko::kTestScanOnly, "", page, nullptr},
      {brisko::kShadingSheetThenScan, "", page, nullptr},
      {brisko::kWhiteBlackThenScan, folder.Path(), page, nullptr},
      {brisko::kShadingSheetFiles, folder.Path(), "", nullptr},
      {brisko::kTestScanOnly, folder.Path(), "", "bitmap must be named"},
      {brisko::kTestScanOnly, folder.Path(), folder.Path() / "linked.bmp", "bitmap must be named"},
      {brisko::kTestScanOnly, folder.Path(), folder.Path() / "link" / "page.bmp", "bitmap must be named"},
      {brisko::kTestScanOnly, folder.Path(), folder.Path() / "missing" / "page.bmp", "bitmap must be named"},
      {brisko::kFixedValuesThenScan, folder.Path() / "link", page, "not a link"},
      {brisko::kWhiteBlackThenScan, folder.Path() / "plain", page, "existing folder"},
      {brisko::kShadingSheetFiles, folder.Path() / "link", page, "not a link"},
      {brisko::kShadingSheetFiles, folder.Path() / "missing", page, "existing folder"},
      {brisko::kShadingSheetFiles, "", page, "existing folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string() + " " + c.bitmap.string() + " mode " + std::to_string(c.mode));
    std::string problem;
    brisko::TestScanJob job{c.mode, c.folder, c.bitmap};
    EXPECT_EQ(brisko::CheckTestScanJob(job, problem), c.problem == nullptr);
    if (c.problem) EXPECT_THAT(problem, HasSubstr(c.problem));
  }
}

class TestScanCommand : public ::testing::Test {
 protected:
  // The codes are set in capitals while the tests type them in lower case, followed by a newline,
  // on the tool's input. The commands tested here run with the level 5 code; the other two levels
  // are expected to end with exit code 5.
  TestScanCommand() { m_Tool.SetAccessCodes({{1, "OCTOPUSES"}, {3, "WALRUSES"}, {5, "NARWHALS"}}); }
  // Declared before m_Tool, which is built on it: members are constructed in this order and
  // destroyed in reverse, so the sysroot outlives the tool.
  m470test::TestSysroot m_Root;
  svctest::InstalledTool m_Tool{m_Root};
};

// The command line prints the two shading sheet messages in its output and does not wait for an
// answer to them. Comparing the full set of names also shows that this mode writes no bitmap.
TEST_F(TestScanCommand, ModeTwentyTwoWritesFiveFilesIntoTheNamedFolderAndStops) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({}));
  Folder folder;
  const svctest::ToolRun run =
      m_Tool.Run({"-c", "test-scan", "--mode", "22", "--output", folder.Path().string()}, "narwhals\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("set front shade sheet\n"));
  EXPECT_THAT(run.output, HasSubstr("remove shading Sheet\n"));
  EXPECT_EQ(folder.Names(), kShadingFiles);
  EXPECT_EQ(simulator.Stop(), 0);
}

TEST_F(TestScanCommand, RefusalsWriteNothing) {
  Folder folder;
  fs::create_symlink(folder.Path(), folder.Path() / "link");
  struct Case {
    std::vector<std::string> args;
    const char* code;
    int exitCode;
  };
  const std::string out = folder.Path().string();
  // In the rows that expect 5 the arguments are those of the successful mode 22 run and only the
  // code differs. In the rows that expect 2 the code is right and the arguments are at fault: the
  // mode, the resolution, the side, a folder reached through a link, or no --output at all.
  const Case cases[] = {
      {{"-c", "test-scan", "--mode", "22", "--output", out}, "octopuses\n", 5},  // an administrator's button
      {{"-c", "test-scan", "--mode", "22", "--output", out}, "walruses\n", 5},
      {{"-c", "test-scan", "--mode", "5", "--output", out}, "narwhals\n", 2},
      {{"-c", "test-scan", "--mode", "0", "--output", out, "--resolution", "150"}, "narwhals\n", 2},
      {{"-c", "test-scan", "--mode", "0", "--output", out, "--side", "back"}, "narwhals\n", 2},
      {{"-c", "test-scan", "--mode", "0", "--output", out + "/link"}, "narwhals\n", 2},
      {{"-c", "test-scan", "--mode", "22", "--output", out + "/link"}, "narwhals\n", 2},
      {{"-c", "test-scan", "--mode", "x", "--output", out}, "narwhals\n", 2},
      {{"-c", "test-scan", "--mode", "22"}, "narwhals\n", 2},
  };
  // The simulator runs during the refusals, so none of them can be put down to an absent device.
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({}));
  for (const Case& c : cases) {
    // args[3] is the value after --mode in every row.
    SCOPED_TRACE(c.args[3] + " " + c.code);
    const svctest::ToolRun run = m_Tool.Run(c.args, c.code);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
  }
  // "link" leads back to this folder, so a file written through out + "/link" would show up in
  // this set too.
  EXPECT_EQ(folder.Names(), std::set<std::string>{"link"});
}

}  // namespace

namespace {

// Follows one successful capture, then checks that refused paths and a lower access level give
// their own exit codes. The simulator starts with a sheet loaded because the capture needs a page.
TEST_F(TestScanCommand, CaptureWritesItsTiffWhereTheUserNamesIt) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--load=text"}));
  Folder folder;
  const fs::path tiff = folder.Path() / "raw.tif";
  const svctest::ToolRun run = m_Tool.Run({"-c", "capture", tiff.string()}, "narwhals\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  std::ifstream in(tiff, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  // A TIFF starts with one of two byte order marks. The length 4 is given because both literals
  // contain a zero byte, at which a plain string would end. If the file is missing, `magic` stays
  // all zero and the check fails.
  EXPECT_TRUE(std::string(magic, 4) == std::string("II*\0", 4) || std::string(magic, 4) == std::string("MM\0*", 4));
  EXPECT_EQ(folder.Names(), std::set<std::string>{"raw.tif"}) << "the other files go to the private folder";
  for (const char* name : {"shading.bmp", "nama.bmp", "nama.tif"}) {
    EXPECT_FALSE(fs::exists(platform::folders::TempDir() / name)) << name << ": no capture is left behind";
  }

  // Made only after the folder's names were checked, since the links would add to that set.
  fs::create_symlink(folder.Path(), folder.Path() / "link");
  fs::create_symlink(tiff, folder.Path() / "linked.tif");
  // Three ways to refuse a target: its folder is a link, the file itself is a link, or its folder
  // does not exist.
  for (const fs::path& refused : {folder.Path() / "link" / "x.tif", folder.Path() / "linked.tif",
                                  folder.Path() / "missing" / "x.tif"}) {
    SCOPED_TRACE(refused.string());
    EXPECT_EQ(m_Tool.Run({"-c", "capture", refused.string()}, "narwhals\n").exitCode, 2);
  }
  // The same path worked above, so only the access code can cause this result.
  EXPECT_EQ(m_Tool.Run({"-c", "capture", tiff.string()}, "walruses\n").exitCode, 5);
  EXPECT_EQ(simulator.Stop(), 0);
}

}  // namespace

namespace {

// Three sheets, one for each case of the test below: run i of the tool takes the card that
// CardAsSent loads for index i.
constexpr const char* kCards = "colour,back=text,paper=card,sheets=3";

// What the device sends for card `index` of kCards scanned as the test scan sets up: read by hand
// through a device of this process on the same sysroot.
std::vector<uint8_t> CardAsSent(size_t index, int32_t resolution, bool duplex, bool gray, size_t& sync,
                                size_t& width) {
  m470sim::Simulator simulator;
  // From here the host side reaches the device in this process; the access is taken back before
  // `simulator` goes out of scope.
  StiHostSetAccess(&simulator);
  std::vector<uint8_t> sent;
  {
    // Lives in an inner block so that it is destroyed while the simulator is still there and the
    // access still set.
    CScannerBrisko scanner;
    scanner.LoadSettings();
    scanner.AddDeviceName(scannertest::kM470Candidate);
    EXPECT_EQ(scanner.Connect(0), 1);
    simulator.GetDevice().LoadSheet(m470sim::scan::ParseTraySheets(kCards, 1).value().at(index));
    // These settings have to match what the tool's job sets up. If the job changes its set-up,
    // this list must follow, or the comparison fails although the bitmap is right.
    scanner.sideCode = 0;
    scanner.duplex = duplex ? 1 : 0;
    scanner.SetResolution(static_cast<uint16_t>(resolution), static_cast<uint16_t>(resolution));
    scanner.bitsPerSample = 8;
    scanner.samplesPerPixel = gray ? 1 : 3;
    // The device's whole width, asked for once the resolution is set.
    scanner.SetWidth(scanner.GetMaxWidth());
    scanner.filterMode = 3;
    scanner.windowVendorFlag = 0;
    sent = scantest::DeviceSends(scanner);
    // Length of one device line with all its planes and sides, while `width` counts the pixels of
    // one side. Both are copied out because the scanner ends with this block.
    sync = size_t(scanner.bytesPerLine);
    width = size_t(scanner.width);
  }
  StiHostSetAccess(nullptr);
  return sent;
}

// Works in two phases: first the tool scans all cards against the simulator program, then the same
// cards are read again in this process and turned into the rows the bitmaps should hold.
TEST_F(TestScanCommand, TestPagesAreWrittenAsTheDeviceSentThem) {
  struct Case {
    std::vector<std::string> options;
    int32_t resolution;
    bool duplex;
    bool gray;
  };
  const Case cases[] = {
      {{}, 100, true, false},  // as the dialog starts: both sides, colour, 100 dpi
      {{"--side", "simplex", "--color", "gray"}, 100, false, true},
      {{"--side", "duplex", "--color", "gray", "--resolution", "200"}, 200, true, true},
  };
  Folder folder;
  // Each run writes the same testscan.bmp, so every bitmap is read into memory before the next run
  // replaces it.
  std::vector<scantest::Bitmap> written;
  {
    // The block ends the simulator program before CardAsSent sets up its own simulator on the same
    // sysroot.
    simtest::SimulatorProgram simulator;
    // The tray is loaded once for all runs, so the order of the cases decides which card each one
    // gets.
    ASSERT_TRUE(simulator.Start({std::string("--load=") + kCards}));
    for (const Case& c : cases) {
      std::vector<std::string> args = {"-c", "test-scan", "--mode", "0", "--output", folder.Path().string()};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const svctest::ToolRun run = m_Tool.Run(args, "narwhals\n");
      EXPECT_EQ(run.exitCode, 0) << run.errors;
      EXPECT_THAT(run.output, HasSubstr("Wrote: " + (folder.Path() / "testscan.bmp").string()));
      written.push_back(scantest::ReadBitmap(folder.Path() / "testscan.bmp"));
    }
    EXPECT_EQ(simulator.Stop(), 0);
  }
  // Three runs leave one file: a later scan replaces the earlier bitmap and adds no new name.
  EXPECT_EQ(folder.Names(), std::set<std::string>{"testscan.bmp"});
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    size_t sync = 0, width = 0;
    const std::vector<uint8_t> sent = CardAsSent(i, c.resolution, c.duplex, c.gray, sync, width);
    // Guards the division below: a line length of zero would make the remainder undefined.
    ASSERT_GT(sync, 0u);
    ASSERT_EQ(sent.size() % sync, 0u);
    // The last argument asks for colour, hence the negation of `gray`.
    const auto expected = scantest::ExpectedTestScanRows(sent, sync, width, c.duplex, !c.gray);
    EXPECT_EQ(written[i].width, int32_t((c.duplex ? 2 : 1) * width));
    EXPECT_EQ(written[i].bits, c.gray ? 8 : 24);
    // Keeps the comparison from passing on two empty pages.
    EXPECT_GT(expected.size(), 150u);
    EXPECT_EQ(written[i].rows.size(), expected.size());
    // Compared inside EXPECT_TRUE, so a mismatch reports only false and does not print the pixels.
    EXPECT_TRUE(written[i].rows == expected);
  }
}

TEST_F(TestScanCommand, APageThatIsNotWholeLinesIsADeviceErrorAndNoBitmap) {
  simtest::SimulatorProgram simulator;
  // A gray front-only line at 100 dpi is 850 bytes: the page ends within its 41st line.
  ASSERT_TRUE(simulator.Start({std::string("--load=") + kCards, "--scan-fault=cut:1:34017"}));
  Folder folder;
  // The options select the 850-byte line that the fault counts on: 34017 is 40 x 850 + 17, so 17
  // bytes are left over.
  const svctest::ToolRun run = m_Tool.Run({"-c", "test-scan", "--mode", "0", "--output", folder.Path().string(),
                                           "--side", "simplex", "--color", "gray"},
                                          "narwhals\n");
  // A failure at the device ends with 1, apart from the 2 for bad arguments and the 5 for a
  // refused code.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.errors, HasSubstr("image buffer length from scanner is invalid"));
  // The 40 whole lines that did arrive are not saved either.
  EXPECT_TRUE(folder.Names().empty());
  EXPECT_EQ(simulator.Stop(), 0);
}

}  // namespace
