/*
 * Polls the preceding sibling window on a timer started when the control is attached, and copies
 * its scroll position into this control's text.
 */
#include "svctool/controls/ScrollText.h"

#include <cstring>
#include <string>

namespace brisko {

using namespace platform;
using namespace platform::ui;

CScrollText::~CScrollText() {
  if (m_hWnd) KillTimer(m_hWnd, kTimer);
}

void CScrollText::OnAttached() { SetTimer(m_hWnd, kTimer, kIntervalMs, nullptr); }

LRESULT CScrollText::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kTimer) {
    HWND before = GetWindow(m_hWnd, GW_HWNDPREV);
    char name[32] = {};
    if (before && GetClassNameA(before, name, sizeof name) && std::strcmp(name, "ScrollBar") == 0) {
      const int position = GetScrollPos(before, SB_CTL);
      // Setting the text only on a change avoids a repaint on every tick.
      if (position != m_LastValue) {
        SetWindowTextA(m_hWnd, std::to_string(position).c_str());
        m_LastValue = position;
      }
    }
    // The tick is consumed even when no scroll bar precedes this control.
    return 0;
  }
  if (message == WM_DESTROY) KillTimer(m_hWnd, kTimer);
  return Default(message, wParam, lParam);
}

}  // namespace brisko
