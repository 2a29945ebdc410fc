#pragma once
// UserPreference lists the stored preferences (an empty entry first, for none); choosing a name
// loads its values. AddUserPreferenceEnabled and UserPreferenceEnabled switch the dialog's Save
// and Delete buttons.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "driver/tags/TagBehaviourC.h"

class OxaDriverC;

class UserPreferenceBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kSetAscii | kChoiceText; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetAscii(CatalogueTagI& tag, const char* text) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;

  // The list: "" followed by the stored names.
  std::vector<std::string> Names(const CatalogueTagI& tag) const;
  void LoadNames(const CatalogueTagI& tag) const;
  // Selecting a name loads it only while this is on (and the device is open).
  void SetEnabled(bool on) { m_LoadOnSelect = on; }
  // setscan.ini [<module>] "UserPreferenceMaxCount", 100 by default; read once per process.
  static int32_t GetMaxCount();
  // The registry's error, 0 when done.
  int32_t Save(CatalogueTagI& tag, const std::string& name);
  int32_t Load(CatalogueTagI& tag, const std::string& name);
  int32_t Delete(CatalogueTagI& tag, const std::string& name);
  // Saves under `name` in place of the stored spelling `old` (the same name in other letters);
  // when the save fails the old entry is put back as it was.
  int32_t Replace(CatalogueTagI& tag, const std::string& old, const std::string& name);
  // The list shows no name, unless values are being loaded.
  void ClearSelection(CatalogueTagI& tag);

 private:
  std::string Path(const CatalogueTagI& tag) const;

  mutable std::recursive_mutex m_Lock;
  mutable std::string m_Path;  // the store the list was read from
  mutable bool m_Listed = false;
  mutable std::vector<std::string> m_Names;
  mutable std::string m_Choice;
  std::atomic<bool> m_LoadOnSelect{true};
  std::atomic<bool> m_ClearEnabled{true};
  std::atomic<bool> m_Loading{false};
};

// The driver's UserPreference behaviour and tag, or null.
UserPreferenceBehaviourC* FindUserPreference(OxaDriverC& driver, CatalogueTagI** tag = nullptr);
// What every setter of a saved setting calls.
void ClearUserPreferenceSelection(OxaDriverC& driver);

class AddUserPreferenceEnabledBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

class UserPreferenceEnabledBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};
