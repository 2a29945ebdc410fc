// Presets: ".IDP" files in the preset folder of the sysroot, saved, listed, loaded, compared, made
// unique, deleted and imported; the dialog operations; the settings dialog's private copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKDialogRunner.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/presets/SDKPresetNames.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/folders/Folders.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "tests/framework/TagTestDriver.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/ThrownCode.h"

namespace {

namespace fs = std::filesystem;
using m470test::ThrownCode;
using tagtest::LongChoices;
using tagtest::TestAsciiTagC;
using tagtest::TestLongTagC;

// Shared by both test drivers; this is the one setting the tests vary to tell one saved preset
// from another.
constexpr uint16_t kBrightness = 4000;

// The settings a preset keeps, and the six tags the presets work through (known by name only).
class PresetDriverC : public tagtest::TagTestDriverC {
 public:
  TestLongTagC m_Brightness{this, "Brightness", kBrightness, LongChoices::Range(0, 255, 1, 128)};
  // Names the folder the presets are kept in, so changing it in a test moves Folder() to another
  // place.
  TestAsciiTagC m_ScannerId{this, "ScannerID", ISIS_TAG_SCANNER_ID};
  // The preset that LoadPreset and DeletePreset work on.
  TestAsciiTagC m_Select{this, "ProfileNameSelect", 0};
  // The name SavePreset stores under and ConfirmNewPreset checks; it is separate from the
  // selection, which a plain save does not read its name from.
  TestAsciiTagC m_NewName{this, "ProfileNewName", 0};
  TestAsciiTagC m_Description{this, "ProfileNewDescription", 0};
  // Becomes 1 when a preset was saved, deleted or imported, and stays 0 after a save that failed;
  // tests set it back to 0 to see the next change.
  TestLongTagC m_DialogUpdate{this, "ProfileDialogUpdate", 0, LongChoices::List({0, 1}, 0)};
  TestAsciiTagC m_SelectUpdate{this, "ProfileNameSelectUpdate", 0};
  TestAsciiTagC m_SetupName{this, "ProfileSetupName", 0};

  PresetDriverC() {
    // The selection falls back to this text after the selected preset has been deleted.
    m_Select.m_Default = "[Default]";
    // The 7 shows up in the folder name "Model 7", which is used when the scanner ID is empty.
    SetCapsSet(7);
  }
  // Empty, so that no device is needed to run the preset functions.
  void OpenDevice() override {}
  void FindFrameworkTags() override {}
};

// A driver without the preset tags, as this scanner's catalogue has none.
class PlainDriverC : public tagtest::TagTestDriverC {
 public:
  // With a setting but no preset tags, this driver shows how the preset functions answer when
  // their tags cannot be found.
  TestLongTagC m_Brightness{this, "Brightness", kBrightness, LongChoices::Range(0, 255, 1, 128)};
};

// Reads in binary mode, so line ends and the control characters in descriptions arrive unchanged.
// A file that cannot be opened gives an empty string, which a check for absent text alone would
// not notice.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Creates the folders above the file first and replaces an existing file; the stream is a
// temporary, so the content is written out when the statement ends.
void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> Names(const std::vector<SDKAsciiChoiceItemC>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.emplace_back(e.m_Text.Get());
  return out;
}

class Presets : public ::testing::Test {
 protected:
  // The dialog and message box scripts are global to the process, so they are cleared before the
  // driver is set up. InitTags comes before the scanner ID is given its value.
  void SetUp() override {
    Dv1HostReset();
    platform::ui::ResetFileDialogScript();
    platform::ui::ResetMessageBoxScript();
    SDKResetDialogScript();
    m_Driver.InitTags();
    m_Driver.m_ScannerId.SetAscii("Office scanner");
  }
  // The scripts set by the tests capture local variables by reference and must not outlive the
  // test that set them.
  void TearDown() override {
    platform::ui::ResetFileDialogScript();
    platform::ui::ResetMessageBoxScript();
    SDKResetDialogScript();
  }

  // Asks the driver on each call instead of caching, so it follows a changed scanner ID.
  fs::path Folder() { return fs::path(m_Driver.GetPresetFolder()); }
  fs::path File(const std::string& fileName) { return Folder() / fileName; }
  // Fills the tags SavePreset reads and then saves. Parts of 0 writes the whole preset: settings,
  // description and driver name. It leaves the brightness at the saved value, which tests must
  // change before they can see a load.
  int32_t Save(const char* name, int32_t brightness, const char* description = "", int32_t parts = 0) {
    m_Driver.m_Brightness.SetLong(0, brightness);
    m_Driver.m_NewName.SetAscii(name);
    m_Driver.m_Description.SetAscii(description);
    return m_Driver.SavePreset(parts);
  }
  // Puts a file into the sysroot but away from the preset folder, as a source for imports or the
  // target of a link.
  fs::path Outside(const std::string& name, const std::string& content) {
    const fs::path path = m_Root.Root() / "outside" / name;
    WriteFile(path, content);
    return path;
  }

