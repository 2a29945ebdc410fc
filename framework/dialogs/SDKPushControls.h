#pragma once
// Buttons whose click does more than set a tag: open a sub-dialog ("dialog,label,optional,tag,
// shield"), call a function of the driver module ("function,label,tag,shield"), open a property
// sheet ("PAGE1|PAGE2,label,tag,caption") or run a preview ("number,label,tag"). The tag, when
// named, only decides whether the button is shown and enabled.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/dialogs/SDKCustCtrlC.h"

class SDKPushControlC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  bool HandlesEnter() override { return true; }
  void ParseText(const char* text) override;
  const std::string& Field(size_t k) const;

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
  // The field naming the enable tag (1-based), and the inner button's extra styles.
  virtual size_t TagField() const = 0;
  virtual platform::DWORD InnerExtraStyle(platform::DWORD /*outer*/) const { return 0; }
  // The label as shown: tag-name form in tag-name display, else the translated label or fallback.
  std::string Label(const std::string& fallback) const;
  // Shows and enables the control and its button.
  void ShowEnabled(bool shown, bool enabled);
  std::vector<std::string> m_Fields;
};

class SDKPushDlgC : public SDKPushControlC {
 public:
  using SDKPushControlC::SDKPushControlC;
  void Refresh(int32_t full) override;
  void OnCommand() override;
  bool IsSuppressed() const { return m_Suppressed; }

 protected:
  size_t TagField() const override { return 4; }
  platform::DWORD InnerExtraStyle(platform::DWORD) const override { return 0x4000; }
  void AfterCreate() override;

 private:
  bool Optional() const { return Field(3) == "1"; }
  bool m_Suppressed = false;
};

class SDKPushFuncC : public SDKPushControlC {
 public:
  using SDKPushControlC::SDKPushControlC;
  void Refresh(int32_t full) override;
  void OnCommand() override;

 protected:
  size_t TagField() const override { return 3; }
  platform::DWORD InnerExtraStyle(platform::DWORD outer) const override { return outer & 0xC0; }
  void AfterCreate() override;
};

class SDKPushPropertiesC : public SDKPushControlC {
 public:
  using SDKPushControlC::SDKPushControlC;
  void Refresh(int32_t full) override;
  void OnCommand() override;
  bool HandlesEnter() override { return false; }

 protected:
  size_t TagField() const override { return 3; }
  platform::DWORD InnerExtraStyle(platform::DWORD) const override { return 0x4000; }
  void AfterCreate() override;
};

class SDKPreviewButtonC : public SDKPushControlC {
 public:
  using SDKPushControlC::SDKPushControlC;
  void Refresh(int32_t full) override;
  void OnCommand() override;

 protected:
  size_t TagField() const override { return 3; }
  void AfterCreate() override;
};

platform::ui::LRESULT SDKPushDlgProc(platform::ui::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);
platform::ui::LRESULT SDKPushFuncProc(platform::ui::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);
platform::ui::LRESULT SDKPushPropertiesProc(platform::ui::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);
platform::ui::LRESULT SDKPreviewButtonProc(platform::ui::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);

// Keeps a push control (or any control) disabled through its refreshes, or with false lets them
// decide again; the control and its inner button are disabled or enabled at once.
void SDKHoldControlDisabled(platform::ui::HWND control, bool hold);

// The framework's own button functions ("SDKDefaultFunc", the gamma and dither readers), made
// reachable by name; the control classes' registration does it.
void SDKRegisterFrameworkExports();
