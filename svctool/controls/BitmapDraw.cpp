/*
 * Answers WM_PAINT for a subclassed window by drawing a bitmap resource with one colour left out;
 * other messages go on to Default.
 */
#include "svctool/controls/BitmapDraw.h"

#include "platform/ui/Resources.h"
#include "svctool/ui/ToolModule.h"

namespace brisko {

using namespace platform;
using namespace platform::ui;

CTransparentedBmp::~CTransparentedBmp() {
  if (m_Bitmap) DeleteObject(m_Bitmap);
}

void CTransparentedBmp::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_hWnd, &paint);
  // A failed load leaves the handle null, so the next paint tries again.
  if (!m_Bitmap && m_BitmapId != 0) m_Bitmap = LoadBitmapA(ToolModule(), MAKEINTRESOURCEA(m_BitmapId));
  BITMAP info{};
  if (m_Bitmap && GetObjectA(m_Bitmap, sizeof info, &info)) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, m_Bitmap);
    TransparentBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight, kTransparent);
    // The bitmap outlives this device context and cannot be deleted while selected into one.
    SelectObject(source, old);
    DeleteDC(source);
  }
  // Needed even when nothing was drawn: BeginPaint and EndPaint validate the window, else WM_PAINT
  // would keep coming.
  EndPaint(m_hWnd, &paint);
}

LRESULT CTransparentedBmp::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    Paint();
    return 0;
  }
  return Default(message, wParam, lParam);
}

}  // namespace brisko
