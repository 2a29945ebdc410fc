/*
 * Keeps the list of stored preferences and moves settings between the driver's tags and the user's
 * registry store. Choosing a name runs SetAscii, which calls Load; that reads the tags and then
 * brings the device and a few dependent tags into line. Save, Delete and Replace change the store
 * and reread the list, which is cached together with the path it came from. Three flags keep these
 * paths apart: one turns loading on selection off, and two are switched during a load so that it
 * neither starts another load nor clears the selected name. The two button behaviours derive their
 * state from the same list and selection.
 */
#include "driver/preferences/UserPreferenceBehaviours.h"

#include <memory>

#include "driver/OxaClassLib/CCritSec.h"
#include "driver/core/DriverMembersC.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pagesize/StoreBoxes.h"
#include "driver/pagesize/UserStoreKey.h"
#include "driver/panel/OperatorPanel.h"
#include "driver/preferences/UserPreferenceStore.h"
#include "driver/tags/CatalogueTagC.h"
#include "framework/choices/SDKChoiceListC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/settings/Setscan.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"

namespace preferencetags {

// The dialog option that hides the preference controls.
constexpr uint32_t kNoPreferences = 0x1000;

// A missing tag reads as 0, so callers treat it like a stored 0.
int32_t RawLong(OxaDriverC& driver, const char* name) {
  SDKTagBaseC* tag = driver.FindTagByName(name);
  return tag ? tag->GetLongRaw(0) : 0;
}

// A missing tag or a value refused with an int is passed over, so that Load can carry on with the
// remaining adjustments.
void SetIfPresent(OxaDriverC& driver, const char* name, int32_t value) {
  if (SDKTagBaseC* tag = driver.FindTagByName(name)) {
    try {
      tag->SetLong(0, value);
    } catch (int) {
    }
  }
}

// The operator panel's separation key and the device's scan mode as NotSeparateButton says.
void SendSeparationKey(OxaDriverC& driver, int32_t value) {
  // The lock covers reading, changing and sending the panel state. Without it, another thread
  // using the same section could change the panel in between and have its change overwritten.
  CCritSecLock lock(driver.Members()->m_PanelSection);
  try {
    OperationPanelState state;
    // The whole state is read first so that sending it back changes nothing but MFKey.
    driver.ReadOperationPanel(state);
    state.MFKey = value;
    driver.SendOperationPanel(state);
    driver.SetManualFeedMode(value == 1 ? 1 : 0, false);
  } catch (int32_t) {
    // The loaded values stay; the device follows at the next scan.
  }
}

}  // namespace preferencetags

namespace prt = preferencetags;

// The tag is filled in even if its behaviour is of another type, so callers test the returned
// pointer. When that is not null, the tag is not null either.
UserPreferenceBehaviourC* FindUserPreference(OxaDriverC& driver, CatalogueTagI** tag) {
  auto* catalogue = dynamic_cast<CatalogueTagI*>(driver.FindTagByName("UserPreference"));
  if (tag) *tag = catalogue;
  return catalogue ? dynamic_cast<UserPreferenceBehaviourC*>(catalogue->Behaviour()) : nullptr;
}

void ClearUserPreferenceSelection(OxaDriverC& driver) {
  CatalogueTagI* tag = nullptr;
  if (UserPreferenceBehaviourC* preference = FindUserPreference(driver, &tag)) preference->ClearSelection(*tag);
}

// The path contains the profile name; after a change of profile it differs from m_Path, and Names
// reads the list again.
std::string UserPreferenceBehaviourC::Path(const CatalogueTagI& tag) const {
  return userstore::KeyPath(tag.Driver().GetProfileName(), "UserPreference");
}

// The leading "" keeps position 0 for no preference; the name search in the dialog and the count
// for the Save button rely on it. Names calls this with m_Lock already held, which is why the
// mutex must be recursive.
void UserPreferenceBehaviourC::LoadNames(const CatalogueTagI& tag) const {
  std::vector<std::string> names{""};
  for (std::string& name : preference::ReadNames(Path(tag))) names.push_back(std::move(name));
  std::lock_guard lock(m_Lock);
  m_Names = std::move(names);
  m_Path = Path(tag);
  m_Listed = true;
  tag.Driver().NoteValueChange();
}

// Returns a copy, so a caller can go through the names while another thread reloads the list.
std::vector<std::string> UserPreferenceBehaviourC::Names(const CatalogueTagI& tag) const {
  std::lock_guard lock(m_Lock);
  if (!m_Listed || m_Path != Path(tag)) LoadNames(tag);
  return m_Names;
}

bool UserPreferenceBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return (tag.Driver().GetDialogFlags() & prt::kNoPreferences) == 0;
}

SDKChoicePtrC UserPreferenceBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const std::vector<std::string> names = Names(tag);
  const size_t n = names.size();
  auto entries = std::make_unique<SDKAsciiChoiceItemC[]>(n);
  for (size_t k = 0; k < n; ++k) entries[k] = SDKAsciiChoiceItemC(names[k].c_str());
  // entries[0] exists even with an empty store, thanks to the "" entry. SetOwnsArray hands the
  // array to the list, so release() has to follow or the array would be freed twice.
  auto set = std::make_unique<SDKChoiceListAsciiC>(static_cast<int32_t>(n), entries.get(), entries[0], nullptr);
  set->SetOwnsArray(true);
  entries.release();
  set->ApplyModifications(tag.ChoiceManager());
  return SDKChoicePtrC(set.release());
}

// The returned pointer refers to m_Choice and holds until the next call replaces that text. An
// index outside the list gives an empty string.
const char* UserPreferenceBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t) const {
  const std::vector<std::string> names = Names(tag);
  std::lock_guard lock(m_Lock);
  m_Choice = k >= 0 && static_cast<size_t>(k) < names.size() ? names[size_t(k)] : std::string();
  return m_Choice.c_str();
}

