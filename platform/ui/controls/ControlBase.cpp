// The shared part of the standard controls: state in the window, parent colours, notifications.

#include "platform/ui/controls/ControlBase.h"

#include <strings.h>

#include <cstring>

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace platform::ui::controls {

// Runs the controls' window procedures over a state object whose pointer sits in the window's
// extra bytes, and supplies the parent notifications, colours, borders, text and images they draw
// with. A message enters through RunControlProc, which makes the state at WM_NCCREATE, finds it
// through StateOf afterwards and hands it to the control's handler. The state's depth and
// destroyed fields decide when it is freed, because a notification sent to the parent can re-enter
// the procedure or destroy the window midway. PaintMessage selects the control's font before
// calling its paint function, and MeasureDc measures with that same font, so layout and drawing
// agree.
ControlState* StateOf(HWND window) { return reinterpret_cast<ControlState*>(GetWindowLongPtrA(window, 0)); }

// Counts nested calls so that the last one out frees the state. Example: a click handler runs at
// depth 1 and notifies the parent, which destroys the control; WM_NCDESTROY runs at depth 2 and
// goes back to 1, and the delete waits until the click handler returns and depth reaches 0.
LRESULT RunControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, MakeStateFn make, HandleFn handle) {
  ControlState* state = nullptr;
  try {
    if (message == WM_NCCREATE && StateOf(window) == nullptr) {
      std::unique_ptr<ControlState> made = make();
      made->hwnd = window;
      SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(made.get()));
      if (StateOf(window) != made.get()) return FALSE_;  // no extra bytes: the class row is wrong
      // Ownership passes to the window only after the pointer has read back correctly; on the
      // early return above, the unique_ptr still frees it.
      made.release();
    }
    state = StateOf(window);
    // Messages that come before WM_NCCREATE or after WM_NCDESTROY find no state and get the
    // default handling.
    if (state == nullptr || state->hwnd != window) return DefWindowProcA(window, message, wParam, lParam);
    ++state->depth;
    LRESULT result = 0;
    if (message == WM_NCDESTROY) {
      // The slot is emptied before the handler runs, so a message sent during destruction takes
      // the default path instead of reaching a dying state.
      SetWindowLongPtrA(window, 0, 0);
      state->destroyed = true;
      result = handle(*state, message, wParam, lParam);
    } else {
      result = handle(*state, message, wParam, lParam);
    }
    if (--state->depth == 0 && state->destroyed) delete state;
    return result;
  } catch (...) {
    // Mirrors the normal exit, so a throwing handler still gives its level back. When making the
    // state threw, the pointer is still null and there is nothing to undo.
    if (state != nullptr && --state->depth == 0 && state->destroyed) delete state;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

DWORD StyleOf(HWND window) { return DWORD(GetWindowLongA(window, GWL_STYLE)); }

bool IsClass(HWND window, const char* className) {
  char name[64] = {};
  if (GetClassNameA(window, name, int(sizeof name)) <= 0) return false;
  return strcasecmp(name, className) == 0;
}

bool IsInsideDialog(HWND window) {
  HWND parent = GetParent(window);
  // GetParent also returns the owner of a popup window, so WS_CHILD is required as well. "#32770"
  // is the system's dialog class.
  return parent != nullptr && (StyleOf(window) & WS_CHILD) && IsClass(parent, "#32770");
}

// The send is synchronous: the parent may destroy the control before this returns, so a caller
// that goes on using the window checks IsWindow first.
void NotifyCommand(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(control)), code), reinterpret_cast<LPARAM>(control));
}

// The caller sets the header's code; a control without a parent gets 0, the same as an unhandled
// notification.
LRESULT NotifyParent(HWND control, NMHDR* header) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return 0;
  header->hwndFrom = control;
  header->idFrom = UINT_PTR(GetDlgCtrlID(control));
  return SendMessageA(parent, WM_NOTIFY, WPARAM(header->idFrom), reinterpret_cast<LPARAM>(header));
}

