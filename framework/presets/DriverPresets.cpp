// The driver's presets: saving, listing, loading, comparing, deleting and importing the ".IDP"
// files of the preset folder, the dialog operations behind the preset buttons, and the settings
// dialog's private copy of the folder.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/entry/SDKErrorText.h"
#include "framework/presets/SDKPresetFiles.h"
#include "framework/presets/SDKPresetNames.h"
#include "framework/settings/SafeName.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"

namespace fs = std::filesystem;
using platform::ui::HWND;

namespace {

// The tags the presets work through.
constexpr const char kSelectTag[] = "ProfileNameSelect";
constexpr const char kNewNameTag[] = "ProfileNewName";
constexpr const char kDescriptionTag[] = "ProfileNewDescription";
constexpr const char kDialogUpdateTag[] = "ProfileDialogUpdate";

constexpr const char kBoxCaption[] = "ISIS Driver Presets";
constexpr const char kNewPresetDialog[] = "PROFILE_NEW";
constexpr uint32_t kNewPresetDialogFlags = 0x04;
// SavePreset puts this in place of a parts value of 0; it is the three kPart bits together.
constexpr int32_t kAllParts = 0x07;
enum : int32_t { kPartTags = 0x01, kPartDriver = 0x02, kPartDescription = 0x04 };

constexpr const char kEditFolderPrefix[] = "ZIRURUROV";
constexpr int kEditFolders = 5000;

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Case is ignored, so "a.idp" passes too. sizeof counts the terminating null, hence the - 1. A
// name that is nothing but the extension also passes, and callers must drop it themselves.
bool EndsWithPresetExtension(const std::string& name) {
  const size_t n = sizeof kPresetExtension - 1;
  return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, kPresetExtension) == 0;
}

// The longest start of `text` within `limit` bytes that does not split a character.
std::string CutAtCharacter(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte that would be dropped. While it is a UTF-8 continuation byte
  // (10xxxxxx) the cut lies inside a character and moves back. "aé" is 61 C3 A9: with limit 2, A9
  // moves end to 1, C3 stops it there, and "a" remains.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// A null from GetAscii becomes an empty string, so callers need only test for empty.
std::string Text(SDKTagBaseC* tag) {
  const char* text = tag->GetAscii();
  return text ? text : "";
}

// symlink_status looks at the entry itself, so a link to a regular file does not count as a
// preset. A missing file and an empty path both give false.
bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(fs::symlink_status(path, ec));
}

// The preset section of a file as key and value pairs.
std::vector<std::pair<std::string, std::string>> PresetEntries(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> entries;
  if (file.empty()) return entries;
  // A section that cannot be read counts as one without entries.
  for (const std::string& line : platform::profile::ReadSection(file, kPresetSection).value_or(std::vector<std::string>{})) {
    // The first '=' divides key from value, so a value may itself contain '='. Lines without one
    // are skipped.
    const size_t eq = line.find('=');
    if (eq != std::string::npos) entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return entries;
}

}  // namespace

// ---- Names, folders and files ----

std::string SDKDriverBaseC::GetPresetFolder() {
  // Joined as text: every preset call asks for the folder, and none of the names holds a separator.
  std::string folder = platform::folders::CommonAppData().string();
  const auto join = [&folder](std::string_view name) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += name;
  };
  join("ISIS Drivers/Presets");
  join(SDKGetModuleName());
  SDKTagBaseC* scannerId = FindTag(ISIS_TAG_SCANNER_ID);
  // A missing tag and an empty one lead to the same place, the folder named after the caps set,
  // such as "Model 3".
  const std::string id = scannerId ? Text(scannerId) : std::string();
  // The ScannerID comes from the application: it names one folder and no other place.
  join(id.empty() ? "Model " + std::to_string(GetCapsSet()) : SafeProfileName(id));
  return folder;
}

std::string SDKDriverBaseC::MakePresetFileName(const char* name) { return SDKPresetFileName(name ? name : ""); }

// An empty result means that no path can be formed, and callers must test for it. Names that
// differ only in replaced characters share a file: "A/B" and "A:B" both become "A_B".
std::string SDKDriverBaseC::GetPresetFile(const char* name) {
  const std::string fileName = MakePresetFileName(name);
  const std::string folder = GetPresetFolder();
  // This test also keeps the subtraction below from wrapping around. A folder of 200 bytes leaves
  // 255 - 200 - 1 = 54 bytes for the name; one of 254 bytes leaves none and gives an empty result.
  if (fileName.empty() || folder.size() + 1 >= kPresetPathChars) return {};
  const std::string cut = CutAtCharacter(fileName, kPresetPathChars - folder.size() - 1);
  if (cut.empty()) return {};
  return folder + "/" + cut + kPresetExtension;
}

