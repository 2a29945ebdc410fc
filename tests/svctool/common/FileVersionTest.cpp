/*
 * Checks how a version record is read, both out of program files and out of record texts handed
 * straight to the parser. The file tests need the staged tool to exist already; it serves as the
 * good example and also as raw material for a damaged one. The text tests show that a query goes
 * by the translation listed first and ignores case. Absence has a different form at each level:
 * GetFileVersionString gives an empty string, a query gives nullopt, and ReadFile and Parse give
 * no block at all.
 */
#include "svctool/common/FileVersion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "svctool/common/ModulePath.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;

namespace {

fs::path StagedTool() {
  return m470test::TestSysroot::StageDir() / "Program Files" / "Tarvo Electronics" / "BriskoTool" / "BriskoTool";
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FileVersion, TheToolCarriesItsVersion) {
  ASSERT_TRUE(fs::exists(StagedTool()));
  EXPECT_EQ(GetFileVersionString(StagedTool()), M470_TEST_BUILD_VERSION);
  EXPECT_EQ(GetFileVersionValue(StagedTool(), "LegalCopyright"), "Copyright (C) Tarvo Electronics Inc.");
  EXPECT_EQ(GetFileVersionValue(StagedTool(), "productname"), "M-470");
  EXPECT_EQ(GetFileVersionValue(StagedTool(), "Comments"), std::nullopt);
  const auto block = CVersionBlock::ReadFile(StagedTool());
  ASSERT_TRUE(block);
  ASSERT_EQ(block->Translations().size(), 1u);
  // The pair is the eight hex digits 040904b0 split into two 16-bit halves.
  EXPECT_EQ(block->Translations()[0], std::make_pair(uint16_t{0x0409}, uint16_t{0x04B0}));
}

TEST(FileVersion, FilesWithoutABlockGiveAnEmptyText) {
  m470test::TestSysroot sysroot;
  const fs::path text = sysroot.Root() / "plain.txt";
  // The words of a record in a plain text file are not enough: ReadFile must still find no block
  // here.
  std::ofstream(text) << "M470 version record\n\\VarFileInfo\\Translation=040904b0\n";
  const fs::path cut = sysroot.Root() / "cut";
  const std::string image = ReadWhole(StagedTool());
  // The first half of the tool's bytes, so the file starts like a program but breaks off midway.
  std::ofstream(cut, std::ios::binary) << image.substr(0, image.size() / 2);

  // The test program itself is built without a record.
  for (const fs::path& path : {fs::path(GetModuleFilePath()), text, cut, sysroot.Root(), sysroot.Root() / "none"}) {
    EXPECT_EQ(GetFileVersionString(path), "") << path;
    EXPECT_FALSE(CVersionBlock::ReadFile(path)) << path;
  }
}

TEST(FileVersion, ModulePathIsTheRunningProgram) {
  const std::string path = GetModuleFilePath();
  EXPECT_TRUE(fs::path(path).is_absolute());
  EXPECT_EQ(fs::path(path).filename(), "test_svctool");
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

TEST(VersionBlock, QueriesUseTheFirstTranslation) {
  struct Case {
    const char* record;
    const char* name;
    std::optional<std::string> expected;
  };
  // In the first case 04070000 is listed before 040904b0, so the answer is 1.5 although the 2.0
  // line stands earlier. The last three records parse, yet give no value: one has no translation,
  // one has a translation that is not hex, one has no strings. A query does not fall back on
  // strings of an unlisted language.
  const Case cases[] = {
      {"M470 version record\n\\VarFileInfo\\Translation=04070000 040904b0\n"
       "\\StringFileInfo\\040904b0\\FileVersion=2.0\n\\StringFileInfo\\04070000\\FileVersion=1.5\n",
       "FileVersion", "1.5"},
      {"M470 version record\n\\varfileinfo\\translation=040904B0\n\\STRINGFILEINFO\\040904B0\\FileVersion=3.1\n",
       "fileversion", "3.1"},
      {"M470 version record\n\\StringFileInfo\\040904b0\\FileVersion=2.0\n", "FileVersion", std::nullopt},
      {"M470 version record\n\\VarFileInfo\\Translation=zz\n\\StringFileInfo\\040904b0\\FileVersion=2.0\n",
       "FileVersion", std::nullopt},
      {"M470 version record\n\\VarFileInfo\\Translation=040904b0\n", "FileVersion", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto block = CVersionBlock::Parse(c.record);
    ASSERT_TRUE(block) << c.record;
    EXPECT_EQ(block->QueryFirstLanguage(c.name), c.expected) << c.record;
  }
  // A wrong first line makes Parse itself fail, unlike the records above that only lack a value.
  EXPECT_FALSE(CVersionBlock::Parse("another record\n"));
}

}  // namespace
