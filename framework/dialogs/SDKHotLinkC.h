#pragma once
// Three small framework controls: the hot link ("SDKHotLink": "tag,target", the tag's text
// underlined; a click opens the target), the static push function ("SDKStaticPushFunc":
// "export,label,tag", a text that calls a driver function when clicked) and the custom colour
// ("SDKCustomColor": "tag", a swatch of the colour a long tag holds; a click opens the colour
// dialog).

#include <cstdint>
#include <string>

#include "framework/dialogs/SDKCustCtrlC.h"

class SDKHotLinkC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  ~SDKHotLinkC() override;
  void Refresh(int32_t full) override;
  void ParseText(const char* text) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  const std::string& Target() const { return m_Target; }
  platform::ui::HFONT UnderlinedFont() const { return m_Underlined; }

  static constexpr size_t kMaxTarget = 1023;

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
  void AfterCreate() override;

 private:
  void ShowTagText();
  std::string m_Target;
  platform::ui::HFONT m_Underlined = nullptr;
};

class SDKStaticPushFuncC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t full) override;
  void ParseText(const char* text) override;
  void OnCommand() override;
  bool HandlesEnter() override { return true; }
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  const std::string& Export() const { return m_Export; }

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
  void AfterCreate() override;

 private:
  std::string m_Export;
  std::string m_Label;
};

class SDKCustomColorC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t full) override;
  void OnCommand() override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  // The colour a tag value stands for: 0 none (the button face), 1 red, 2 green, 3 blue, else
  // the value itself as 0x00BBGGRR.
  static platform::ui::COLORREF ColorOf(int32_t value);

 protected:
  void AfterCreate() override;

 private:
  void Paint();
  void ToggleFocusRect();
};
