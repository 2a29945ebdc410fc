// The shared-files loader and the library holder against a test sysroot whose install tree and
// registry are made for each test, with real shared libraries of the test as the maker's libraries.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "driver/OxaClassLib/CDllHolder.h"
#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "platform/folders/Folders.h"
#include "platform/registry/Registry.h"
#include "tests/driver/ClassLibTestSupport.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/TestFixtures.h"

namespace fs = std::filesystem;
using namespace platform;
using classlibtest::BoxCapture;
using classlibtest::LineCapture;

namespace {

// Texts the load-failure callback received.
std::mutex g_reportLock;
std::vector<std::string> g_reports;
// The callback has no object to write to, so the texts land in a global list; the lock keeps it
// whole if a load reports from another thread.
void Collect(const char* text) {
  std::lock_guard g(g_reportLock);
  g_reports.emplace_back(text);
}

// Each test starts with an empty report list, the collecting callback in place and an existing
// shared-files folder; the registry and the install tree belong to root.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard g(g_reportLock);
      g_reports.clear();
    }
    m_Previous = SetLoadFailureCallback(&Collect);
    fs::create_directories(platform::folders::SharedFiles());
  }
  void TearDown() override {
    // TearDown runs even when an ASSERT left the test early, so neither the callback nor the
    // read-only state set by a test outlives it.
    SetLoadFailureCallback(m_Previous);
    registry::SetRootReadOnly(HKEY_LOCAL_MACHINE, false);
  }

  static std::vector<std::string> Reports() {
    std::lock_guard g(g_reportLock);
    // Returned as a copy made under the lock, so later reports do not alter it.
    return g_reports;
  }
  // Places a fixture library as "lib<name>.so" in a folder below the install root.
  static fs::path Place(const std::string& fixture, const fs::path& folder, const std::string& name) {
    const fs::path dir = platform::folders::InstallRoot() / folder;
    fs::create_directories(dir);
    const fs::path at = dir / ("lib" + name + ".so");
    // The link, not the fixture it points to, is the path returned and the one Library::Path must
    // report. Creating it twice at one place throws, so use each name once per folder.
    fs::create_symlink(fixture, at);
    return at;
  }
  // A null name sets the key's default value. The ASSERTs leave just this helper, so the test body
  // goes on after a failure here.
  static void SetSharedFilesValue(const char* name, const std::string& value, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo Electronics Inc.\\Shared Files", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(registry::SetString(key, name ? name : "", value, type), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static std::string Windows(const fs::path& path) {
    std::string text = path.string();
    for (char& c : text) {
      if (c == '/') c = '\\';
    }
    return text;
  }

  // Built before SetUp and destroyed after TearDown, so the folder and registry calls in both act
  // on the test tree.
  m470test::TestSysroot root;
  LoadFailureCallback m_Previous = nullptr;
};

// A wrapper over one library, as the image-library wrappers are made.
class FixtureHolder : public CDllHolder {
 public:
  explicit FixtureHolder(const char* name) : m_Name(name) {}
  const char* GetDllName() const override { return m_Name; }

 private:
  // Kept as a bare pointer, so the text must outlive the holder; the tests pass string literals.
  const char* m_Name;
};

}  // namespace

TEST_F(LoaderTest, ProgramFilesFolderIsFoundThroughTheRegistry) {
  const fs::path placed = Place(m470test::FixturePath("FIXTURE_WITH_EXPORT"), "Shared Files", "RORUZ");
  library::Library lib = LoadSharedFilesDll("RORUZ.DLL");
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.Path(), placed);
  auto* entry = lib.Resolve<int(int)>("FixtureEntry");
  ASSERT_NE(entry, nullptr);
  // The fixture returns twice its argument plus one: 2 * 20 + 1 = 41, which shows that the
  // resolved function really runs.
  EXPECT_EQ(entry(20), 41);
  EXPECT_TRUE(Reports().empty()) << "no Shared Files key: nothing was attempted before";
}

TEST_F(LoaderTest, ValueNamedAfterTheLibraryComesFirst) {
  // Both folders hold the same library, so only Path tells which one was taken.
  const fs::path chosen = Place(m470test::FixturePath("FIXTURE_WITH_EXPORT"), "Other", "RORUZ");
  Place(m470test::FixturePath("FIXTURE_WITH_EXPORT"), "Shared Files", "RORUZ");
  // The value names a .DLL, which the loader turns into libRORUZ.so in the same folder.
  SetSharedFilesValue("RORUZ.DLL", Windows(chosen.parent_path() / "RORUZ.DLL"));
  library::Library lib = LoadSharedFilesDll("RORUZ.DLL");
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.Path(), chosen);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(LoaderTest, DefaultFolderOfTheKeyComesNext) {
  const fs::path folder = Place(m470test::FixturePath("FIXTURE_WITH_EXPORT"), "Library", "dasker").parent_path();
  // The default value is a folder, to which the loader adds the library name; a value for another
  // library has no influence.
  SetSharedFilesValue(nullptr, Windows(folder));
  SetSharedFilesValue("other.dll", "ignored");
  library::Library lib = LoadSharedFilesDll("dasker.dll");
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.Path(), folder / "libdasker.so");
}

