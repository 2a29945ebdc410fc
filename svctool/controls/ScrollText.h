#pragma once
// A text that shows the position of the scroll bar placed just before it in the dialog's order,
// looked at every 100 ms. Next to anything but a scroll bar it keeps its text.

#include "svctool/controls/ControlWnd.h"

namespace brisko {

class CScrollText : public CControlWnd {
 public:
  static constexpr platform::ui::UINT_PTR kTimer = 0;
  static constexpr platform::UINT kIntervalMs = 100;
  // A value no bar has, so the first look writes the text.
  static constexpr int kNothingShown = 9999999;

  ~CScrollText() override;

  int m_LastValue = kNothingShown;

 protected:
  void OnAttached() override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;
};

}  // namespace brisko
