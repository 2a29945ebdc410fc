// The settings file setscan.ini: three files in search order, writes to the user's file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/settings/Setscan.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
namespace profile = platform::profile;

namespace {

// Each test gets its own TestSysroot and the three settings paths resolved inside it, so no test
// sees another's files. Merely building the fixture already touches the disk: the two path getters
// create their folders, which is why the test of reads without side effects does not use it.
class Setscan : public ::testing::Test {
 protected:
  // Must stay the first member. Members are initialized in order of declaration, so the paths
  // below are resolved while this root is in force; declared after them, they would name places
  // outside it.
  m470test::TestSysroot root;
  const std::string user = GetUserSetscanPath();
  const std::string common = GetCommonSetscanPath();
  const fs::path windows = platform::folders::WindowsDir() / "setscan.ini";

  // Writes straight through the profile layer into section M470, so the functions under test do
  // not prepare their own input. A failed ASSERT_TRUE returns from this helper only; the calling
  // test is marked failed but runs on.
  void Put(const fs::path& file, const char* key, const char* value) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(profile::WriteString(file, "M470", key, value));
  }
};

TEST_F(Setscan, FilesLieInTheUsersAndTheCommonAppData) {
  EXPECT_EQ(fs::path(user), platform::folders::AppData() / "ISIS Drivers" / "setscan.ini");
  EXPECT_EQ(fs::path(common), platform::folders::CommonAppData() / "ISIS Drivers" / "setscan.ini");
  // Nothing here creates the folders explicitly. They exist because the fixture asked for the two
  // paths.
  EXPECT_TRUE(fs::is_directory(fs::path(user).parent_path()));
  EXPECT_TRUE(fs::is_directory(fs::path(common).parent_path()));
}

// In each row a null means that the file lacks the key. The search goes user, common, Windows
// folder and ends at the first value that is not the kSetscanNotFound mark: with the mark in the
// user's file and "common" in the next, the result is "common".
TEST_F(Setscan, ReadsFromTheFirstFileThatHoldsTheKey) {
  struct Case {
    const char* inUser;
    const char* inCommon;
    const char* inWindows;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "default"},
      {nullptr, nullptr, "windows", "windows"},
      {nullptr, "common", "windows", "common"},
      {"user", "common", "windows", "user"},
      {"user", nullptr, nullptr, "user"},
      {"", "common", nullptr, ""},  // an empty value is a value
      {kSetscanNotFound, "common", nullptr, "common"},
      {"err5435454142677", nullptr, "windows", "windows"},  // the mark in any case
      {kSetscanNotFound, kSetscanNotFound, nullptr, "default"},
  };
  for (const Case& c : cases) {
    // Clears what the previous row left, since a leftover key would answer for a file this row
    // leaves out. Removing a file that does not exist just returns false.
    fs::remove(user);
    fs::remove(common);
    fs::remove(windows);
    if (c.inUser) Put(user, "Model", c.inUser);
    if (c.inCommon) Put(common, "Model", c.inCommon);
    if (c.inWindows) Put(windows, "Model", c.inWindows);
    EXPECT_EQ(GetSetscanString("M470", "Model", "default"), c.expected)
        << (c.inUser ? c.inUser : "-") << " / " << (c.inCommon ? c.inCommon : "-");
  }
}

// The files' places are kept between reads: a read after the sysroot moved must still look in the
// new one, and in the old one again once it is back.
TEST_F(Setscan, ReadsFollowTheSysrootFromReadToRead) {
  Put(user, "Model", "first");
  Put(windows, "Old", "first windows");
  EXPECT_EQ(GetSetscanString("M470", "Model", "default"), "first");
  EXPECT_EQ(GetSetscanInt("M470", "Count", 7), 7);
  {
    // Until the end of this block, folders resolve inside the second root, while the fixture's
    // paths still name files in the first. That is why the user's path is built anew below.
    m470test::TestSysroot other;
    EXPECT_EQ(GetSetscanString("M470", "Model", "default"), "default");
    EXPECT_EQ(GetSetscanString("M470", "Old", "default"), "default");
    const fs::path otherUser = platform::folders::AppData() / "ISIS Drivers" / "setscan.ini";
    ASSERT_NE(otherUser, fs::path(user));
    Put(otherUser, "Model", "second");
    Put(otherUser, "Count", "12");
    Put(platform::folders::WindowsDir() / "setscan.ini", "Old", "second windows");
    EXPECT_EQ(GetSetscanString("M470", "Model", "default"), "second");
    EXPECT_EQ(GetSetscanString("M470", "Old", "default"), "second windows");
    EXPECT_EQ(GetSetscanInt("M470", "Count", 7), 12);
  }
  EXPECT_EQ(GetSetscanString("M470", "Model", "default"), "first");
  EXPECT_EQ(GetSetscanString("M470", "Old", "default"), "first windows");
  EXPECT_EQ(GetSetscanInt("M470", "Count", 7), 7);
}