bool SDKDriverBaseC::PresetExists(const char* name) { return IsRegularFile(GetPresetFile(name)); }

// Nothing is created here, so the name is not reserved: it is only unused at the time of the
// check.
std::string SDKDriverBaseC::MakeUniquePresetName(const char* name) {
  return SDKUniquePresetName(name ? name : "", [this](const std::string& n) { return PresetExists(n.c_str()); });
}

// ---- Saving and loading ----

void SDKDriverBaseC::WritePresetDescription(const char* text, const std::string& file) {
  // The text is encoded first because a raw line break would end the INI line. A failed write is
  // thrown, so callers need an IsisGuard around this, as SavePreset has.
  if (!platform::profile::WriteString(file, kPresetSection, kPresetDescriptionKey,
                                      SDKEncodePresetDescription(text ? text : ""))) {
    IsisThrow(ERR_WRITE_FAILED);
  }
}

// Takes the name and description from their tags, not from arguments; callers such as
// SaveSelectedPreset and CreateDefaultPreset fill those tags first. Returns 0 or a negative code.
int32_t SDKDriverBaseC::SavePreset(int32_t parts) {
  {
    // The busy scope ends with this block, so the update tag further down is set outside it.
    SDKTagBusyScopeC busy(this);
    SDKTagBaseC* newName = FindTagByName(kNewNameTag);
    SDKTagBaseC* description = FindTagByName(kDescriptionTag);
    if (!newName || !description) return ERR_TAG_NOT_FOUND;
    const std::string name = Text(newName);
    if (name.empty()) return ERR_PRESET_NAME_EMPTY;
    const std::string file = GetPresetFile(name.c_str());
    if (file.empty()) return ERR_PRESET_PATH;
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, creating the file in the
    // next step fails and reports it.
    fs::create_directories(fs::path(file).parent_path(), ec);
    // Creates a missing file and refuses a link or anything not regular before the first key is
    // written through the path.
    if (!SDKTouchPresetFile(file)) return ERR_WRITE_FAILED;
    if (parts == 0) parts = kAllParts;
    // The writers report failure by throwing; the guard turns that into a negative code for the
    // caller.
    const int32_t written = IsisGuard([&] {
      if (parts & kPartTags) TagSaveFile(kPresetSection, file.c_str());
      if (parts & kPartDescription) WritePresetDescription(Text(description).c_str(), file);
      if ((parts & kPartDriver) &&
          !platform::profile::WriteString(file, kPresetSection, kPresetDriverKey, SDKGetModuleName())) {
        IsisThrow(ERR_WRITE_FAILED);
      }
    });
    if (written < 0) return written;
  }
  // Reached only after a successful save, since each failure has returned above.
  if (SDKTagBaseC* update = FindTagByName(kDialogUpdateTag)) update->SetLong(0, 1);
  return 0;
}

// SavePreset reads its name from the new-name tag, so the selected name is copied there first. The
// selection is written back whatever the result.
int32_t SDKDriverBaseC::SaveSelectedPreset(int32_t parts) {
  SDKTagBaseC* newName = FindTagByName(kNewNameTag);
  SDKTagBaseC* select = FindTagByName(kSelectTag);
  if (!newName || !select) return 0;
  const std::string selected = Text(select);
  newName->SetAscii(selected.c_str());
  const int32_t result = SavePreset(parts);
  select->SetAscii(selected.c_str());
  return result;
}

// Restores the tags from the selected preset and then sets the description separately, because the
// file holds it in encoded form. If the restore fails, the description tag is not set here.
int32_t SDKDriverBaseC::LoadPreset() {
  SDKTagBaseC* select = FindTagByName(kSelectTag);
  SDKTagBaseC* description = FindTagByName(kDescriptionTag);
  if (!select || !description) return ERR_TAG_NOT_FOUND;
  const std::string name = Text(select);
  if (name.empty()) return ERR_PRESET_NAME_EMPTY;
  const std::string file = GetPresetFile(name.c_str());
  if (file.empty()) return ERR_PRESET_PATH;
  const int32_t restored = IsisGuard([&] { TagRestoreFile(kPresetSection, file.c_str()); });
  if (restored < 0) return restored;
  const std::string stored =
      platform::profile::ReadString(file, kPresetSection, kPresetDescriptionKey).value_or(std::string());
  // The stored text is cut to at most 1024 bytes on a character boundary before decoding. Decoding
  // swaps byte for byte, so the length stays the same. A missing key gives an empty description.
  description->SetAscii(SDKDecodePresetDescription(CutAtCharacter(stored, kPresetDescriptionChars + 1)).c_str());
  return 0;
}

