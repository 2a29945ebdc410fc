#pragma once
// A bitmap of the tool's module painted at the window's origin in its own size, white showing
// the window through. The bitmap is loaded at the first paint and kept.

#include <cstdint>

#include "platform/ui/gdi/Gdi.h"
#include "svctool/controls/ControlWnd.h"

namespace brisko {

class CTransparentedBmp : public CControlWnd {
 public:
  static constexpr platform::ui::COLORREF kTransparent = platform::ui::RGB(255, 255, 255);

  explicit CTransparentedBmp(uint16_t bitmapId = 0) : m_BitmapId(bitmapId) {}
  ~CTransparentedBmp() override;
  // The id for the first load; a bitmap loaded already stays.
  void SetBitmapId(uint16_t id) { m_BitmapId = id; }
  uint16_t BitmapId() const { return m_BitmapId; }
  bool Loaded() const { return m_Bitmap != nullptr; }

 protected:
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  void Paint();

  uint16_t m_BitmapId;
  platform::ui::HBITMAP m_Bitmap = nullptr;
};

// The tool's picture 203.
class CBitmapDraw : public CTransparentedBmp {
 public:
  static constexpr uint16_t kBitmapId = 203;
  CBitmapDraw() : CTransparentedBmp(kBitmapId) {}
};

}  // namespace brisko