TEST_F(Setscan, BufferFormFollowsIniSemantics) {
  Put(user, "Connection", "STI - 0001");
  // Room for five characters including the terminator: "STI - 0001" is cut to "STI " and the
  // result is 4, the characters copied without the terminator. The lower-case section and key also
  // show that case does not matter.
  char buffer[5] = "xxxx";
  EXPECT_EQ(GetSetscanString("m470", "connection", "", buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "STI ");
  char one[1] = {'x'};
  // With room for the terminator alone, the text is empty but still terminated, so the 'x' is
  // overwritten.
  EXPECT_EQ(GetSetscanString("M470", "Connection", "", one, 1), 0u);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(GetSetscanString("M470", "Connection", "", nullptr, 10), 0u);
  char full[64];
  EXPECT_EQ(GetSetscanString("M470", "Missing", "dflt", full, sizeof full), 4u);
  EXPECT_STREQ(full, "dflt");
}

// A reader that recognizes a missing key by getting its own default back would take a stored value
// equal to that default for a miss. The first two rows would then fall through to the common file
// and give 1 instead of 203 or 175.
TEST_F(Setscan, IntegersThatEqualTheProbeValuesAreStillFound) {
  struct Case {
    const char* inUser;
    const char* inCommon;
    int expected;
  };
  const Case cases[] = {
      {"203", "1", 203},
      {"175", "1", 175},
      {"0", "1", 0},
      {nullptr, "175", 175},
      {nullptr, "203", 203},
      {nullptr, nullptr, -7},
      {"0x10", nullptr, 16},
  };
  for (const Case& c : cases) {
    fs::remove(user);
    fs::remove(common);
    if (c.inUser) Put(user, "SDKHelp.DevMode", c.inUser);
    if (c.inCommon) Put(common, "SDKHelp.DevMode", c.inCommon);
    EXPECT_EQ(GetSetscanInt("M470", "SDKHelp.DevMode", -7), c.expected) << (c.inUser ? c.inUser : "-");
  }
  // The loop never writes the Windows file, so this is the check that integers, too, are searched
  // for in the third place.
  Put(windows, "Level", "12");
  EXPECT_EQ(GetSetscanInt("M470", "Level", 3), 12);
}

TEST_F(Setscan, WritesGoToTheUsersFileAndWinFromThen) {
  Put(common, "DefaultPageSize", "A4");
  EXPECT_EQ(GetSetscanString("M470", "DefaultPageSize", ""), "A4");
  WriteSetscanString("M470", "DefaultPageSize", "Letter");
  EXPECT_EQ(profile::ReadString(user, "M470", "DefaultPageSize"), "Letter");
  EXPECT_EQ(profile::ReadString(common, "M470", "DefaultPageSize"), "A4");
  EXPECT_EQ(GetSetscanString("M470", "DefaultPageSize", ""), "Letter");
  EXPECT_FALSE(fs::exists(windows));
}

// A driver reads hundreds of keys while it starts: reads do no work on folders.
TEST(SetscanReads, LeaveTheFoldersAsTheyAre) {
  // A bare root instead of the fixture, whose path getters would create the very folders that must
  // be absent below. For the same reason the two folder paths are put together by hand.
  m470test::TestSysroot root;
  const fs::path userDir = platform::folders::AppData() / "ISIS Drivers";
  const fs::path commonDir = platform::folders::CommonAppData() / "ISIS Drivers";
  EXPECT_EQ(GetSetscanString("M470", "Model", "none"), "none");
  char buffer[8];
  EXPECT_EQ(GetSetscanString("M470", "Model", "none", buffer, sizeof buffer), 4u);
  EXPECT_EQ(GetSetscanInt("M470", "Level", 3), 3);
  EXPECT_FALSE(fs::exists(userDir));
  EXPECT_FALSE(fs::exists(commonDir));
  // The first write makes the user's folder, and reads find the key there.
  WriteSetscanString("M470", "Model", "written");
  EXPECT_TRUE(fs::is_directory(userDir));
  EXPECT_EQ(GetSetscanString("M470", "Model", "none"), "written");
}

TEST_F(Setscan, PathsFollowTheSysroot) {
  const std::string first = GetUserSetscanPath();
  // Takes over from the fixture's root for the rest of the test; the path must be worked out at
  // each call, not remembered from the first.
  m470test::TestSysroot other;
  EXPECT_NE(GetUserSetscanPath(), first);
  EXPECT_EQ(fs::path(GetUserSetscanPath()), platform::folders::AppData() / "ISIS Drivers" / "setscan.ini");
}

}  // namespace