// SavePreset can only write the current tag values, so the defaults are made current, saved, and
// then, with keepSettings, replaced again by the values put aside here.
void SDKDriverBaseC::CreateDefaultPreset(bool keepSettings) {
  if (keepSettings) IsisGuard([&] { TagSaveValue(0); });
  // Restores the settings on every way out of the function, also when something below throws. The
  // guard is inside the destructor because an exception leaving it would end the program.
  struct PutBack {
    SDKDriverBaseC* driver;
    bool on;
    ~PutBack() {
      if (on) IsisGuard([this] { driver->TagRestoreValue(0); });
    }
  } putBack{this, keepSettings};
  // The scanner is no setting: its name keeps the defaults in the folder of the other presets.
  SDKTagBaseC* scannerId = FindTag(ISIS_TAG_SCANNER_ID);
  const std::string scanner = scannerId ? Text(scannerId) : std::string();
  SetTagDefault(0);
  if (scannerId) scannerId->SetAscii(scanner.c_str());
  std::string defaultName;
  std::string defaultDescription;
  {
    SDKLocaleScopeC scope(this);
    defaultName = SDKTranslateText(this, kDefaultPresetName);
    defaultDescription = SDKTranslateText(this, "Default settings.");
  }
  // SavePreset reads these two tags, so they must be filled after SetTagDefault and before the
  // call.
  if (SDKTagBaseC* newName = FindTagByName(kNewNameTag)) newName->SetAscii(defaultName.c_str());
  if (SDKTagBaseC* description = FindTagByName(kDescriptionTag)) description->SetAscii(defaultDescription.c_str());
  // Must run while the defaults are still in the tags; putBack restores the earlier values only
  // when the function returns.
  SavePreset(0);
}

// ---- Listing and comparing ----

std::vector<SDKAsciiChoiceItemC> SDKDriverBaseC::ListPresets(int32_t maximum) {
  std::vector<SDKAsciiChoiceItemC> entries;
  if (maximum <= 0) return entries;
  std::string defaultName;
  {
    SDKLocaleScopeC scope(this);
    defaultName = SDKTranslateText(this, kDefaultPresetName);
  }
  // The default preset leads the list even when its file does not exist, and it counts towards the
  // maximum: a maximum of 3 leaves room for two files.
  entries.emplace_back(defaultName.c_str(), 0, 0);
  for (const fs::path& file : SDKFolderFiles(GetPresetFolder())) {
    if (static_cast<int32_t>(entries.size()) >= maximum) break;
    const std::string fileName = file.filename().string();
    if (!EndsWithPresetExtension(fileName)) continue;
    // The name shown is rebuilt from the file name, so replaced characters appear as '_': a preset
    // saved as "A:B" is listed as "A_B".
    const std::string name = fileName.substr(0, fileName.size() - (sizeof kPresetExtension - 1));
    // The default preset's own file is skipped, as it already has the first entry.
    if (name.empty() || SameText(name, defaultName)) continue;
    entries.emplace_back(name.c_str(), 0, 0);
  }
  return entries;
}

// Looks up each counted key of A in B, ignoring case in keys and values, so "DPI=300" matches
// "dpi=300". Keys that only B has are not looked at. An A without entries, as from a null name,
// gives false.
bool SDKDriverBaseC::PresetsDiffer(const char* nameA, const char* nameB) {
  std::string defaultName;
  {
    SDKLocaleScopeC scope(this);
    defaultName = SDKTranslateText(this, kDefaultPresetName);
  }
  // The default preset is written on demand, before either file is read. Passing true brings the
  // user's current settings back after the defaults were saved.
  if (nameB && SameText(nameB, defaultName) && !IsRegularFile(GetPresetFile(nameB))) CreateDefaultPreset(true);
  const auto a = PresetEntries(GetPresetFile(nameA));
  const auto b = PresetEntries(GetPresetFile(nameB));
  for (const auto& [key, value] : a) {
    if (SDKIsUncountedPresetKey(key)) continue;
    // If B holds a key more than once, the first entry decides.
    const std::pair<std::string, std::string>* other = nullptr;
    for (const auto& entry : b) {
      if (SameText(entry.first, key)) {
        other = &entry;
        break;
      }
    }
    if (!other || !SameText(other->second, value)) return true;
  }
  return false;
}

// ---- Deleting ----

