/*
 * Handles WM_PAINT for a picture static itself, blitting the control's own bitmap with one colour
 * left out, and hands every other message to the control's default handling.
 */
#include "svctool/factory/TransparentStatic.h"

#include "platform/ui/Resources.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/gdi/Gdi.h"

namespace brisko {

using namespace platform;
using namespace platform::ui;

void CTransparentStatic::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_hWnd, &paint);
  auto bitmap = reinterpret_cast<HBITMAP>(Default(STM_GETIMAGE, IMAGE_BITMAP, 0));
  BITMAP info{};
  if (bitmap != nullptr && GetObjectA(bitmap, sizeof info, &info)) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    TransparentBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight, kTransparent);
    // The DC's original object goes back in before DeleteDC, so the control's bitmap is no longer
    // selected anywhere afterwards.
    SelectObject(source, old);
    DeleteDC(source);
    m_Drawn = bitmap;
  }
  EndPaint(m_hWnd, &paint);
}

LRESULT CTransparentStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    Paint();
    return 0;
  }
  return Default(message, wParam, lParam);
}

}  // namespace brisko
