/*
 * Checks how a Windows library name and a folder below the install root lead to a shared object,
 * and what a load reports when they do not. The fixture builds a throwaway install tree in which
 * links to one fixture library stand under several names. Its tests load from that tree and look
 * at the status, the error text, and the path and exports of the Library that Take hands over.
 * Further links lie outside the install tree, so a folder that climbed out of it would find
 * something to load and be noticed.
 */
#include "platform/library/Library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/folders/Folders.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/TestFixtures.h"

namespace fs = std::filesystem;
using platform::library::Library;
using platform::library::LoadStatus;

namespace {

// A test sysroot whose install tree holds the fixture library under a few names.
class LibraryTest : public ::testing::Test {
 protected:
  // The member root is constructed before SetUp runs, so InstallRoot already lies in the test
  // sysroot here.
  void SetUp() override {
    shared = platform::folders::InstallRoot() / "Shared Files";
    fs::create_directories(shared);
    fs::create_directories(platform::folders::InstallRoot() / "M470" / "Filters");
    Place(shared / "libOxaFixture.so");
    Place(platform::folders::InstallRoot() / "M470" / "Filters" / "libFilters.so");
    // The same library outside the install tree, where no load may reach.
    fs::create_directories(root.Root() / "Windows");
    Place(root.Root() / "Windows" / "libOutside.so");
    // This is the parent of the install root, where the folders ".." and "Shared Files/../.."
    // would end up; the link in Windows waits for "..\\..\\Windows".
    Place(root.Root() / "Program Files" / "libOutside.so");
  }

  static void Place(const fs::path& at) {
    fs::create_symlink(m470test::FixturePath("M470_PLATFORM_FIXTURE_LIBRARY"), at);
  }

  m470test::TestSysroot root;
  fs::path shared;
};

}  // namespace