int32_t SDKDriverBaseC::DeletePreset() {
  SDKTagBaseC* select = FindTagByName(kSelectTag);
  if (!select) return ERR_TAG_NOT_FOUND;
  const std::string name = Text(select);
  if (name.empty()) return ERR_PRESET_NAME_EMPTY;
  const std::string file = GetPresetFile(name.c_str());
  // A name without a usable path skips the whole deletion and still returns 0.
  if (!file.empty()) {
    ::unlink(file.c_str());
    std::string defaultName;
    {
      SDKLocaleScopeC scope(this);
      defaultName = SDKTranslateText(this, kDefaultPresetName);
    }
    // The selected preset is gone, so the selection falls back to the default one.
    select->SetAscii(defaultName.c_str());
    if (SDKTagBaseC* update = FindTagByName(kDialogUpdateTag)) update->SetLong(0, 1);
  }
  return 0;
}

// DeletePreset works on the selection, so the name is lent to the select tag for the call. The
// earlier selection must be put back afterwards, since DeletePreset moves it to the default. A
// null name becomes empty and yields ERR_PRESET_NAME_EMPTY.
int32_t SDKDriverBaseC::DeletePresetNamed(const char* name) {
  SDKTagBaseC* select = FindTagByName(kSelectTag);
  if (!select) return ERR_TAG_NOT_FOUND;
  const std::string previous = Text(select);
  select->SetAscii(name ? name : "");
  const int32_t result = DeletePreset();
  select->SetAscii(previous.c_str());
  return result;
}

// ---- Importing ----

int32_t SDKDriverBaseC::ImportPresetFile(const char* path) {
  if (!path) return ERR_PRESET_IMPORT;
  const std::string source(path);
  // A path without any '/' is refused.
  const size_t slash = source.rfind('/');
  if (slash == std::string::npos) return ERR_PRESET_IMPORT;
  // Only the file's own name counts, and only a plain preset file name: no "..", no hidden file.
  const std::string name = source.substr(slash + 1);
  if (name.empty() || name[0] == '.' || !EndsWithPresetExtension(name)) return ERR_PRESET_IMPORT;
  const fs::path folder = GetPresetFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The copy needs a target that does not exist yet, so importing a name already present fails and
  // leaves the existing preset as it was.
  if (!SDKCopyToNewFile(source, folder / name)) return ERR_PRESET_IMPORT;
  if (SDKTagBaseC* update = FindTagByName(kDialogUpdateTag)) update->SetLong(0, 1);
  return 0;
}

// A failing file does not stop the others: every chosen path is tried, and one error is thrown at
// the end. Files already copied stay. Cancelling the file dialog returns 0.
int32_t SDKDriverBaseC::ImportPresets(HWND window) {
  platform::ui::FileDialogRequest request;
  request.owner = window;
  request.filters.push_back({"ISIS Driver Presets (*.IDP)", "*.IDP"});
  request.multiSelect = true;
  request.mustExist = true;
  const platform::ui::FileDialogResult chosen = platform::ui::GetOpenFileNameA(request);
  if (!chosen) return 0;
  bool failed = false;
  for (const std::string& path : chosen.paths) {
    if (ImportPresetFile(path.c_str()) != 0) failed = true;
  }
  if (failed) IsisThrow(ERR_PRESET_IMPORT);
  return 0;
}

// ---- The dialog operations ----

int32_t SDKDriverBaseC::NewPreset(HWND window) {
  SDKTagBaseC* newName = FindTagByName(kNewNameTag);
  SDKTagBaseC* description = FindTagByName(kDescriptionTag);
  SDKTagBaseC* select = FindTagByName(kSelectTag);
  if (!newName || !description || !select) IsisThrow(ERR_TAG_NOT_FOUND);
  std::string defaultName;
  {
    SDKLocaleScopeC scope(this);
    defaultName = SDKTranslateText(this, kDefaultPresetName);
  }
  const std::string selected = Text(select);
  // The selected name is offered as a starting point, except for the default one, which
  // ConfirmNewPreset would refuse.
  newName->SetAscii(SameText(selected, defaultName) ? "" : selected.c_str());
  // Kept across the nested dialog, so that a change DoDialog makes to the flags does not outlast
  // it.
  const uint32_t flags = m_DialogFlags;
  const int32_t result = DoDialog(window, kNewPresetDialog, kNewPresetDialogFlags);
  m_DialogFlags = flags;
  // Only a dialog that ended with 0 moves the selection to the new name; otherwise the old
  // selection stays.
  if (result == 0) select->SetAscii(Text(newName).c_str());
  return 0;
}