TEST_F(LoaderTest, PathsOutsideTheInstallTreeAreNeverFollowed) {
  // The same library in a place that the registry names but that is not ours.
  const fs::path outside = root.Root() / "Windows";
  fs::create_directories(outside);
  fs::create_symlink(m470test::FixturePath("FIXTURE_WITH_EXPORT"), outside / "libquendl.so");
  SetSharedFilesValue("quendl.dll", Windows(outside / "quendl.dll"));
  SetSharedFilesValue(nullptr, Windows(outside));
  const fs::path inside = Place(m470test::FixturePath("FIXTURE_WITH_EXPORT"), "Shared Files", "quendl");

  library::Library lib = LoadSharedFilesDll("quendl.dll");
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.Path(), inside);
  // Named value first, then default folder, each refused with 5, access denied, though the library
  // exists at that spot. After both, the search goes on to the Shared Files folder.
  const std::vector<std::string> expected = {
      "Failed to load \"" + Windows(outside / "quendl.dll") + "\". Error 5",
      "Failed to load \"" + Windows(outside) + "\\quendl.dll\". Error 5",
  };
  EXPECT_EQ(Reports(), expected);

  // A path that climbs out of the tree is outside it too.
  const std::string climbing = Windows(platform::folders::InstallRoot()) + "\\..\\..\\Windows\\quendl.dll";
  EXPECT_FALSE(LoadSharedFilesDll(climbing).Loaded());
  // Access denied, not module not found: the place is judged, not whether a file is there.
  EXPECT_EQ(GetLastLoadError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(LoaderTest, AFullPathIsTriedOnceAndNothingElse) {
  // A library of the same base name waits in the shared folder; finding it would show that a full
  // path had started a search.
  Place(m470test::FixturePath("FIXTURE_WITH_EXPORT"), "Shared Files", "lib");
  EXPECT_FALSE(LoadSharedFilesDll("C:\\x\\lib.dll").Loaded());
  EXPECT_EQ(Reports(), std::vector<std::string>{"Failed to load \"C:\\x\\lib.dll\". Error 5"});

  const fs::path placed = Place(m470test::FixturePath("FIXTURE_WITH_EXPORT"), "M470", "OxaVS");
  const std::string path = Windows(placed.parent_path()) + "\\OxaVS.dll";
  library::Library lib = LoadSharedFilesDll(path);
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.Path(), placed);

  EXPECT_FALSE(LoadSharedFilesDll(Windows(placed.parent_path()) + "\\Missing.dll").Loaded());
  EXPECT_EQ(GetLastLoadError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The first and the last attempt reported; the successful load between them added nothing.
  EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(LoaderTest, ExpandableStringsAreNotUsedAndTheSearchGoesOn) {
  const fs::path chosen = Place(m470test::FixturePath("FIXTURE_WITH_EXPORT"), "Other", "Kestrum");
  const fs::path fallback = Place(m470test::FixturePath("FIXTURE_WITH_EXPORT"), "Shared Files", "Kestrum");
  SetSharedFilesValue("Kestrum.dll", Windows(chosen.parent_path() / "Kestrum.dll"), REG_EXPAND_SZ);
  char buffer[260];
  // -1 is the reader's own answer for a value of this type, apart from the Windows error codes,
  // and the loader moves on to the next place.
  EXPECT_EQ(ReadSharedFilesKey(buffer, "SOFTWARE\\Tarvo Electronics Inc.\\Shared Files", "Kestrum.dll", 260), -1);
  library::Library lib = LoadSharedFilesDll("Kestrum.dll");
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.Path(), fallback);
}

TEST_F(LoaderTest, TheSharedFilesKeyIsOnlyEverRead) {
  // With the root read-only, a loader that had to create or write the key would meet an error.
  registry::SetRootReadOnly(HKEY_LOCAL_MACHINE, true);
  const fs::path placed = Place(m470test::FixturePath("FIXTURE_WITH_EXPORT"), "Shared Files", "Torvix");
  char buffer[260];
  // The reader gives path-not-found for the absent key, whereas opening the same key directly
  // gives file-not-found below.
  EXPECT_EQ(ReadSharedFilesKey(buffer, "SOFTWARE\\Tarvo Electronics Inc.\\Shared Files", nullptr, 260),
            ERROR_PATH_NOT_FOUND);
  library::Library lib = LoadSharedFilesDll("Torvix.dll");
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.Path(), placed);
  registry::SetRootReadOnly(HKEY_LOCAL_MACHINE, false);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo Electronics Inc.\\Shared Files", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND)
      << "reading created no key";
}

