// The tool's text look-up: where the file is searched, the two-call interface and the language.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "svctool/common/ModulePath.h"
#include "tests/svctool/loc/LocalisationTest.h"

using namespace loctest;

// Checks the process-wide text look-up, from the paths it searches to the texts it returns.
// SetLocLanguage chooses the language for the calls after it; GetLocTextLength and GetLocText then
// work as a pair, while GetLocString gives the same text in one call. The language is shared by
// the whole process, so the tests that set it hold a LocMachine, which puts English back at the
// end.
TEST(Localisation, SearchesTheProgramsFolderThenTheWindowsFolderOnly) {
  LocMachine machine;
  const std::filesystem::path folder = std::filesystem::path(GetModuleFilePath()).parent_path();
  EXPECT_EQ(LocFileCandidates(), (std::vector<std::string>{(folder / "470Tool.LOC").string(),
                                                           (folder / "Torvask.LOC").string(),
                                                           InstalledLocPath().string()}));
}

TEST(Localisation, NeverReadsAFilePlantedInTheCurrentDirectory) {
  LocMachine machine;
  const std::filesystem::path planted = machine.root.Root() / "cwd";
  // Both file names are planted, each with its own wrong translation, so a read from here would
  // show up as X or Y.
  WriteFile(planted / "470Tool.LOC", LocFileBytes({"1033=English", "1031=German", "", "English=Cancel", "German=X"}));
  WriteFile(planted / "Torvask.LOC", LocFileBytes({"1033=English", "1031=German", "", "English=Cancel", "German=Y"}));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(planted);
  const bool loaded = LoadLocFile();
  // The current directory belongs to the process, so it is restored before the assertion, which
  // would leave the test at once on failure.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(loaded);
  SetLocLanguage(1031);
  EXPECT_EQ(GetLocString("Cancel"), "Abbrechen");
}

TEST(Localisation, FindsNoFileOnAnEmptyMachine) {
  // A bare sysroot rather than a LocMachine, which would install the fixture.
  m470test::TestSysroot root;
  EXPECT_FALSE(LoadLocFile());
}

TEST(Localisation, GivesLengthThenTextInTheCurrentLanguage) {
  LocMachine machine;
  const struct {
    unsigned language;
    const char* source;
    const char* expected;
  } cases[] = {
      {1031, "Cancel", "Abbrechen"},
      {2055, "Cancel", "Abbrechen"},
      {1036, "Cancel", "Cancel"},
      {1033, "Cancel", "Cancel"},
      {1031, "Only English", "Only English"},
      {1031, "", ""},
  };
  for (const auto& c : cases) {
    SetLocLanguage(c.language);
    const size_t length = GetLocTextLength(c.source);
    ASSERT_EQ(length, std::strlen(c.expected)) << c.source << " " << c.language;
    // One byte more than the length, for the terminator. The empty source gives length 0 and a
    // buffer of one byte, which must become the zero.
    std::vector<char> buffer(length + 1, 'x');
    EXPECT_STREQ(GetLocText(buffer.data(), buffer.size(), c.source), c.expected);
    EXPECT_EQ(GetLocString(c.source), c.expected);
  }
}

// Worker threads post localised progress texts while the user-interface thread looks up its own.
TEST(Localisation, ThreadsLookingUpAtOnceAllSeeTheFilesTexts) {
  LocMachine machine;
  // Set before the threads start, so that they only read the language.
  SetLocLanguage(1031);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&wrong] {
      for (int i = 0; i < 200; ++i) {
        // Each thread asks for a translated text and for one that falls back to its source, and
        // counts mismatches in the atomic; the check waits until all are joined.
        if (GetLocString("Cancel") != "Abbrechen" || GetLocString("Only English") != "Only English") ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}
