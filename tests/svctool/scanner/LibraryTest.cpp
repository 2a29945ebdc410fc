// The version texts of our binaries through the scanner's library holder.

#include <gtest/gtest.h>

#include "svctool/scanner/Library.h"
#include "tests/support/TestSysroot.h"

namespace {

// Checks version texts read straight from the staged tool program, whose path is built here, and
// through a CLibrary holder before loading, while loaded and after Free.
std::filesystem::path StagedToolProgram() {
  return m470test::TestSysroot::StageDir() / "Program Files" / "Tarvo Electronics" / "BriskoTool" / "BriskoTool";
}

TEST(ToolLibrary, AFilesVersionTextsAreReadToTheGivenLength) {
  std::string value = "x";
  ASSERT_EQ(GetVersionString(StagedToolProgram(), "FileVersion", &value, 64), 1);
  EXPECT_EQ(value, M470_TEST_BUILD_VERSION);
  ASSERT_EQ(GetVersionString(StagedToolProgram(), "LegalCopyright", &value, 9), 1);
  EXPECT_EQ(value, "Copyright");
  EXPECT_EQ(GetVersionString(StagedToolProgram(), "Comments", &value, 64), 0);
  EXPECT_EQ(value, "");
  EXPECT_EQ(GetVersionString(StagedToolProgram().parent_path() / "missing", "FileVersion", &value, 64), 0);
}

TEST(ToolLibrary, AHolderTellsTheVersionOfWhatItHolds) {
  m470test::TestSysroot sysroot;
  sysroot.InstallStage();
  CLibrary library;
  std::string value;
  EXPECT_EQ(library.GetFileVersion(&value, 64), 0) << "nothing held";
  EXPECT_EQ(library.GetModulePath(), "");
  ASSERT_TRUE(library.Load("", "wnaspi32.dll"));
  EXPECT_NE(library.GetModulePath(), "");
  EXPECT_NE(library.GetProc("SendASPI32Command"), nullptr);
  EXPECT_EQ(library.GetFileVersion(&value, 64), 0) << "a library without a version record";
  EXPECT_EQ(library.GetLegalInfo(&value, 64), 0);
  library.Free();
  EXPECT_FALSE(library.IsLoaded());
  // The same file name loaded above with an empty first argument; with ".." it is refused.
  EXPECT_FALSE(library.Load("..", "wnaspi32.dll"));
}

}  // namespace
