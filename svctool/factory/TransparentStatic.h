#pragma once
// A picture static that draws the bitmap set on it (STM_SETIMAGE) at its top left corner in the
// bitmap's own size, leaving out the colour RGB(236, 233, 216) so the dialog's face shows through.
// No bitmap: nothing is drawn.

#include "platform/ui/UiTypes.h"
#include "svctool/controls/ControlWnd.h"

namespace brisko {

class CTransparentStatic : public CControlWnd {
 public:
  static constexpr platform::ui::COLORREF kTransparent = platform::ui::RGB(236, 233, 216);

  // The bitmap drawn by the last paint (the control's, not owned).
  platform::ui::HBITMAP LastDrawn() const { return m_Drawn; }

 protected:
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  void Paint();
  platform::ui::HBITMAP m_Drawn = nullptr;
};

}  // namespace brisko