int32_t SDKDriverBaseC::DeletePresetAsk(HWND window) {
  if (platform::ui::MessageBoxA(window, "Do you want to delete this preset?", kBoxCaption,
                                platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION) != platform::ui::IDYES) {
    return 0;
  }
  // Errors are thrown here, whereas answering anything but Yes returns 0 like a successful
  // deletion.
  const int32_t result = DeletePreset();
  if (result != 0) IsisThrow(result);
  return 0;
}

int32_t SDKDriverBaseC::NewPresetDialogStart(HWND) { return 0; }

// Refuses the default name, asks before overwriting, then saves. Each refusal or failure returns
// ZIZ_ERR_CANCEL, and 0 means the preset was written. An empty name passes both checks and is
// reported by SavePreset.
int32_t SDKDriverBaseC::ConfirmNewPreset(HWND window) {
  SDKTagBaseC* newName = FindTagByName(kNewNameTag);
  if (!newName) IsisThrow(ERR_TAG_NOT_FOUND);
  std::string defaultName;
  {
    SDKLocaleScopeC scope(this);
    defaultName = SDKTranslateText(this, kDefaultPresetName);
  }
  const std::string name = Text(newName);
  if (SameText(name, defaultName)) {
    platform::ui::MessageBoxA(window, "The [Default] preset cannot be overwritten.", kBoxCaption,
                              platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
    return ZIZ_ERR_CANCEL;
  }
  // The check goes by file name, so "A:B" also asks when "A/B" was saved before.
  if (PresetExists(name.c_str()) &&
      platform::ui::MessageBoxA(window, "Do you want to overwrite this preset with the current settings?",
                                kBoxCaption, platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION) !=
          platform::ui::IDYES) {
    return ZIZ_ERR_CANCEL;
  }
  const int32_t saved = SavePreset(0);
  if (saved < 0) {
    SDKShowErrorBox(this, saved);
    return ZIZ_ERR_CANCEL;
  }
  return 0;
}

// ---- The settings dialog's copy of the preset folder ----

namespace {

// Whether a folder is one of our edit copies: inside the private temporary folder, named so.
bool IsEditFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::string prefix;
  // If the temporary folder cannot be found the answer is false, and callers then delete nothing.
  if (IsisGuard([&] { prefix = (platform::folders::TempDir() / kEditFolderPrefix).string(); }) < 0) return false;
  // The path must be longer than the prefix: the bare prefix without a number is not accepted.
  return folder.size() > prefix.size() && strncasecmp(folder.c_str(), prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

// An empty m_PresetEditFolder means that no edit is open, and it stays empty when no folder could
// be made.
void SDKDriverBaseC::BeginPresetEdit() {
  m_PresetEditFolder.clear();
  fs::path temp;
  if (IsisGuard([&] { temp = platform::folders::TempDir(); }) < 0) return;
  // Tries ZIRURUROV0000 to ZIRURUROV4999 in turn. mkdir both tests and creates in one step, so two
  // processes cannot end up with the same folder.
  for (int n = 0; n < kEditFolders; ++n) {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "%s%04d", kEditFolderPrefix, n);
    const fs::path folder = temp / leaf;
    // Created here and now, or not ours: an existing name is passed over.
    if (::mkdir(folder.c_str(), 0700) == 0) {
      m_PresetEditFolder = folder.string();
      break;
    }
  }
  if (m_PresetEditFolder.empty()) return;
  SDKCopyFolderFiles(GetPresetFolder(), m_PresetEditFolder);
}

// Replaces the preset folder's contents with those of the edit copy and then discards the copy.
void SDKDriverBaseC::CommitPresetEdit() {
  // This must come first: without an edit copy the steps below would empty the preset folder and
  // have nothing to put back.
  if (!IsEditFolder(m_PresetEditFolder)) return;
  const fs::path folder = GetPresetFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Copying alone would only add or replace files; deleting first makes presets that are missing
  // from the copy disappear as well.
  SDKDeleteFolderFiles(folder);
  SDKCopyFolderFiles(m_PresetEditFolder, folder);
  DiscardPresetEdit();
}

void SDKDriverBaseC::DiscardPresetEdit() {
  // The folder is checked again before anything is deleted, so a path outside the expected prefix
  // is only forgotten. The files go first because rmdir removes only an empty folder.
  if (IsEditFolder(m_PresetEditFolder)) {
    SDKDeleteFolderFiles(m_PresetEditFolder);
    ::rmdir(m_PresetEditFolder.c_str());
  }
  // Cleared in every case, so a second discard or a later commit does nothing.
  m_PresetEditFolder.clear();
}