TEST_F(LoaderTest, NothingFoundIsReportedForEveryPlaceTried) {
  // The folder is never created, so the failure there is 126, module not found.
  SetSharedFilesValue(nullptr, Windows(platform::folders::InstallRoot() / "Empty"));
  EXPECT_FALSE(LoadSharedFilesDll("vashel20.dll").Loaded());
  // The search ends with 126 although its last place failed with 5.
  EXPECT_EQ(GetLastLoadError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], "Failed to load \"" + Windows(platform::folders::InstallRoot() / "Empty") +
                            "\\vashel20.dll\". Error 126");
  // The registry holds the program folders as native paths.
  EXPECT_EQ(reports[1], "Failed to load \"" + platform::folders::ProgramFiles().string() +
                            "\\Tarvo Electronics\\Shared Files\\vashel20.dll\". Error 126");
  // The common-files folder lies outside the install tree.
  EXPECT_EQ(reports[2], "Failed to load \"" + platform::folders::CommonFiles().string() +
                            "\\Tarvo Electronics\\vashel20.dll\". Error 5");
}

TEST_F(LoaderTest, HolderLoadsOnceResolvesAndFreesWithTraceLines) {
  Place(m470test::FixturePath("FIXTURE_WITH_EXPORT"), "Shared Files", "lumlib32");
  LineCapture trace(LineCapture::Trace);
  uintptr_t handle = 0;
  {
    FixtureHolder holder("lumlib32.dll");
    // Besides throwing, this leaves the first of the three trace lines counted below.
    EXPECT_THROW(holder.GetProc("FixtureEntry"), int32_t) << "before any load: -4523";
    handle = holder.Load();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(holder.Load(), handle);
    auto* entry = holder.GetProc<int(int)>("FixtureEntry");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(1), 3);
  }
  // Taken after the block, because the FreeLibrary line is written when holder is destroyed.
  const std::vector<std::string> lines = trace.Take();
  char loaded[128], freed[64];
  // The %08 pads to eight digits and lets a longer 64-bit handle through whole.
  std::snprintf(loaded, sizeof loaded, "LoadLibrary(\"lumlib32.dll\") return 0x%08" PRIxPTR, handle);
  std::snprintf(freed, sizeof freed, "FreeLibrary(0x%08" PRIxPTR ")", handle);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(" : ZIZ_ERR_UNKNOWN"), std::string::npos);
  EXPECT_EQ(lines[1], loaded) << "one load, one line";
  EXPECT_EQ(lines[2], freed);
}

TEST_F(LoaderTest, MissingLibraryAndMissingExportGiveTheirCodesAndTexts) {
  Place(m470test::FixturePath("FIXTURE_NO_EXPORT"), "Shared Files", "Mirvane_Ex");
  BoxCapture boxes;
  LineCapture trace(LineCapture::Trace);

  FixtureHolder missing("OxaJpgDC.dll");
  try {
    // Load must throw after showing its box; FAIL catches a plain return, and another exception
    // type would miss the catch and fail the test too.
    missing.Load();
    FAIL();
  } catch (int32_t code) {
    EXPECT_EQ(code, ERR_LIBRARY_MISSING);
  }
  FixtureHolder noExport("Mirvane_Ex.dll");
  noExport.Load();
  EXPECT_EQ(noExport.GetProc("Table_Bina_Ex", false), nullptr) << "an optional export";
  // The one box is from the missing library above.
  EXPECT_EQ(boxes.Calls().size(), 1u) << "no box for an optional export";
  try {
    noExport.GetProc("Table_Bina_Ex", true);
    FAIL();
  } catch (int32_t code) {
    EXPECT_EQ(code, ERR_EXPORT_MISSING);
  }

  const auto calls = boxes.Calls();
  // The required export added the second box. Each text is the message, the wording for the error
  // and its code in brackets, on lines of their own.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, std::string("A required .DLL file, OxaJpgDC.dll, was not found.\r\n") +
                               LoadErrorText(ERROR_MOD_NOT_FOUND) + "\r\n(126)");
  EXPECT_EQ(calls[1].text, std::string("Illegal library : Mirvane_Ex.dll (Table_Bina_Ex)\r\n") +
                               LoadErrorText(ERROR_PROC_NOT_FOUND) + "\r\n(127)");
  for (const auto& call : calls) {
    EXPECT_EQ(call.owner, nullptr);
    EXPECT_EQ(call.caption, "Error");
    EXPECT_EQ(call.type, static_cast<UINT>(ui::MB_OK | ui::MB_TOPMOST));
  }
  // The texts reach the trace log too, and with the log on every failed attempt of the search.
  EXPECT_TRUE(trace.Contains("A required .DLL file, OxaJpgDC.dll, was not found."));
  EXPECT_TRUE(trace.Contains("Illegal library : Mirvane_Ex.dll (Table_Bina_Ex)"));
  // The shared folder was tried and failed with 126, so the log names the place as well as the
  // library.
  EXPECT_TRUE(trace.Contains("Shared Files\\OxaJpgDC.dll\". Error 126"));
}