  // Declared before the driver, so the sysroot exists while the driver is constructed and is
  // removed after the driver has gone.
  m470test::TestSysroot m_Root;
  PresetDriverC m_Driver;
};

// ---- Names and places ----

TEST(PresetNames, FileNamesLoseTheCharactersFilesCannotHold) {
  struct Case {
    const char* name;
    const char* file;
  };
  // In the first row the slash, colon and question mark each become an underscore while the spaces
  // stay. Brackets, parentheses and the plus sign are kept, but dots are replaced, so ".." can no
  // longer name the parent folder.
  const Case cases[] = {
      {"Scan/Color: 300?", "Scan_Color_ 300_"},
      {"~`!@#$%^&*\\|\"':;?/.,<>", "______________________"},
      {"Office [2] (A4) + 50%", "Office [2] (A4) + 50_"},
      {"..", "__"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SDKPresetFileName(c.name), c.file) << c.name;
}

TEST(PresetNames, DescriptionsKeepTheirLinesOnOneLine) {
  // A preset file holds one entry per line, so \r is stored as \x01 and \n as \x02; decoding turns
  // them back.
  EXPECT_EQ(SDKEncodePresetDescription("one\r\ntwo"), "one\x01\x02two");
  EXPECT_EQ(SDKDecodePresetDescription("one\x01\x02two"), "one\r\ntwo");
  // A description is cut to 1023 characters without an error.
  EXPECT_EQ(SDKEncodePresetDescription(std::string(2000, 'x')).size(), 1023u);
}

TEST(PresetNames, UniqueNames) {
  const std::vector<std::string> existing = {"Office", "Office[2]", "Home[9]", "Odd[x]"};
  // The lookup is passed in, so the naming rule can be tried against a plain list without files.
  const auto exists = [&](const std::string& n) {
    return std::find(existing.begin(), existing.end(), n) != existing.end();
  };
  struct Case {
    const char* name;
    const char* unique;
  };
  // A free name is returned as it is, even "Office[5]". For a taken name, a number in brackets is
  // dropped and counting starts again at 2: "Office[2]" tries [2], finds it taken and gives
  // "Office[3]", and "Home[9]" gives "Home[2]". Brackets without a number belong to the name,
  // hence "Odd[x][2]".
  const Case cases[] = {
      {"New", "New"},           {"Office", "Office[3]"}, {"Office[2]", "Office[3]"},
      {"Home[9]", "Home[2]"},   {"Odd[x]", "Odd[x][2]"}, {"Office[5]", "Office[5]"},
  };
  for (const Case& c : cases) EXPECT_EQ(SDKUniquePresetName(c.name, exists), c.unique) << c.name;
}

TEST_F(Presets, TheFolderIsTheModulesAndTheScannersInTheAllUsersData) {
  const fs::path base = platform::folders::CommonAppData() / "ISIS Drivers" / "Presets" / SDKGetModuleName();
  EXPECT_EQ(Folder(), base / "Office scanner");
  // Without a scanner ID the folder is named after the capability set, 7 in this driver.
  m_Driver.m_ScannerId.SetAscii("");
  EXPECT_EQ(Folder(), base / "Model 7");
  EXPECT_EQ(m_Driver.GetPresetFile("Scan/Color: 300?"), (base / "Model 7" / "Scan_Color_ 300_.IDP").string());
}

TEST_F(Presets, AScannerIdNamesOneFolderAndNoOtherPlace) {
  const fs::path base = platform::folders::CommonAppData() / "ISIS Drivers" / "Presets" / SDKGetModuleName();
  for (const char* id : {"..", "../../..", "/etc", "a/../../b", ".", "x\ny"}) {
    m_Driver.m_ScannerId.SetAscii(id);
    // Whatever the ID contains, the folder must sit directly below the module's folder; separators
    // or dots that survived would move it elsewhere.
    EXPECT_EQ(Folder().parent_path(), base) << id;
    const std::string leaf = Folder().filename().string();
    EXPECT_NE(leaf, "..") << id;
    EXPECT_NE(leaf, ".") << id;
    EXPECT_EQ(leaf.find('/'), std::string::npos) << id;
  }
}

TEST_F(Presets, LongNamesAreCutToKeepThePathWithin255Characters) {
  const std::string file = m_Driver.GetPresetFile(std::string(400, 'n').c_str());
  // The path is cut to 255 characters before the extension is added, so the whole is 259 long and
  // the ".IDP" that listing looks for is never cut off.
  EXPECT_EQ(file.size(), 255u + 4u);
  EXPECT_EQ(file.substr(file.size() - 4), ".IDP");
  // Saving shortens the name in the same way as GetPresetFile, so the file is found under the path
  // computed above.
  EXPECT_EQ(Save(std::string(400, 'n').c_str(), 10), 0);
  EXPECT_TRUE(fs::is_regular_file(file));
  // A folder that leaves no room for a name: no path.
  m_Driver.m_ScannerId.SetAscii(std::string(300, 's').c_str());
  EXPECT_EQ(m_Driver.GetPresetFile("x"), "");
  EXPECT_EQ(Save("x", 10), ERR_PRESET_PATH);
}

// ---- Saving, loading, listing ----

TEST_F(Presets, SavedAndLoaded) {
  ASSERT_EQ(Save("Office", 200, "Line one\r\nLine two"), 0);
  EXPECT_EQ(m_Driver.m_DialogUpdate.GetLong(0), 1);
  const std::string text = ReadFile(File("Office.IDP"));
  EXPECT_NE(text.find("[Preset]"), std::string::npos) << text;
  EXPECT_NE(text.find("Brightness=200"), std::string::npos) << text;
  EXPECT_NE(text.find("Preset Description=Line one\x01\x02Line two"), std::string::npos) << text;
  EXPECT_NE(text.find("Preset Driver=" + SDKGetModuleName()), std::string::npos) << text;

  // Both values are changed after saving, so that the checks below can pass only if the load
  // brought them back.
  m_Driver.m_Brightness.SetLong(0, 50);
  m_Driver.m_Description.SetAscii("");
  m_Driver.m_Select.SetAscii("Office");
  EXPECT_EQ(m_Driver.LoadPreset(), 0);
  EXPECT_EQ(m_Driver.m_Brightness.GetLong(0), 200);
  EXPECT_STREQ(m_Driver.m_Description.GetAscii(), "Line one\r\nLine two");
}

TEST_F(Presets, PartsOfAPreset) {
  // Part 0x01 writes the settings without description and driver name.
  ASSERT_EQ(Save("Only tags", 99, "Not written", 0x01), 0);
  const std::string text = ReadFile(File("Only tags.IDP"));
  EXPECT_NE(text.find("=99"), std::string::npos);
  EXPECT_EQ(text.find("Preset Description"), std::string::npos);
  EXPECT_EQ(text.find("Preset Driver"), std::string::npos);
  // Part 0x04 leaves the settings out; the brightness is 99 here too, so its absence from the file
  // is due to the part alone.
  ASSERT_EQ(Save("Only text", 99, "Written", 0x04), 0);
  EXPECT_EQ(ReadFile(File("Only text.IDP")).find("=99"), std::string::npos);
}

TEST_F(Presets, SavingRefusals) {
  EXPECT_EQ(Save("", 1), ERR_PRESET_NAME_EMPTY);
  // A file where the folder should be: nothing can be written.
  WriteFile(Folder().parent_path() / "Blocked", "");
  // The scanner's folder would have to be created where a plain file now stands, so the write
  // fails.
  m_Driver.m_ScannerId.SetAscii("Blocked");
  EXPECT_EQ(Save("Office", 1), ERR_WRITE_FAILED);
  EXPECT_EQ(m_Driver.m_DialogUpdate.GetLong(0), 0);
  // A failed save must also give up its busy state, or later tag work would find the driver still
  // occupied.
  EXPECT_FALSE(m_Driver.IsTagBusy());

  PlainDriverC plain;
  plain.InitTags();
  EXPECT_EQ(plain.SavePreset(0), ERR_TAG_NOT_FOUND);
  EXPECT_EQ(plain.LoadPreset(), ERR_TAG_NOT_FOUND);
  EXPECT_EQ(plain.DeletePreset(), ERR_TAG_NOT_FOUND);
  EXPECT_EQ(plain.DeletePresetNamed("x"), ERR_TAG_NOT_FOUND);
  // SaveSelectedPreset treats the missing tags as nothing to do and returns 0, while the functions
  // above report them.
  EXPECT_EQ(plain.SaveSelectedPreset(0), 0);
  // The two dialog operations throw the code instead of returning it, so ThrownCode is needed to
  // compare it.
  EXPECT_EQ(ThrownCode([&] { plain.NewPreset(nullptr); }), ERR_TAG_NOT_FOUND);
  EXPECT_EQ(ThrownCode([&] { plain.ConfirmNewPreset(nullptr); }), ERR_TAG_NOT_FOUND);
}

TEST_F(Presets, SavingAPresetInPlaceOfALinkDoesNotFollowIt) {
  const fs::path target = Outside("target.txt", "untouched");
  // Nothing has been saved yet, so the folder must be made before a link can be placed in it.
  fs::create_directories(Folder());
  fs::create_symlink(target, File("Office.IDP"));
  // The save fails instead of replacing the link or writing through it, and the file it points at
  // keeps its content.
  EXPECT_EQ(Save("Office", 1), ERR_WRITE_FAILED);
  EXPECT_EQ(ReadFile(target), "untouched");
}

TEST_F(Presets, Listed) {
  ASSERT_EQ(Save("Office", 1), 0);
  ASSERT_EQ(Save("Archive", 2), 0);
  WriteFile(File("[default].IDP"), "[Preset]\n");     // the built-in one is listed once, first
  WriteFile(File("notes.txt"), "");                    // not a preset
  WriteFile(File(".hidden.IDP"), "");
  // The extension is matched without regard to case, so this one is listed.
  WriteFile(File("lower.idp"), "[Preset]\n");
  fs::create_symlink(File("Office.IDP"), File("Link.IDP"));
  // Links and FIFOs are left out of the list although their names fit; opening a FIFO that has no
  // writer could block.
  ASSERT_EQ(::mkfifo(File("Fifo.IDP").c_str(), 0600), 0);
  // After the built-in entry the names are sorted by character code, which puts "lower" behind the
  // capitalised ones.
  EXPECT_EQ(Names(m_Driver.ListPresets(100)), (std::vector<std::string>{"[Default]", "Archive", "Office", "lower"}));
  // The limit counts the built-in entry too: 2 leaves room for one saved preset, and 0 gives an
  // empty list.
  EXPECT_EQ(Names(m_Driver.ListPresets(2)), (std::vector<std::string>{"[Default]", "Archive"}));
  EXPECT_TRUE(m_Driver.ListPresets(0).empty());
  for (const auto& entry : m_Driver.ListPresets(100)) {
    EXPECT_EQ(entry.m_Value1, 0);
    EXPECT_EQ(entry.m_Value2, 0);
  }
}

TEST_F(Presets, MadeUnique) {
  ASSERT_EQ(Save("Office", 1), 0);
  ASSERT_EQ(Save("Office[2]", 1), 0);
  // The same rule as for SDKUniquePresetName, this time with the files in the folder deciding
  // which names are taken.
  EXPECT_EQ(m_Driver.MakeUniquePresetName("Office"), "Office[3]");
  EXPECT_EQ(m_Driver.MakeUniquePresetName("Office[2]"), "Office[3]");
  EXPECT_EQ(m_Driver.MakeUniquePresetName("Home"), "Home");
  EXPECT_TRUE(m_Driver.PresetExists("Office[2]"));
  EXPECT_FALSE(m_Driver.PresetExists("Office[3]"));
}

TEST_F(Presets, Deleted) {
  ASSERT_EQ(Save("Office", 1), 0);
  ASSERT_EQ(Save("Home", 1), 0);
  m_Driver.m_Select.SetAscii("Home");
  // The two saves have set the update tag to 1, so it is cleared to show that the deletion sets it
  // again.
  m_Driver.m_DialogUpdate.SetLong(0, 0);
  EXPECT_EQ(m_Driver.DeletePresetNamed("Office"), 0);
  EXPECT_FALSE(fs::exists(File("Office.IDP")));
  EXPECT_TRUE(fs::exists(File("Home.IDP")));
  EXPECT_STREQ(m_Driver.m_Select.GetAscii(), "Home");  // selected again
  EXPECT_EQ(m_Driver.m_DialogUpdate.GetLong(0), 1);
  EXPECT_EQ(m_Driver.DeletePresetNamed(""), ERR_PRESET_NAME_EMPTY);

  m_Driver.m_Select.SetAscii("Home");
  // Deletes the selected preset; since that name no longer exists, the selection goes back to the
  // default.
  EXPECT_EQ(m_Driver.DeletePreset(), 0);
  EXPECT_FALSE(fs::exists(File("Home.IDP")));
  EXPECT_STREQ(m_Driver.m_Select.GetAscii(), "[Default]");
}

TEST_F(Presets, ComparedWithoutTheirDescriptions) {
  ASSERT_EQ(Save("A", 10, "First"), 0);
  ASSERT_EQ(Save("B", 10, "Second"), 0);
  ASSERT_EQ(Save("C", 11, "First"), 0);
  // A and B share the brightness 10 and differ in their descriptions alone, which do not count; C
  // differs by its brightness of 11.
  EXPECT_FALSE(m_Driver.PresetsDiffer("A", "B"));
  EXPECT_TRUE(m_Driver.PresetsDiffer("A", "C"));
  // Against the defaults, which are saved first when missing; the settings stay as they were.
  m_Driver.m_Brightness.SetLong(0, 77);
  EXPECT_FALSE(fs::exists(File("[Default].IDP")));
  EXPECT_TRUE(m_Driver.PresetsDiffer("A", "[Default]"));
  EXPECT_TRUE(fs::exists(File("[Default].IDP")));
  EXPECT_NE(ReadFile(File("[Default].IDP")).find("Preset Description=Default settings."), std::string::npos);
  // The defaults had to be written to a file for the comparison, and the user's unsaved 77 must
  // survive that.
  EXPECT_EQ(m_Driver.m_Brightness.GetLong(0), 77);
}

// ---- Importing ----

TEST_F(Presets, ImportedUnderTheirOwnNameOnly) {
  const std::string content = "[Preset]\r\nBrightness=33\r\n";
  struct Case {
    const char* what;
    std::string path;
    int32_t result;
    const char* lands;  // the file that appears in the preset folder
  };
  const fs::path good = Outside("Good.IDP", content);
  Outside("sub/Deep.IDP", content);
  // The rows depend on their order: "already there" is refused because the first row has imported
  // Good.IDP. The source files are created while this table is built, before any row runs.
  const Case cases[] = {
      {"a preset file", good.string(), 0, "Good.IDP"},
      {"through \"..\"", (m_Root.Root() / "outside" / "sub" / ".." / "sub" / "Deep.IDP").string(), 0, "Deep.IDP"},
      {"already there", good.string(), ERR_PRESET_IMPORT, nullptr},
      {"no folder in the path", "Good.IDP", ERR_PRESET_IMPORT, nullptr},
      {"an empty name", (m_Root.Root() / "outside").string() + "/", ERR_PRESET_IMPORT, nullptr},
      {"a name of dots", (m_Root.Root() / "outside").string() + "/..", ERR_PRESET_IMPORT, nullptr},
      {"a name of one dot", (m_Root.Root() / "outside").string() + "/.", ERR_PRESET_IMPORT, nullptr},
      {"a hidden name", Outside(".x.IDP", content).string(), ERR_PRESET_IMPORT, nullptr},
      {"not a preset", Outside("notes.txt", content).string(), ERR_PRESET_IMPORT, nullptr},
      {"missing", (m_Root.Root() / "outside" / "Missing.IDP").string(), ERR_PRESET_IMPORT, nullptr},
  };
  for (const Case& c : cases) {
    // The preset folder does not exist before the first import, and iterating over a missing
    // folder would throw, so it counts as 0 then.
    const auto before = fs::exists(Folder()) ? std::distance(fs::directory_iterator(Folder()), {}) : 0;
    EXPECT_EQ(m_Driver.ImportPresetFile(c.path.c_str()), c.result) << c.what;
    const auto after = std::distance(fs::directory_iterator(Folder()), {});
    // Counting the entries also catches a partial or wrongly named file that a refused import
    // might leave behind.
    EXPECT_EQ(after - before, c.lands ? 1 : 0) << c.what;
    if (c.lands) {
      EXPECT_EQ(ReadFile(File(c.lands)), content) << c.what;
    }
  }
  EXPECT_EQ(m_Driver.ImportPresetFile(nullptr), ERR_PRESET_IMPORT);
  // Refused imports came last, yet the tag is still 1 from the ones that succeeded.
  EXPECT_EQ(m_Driver.m_DialogUpdate.GetLong(0), 1);
}

TEST_F(Presets, AnImportNeverReplacesAPreset) {
  ASSERT_EQ(Save("Office", 1), 0);
  const std::string saved = ReadFile(File("Office.IDP"));
  EXPECT_EQ(m_Driver.ImportPresetFile(Outside("Office.IDP", "[Preset]\nBrightness=9\n").c_str()), ERR_PRESET_IMPORT);
  EXPECT_EQ(ReadFile(File("Office.IDP")), saved);
  // Nor what a link in its place points at.
  const fs::path target = Outside("target.txt", "untouched");
  // The name is taken by a link, and that is enough to refuse the import, so nothing is written
  // through it.
  fs::create_symlink(target, File("Linked.IDP"));
  EXPECT_EQ(m_Driver.ImportPresetFile(Outside("Linked.IDP", "[Preset]\n").c_str()), ERR_PRESET_IMPORT);
  EXPECT_EQ(ReadFile(target), "untouched");
}

TEST_F(Presets, HostileImportsAreRefusedWithoutBlocking) {
  const fs::path fifo = m_Root.Root() / "Fifo.IDP";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nobody writes to this FIFO, so an import that opened it and waited would hang the test here.
  EXPECT_EQ(m_Driver.ImportPresetFile(fifo.c_str()), ERR_PRESET_IMPORT);
  const fs::path huge = Outside("Huge.IDP", "[Preset]\n");
  // Extends the file to 64 GiB without writing the data, so the import has to refuse it before
  // trying to read it all.
  ASSERT_EQ(::truncate(huge.c_str(), off_t{1} << 36), 0);
  EXPECT_EQ(m_Driver.ImportPresetFile(huge.c_str()), ERR_PRESET_IMPORT);
  const fs::path dir = m_Root.Root() / "Folder.IDP";
  // A folder can carry the preset extension as well; the name alone does not make it a preset
  // file.
  fs::create_directories(dir);
  EXPECT_EQ(m_Driver.ImportPresetFile(dir.c_str()), ERR_PRESET_IMPORT);
  // Nothing is left behind of a refused import.
  EXPECT_FALSE(fs::exists(File("Fifo.IDP")));
  EXPECT_FALSE(fs::exists(File("Huge.IDP")));
  EXPECT_FALSE(fs::exists(File("Folder.IDP")));
}

TEST_F(Presets, ImportedFromTheDialog) {
  std::vector<platform::ui::FileDialogRequest> seen;
  const fs::path a = Outside("A.IDP", "[Preset]\n");
  const fs::path b = Outside("B.IDP", "[Preset]\n");
  ASSERT_EQ(Save("B", 1), 0);  // B cannot be imported
  // Stands in for the user, who picks both files at once, and keeps the request so that its filter
  // and options can be checked afterwards.
  platform::ui::SetFileDialogScript([&](bool, const platform::ui::FileDialogRequest& request) {
    seen.push_back(request);
    return std::optional{platform::ui::FileDialogResult::Select({a.string(), b.string()})};
  });
  // The refusal of B is thrown after the whole selection has been worked through.
  EXPECT_EQ(ThrownCode([&] { m_Driver.ImportPresets(nullptr); }), ERR_PRESET_IMPORT);
  EXPECT_TRUE(fs::exists(File("A.IDP")));  // every file is tried
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].filters.size(), 1u);
  EXPECT_EQ(seen[0].filters[0].label, "ISIS Driver Presets (*.IDP)");
  EXPECT_EQ(seen[0].filters[0].pattern, "*.IDP");
  EXPECT_TRUE(seen[0].multiSelect);
  EXPECT_TRUE(seen[0].mustExist);

