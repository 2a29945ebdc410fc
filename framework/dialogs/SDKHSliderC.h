#pragma once
// The slider over a tag's choices ("SDKHSlider") and the drop-down button of an edit that opens
// one as a popup ("SDKEditSlider").
//
// Slider text: "tag[,page size[,tick setting[,thumb length]]]"; options (properties) label,
// labelticks, lowtext, hightext, ticks ("auto", "@n" n ticks, n a spacing), linesize, pagesize
// ("ticks" or n), thumbsize, position ("top").

#include <cstdint>
#include <string>

#include "framework/dialogs/SDKCustCtrlC.h"

class SDKHSliderC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t full) override;
  void ParseText(const char* text) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  void Scroll(platform::WORD code, int32_t thumb);

  int32_t LineSize() const { return m_LineSize; }
  // 0 automatic, -1 following ticks not yet known.
  int32_t PageSize() const { return m_PageSize; }
  int32_t TickSetting() const { return m_TickSetting; }
  // The spacing last sent to the trackbar (0 when none was).
  int32_t TickSpacing() const { return m_TickSpacing; }
  platform::ui::HWND LowLabel() const { return m_LowLabel; }
  platform::ui::HWND HighLabel() const { return m_HighLabel; }
  bool IsPopup() const { return m_Popup; }
  // Page steps are timed afresh: the next one of each direction is never held back (for a process
  // that installs a new clock).
  static void ForgetPageSteps();

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
  void AfterCreate() override;

 private:
  void ReadOptions(const char* text);
  void MeasureText();
  void SetTickSpacing();
  void CreateLabels();
  void CreateTickLabels();
  // The index of the tag's text among n choices; -1 when none.
  int32_t CurrentIndex(int32_t n) const;
  void EnableAll(bool enable);

  int32_t m_LineSize = 1;
  int32_t m_PageSize = 0;
  int32_t m_TickSetting = 0;
  int32_t m_ThumbLength = 0;
  bool m_TickCount = false;
  bool m_PageFollowsTicks = false;
  bool m_EndLabels = false;
  bool m_LabelTicks = false;
  bool m_Popup = false;
  int32_t m_TickSpacing = 0;
  platform::ui::HWND m_LowLabel = nullptr;
  platform::ui::HWND m_HighLabel = nullptr;
  platform::ui::HWND m_LastTickLabel = nullptr;
  platform::ui::HINSTANCE m_Instance = nullptr;
  int32_t m_MenuId = 0;
  platform::ui::SIZE m_TextSize{0, 0};
  int32_t m_LabelsOnTop = 0;
  std::string m_LowText;
  std::string m_HighText;
  bool m_HasLowText = false;
  bool m_HasHighText = false;
};

// The combo arrow at the right of an "SDKEdit" with the combo option; a click opens the popup
// slider over the edit's tag.
class SDKEditSliderC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t full) override;
  void ParseText(const char* text) override;
  void OnCommand() override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  // The popup slider while it is open, else null.
  platform::ui::HWND Popup() const;
  int32_t ThumbSize() const { return m_ThumbSize; }

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;

 private:
  void Draw(const platform::ui::DRAWITEMSTRUCT* item);
  int32_t m_ThumbSize = 16;
  platform::ui::HWND m_Edit = nullptr;
  platform::ui::HINSTANCE m_Instance = nullptr;
  std::string m_Text;
  platform::ui::HWND m_PopupWindow = nullptr;
};

// The message the edit slider sends to the popup it opened, with its thumb size (TBM_SETTHUMBLENGTH).
inline constexpr platform::UINT kSDKSliderThumbMessage = 0x0400 + 27;
