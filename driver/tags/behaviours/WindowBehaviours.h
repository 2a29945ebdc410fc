#pragma once
// Behaviours of the window tags: Window, WindowCountFront and WindowCountBack, WindowIndexedTags.

#include "driver/tags/TagBehaviourC.h"

class OxaDriverC;

// Window: a range over the device's windows (back windows negative), each choice named by its window.
class WindowBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kChoiceText; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  // The window each choice stands for, so that a list of them can be told apart.
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
};

// WindowCountFront and WindowCountBack: how many windows of a side the application uses.
class WindowCountBehaviourC final : public TagBehaviourC {
 public:
  explicit WindowCountBehaviourC(bool back) : m_Back(back) {}
  uint32_t Slots() const override { return kChoices | kGetLong | kSetLong | kResetAll; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  bool ResetAllToDefault(CatalogueTagI& tag) override;

  // The driver's pre-hook and the scan set-up: nothing on a single-window model.
  void SetLongWithLimit(CatalogueTagI& tag, int32_t i, int32_t value);
  // Windows of the side in use: a window detecting the page type counts only once; at most the
  // limit.
  int32_t CountUsedWindows(CatalogueTagI& tag);
  // The stored count within the choices. It is the value itself, not a copy beside it, so that
  // every writer (a dialog's count box or drawn window, saved values put back, a reset) moves it.
  int32_t Limit(const CatalogueTagI& tag) const;

 private:
  int32_t Largest(const CatalogueTagI& tag) const;
  bool m_Back;
};

// WindowIndexedTags: the numbers of the window-indexed tags, built once per connection start.
class WindowIndexedTagsBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetLong | kSetValueCount; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  void SetValueCount(CatalogueTagI& tag, int32_t n) override;
  void Build(CatalogueTagI& tag);
  bool IsBuilt() const noexcept { return m_Built; }

 private:
  bool m_Built = false;
};

// ExtendedTag: setting it performs the request the value points to; nothing is stored.
class ExtendedTagBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetLong; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// DisableTags: a bit set hiding groups of settings while a settings dialog is open; the dialog
// itself cannot change it.
class DisableTagsBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetLong; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};
