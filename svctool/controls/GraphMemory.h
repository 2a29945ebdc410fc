#pragma once
// A static area backed by an off-screen image in the button-face colour; painting copies the image.

#include "platform/ui/gdi/Gdi.h"
#include "svctool/controls/ControlWnd.h"

namespace brisko {

class CGraphMemory : public CControlWnd {
 public:
  ~CGraphMemory() override;
  // Creates the off-screen image of the client size and fills it; again after a size change.
  void Init();
  // One pixel of the off-screen image; false (nothing written) outside it or before Init.
  bool SetPixel(int x, int y, platform::ui::COLORREF colour);
  platform::ui::RECT ClientRect() const { return m_Client; }

 protected:
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  void Release();

  platform::ui::HDC m_MemDC = nullptr;
  platform::ui::HBITMAP m_Bitmap = nullptr;
  platform::ui::HGDIOBJ m_OldBitmap = nullptr;
  platform::ui::RECT m_Client{};
};

}  // namespace brisko
