#pragma once
// The framework controls that show and set one tag: check box, radio, push button, icon, combo
// box, edit, scroll bars, static text and the panel-polling timer.

#include <cstdint>
#include <string>

#include "framework/dialogs/SDKCustCtrlC.h"

// "tag,value,label": checked while the tag's text is the value; a click sets the value, or on a
// checked box the first other choice.
class SDKCheckBoxC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t full) override;
  void OnCommand() override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
  void AfterCreate() override;
  // The inner button's style from the outer one's.
  virtual platform::DWORD InnerStyle(platform::DWORD outer) const;
  virtual bool ShowsCheck() const { return true; }
  virtual bool NeedsTwoChoices() const { return true; }
  int32_t ChoiceCount() const;
  std::string m_Value;  // the translated value field
};

// "tag,value,label": one button of a group; sets the value.
class SDKRadioC : public SDKCheckBoxC {
 public:
  using SDKCheckBoxC::SDKCheckBoxC;
  void Refresh(int32_t full) override;
  void OnCommand() override;

 protected:
  platform::DWORD InnerStyle(platform::DWORD outer) const override;
  bool NeedsTwoChoices() const override { return false; }
};

// "tag,value,label": a push button that sets the value; Enter on it presses it.
class SDKPushButtonC : public SDKCheckBoxC {
 public:
  using SDKCheckBoxC::SDKCheckBoxC;
  void OnCommand() override;
  bool HandlesEnter() override { return true; }

 protected:
  platform::DWORD InnerStyle(platform::DWORD outer) const override;
  bool ShowsCheck() const override { return false; }
};

// "tag,prefix": the bitmap named prefix + the tag's text (upper case, no spaces); a click steps to
// the next choice.
class SDKIconC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  ~SDKIconC() override;
  void Refresh(int32_t full) override;
  void OnCommand() override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  const std::string& BitmapName() const { return m_BitmapName; }

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;

 private:
  std::string m_BitmapName;
  platform::ui::HBITMAP m_Bitmap = nullptr;
  bool m_Transparent = false;
};

// "[%divisor%]tag[%multiple][|mask],1": the tag's choices, filtered; with '%' in the text the user
// may type a value, stored when the field loses the focus.
class SDKComboBoxC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t full) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
  void AfterCreate() override;

 private:
  void FillList();
  std::string ItemText(const char* text) const;
  // The list item that shows the tag's value: its text, or the choice text that dresses its value.
  std::string ShownText() const;
  void OnNotify(platform::WORD code);
  // Sizes the outer window to the inner box's window rectangle.
  void FitToInner();
  bool m_RefreshEnabled = true;
  bool m_ListOnly = true;
  bool m_EditChanged = false;
  bool m_Sizing = false;
  bool m_SettingText = false;
  int64_t m_FirstValue = -1;
  int64_t m_LastValue = -1;
};

// "tag,1<limit:n><spin><combo>": the tag's text, stored when the field loses the focus (or at
// every keystroke with "1"); a spin button steps through the choices.
class SDKEditC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t full) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  // The index of the tag's text among its choices (0 when none).
  int32_t CurrentChoiceIndex() const;
  void ParseText(const char* text) override;
  void StoreText();
  void SpinStep(int32_t position, int32_t delta);
  platform::ui::HWND Spin() const { return m_Spin; }
  // The drop-down button of a combo edit (an "SDKEditSlider"), else null.
  platform::ui::HWND SliderButton() const { return m_SliderButton; }

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
  void AfterCreate() override;

 private:
  void ApplyLimit();
  bool m_LimitEnabled = false;
  int32_t m_Limit = -1;
  bool m_HasSpin = false;
  bool m_Combo = false;
  bool m_Stepped = false;
  bool m_MultiLine = false;
  platform::ui::HWND m_Spin = nullptr;
  platform::ui::HWND m_SliderButton = nullptr;
};

// "tag": a scroll bar over the tag's choices.
class SDKScrollC : public SDKCustCtrlC {
 public:
  SDKScrollC(platform::ui::HWND window, bool vertical) : SDKCustCtrlC(window), m_Vertical(vertical) {}
  void Refresh(int32_t full) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  void Scroll(platform::WORD code, int32_t thumb);

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
  void AfterCreate() override;

 private:
  int32_t ChoiceIndex(int32_t count, bool* found) const;
  bool m_Vertical;
  bool m_Dragging = false;
  platform::ui::COLORREF m_ScrollColor = 0xFFFFFFFF;
  platform::ui::HBRUSH m_ScrollBrush = nullptr;
};
class SDKHScrollC : public SDKScrollC {
 public:
  explicit SDKHScrollC(platform::ui::HWND window) : SDKScrollC(window, false) {}
};
class SDKVScrollC : public SDKScrollC {
 public:
  explicit SDKVScrollC(platform::ui::HWND window) : SDKScrollC(window, true) {}
};

// "#n" message text n ("#0" the kit's version), "tag?label", or "tag" (its value text).
class SDKStaticC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t full) override;
  void ParseText(const char* text) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
};

// "1000": polls the device's panel at that interval while the dialog is open.
class SDKTimerC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t) override {}
  void ParseText(const char* text) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  uint32_t Interval() const { return m_Interval; }

 protected:
  bool BindsTag() const override { return false; }
  void AfterCreate() override;

 private:
  void Tick();
  uint32_t m_Interval = 0;
};

// The kit's version text, shown by "#0".
inline constexpr const char* kSDKKitVersion = "Drelvik Version 1.0.10905.13001";