TEST_F(LibraryTest, LoadsByWindowsNameAndCallsExports) {
  for (const char* name : {"OxaFixture.dll", "OxaFixture", "OxaFixture.DLL"}) {
    SCOPED_TRACE(name);
    auto result = Library::Load("Shared Files", name);
    ASSERT_EQ(result.Status(), LoadStatus::Loaded) << result.Error();
    Library lib = result.Take();
    // The path is that of the link in the install tree, not of the file the link leads to.
    EXPECT_EQ(lib.Path(), shared / "libOxaFixture.so");
    auto* add = lib.Resolve<int(int, int)>("FixtureAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 40), 42);
    auto* fixtureName = lib.Resolve<const char*()>("FixtureName");
    ASSERT_NE(fixtureName, nullptr);
    EXPECT_STREQ(fixtureName(), "platform fixture");
  }
}

TEST_F(LibraryTest, MissingExportIsNotAMissingLibrary) {
  auto result = Library::Load("Shared Files", "OxaFixture.dll");
  ASSERT_TRUE(result);
  Library lib = result.Take();
  EXPECT_TRUE(lib.Resolve("FixtureAdd"));
  // A missing export gives an empty result while the library stays loaded, so callers can tell it
  // from a library that is not there.
  EXPECT_FALSE(lib.Resolve("PvSetExceptionHandler"));
  EXPECT_EQ(lib.Resolve<void()>("PvSetExceptionHandler"), nullptr);
  EXPECT_FALSE(lib.Resolve(""));
  EXPECT_FALSE(lib.Resolve(nullptr));

  Library moved = std::move(lib);
  // The moved-from holder is used on purpose: a move must leave it empty, so that a single holder
  // is left to free the library.
  EXPECT_FALSE(lib.Loaded());
  EXPECT_FALSE(lib.Resolve("FixtureAdd")) << "an empty holder resolves nothing";
  EXPECT_TRUE(moved.Resolve("FixtureAdd"));
  moved.Free();
  EXPECT_FALSE(moved.Loaded());
  EXPECT_FALSE(moved.Resolve("FixtureAdd"));
}

TEST_F(LibraryTest, MatchesWindowsNamesIgnoringCaseButPrefersTheExactName) {
  for (const char* name : {"OXAFIXTURE.DLL", "oxafixture.dll", "oXaFiXtUrE"}) {
    auto result = Library::Load("Shared Files", name);
    ASSERT_EQ(result.Status(), LoadStatus::Loaded) << name << ": " << result.Error();
    EXPECT_EQ(result.Take().Path(), shared / "libOxaFixture.so") << name;
  }
  // An exact file is taken as it is, even when it is no library.
  std::ofstream(shared / "libOXAFIXTURE.so") << "not a library";
  // The file libOxaFixture.so also matches when case is ignored and would load, so LoadFailed
  // shows that a broken exact match is not passed over for it.
  EXPECT_EQ(Library::Load("Shared Files", "OXAFIXTURE.dll").Status(), LoadStatus::LoadFailed);
  EXPECT_EQ(Library::Load("Shared Files", "OxaFixture.dll").Status(), LoadStatus::Loaded);
}

TEST_F(LibraryTest, FoldersBelowTheInstallRoot) {
  // These all spell one folder: either kind of separator, a doubled or trailing one, and a leading
  // "./" make no difference.
  for (const char* folder : {"M470/Filters", "M470\\Filters", "M470//Filters/", "./M470/Filters"}) {
    EXPECT_EQ(Library::Load(folder, "Filters.dll").Status(), LoadStatus::Loaded) << folder;
  }
}

TEST_F(LibraryTest, MissingLibrariesAndBadNamesAreToldApart) {
  // A well-formed request that finds no file is NotFound, and that includes the empty folder,
  // which means the install root itself. A path inside the name, or a folder that is absolute or
  // climbs out, is BadName even though libOutside.so exists where some of them lead.
  struct {
    const char* folder;
    // This is a std::string because one name has a zero byte in its middle: 3 + 1 + 7 = 11
    // characters, which a C string would cut to "Oxa".
    std::string name;
    LoadStatus status;
  } cases[] = {
      {"Shared Files", "NoSuch.dll", LoadStatus::NotFound},
      {"No Such Folder", "OxaFixture.dll", LoadStatus::NotFound},
      {"", "Outside.dll", LoadStatus::NotFound},
      {"Shared Files", "", LoadStatus::BadName},
      {"Shared Files", ".dll", LoadStatus::BadName},
      {"Shared Files", "..", LoadStatus::BadName},
      {"Shared Files", "../Shared Files/OxaFixture.dll", LoadStatus::BadName},
      {"Shared Files", "sub/OxaFixture.dll", LoadStatus::BadName},
      {"Shared Files", "sub\\OxaFixture.dll", LoadStatus::BadName},
      {"Shared Files", "C:\\Windows\\OxaFixture.dll", LoadStatus::BadName},
      {"Shared Files", std::string("Oxa\0Fixture", 11), LoadStatus::BadName},
      {"..", "Outside.dll", LoadStatus::BadName},
      {"Shared Files/../..", "Outside.dll", LoadStatus::BadName},
      {"..\\..\\Windows", "Outside.dll", LoadStatus::BadName},
      {"/", "Outside.dll", LoadStatus::BadName},
      {"\\Windows", "Outside.dll", LoadStatus::BadName},
      {"C:\\Windows", "Outside.dll", LoadStatus::BadName},
  };
  for (const auto& c : cases) {
    auto result = Library::Load(c.folder, c.name);
    EXPECT_EQ(result.Status(), c.status) << c.folder << " | " << c.name << ": " << result.Error();
    // Take may be called on a failed result too and then gives an empty Library.
    EXPECT_FALSE(result.Take().Loaded());
  }
  EXPECT_EQ(platform::library::Win32Error(LoadStatus::NotFound), platform::ERROR_MOD_NOT_FOUND);
}

TEST_F(LibraryTest, AFileThatIsNoLibraryKeepsTheLoadersText) {
  std::ofstream(shared / "libBroken.so") << "not a library";
  auto result = Library::Load("Shared Files", "Broken.dll");
  EXPECT_EQ(result.Status(), LoadStatus::LoadFailed);
  EXPECT_NE(result.Error().find("libBroken.so"), std::string::npos) << result.Error();
  EXPECT_EQ(platform::library::Win32Error(result.Status()), platform::ERROR_BAD_EXE_FORMAT);
}

TEST(LibraryNames, WindowsNamesMapToSharedObjects) {
  using platform::library::SharedObjectName;
  EXPECT_EQ(SharedObjectName("OxaVS.dll"), "libOxaVS.so");
  EXPECT_EQ(SharedObjectName("vedavavi.DLL"), "libvedavavi.so");
  EXPECT_EQ(SharedObjectName("WNASPI32"), "libWNASPI32.so");
  // Only one ".dll" is removed, so the inner one stays part of the name.
  EXPECT_EQ(SharedObjectName("roruz.dll.dll"), "libroruz.dll.so");
  // An empty string means the name is refused; two dots in a row are enough for that, even with no
  // separator beside them.
  EXPECT_EQ(SharedObjectName("a..b.dll"), "");
}
