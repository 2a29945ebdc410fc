// Presets of the installed driver, as an ISIS application and the dialog framework reach them:
// the preset messages through DivOrod and the exported preset functions by name. This driver's
// catalogue declares none of the preset tags, so saving and deleting are refused; importing
// copies the file into the machine's preset folder.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/presets/SDKPresetNames.h"
#include "platform/folders/Folders.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

using PresetExport = int32_t (*)(void* driver, void* window);

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class PresetsSession : public DriverSession {
 protected:
  void SetUp() override {
    DriverSession::SetUp();
    platform::ui::ResetFileDialogScript();
    platform::ui::ResetMessageBoxScript();
  }
  void TearDown() override {
    platform::ui::ResetFileDialogScript();
    platform::ui::ResetMessageBoxScript();
    DriverSession::TearDown();
  }

  fs::path PresetFolder(const std::string& scanner) {
    return platform::folders::CommonAppData() / "ISIS Drivers" / "Presets" / m_Host.ModuleName() / scanner;
  }
  fs::path Outside(const std::string& name, const std::string& content) {
    const fs::path path = m_Root.Root() / "outside" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // A preset function of the loaded driver library, by its exported name.
  PresetExport Export(const char* name) { return DriverExport<PresetExport>(name); }
};

TEST_F(PresetsSession, ImportedIntoThePresetFolderOfTheMachine) {
  char scanner[] = "Front desk";
  ASSERT_EQ(Send(ZIZ_DRV_PERMS, Ptr(scanner)), 0);
  const std::string content = "[Preset]\r\nXResolution(1)=300\r\nPreset Description=Morning\r\n";
  const fs::path file = Outside("Morning.IDP", content);
  EXPECT_EQ(Send(ZIZ_DRV_IMPORT_PRESET, 0, Ptr(file.c_str())), 0);
  EXPECT_EQ(ReadFile(PresetFolder("Front desk") / "Morning.IDP"), content);

  // Never over a preset that exists, and only under the file's own name.
  const fs::path again = Outside("again/Morning.IDP", "[Preset]\r\n");
  EXPECT_EQ(Send(ZIZ_DRV_IMPORT_PRESET, 0, Ptr(again.c_str())), Err(ERR_PRESET_IMPORT));
  EXPECT_EQ(ReadFile(PresetFolder("Front desk") / "Morning.IDP"), content);
  char dots[] = "/tmp/..";
  EXPECT_EQ(Send(ZIZ_DRV_IMPORT_PRESET, 0, Ptr(dots)), Err(ERR_PRESET_IMPORT));
  EXPECT_EQ(Send(ZIZ_DRV_IMPORT_PRESET, 0, 0), Err(ERR_PRESET_IMPORT));
}

TEST_F(PresetsSession, AScannerNameFromTheApplicationNamesOneFolderOnly) {
  char scanner[] = "../../../Escaped";
  ASSERT_EQ(Send(ZIZ_DRV_PERMS, Ptr(scanner)), 0);
  const fs::path file = Outside("Night.IDP", "[Preset]\r\n");
  EXPECT_EQ(Send(ZIZ_DRV_IMPORT_PRESET, 0, Ptr(file.c_str())), 0);
  const fs::path base = PresetFolder("x").parent_path();
  size_t found = 0;
  for (const auto& entry : fs::recursive_directory_iterator(platform::folders::CommonAppData())) {
    if (entry.path().filename() != "Night.IDP") continue;
    ++found;
    EXPECT_EQ(entry.path().parent_path().parent_path(), base);
  }
  EXPECT_EQ(found, 1u);
  EXPECT_FALSE(fs::exists(platform::folders::CommonAppData() / "Escaped"));
}

TEST_F(PresetsSession, SavingAndDeletingNeedThePresetTags) {
  char name[] = "Office";
  EXPECT_EQ(Send(ZIZ_DRV_SAVE_PRESET, 0, 0), Err(ERR_TAG_NOT_FOUND));
  EXPECT_EQ(Send(ZIZ_DRV_DELETE_PRESET, 0, Ptr(name)), Err(ERR_TAG_NOT_FOUND));
}

TEST_F(PresetsSession, TheExportedPresetFunctions) {
  void* driver = Block()->driver;
  struct Case {
    const char* name;
    int32_t result;
  };
  const Case cases[] = {
      {"SDKProfileNewFunc", ERR_TAG_NOT_FOUND},
      {"SDKProfileDeleteFunc", ERR_TAG_NOT_FOUND},  // the box's default answer is Yes
      {"SDKProfileImportFunc", 0},                  // the dialog is cancelled
      {"PROFILE_NEW_start", 0},
      {"PROFILE_NEW_exit", ERR_TAG_NOT_FOUND},
  };
  for (const Case& c : cases) {
    const PresetExport function = Export(c.name);
    ASSERT_NE(function, nullptr) << c.name;
    EXPECT_EQ(function(driver, nullptr), c.result) << c.name;
    EXPECT_EQ(function(nullptr, nullptr), ERR_BAD_ARGUMENT) << c.name;
  }
  // The import button imports what the dialog chose.
  const fs::path file = Outside("Chosen.IDP", "[Preset]\r\n");
  platform::ui::QueueFileDialogAnswer(platform::ui::FileDialogResult::Select({file.string()}));
  EXPECT_EQ(Export("SDKProfileImportFunc")(driver, nullptr), 0);
  platform::ui::QueueFileDialogAnswer(platform::ui::FileDialogResult::Select({file.string()}));
  EXPECT_EQ(Export("SDKProfileImportFunc")(driver, nullptr), ERR_PRESET_IMPORT);
}

}  // namespace
}  // namespace e2e
