// What a window does with a message its procedure leaves to the system.

#include <algorithm>
#include <cstring>

#include "platform/ui/Backend.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/window/Menus.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

using window::GetState;
using window::State;
using window::Window;

// Moving a window by its caption: from the button going down on the caption to its release.
struct CaptionDrag {
  HWND window = nullptr;
  POINT start;     // screen
  POINT startPos;  // the window's position then
  bool closePressed = false;
  HWND closeWindow = nullptr;
};
thread_local CaptionDrag t_drag;

HWND ParentIfChild(HWND handle) {
  State& s = GetState();
  std::lock_guard g(s.lock);
  const Window* w = window::FindLocked(s, handle);
  return w && window::IsChildStyle(w->style) ? w->parent : nullptr;
}

LRESULT SetText(HWND handle, const char* text) {
  State& s = GetState();
  bool topLevel = false;
  RECT rect;
  std::string title;
  bool visible = false;
  {
    std::lock_guard g(s.lock);
    Window* w = window::FindLocked(s, handle);
    if (!w) return FALSE_;
    w->text = text && !IS_INTRESOURCE(text) ? text : "";
    window::InvalidateFrameLocked(s, *w);
    topLevel = !w->parent && w->backendKnown;
    rect = w->window;
    title = w->text;
    visible = (w->style & WS_VISIBLE) != 0;
  }
  if (topLevel) Backend().TopLevelChanged(handle, rect, visible, title);
  return TRUE_;
}

LRESULT CtlColor(UINT message, HDC dc) {
  const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  const int background = window ? COLOR_WINDOW : message == WM_CTLCOLORSCROLLBAR ? COLOR_SCROLLBAR : COLOR_3DFACE;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(background));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