  // With no script the dialog counts as cancelled, which is not an error: ImportPresets returns 0
  // and throws nothing.
  platform::ui::ResetFileDialogScript();  // cancelled
  EXPECT_EQ(m_Driver.ImportPresets(nullptr), 0);
}

// ---- The new-preset dialog and the delete button ----

TEST_F(Presets, TheDefaultPresetCannotBeOverwritten) {
  std::vector<platform::ui::MessageBoxCall> boxes;
  platform::ui::SetMessageBoxScript([&](const platform::ui::MessageBoxCall& call) {
    boxes.push_back(call);
    // Gives no answer of its own; the script is there to record the box.
    return std::optional<int>{};
  });
  // Written in lower case to show that the built-in name is protected whatever its case.
  m_Driver.m_NewName.SetAscii("[default]");
  EXPECT_EQ(m_Driver.ConfirmNewPreset(nullptr), ZIZ_ERR_CANCEL);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The [Default] preset cannot be overwritten.");
  EXPECT_EQ(boxes[0].caption, "ISIS Driver Presets");
  EXPECT_EQ(boxes[0].type & platform::ui::MB_ICONMASK, platform::ui::MB_ICONINFORMATION);
  // The refusal comes before any file work, so not even the preset folder has been created.
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(Presets, OverwritingAsksFirst) {
  ASSERT_EQ(Save("Office", 1), 0);
  m_Driver.m_Brightness.SetLong(0, 120);
  m_Driver.m_NewName.SetAscii("Office");
  platform::ui::QueueMessageBoxAnswer(platform::ui::IDNO);
  EXPECT_EQ(m_Driver.ConfirmNewPreset(nullptr), ZIZ_ERR_CANCEL);
  // After No the file still has the old brightness, although the tag already holds 120.
  EXPECT_EQ(ReadFile(File("Office.IDP")).find("=120"), std::string::npos);
  platform::ui::QueueMessageBoxAnswer(platform::ui::IDYES);
  EXPECT_EQ(m_Driver.ConfirmNewPreset(nullptr), 0);
  EXPECT_NE(ReadFile(File("Office.IDP")).find("=120"), std::string::npos);
}

TEST_F(Presets, ANewPresetFromItsDialog) {
  m_Driver.m_Select.SetAscii("[Default]");
  // Starts with a value the dialog would not offer, so the empty string expected below can come
  // only from the script having run.
  std::string shownName = "unset";
  uint32_t shownFlags = 0;
  // Runs inside NewPreset in place of the dialog: it notes what the user would see, fills in the
  // tags, and confirms. What it returns is taken as the dialog's result.
  SDKSetDialogScript([&](const SDKDialogRun& run) -> std::optional<int32_t> {
    EXPECT_EQ(run.name, "PROFILE_NEW");
    shownFlags = run.flags;
    shownName = m_Driver.m_NewName.GetAscii();  // "[Default]" is offered as no name
    m_Driver.m_NewName.SetAscii("Evening");
    m_Driver.m_Brightness.SetLong(0, 42);
    // What the dialog does when its OK button is pressed.
    EXPECT_EQ(m_Driver.NewPresetDialogStart(nullptr), 0);
    return m_Driver.ConfirmNewPreset(nullptr);
  });
  EXPECT_EQ(m_Driver.NewPreset(nullptr), 0);
  EXPECT_EQ(shownName, "");
  // The flags are set while the dialog is open and are back to 0 after NewPreset returns, as the
  // last line of the test checks.
  EXPECT_EQ(shownFlags, 0x04u);
  // The preset just created becomes the selected one.
  EXPECT_STREQ(m_Driver.m_Select.GetAscii(), "Evening");
  EXPECT_NE(ReadFile(File("Evening.IDP")).find("=42"), std::string::npos);
  EXPECT_EQ(m_Driver.GetDialogFlags(), 0u);
}

TEST_F(Presets, DeletingAsksFirst) {
  ASSERT_EQ(Save("Office", 1), 0);
  m_Driver.m_Select.SetAscii("Office");
  platform::ui::QueueMessageBoxAnswer(platform::ui::IDNO);
  // Answering No is not an error: the call returns 0 and the file stays.
  EXPECT_EQ(m_Driver.DeletePresetAsk(nullptr), 0);
  EXPECT_TRUE(fs::exists(File("Office.IDP")));
  platform::ui::QueueMessageBoxAnswer(platform::ui::IDYES);
  EXPECT_EQ(m_Driver.DeletePresetAsk(nullptr), 0);
  EXPECT_FALSE(fs::exists(File("Office.IDP")));
  m_Driver.m_Select.SetAscii("");
  platform::ui::QueueMessageBoxAnswer(platform::ui::IDYES);
  // With nothing selected there is no name to delete, and this operation throws the code that
  // DeletePresetNamed returns.
  EXPECT_EQ(ThrownCode([&] { m_Driver.DeletePresetAsk(nullptr); }), ERR_PRESET_NAME_EMPTY);
}

// ---- The settings dialog's private copy ----

TEST_F(Presets, TheEditCopyLivesInThePrivateTemporaryFolder) {
  ASSERT_EQ(Save("Office", 1), 0);
  ASSERT_EQ(Save("Home", 2), 0);
  // A name planted in the temporary folder is not taken over.
  fs::create_directories(platform::folders::TempDir() / "ZIRURUROV0000");
  m_Driver.BeginPresetEdit();
  const fs::path edit = m_Driver.GetPresetEditFolder();
  EXPECT_EQ(edit, platform::folders::TempDir() / "ZIRURUROV0001");
  EXPECT_EQ(ReadFile(edit / "Office.IDP"), ReadFile(File("Office.IDP")));
  struct stat st {};
  ASSERT_EQ(::stat(edit.c_str(), &st), 0);
  // The mask leaves just the permission bits: the owner has full access, group and others have
  // none.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // One preset is removed and one added in the copy. Committing carries both over: Home goes, New
  // appears, and the untouched Office stays.
  fs::remove(edit / "Home.IDP");
  WriteFile(edit / "New.IDP", "[Preset]\n");
  m_Driver.CommitPresetEdit();
  EXPECT_TRUE(fs::exists(File("Office.IDP")));
  EXPECT_FALSE(fs::exists(File("Home.IDP")));
  EXPECT_TRUE(fs::exists(File("New.IDP")));
  EXPECT_FALSE(fs::exists(edit));
  // An empty path means that no edit is under way.
  EXPECT_TRUE(m_Driver.GetPresetEditFolder().empty());

  m_Driver.BeginPresetEdit();
  const fs::path again = m_Driver.GetPresetEditFolder();
  fs::remove(again / "Office.IDP");
  // Drops the copy, so the deletion made in it never reaches the real presets.
  m_Driver.DiscardPresetEdit();
  EXPECT_TRUE(fs::exists(File("Office.IDP")));
  EXPECT_FALSE(fs::exists(again));
  // With no edit open this must do nothing; treating the missing copy as an empty one would delete
  // the real presets.
  m_Driver.CommitPresetEdit();  // nothing to commit
  EXPECT_TRUE(fs::exists(File("Office.IDP")));
}

// ---- Through the driver's entry, as DivOrod hands the messages over ----

SDKDriverBaseC* MakePresetDriver() { return new PresetDriverC(); }

TEST_F(Presets, ThroughTheEntryPoint) {
  SDKPipeLink caller{&Dv1ModuleMessage, 0, nullptr, 0};
  // The first call has no instance yet; the driver's entry stores it in the caller's link, where
  // the messages below find it.
  ASSERT_GE(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, reinterpret_cast<intptr_t>(&caller), &MakePresetDriver), 0);
  // Captures the link by reference, so the instance is read at the time of each call.
  auto send = [&](uint32_t message, intptr_t arg1, intptr_t arg2 = 0) {
    return SDKDriverEntry(caller.instance, message, arg1, arg2, &MakePresetDriver);
  };
  // The 9 comes back in the failures below, where IsisErrorResult combines it with the error code.
  ASSERT_EQ(send(ZIZ_DRV_SET_ERROR, 9), 0);
  ASSERT_GE(send(ZIZ_DRV_SDRIVER, 0), 0);
  // The driver object is fetched from the instance block after the start message, so that the test
  // can set tags directly on the object the messages act on.
  auto* driver = static_cast<PresetDriverC*>(static_cast<SDKInstanceBlock*>(caller.instance)->driver);
  char scanner[] = "Front desk";
  // Hands over the scanner's name, which then serves as the name of the preset folder.
  ASSERT_EQ(send(ZIZ_DRV_PERMS, reinterpret_cast<intptr_t>(scanner)), 0);
  const fs::path folder = platform::folders::CommonAppData() / "ISIS Drivers" / "Presets" / SDKGetModuleName() / "Front desk";

  driver->m_NewName.SetAscii("Office");
  EXPECT_EQ(send(ZIZ_DRV_SAVE_PRESET, 0, 0), 0);
  EXPECT_TRUE(fs::is_regular_file(folder / "Office.IDP"));
  const fs::path outside = Outside("Imported.IDP", "[Preset]\n");
  EXPECT_EQ(send(ZIZ_DRV_IMPORT_PRESET, 0, reinterpret_cast<intptr_t>(outside.c_str())), 0);
  EXPECT_TRUE(fs::is_regular_file(folder / "Imported.IDP"));
  // The same file a second time: the name is now taken, and the error returned by the import
  // reaches the caller in its packed form.
  EXPECT_EQ(send(ZIZ_DRV_IMPORT_PRESET, 0, reinterpret_cast<intptr_t>(outside.c_str())),
            IsisErrorResult(ERR_PRESET_IMPORT, 9));
  char name[] = "Office";
  EXPECT_EQ(send(ZIZ_DRV_DELETE_PRESET, 0, reinterpret_cast<intptr_t>(name)), 0);
  EXPECT_FALSE(fs::exists(folder / "Office.IDP"));
  driver->m_NewName.SetAscii("");
  EXPECT_EQ(send(ZIZ_DRV_SAVE_PRESET, 0, 0), IsisErrorResult(ERR_PRESET_NAME_EMPTY, 9));
  EXPECT_EQ(send(ZIZ_DRV_EDRIVER, 0), 0);
}

}  // namespace

