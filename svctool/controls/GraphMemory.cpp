/*
 * Keeps a bitmap that SetPixel writes to and WM_PAINT copies to the window, so pixels survive
 * repaints. Init must follow attaching to a window, and Release runs on destruction, on WM_DESTROY
 * and before each new image.
 */
#include "svctool/controls/GraphMemory.h"

namespace brisko {

using namespace platform;
using namespace platform::ui;

CGraphMemory::~CGraphMemory() { Release(); }

void CGraphMemory::Release() {
  if (!m_MemDC) return;
  SelectObject(m_MemDC, m_OldBitmap);
  DeleteObject(m_Bitmap);
  DeleteDC(m_MemDC);
  m_MemDC = nullptr;
  m_Bitmap = nullptr;
  m_OldBitmap = nullptr;
  m_Client = {};
}

void CGraphMemory::Init() {
  if (!m_hWnd) return;
  // A repeated Init drops the previous image together with its pixels.
  Release();
  GetClientRect(m_hWnd, &m_Client);
  HDC dc = GetDC(m_hWnd);
  m_MemDC = CreateCompatibleDC(dc);
  m_Bitmap = CreateCompatibleBitmap(dc, m_Client.right, m_Client.bottom);
  ReleaseDC(m_hWnd, dc);
  m_OldBitmap = SelectObject(m_MemDC, m_Bitmap);
  // The system owns this brush, so it is not deleted here.
  FillRect(m_MemDC, &m_Client, GetSysColorBrush(COLOR_BTNFACE));
  InvalidateRect(m_hWnd, nullptr, FALSE_);
}

bool CGraphMemory::SetPixel(int x, int y, COLORREF colour) {
  if (!m_MemDC || x < 0 || y < 0 || x >= m_Client.right || y >= m_Client.bottom) return false;
  // The qualified name is needed: inside the class, plain SetPixel means this method and hides the
  // GDI function.
  platform::ui::SetPixel(m_MemDC, x, y, colour);
  InvalidateRect(m_hWnd, nullptr, FALSE_);
  return true;
}

LRESULT CGraphMemory::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(m_hWnd, &paint);
      if (m_MemDC) BitBlt(dc, 0, 0, m_Client.right, m_Client.bottom, m_MemDC, 0, 0, SRCCOPY);
      EndPaint(m_hWnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // Before Init there is no image to cover the area, so the default handling erases it.
      return m_MemDC ? 1 : Default(message, wParam, lParam);
    case WM_DESTROY:
      Release();
      break;
    default:
      break;
  }
  return Default(message, wParam, lParam);
}

}  // namespace brisko