void UserPreferenceBehaviourC::SetAscii(CatalogueTagI& tag, const char* text) {
  const std::string name = text ? text : "";
  tag.BaseSetAscii(name.c_str());
  OxaDriverC& driver = tag.Driver();
  // Restoring saved values or defaults stores the name only.
  if (!m_LoadOnSelect || m_Loading || name.empty() || !driver.IsDeviceOpen() || driver.IsTagBusy()) return;
  // By the time Load returns, its cleanup has enabled clearing again, so ClearSelection below can
  // remove the name that failed to load.
  const int32_t error = Load(tag, name);
  if (error == 0) return;
  storebox::Show(driver, platform::ui::GetActiveWindow(),
                 storebox::FormatCode(driver, "Could not load the specified setting. (Code %d)", error), nullptr,
                 platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
  ClearSelection(tag);
}

// Uses BaseSetAscii so that clearing does not go through SetAscii. While Load runs, m_ClearEnabled
// is off: setters that clear the selection would otherwise wipe the name being loaded.
void UserPreferenceBehaviourC::ClearSelection(CatalogueTagI& tag) {
  if (m_ClearEnabled && *tag.Tag().GetAsciiRaw()) tag.BaseSetAscii("");
}

int32_t UserPreferenceBehaviourC::GetMaxCount() {
  static const int32_t count = GetSetscanInt(SDKGetModuleName().c_str(), "UserPreferenceMaxCount", 100);
  return count;
}

// The list is reread after a failure too, because WriteTags creates the key before it writes
// values and may leave an entry behind.
int32_t UserPreferenceBehaviourC::Save(CatalogueTagI& tag, const std::string& name) {
  const int32_t error = preference::WriteTags(tag.Driver(), Path(tag) + "\\" + name);
  LoadNames(tag);
  return error;
}

int32_t UserPreferenceBehaviourC::Delete(CatalogueTagI& tag, const std::string& name) {
  const std::string path = Path(tag);
  userstore::KeyC store;
  int32_t error = store.Open(path, platform::KEY_READ | platform::KEY_WRITE);
  if (error == 0) error = userstore::DeleteTree(store.Get(), name);
  if (error == 0) LoadNames(tag);
  return error;
}

// Registry keys ignore letter case but keep the spelling they were created with. Saving "SCAN"
// over "Scan" would thus keep the old spelling, so the old key is deleted first. Its values are
// copied beforehand, and if the deletion fails nothing is saved.
int32_t UserPreferenceBehaviourC::Replace(CatalogueTagI& tag, const std::string& old, const std::string& name) {
  const std::string oldPath = Path(tag) + "\\" + old;
  const std::vector<preference::StoredValueC> kept = preference::Snapshot(oldPath);
  int32_t error = Delete(tag, old);
  if (error != 0) return error;
  error = Save(tag, name);
  // The caller gets the error of the save, whatever PutBack returns.
  if (error != 0) {
    preference::PutBack(oldPath, kept);
    LoadNames(tag);
  }
  return error;
}

int32_t UserPreferenceBehaviourC::Load(CatalogueTagI& tag, const std::string& name) {
  OxaDriverC& driver = tag.Driver();
  const std::string own = tag.Tag().GetAsciiRaw();
  m_Loading = true;
  m_ClearEnabled = false;
  // The destructor runs on every way out, exceptions included. It puts back the name the tag had
  // on entry and then resets the flags, which would otherwise block later loads and clearing.
  struct EndC {
    UserPreferenceBehaviourC* self;
    CatalogueTagI& tag;
    std::string own;
    ~EndC() {
      tag.BaseSetAscii(own.c_str());
      self->m_ClearEnabled = true;
      self->m_Loading = false;
    }
  } end{this, tag, own};
  // UserPreference itself is skipped, since its stored value is whatever was selected at the time
  // of saving.
  const int32_t error = preference::ReadTags(driver, Path(tag) + "\\" + name, "UserPreference");
  if (error != 0) return error;
  // The panel and the device's scan mode follow the loaded separation key.
  prt::SendSeparationKey(driver, prt::RawLong(driver, "NotSeparateButton"));
  // With DetectPageType at 0 or missing, both window counts are set to 1 whatever the preference
  // stored.
  if (prt::RawLong(driver, "DetectPageType") == 0) {
    prt::SetIfPresent(driver, "WindowCountFront", 1);
    prt::SetIfPresent(driver, "WindowCountBack", 1);
  }
  if (driver.IsTwainMode()) prt::SetIfPresent(driver, "DetectJobSep", 0);
  return 0;
}

bool AddUserPreferenceEnabledBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  CatalogueTagI* preferenceTag = nullptr;
  UserPreferenceBehaviourC* preference = FindUserPreference(tag.Driver(), &preferenceTag);
  if (!preference || !preference->IsAvailable(*preferenceTag)) return false;
  // The empty entry does not count. With a maximum of 100, 99 stored names give 100 - 1 = 99 and
  // the button stays on; 100 names give 100 and it goes off.
  return static_cast<int32_t>(preference->Names(*preferenceTag).size()) - 1 < UserPreferenceBehaviourC::GetMaxCount();
}

// Needs a selected name but does not check that the name is still in the list.
bool UserPreferenceEnabledBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  CatalogueTagI* preferenceTag = nullptr;
  UserPreferenceBehaviourC* preference = FindUserPreference(tag.Driver(), &preferenceTag);
  if (!preference || !preference->IsAvailable(*preferenceTag)) return false;
  return *preferenceTag->Tag().GetAsciiRaw() != '\0';
}