// The dialog removes a preset while it is open. Cancelling must bring the preset back, and a
// result of 0 must make the removal final.
TEST_F(Presets, ASettingsDialogThatEditsPresetsPutsThemBackWhenCancelled) {
  struct Case {
    int32_t answer;         // the dialog's result
    bool officeRemains;     // the preset the dialog deletes
  };
  const Case cases[] = {
      {.answer = ZIZ_ERR_CANCEL, .officeRemains = true},
      {.answer = 0, .officeRemains = false},
  };
  for (const Case& c : cases) {
    // Saved anew in each round, so both start from the same state; saving directly replaces an
    // existing preset without asking.
    ASSERT_EQ(Save("Office", 120), 0);
    bool editing = false;
    SDKSetDialogScript([&](const SDKDialogRun&) -> std::optional<int32_t> {
      // Noted from inside the dialog, since the edit is over again by the time ShowSettingsDialog
      // returns.
      editing = m_Driver.IsPresetEdit();
      // File() is evaluated while the dialog is open, so it uses the preset folder the driver
      // reports during the edit.
      fs::remove(File("Office.IDP"));
      return c.answer;
    });
    m_Driver.ShowSettingsDialog(nullptr, 0x800);
    // The script refers to this round's variables, so it is removed before they go out of scope.
    SDKResetDialogScript();
    EXPECT_TRUE(editing) << c.answer;
    EXPECT_FALSE(m_Driver.IsPresetEdit()) << c.answer;
    EXPECT_EQ(fs::exists(File("Office.IDP")), c.officeRemains) << c.answer;
  }
}
