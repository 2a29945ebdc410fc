// The settings accessor against a test sysroot: without the panel library, with one that exports
// all its profile functions (its own store), and with one that exports only the integer reader.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "driver/dialogs/PixProfileC.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/driver/MakerLibraryFixture.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/TestFixtures.h"

namespace fs = std::filesystem;
namespace profile = platform::profile;

namespace {

// Googletest builds a new fixture, and with it a new root object, for each test. SetUp then makes
// sure the Windows folder exists, as setscan.ini is looked for there.
class PixProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::folders::EnsureDir(platform::folders::WindowsDir()); }

  // Reads the file directly, past PixProfileC, so a test can tell which store a value went to.
  static std::optional<std::string> InFile(const char* section, const char* key) {
    return profile::ReadString(platform::folders::WindowsDir() / "setscan.ini", section, key);
  }

  m470test::TestSysroot root;
};

TEST_F(PixProfileTest, WithoutTheLibraryValuesLiveInSetscanIni) {
  PixProfileC settings;
  EXPECT_FALSE(settings.IsLibraryLoaded());
  settings.WriteString("Options", "CommandStatistics", "12");
  EXPECT_EQ(InFile("Options", "CommandStatistics"), "12");
  EXPECT_EQ(settings.GetInt("Options", "CommandStatistics", 0), 12);
  // A missing key gives back the caller's default, and a negative one comes through unchanged.
  EXPECT_EQ(settings.GetInt("Options", "Missing", -7), -7);

  char text[16];
  // The returned length leaves out the terminating zero, so "12" counts as 2.
  EXPECT_EQ(settings.GetString("Options", "CommandStatistics", "", text, sizeof text), 2u);
  EXPECT_STREQ(text, "12");
}

TEST_F(PixProfileTest, LibraryWithAllFunctionsKeepsTheValuesItself) {
  // The library is put in place before the accessor is made, because the accessor is asked right
  // afterwards whether it is loaded.
  drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_PANEL_ALL").c_str(), "vedavavi.dll");
  PixProfileC settings;
  ASSERT_TRUE(settings.IsLibraryLoaded());
  settings.WriteString("M470", "CustomPageSizeMaxCount", "35");
  EXPECT_EQ(settings.GetInt("M470", "CustomPageSizeMaxCount", 100), 35);
  char text[16];
  EXPECT_EQ(settings.GetString("M470", "CustomPageSizeMaxCount", "", text, sizeof text), 2u);
  EXPECT_STREQ(text, "35");
  EXPECT_FALSE(fs::exists(platform::folders::WindowsDir() / "setscan.ini")) << "the file is not touched";

  // A value in the file is not seen while the library answers.
  ASSERT_TRUE(profile::WriteString("setscan.ini", "M470", "UserPreferenceMaxCount", "9"));
  // The 100 is the caller's default: the 9 just written to the file must not show through.
  EXPECT_EQ(settings.GetInt("M470", "UserPreferenceMaxCount", 100), 100);
}

TEST_F(PixProfileTest, LibraryWithOnlyTheIntegerReaderMixesTheStores) {
  drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_PANEL_INT_ONLY").c_str(), "vedavavi.dll");
  PixProfileC settings;
  ASSERT_TRUE(settings.IsLibraryLoaded());
  EXPECT_EQ(settings.GetInt("Panel", "Known", 0), 4242);

  settings.WriteString("Panel", "Written", "77");
  EXPECT_EQ(InFile("Panel", "Written"), "77") << "writing falls back to the file";
  // The write went to the file, so the library does not know this key. The caller's 5 comes back
  // although the file holds 77.
  EXPECT_EQ(settings.GetInt("Panel", "Written", 5), 5) << "integers are read from the library only";
  char text[16];
  EXPECT_EQ(settings.GetString("Panel", "Written", "", text, sizeof text), 2u);
  EXPECT_STREQ(text, "77") << "texts are read from the file";
}

TEST_F(PixProfileTest, LibraryOutsideTheInstallTreeIsNotLoaded) {
  // The same library beside the process or in the current folder is never searched.
  const fs::path outside = root.Root() / "vedavavi.dll";
  fs::copy_file(m470test::FixturePath("FIXTURE_PANEL_ALL"), outside);
  // The second copy carries the platform's own shared object name, so neither spelling may be
  // picked up from this folder.
  fs::copy_file(m470test::FixturePath("FIXTURE_PANEL_ALL"),
                root.Root() / platform::library::SharedObjectName("vedavavi.dll"));
  PixProfileC settings;
  EXPECT_FALSE(settings.IsLibraryLoaded());
}

// Texts are cut to the buffer in both stores; an empty buffer reads nothing and is not written.
struct CutCase {
  const char* name;
  const char* fixture;  // the fixture's name; null: no panel library
};

// Joins the fixture with a parameter, so that one test body runs against both stores and holds
// them to the same cutting rules.
class PixProfileCutTest : public PixProfileTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(PixProfileCutTest, TextsAreCutToTheBuffer) {
  if (GetParam().fixture) {
    drivertest::PlaceMakerLibrary(m470test::FixturePath(GetParam().fixture).c_str(), "vedavavi.dll");
  }
  PixProfileC settings;
  settings.WriteString("Options", "Long", "abcdefghij");

  char text[8];
  std::memset(text, '#', sizeof text);
  // A size of 5 leaves room for 4 characters and the terminating zero, so "abcdefghij" becomes
  // "abcd".
  EXPECT_EQ(settings.GetString("Options", "Long", "", text, 5), 4u);
  EXPECT_STREQ(text, "abcd");
  // The zero sits at index 4; index 5 is the first byte beyond the given size and must still hold
  // its fill.
  EXPECT_EQ(text[5], '#');

  std::memset(text, '#', sizeof text);
  // With size 0 there is no room even for the terminating zero, so the first byte must stay '#'. A
  // null buffer also gives 0, whatever size comes with it.
  EXPECT_EQ(settings.GetString("Options", "Long", "", text, 0), 0u);
  EXPECT_EQ(settings.GetString("Options", "Long", "", nullptr, 8), 0u);
  EXPECT_EQ(text[0], '#');

  // The default is cut like a stored text: its 12 characters become 7 in an 8-byte buffer.
  EXPECT_EQ(settings.GetString("Options", "Absent", "default text", text, sizeof text), 7u);
  EXPECT_STREQ(text, "default");
}

INSTANTIATE_TEST_SUITE_P(Stores, PixProfileCutTest,
                         ::testing::Values(CutCase{.name = "File", .fixture = nullptr},
                                           CutCase{.name = "Library", .fixture = "FIXTURE_PANEL_ALL"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PixProfileTest, LibraryTextWithoutEndIsEndedInsideTheBuffer) {
  drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_PANEL_ALL").c_str(), "vedavavi.dll");
  PixProfileC settings;
  char text[8];
  std::memset(text, '#', sizeof text);
  // The size of 6 gives 5 characters and a zero at index 5, even though the library's text brings
  // no end of its own. Index 6 lies outside and keeps its fill.
  EXPECT_EQ(settings.GetString("Options", "Unterminated", "", text, 6), 5u);
  EXPECT_STREQ(text, "xxxxx");
  EXPECT_EQ(text[6], '#');
}

}  // namespace
