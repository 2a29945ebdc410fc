// The test scan's jobs: what is refused before the device is touched, and the jobs through
// BriskoTool's command line against the simulator program, as a technician runs them.

#include "svctool/scan/TestScanJob.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A fresh folder of the test's own, removed at its end.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::path(::testing::TempDir()) / "testscanXXXXXX").string();
    m_Path = ::mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(m_Path, ignored);
  }
  const fs::path& Path() const { return m_Path; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_Path)) names.insert(entry.path().filename().string());
    return names;
  }

 private:
  fs::path m_Path;
};

const std::set<std::string> kShadingFiles = {"temaeshiro.txt", "temaekuro.txt", "okushiro,txt", "okukuro.txt",
                                             "afterokushiro.txt"};

TEST(TestScanJobCheck, RefusesWhatCannotRunBeforeTouchingTheDevice) {
  Folder folder;
  fs::create_symlink(folder.Path(), folder.Path() / "link");
  std::ofstream(folder.Path() / "plain") << "x";
  struct Case {
    int32_t mode;
    fs::path folder;
    const char* problem;
  };
  const Case cases[] = {
      {brisko::kTestScanOnly, folder.Path(), "test scan is not available"},
      {brisko::kWhiteBlackThenScan, folder.Path(), "test scan is not available"},
      {brisko::kShadingSheetThenScan, folder.Path(), "test scan is not available"},
      {brisko::kFixedValuesThenScan, folder.Path(), "test scan is not available"},
      {brisko::kShadingSheetFiles, folder.Path() / "link", "not a link"},
      {brisko::kShadingSheetFiles, folder.Path() / "plain", "existing folder"},
      {brisko::kShadingSheetFiles, folder.Path() / "missing", "existing folder"},
      {brisko::kShadingSheetFiles, "", "existing folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string() + " mode " + std::to_string(c.mode));
    std::string problem;
    EXPECT_FALSE(brisko::CheckTestScanJob({c.mode, c.folder, {}}, problem));
    EXPECT_THAT(problem, HasSubstr(c.problem));
  }
}

class TestScanCommand : public ::testing::Test {
 protected:
  TestScanCommand() { m_Tool.SetAccessCodes({{1, "OCTOPUS"}, {3, "WALRUS"}, {5, "NARWHAL"}}); }
  m470test::TestSysroot m_Root;
  svctest::InstalledTool m_Tool{m_Root};
};

TEST_F(TestScanCommand, ModeTwentyTwoWritesFiveFilesIntoTheNamedFolderAndStops) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({}));
  Folder folder;
  const svctest::ToolRun run =
      m_Tool.Run({"-c", "test-scan", "--mode", "22", "--output", folder.Path().string()}, "narwhal\n");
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
  const Case cases[] = {
      {{"-c", "test-scan", "--mode", "22", "--output", out}, "octopus\n", 5},  // an administrator's button
      {{"-c", "test-scan", "--mode", "22", "--output", out}, "walrus\n", 5},
      {{"-c", "test-scan", "--mode", "0", "--output", out}, "narwhal\n", 2},
      {{"-c", "test-scan", "--mode", "22", "--output", out + "/link"}, "narwhal\n", 2},
      {{"-c", "test-scan", "--mode", "x", "--output", out}, "narwhal\n", 2},
      {{"-c", "test-scan", "--mode", "22"}, "narwhal\n", 2},
  };
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[3] + " " + c.code);
    const svctest::ToolRun run = m_Tool.Run(c.args, c.code);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
  }
  EXPECT_EQ(folder.Names(), std::set<std::string>{"link"});
}

}  // namespace

namespace {

TEST_F(TestScanCommand, CaptureWritesItsTiffWhereTheUserNamesIt) {
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start({"--load=text"}));
  Folder folder;
  const fs::path tiff = folder.Path() / "raw.tif";
  const svctest::ToolRun run = m_Tool.Run({"-c", "capture", tiff.string()}, "narwhal\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  std::ifstream in(tiff, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  EXPECT_TRUE(std::string(magic, 4) == std::string("II*\0", 4) || std::string(magic, 4) == std::string("MM\0*", 4));
  EXPECT_EQ(folder.Names(), std::set<std::string>{"raw.tif"}) << "the other files go to the private folder";

  fs::create_symlink(folder.Path(), folder.Path() / "link");
  fs::create_symlink(tiff, folder.Path() / "linked.tif");
  for (const fs::path& refused : {folder.Path() / "link" / "x.tif", folder.Path() / "linked.tif",
                                  folder.Path() / "missing" / "x.tif"}) {
    SCOPED_TRACE(refused.string());
    EXPECT_EQ(m_Tool.Run({"-c", "capture", refused.string()}, "narwhal\n").exitCode, 2);
  }
  EXPECT_EQ(m_Tool.Run({"-c", "capture", tiff.string()}, "walrus\n").exitCode, 5);
  EXPECT_EQ(simulator.Stop(), 0);
}

}  // namespace