// The position travels in 16 bits, so 70000 arrives as 4464; larger ranges have to be read from
// the control itself.
void NotifyScroll(HWND control, bool vertical, WORD code, int position) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  SendMessageA(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, WORD(position)),
               reinterpret_cast<LPARAM>(control));
}

HFONT FontOf(const ControlState& state) {
  return state.font != nullptr ? state.font : GetStockObject(DEFAULT_GUI_FONT);
}

// Keeps only the handle and never deletes the font; a null one brings the stock font back through
// FontOf.
LRESULT SetFontMessage(ControlState& state, WPARAM font, LPARAM redraw) {
  state.font = reinterpret_cast<HFONT>(font);
  if (redraw) Redraw(state.hwnd);
  return 0;
}

HBRUSH ParentBrush(HWND control, HDC dc, UINT ctlColorMessage) {
  HWND parent = GetParent(control);
  if (parent != nullptr) {
    LRESULT brush =
        SendMessageA(parent, ctlColorMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    if (brush != 0) return reinterpret_cast<HBRUSH>(brush);
  }
  // As DefWindowProc answers for a parent that chooses nothing.
  bool window = ctlColorMessage == WM_CTLCOLOREDIT || ctlColorMessage == WM_CTLCOLORLISTBOX;
  // Both colours are set along with the brush, since a paint function may read them back from the
  // DC, as EditPaint does.
  SetTextColor(dc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  if (ctlColorMessage == WM_CTLCOLORSCROLLBAR) {
    SetBkColor(dc, GetSysColor(COLOR_SCROLLBAR));
    return GetSysColorBrush(COLOR_SCROLLBAR);
  }
  SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
  return GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE);
}

void PaintMessage(ControlState& state, UINT message, WPARAM wParam, PaintFn paint) {
  HDC given = reinterpret_cast<HDC>(wParam);
  if (given != nullptr) {
    // A DC from the caller gets all its settings back, whatever the paint function selects or
    // changes.
    int saved = SaveDC(given);
    SelectObject(given, FontOf(state));
    paint(state, given);
    RestoreDC(given, saved);
    return;
  }
  if (message != WM_PAINT) return;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(state.hwnd, &ps);
  if (dc == nullptr) return;
  SelectObject(dc, FontOf(state));
  paint(state, dc);
  EndPaint(state.hwnd, &ps);
}

MeasureDc::MeasureDc(const ControlState& state) : m_Window(state.hwnd), m_Dc(GetDC(state.hwnd)), m_OldFont(nullptr) {
  if (m_Dc == nullptr) {
    // A null m_Window records that the DC is a memory DC, which the destructor must delete rather
    // than release.
    m_Window = nullptr;
    m_Dc = CreateCompatibleDC(nullptr);
  }
  if (m_Dc != nullptr) m_OldFont = SelectObject(m_Dc, FontOf(state));
}

MeasureDc::~MeasureDc() {
  if (m_Dc == nullptr) return;
  if (m_OldFont != nullptr) SelectObject(m_Dc, m_OldFont);
  if (m_Window != nullptr) {
    ReleaseDC(m_Window, m_Dc);
  } else {
    DeleteDC(m_Dc);
  }
}

int MeasureDc::Width(std::string_view text) const {
  if (text.empty() || m_Dc == nullptr) return 0;
  SIZE size;
  if (!GetTextExtentPoint32A(m_Dc, text.data(), int(text.size()), &size)) return 0;
  return size.cx;
}

int MeasureDc::LineHeight() const {
  TEXTMETRICA tm;
  // The fallback of 13 keeps the height positive for callers that divide by it.
  if (m_Dc == nullptr || !GetTextMetricsA(m_Dc, &tm) || tm.tmHeight <= 0) return 13;
  return tm.tmHeight;
}

namespace {

// The border the control draws itself: 0 when the window system gave it a frame of its own.
int BorderWidth(HWND control, DWORD* exStyleOut) {
  RECT window;
  RECT client;
  GetWindowRect(control, &window);
  GetClientRect(control, &client);
  // Equal window and client sizes mean no frame was set aside. A 100x20 window with a 96x16 client
  // area already has one, and 0 is returned with exStyleOut left untouched, so callers initialise
  // it.
  if (window.right - window.left != client.right || window.bottom - window.top != client.bottom) return 0;
  DWORD exStyle = DWORD(GetWindowLongA(control, GWL_EXSTYLE));
  *exStyleOut = exStyle;
  if (exStyle & WS_EX_CLIENTEDGE) return 2;
  if (exStyle & WS_EX_STATICEDGE) return 1;
  if (StyleOf(control) & WS_BORDER) return 1;
  return 0;
}

}  // namespace

// Has to shrink by the same amount as DrawControlBorder: a 100x20 control with WS_EX_CLIENTEDGE
// gives 2, 2, 98, 18.
RECT InsideBorder(HWND control) {
  RECT rect = ClientRect(control);
  DWORD exStyle = 0;
  int width = BorderWidth(control, &exStyle);
  InflateRect(&rect, -width, -width);
  return rect;
}

void DrawControlBorder(HWND control, HDC dc, RECT* rect) {
  DWORD exStyle = 0;
  if (BorderWidth(control, &exStyle) == 0) return;
  if (exStyle & WS_EX_CLIENTEDGE) {
    DrawEdge(dc, rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  } else if (exStyle & WS_EX_STATICEDGE) {
    DrawEdge(dc, rect, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  } else if (StyleOf(control) & WS_BORDER) {
    FrameRect(dc, rect, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(rect, -1, -1);
  }
}

int DrawControlText(HDC dc, std::string_view text, RECT* rect, UINT format, bool enabled, COLORREF colour) {
  int oldMode = SetBkMode(dc, TRANSPARENT);
  int height = 0;
  if (enabled) {
    COLORREF old = SetTextColor(dc, colour);
    height = DrawTextA(dc, text.data(), int(text.size()), rect, format);
    SetTextColor(dc, old);
  } else {
    // The classic disabled look: a highlight one pixel down and right under gray text.
    RECT shifted = *rect;
    OffsetRect(&shifted, 1, 1);
    COLORREF old = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, text.data(), int(text.size()), &shifted, format);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    height = DrawTextA(dc, text.data(), int(text.size()), rect, format);
    SetTextColor(dc, old);
  }
  SetBkMode(dc, oldMode);
  return height;
}

RECT ClientRect(HWND window) {
  RECT rect;
  GetClientRect(window, &rect);
  return rect;
}

SIZE ImageSize(UINT type, void* image) {
  SIZE size;
  if (image == nullptr) return size;
  if (type == IMAGE_BITMAP) {
    BITMAP bm;
    if (GetObjectA(static_cast<HBITMAP>(image), int(sizeof bm), &bm) != 0) {
      size.cx = bm.bmWidth;
      // A bitmap can report a negative height for top-down rows; -32 counts as 32.
      size.cy = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    }
  } else if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    GetIconSize(static_cast<HICON>(image), &size);
  }
  return size;
}

void DrawImage(HDC dc, UINT type, void* image, int x, int y) {
  if (image == nullptr) return;
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
    DrawIconEx(dc, x, y, static_cast<HICON>(image), 0, 0, 0, nullptr, 0x3 /* DI_NORMAL */);
    return;
  }
  SIZE size = ImageSize(type, image);
  HDC memory = CreateCompatibleDC(dc);
  if (memory == nullptr) return;
  HGDIOBJ old = SelectObject(memory, static_cast<HBITMAP>(image));
  BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
  // The bitmap has to leave the memory DC before that DC goes, or it could not be selected
  // elsewhere.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void Redraw(HWND window) { InvalidateRect(window, nullptr, TRUE_); }

}  // namespace platform::ui::controls
