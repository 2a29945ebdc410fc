// Preset files lie in a folder that every user of the machine may write, and are imported from
// anywhere: a driver with the preset tags loads, lists, compares and imports whatever one holds.
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/SDKErrors.h"
#include "framework/presets/SDKPresetNames.h"
#include "fuzz/FuzzSupport.h"
#include "platform/folders/Folders.h"
#include "tests/framework/TagTestDriver.h"

namespace {

namespace fs = std::filesystem;
using tagtest::LongChoices;
using tagtest::TestAsciiTagC;
using tagtest::TestLongTagC;

class PresetDriverC : public tagtest::TagTestDriverC {
 public:
  TestLongTagC m_Brightness{this, "Brightness", 4000, LongChoices::Range(0, 255, 1, 128)};
  TestLongTagC m_Table{this, "Table", 4001, LongChoices::Any(0)};
  TestAsciiTagC m_Text{this, "Text", 4002};
  TestAsciiTagC m_Select{this, "ProfileNameSelect", 0};
  TestAsciiTagC m_NewName{this, "ProfileNewName", 0};
  TestAsciiTagC m_Description{this, "ProfileNewDescription", 0};
  TestLongTagC m_DialogUpdate{this, "ProfileDialogUpdate", 0, LongChoices::List({0, 1}, 0)};
};

void Write(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Sysroot();
  static PresetDriverC driver;
  // The driver stays up, and the preset of its defaults, which no input changes, is saved once.
  static const fs::path folder = [] {
    driver.InitTags();
    const fs::path presets = driver.GetPresetFolder();
    fs::create_directories(presets);
    driver.m_NewName.SetAscii("Saved");
    fuzz::Check(driver.SavePreset(0) == 0);
    return presets;
  }();
  driver.SetTagDefault(0);  // every input from the same settings

  Write(folder / "Fuzz.IDP", data, size);

  driver.m_Select.SetAscii("Fuzz");
  const int32_t loaded = driver.LoadPreset();
  fuzz::Check(loaded <= 0);
  fuzz::Check(std::string(driver.m_Description.GetAscii()).size() <= kPresetDescriptionChars + 1);
  // One direction reads both files; the other would only read the same two again.
  driver.PresetsDiffer("Fuzz", "Saved");
  fuzz::Check(driver.ListPresets(100).size() == 3);

  // The same bytes imported from outside: a new preset, then refused as one that exists.
  static const fs::path outside = platform::folders::TempDir() / "Imported.IDP";
  Write(outside, data, size);
  fuzz::Check(driver.ImportPresetFile(outside.c_str()) == 0);
  fuzz::Check(driver.ImportPresetFile(outside.c_str()) == ERR_PRESET_IMPORT);
  fuzz::Check(driver.DeletePresetNamed("Imported") == 0);
  fuzz::Check(driver.DeletePresetNamed("Fuzz") == 0);
  fuzz::Check(!fs::exists(folder / "Fuzz.IDP") && !fs::exists(folder / "Imported.IDP"));
  return 0;
}