void DragTo(HWND handle, POINT screen) {
  if (t_drag.window != handle) return;
  SetWindowPos(handle, nullptr, t_drag.startPos.x + screen.x - t_drag.start.x,
               t_drag.startPos.y + screen.y - t_drag.start.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

POINT ScreenPoint(HWND handle, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(handle, &p);
  return p;
}

}  // namespace

LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  return window::GuardCall<LRESULT>(0, [&]() -> LRESULT {
    switch (message) {
      case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (cs && cs->lpszName) SetText(handle, cs->lpszName);
        return TRUE_;
      }
      case WM_NCCALCSIZE: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect) return 0;
        State& s = GetState();
        std::lock_guard g(s.lock);
        const Window* w = window::FindLocked(s, handle);
        if (w) *rect = window::ClientFromWindow(*rect, w->style, w->exStyle);
        return 0;
      }
      case WM_NCHITTEST: return window::DefaultHitTest(handle, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      case WM_NCPAINT: {
        HDC dc = window::FrameDc(handle);
        if (!dc) return 0;
        window::DrawFrame(handle, dc);
        ReleaseDC(handle, dc);
        return 0;
      }
      case WM_NCACTIVATE: {
        State& s = GetState();
        std::lock_guard g(s.lock);
        if (Window* w = window::FindLocked(s, handle)) {
          w->frameActive = wParam != 0;
          window::InvalidateFrameLocked(s, *w);
        }
        return TRUE_;
      }
      case WM_ERASEBKGND: {
        HBRUSH brush = reinterpret_cast<HBRUSH>(GetClassLongPtrA(handle, GCLP_HBRBACKGROUND));
        if (!brush) return 0;
        RECT r;
        GetClientRect(handle, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
      }
      case WM_PAINT: {
        PAINTSTRUCT ps;
        if (BeginPaint(handle, &ps)) EndPaint(handle, &ps);
        return 0;
      }
      case WM_SETTEXT: return SetText(handle, reinterpret_cast<const char*>(lParam));
      case WM_GETTEXT: {
        auto* out = reinterpret_cast<char*>(lParam);
        if (!out || wParam == 0) return 0;
        const std::string text = window::TextOf(handle);
        const size_t n = std::min<size_t>(wParam - 1, text.size());
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
        return LRESULT(n);
      }
      case WM_GETTEXTLENGTH: return LRESULT(window::TextOf(handle).size());
      case WM_CLOSE: DestroyWindow(handle); return 0;
      case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(handle, WM_CLOSE, 0, 0);
        return 0;
      case WM_KEYDOWN:
        // F1 asks for the help of the window with the focus; WM_HELP bubbles up to whoever answers.
        if (wParam == WPARAM(VK_F1) && !(GetKeyState(VK_SHIFT) & 0x8000) && !(GetKeyState(VK_CONTROL) & 0x8000)) {
          HELPINFO info;
          info.iContextType = HELPINFO_WINDOW;
          info.iCtrlId = GetDlgCtrlID(handle);
          info.hItemHandle = handle;
          info.dwContextId = GetWindowContextHelpId(handle);
          GetCursorPos(&info.MousePos);
          SendMessageA(handle, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        }
        return 0;
      case WM_SYSKEYDOWN:
        if (wParam == WPARAM(VK_F1 + 3) && (GetKeyState(VK_MENU) & 0x8000)) {
          const HWND top = GetAncestor(handle, GA_ROOT);
          SendMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
      case WM_SETCURSOR: {
        if (const HWND parent = ParentIfChild(handle)) {
          if (SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) return TRUE_;
        }
        const int hit = static_cast<int16_t>(LOWORD(uintptr_t(lParam)));
        if (hit == HTERROR) {
          const UINT mouse = HIWORD(uintptr_t(lParam));
          if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN) MessageBeep(0);
          return FALSE_;
        }
        if (hit == HTCLIENT) {
          const HCURSOR cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(handle, GCLP_HCURSOR));
          if (!cursor) return FALSE_;
          SetCursor(cursor);
          return TRUE_;
        }
        const char* shape = IDC_ARROW;
        if (hit == HTLEFT || hit == HTRIGHT) shape = IDC_SIZEWE;
        if (hit == HTTOP || hit == HTBOTTOM) shape = IDC_SIZENS;
        if (hit == HTTOPLEFT || hit == HTBOTTOMRIGHT) shape = IDC_SIZENWSE;
        if (hit == HTTOPRIGHT || hit == HTBOTTOMLEFT) shape = IDC_SIZENESW;
        SetCursor(LoadCursorA(nullptr, shape));
        return TRUE_;
      }
      case WM_MOUSEACTIVATE: {
        if (const HWND parent = ParentIfChild(handle)) {
          if (const LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wParam, lParam)) return r;
        }
        return MA_ACTIVATE;
      }
      case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(handle)) SetFocus(handle);
        return 0;
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC: return CtlColor(message, reinterpret_cast<HDC>(wParam));
      case WM_HELP:
      case WM_CONTEXTMENU:
      case WM_MOUSEWHEEL:
        // These bubble up to the parent.
        if (const HWND parent = ParentIfChild(handle)) return SendMessageA(parent, message, wParam, lParam);
        return 0;
      case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!pos) return 0;
        RECT client{};
        {
          State& s = GetState();
          std::lock_guard g(s.lock);
          const Window* w = window::FindLocked(s, handle);
          if (!w) return 0;
          client = w->client;
        }
        if (!(pos->flags & SWP_NOMOVE)) {
          SendMessageA(handle, WM_MOVE, 0, MAKELPARAM(WORD(client.left), WORD(client.top)));
        }
        if (!(pos->flags & SWP_NOSIZE)) {
          SendMessageA(handle, WM_SIZE, IsZoomed(handle) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                       MAKELPARAM(WORD(client.right - client.left), WORD(client.bottom - client.top)));
        }
        return 0;
      }
      case WM_NCLBUTTONDOWN: {
        const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (wParam == HTCAPTION) {
          RECT r;
          GetWindowRect(handle, &r);
          t_drag.window = handle;
          t_drag.start = screen;
          // A child's position is in its parent's client coordinates.
          POINT pos{r.left, r.top};
          if (const HWND parent = ParentIfChild(handle)) ScreenToClient(parent, &pos);
          t_drag.startPos = pos;
          SetCapture(handle);
        } else if (wParam == HTCLOSE) {
          t_drag.closePressed = true;
          t_drag.closeWindow = handle;
        }
        return 0;
      }
      case WM_NCLBUTTONUP:
        if (wParam == HTCLOSE && t_drag.closePressed && t_drag.closeWindow == handle) {
          t_drag.closePressed = false;
          UINT classStyle = static_cast<UINT>(GetClassLongPtrA(handle, GCL_STYLE));
          if (!(classStyle & CS_NOCLOSE) && window::CloseCommandEnabled(handle)) {
            SendMessageA(handle, WM_SYSCOMMAND, SC_CLOSE, lParam);
          }
        }
        t_drag.closePressed = false;
        return 0;
      case WM_MOUSEMOVE:
        if (t_drag.window == handle) DragTo(handle, ScreenPoint(handle, lParam));
        return 0;
      case WM_LBUTTONUP:
        if (t_drag.window == handle) {
          DragTo(handle, ScreenPoint(handle, lParam));
          t_drag.window = nullptr;
          ReleaseCapture();
        }
        return 0;
      case WM_CAPTURECHANGED:
        if (t_drag.window == handle) t_drag.window = nullptr;
        return 0;
      case WM_CANCELMODE:
        if (GetCapture() == handle) ReleaseCapture();
        return 0;
      case WM_QUERYENDSESSION: return TRUE_;
      case WM_SETFONT:
      case WM_GETFONT:
      default: return 0;
    }
  });
}

}  // namespace platform::ui
