/*
 * Ties an object to an existing window by storing its address as a window property and swapping in
 * Procedure. Messages then run from Procedure to the virtual WindowProc, and through Default to
 * the window's earlier procedure. UnsubclassWindow undoes this, whether called directly, by the
 * destructor or at WM_NCDESTROY.
 */
#include "svctool/controls/ControlWnd.h"

namespace brisko {

using namespace platform;
using namespace platform::ui;

namespace {
constexpr const char* kObjectProperty = "BriskoControl";
}

CControlWnd::~CControlWnd() { UnsubclassWindow(); }

bool CControlWnd::SubclassDlgItem(int id, HWND dialog) { return SubclassWindow(GetDlgItem(dialog, id)); }

bool CControlWnd::SubclassWindow(HWND window) {
  if (m_hWnd || !IsWindow(window) || GetPropA(window, kObjectProperty)) return false;
  m_Previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
  // The property and m_hWnd are set before the swap, so the first message to reach Procedure finds
  // its object ready.
  SetPropA(window, kObjectProperty, this);
  m_hWnd = window;
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CControlWnd::Procedure));
  OnAttached();
  return true;
}

void CControlWnd::UnsubclassWindow() {
  if (!m_hWnd) return;
  if (IsWindow(m_hWnd)) {
    SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_Previous));
    RemovePropA(m_hWnd, kObjectProperty);
  }
  m_hWnd = nullptr;
  m_Previous = nullptr;
}

LRESULT CControlWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return Default(message, wParam, lParam);
}

LRESULT CControlWnd::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_Previous ? CallWindowProcA(m_Previous, m_hWnd, message, wParam, lParam)
                    : DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CControlWnd::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* object = static_cast<CControlWnd*>(GetPropA(window, kObjectProperty));
  if (!object) return DefWindowProcA(window, message, wParam, lParam);
  if (message != WM_NCDESTROY) return object->WindowProc(message, wParam, lParam);
  // WM_NCDESTROY is the window's last message. The old procedure is copied first because
  // UnsubclassWindow clears it, and WindowProc overrides do not see this message.
  const WNDPROC previous = object->m_Previous;
  object->UnsubclassWindow();
  return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                  : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace brisko
