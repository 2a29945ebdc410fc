#pragma once
// What the standard controls of this folder share: their state kept in the window, the colours the
// parent chooses, the font, notifications to the parent, and painting in the classic look.
//
// Each control keeps a state object behind the first pointer of its window's extra bytes (the class
// rows give cbWndExtra = kControlExtraBytes). The object lives from WM_NCCREATE to WM_NCDESTROY; a
// window destroyed while its procedure is still running (a parent that destroys a control from its
// notification) keeps the object until the outermost call returns, so a procedure never touches
// freed memory.

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

// Messages the controls answer that the window system has no name for.
inline constexpr UINT WM_PRINTCLIENT = 0x0318;  // wParam: a DC to paint the client area into
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_CLEAR = 0x0303;
inline constexpr UINT WM_UNDO = 0x0304;
enum : DWORD { PRF_CHECKVISIBLE = 0x1, PRF_NONCLIENT = 0x2, PRF_CLIENT = 0x4, PRF_ERASEBKGND = 0x8 };

namespace controls {

inline constexpr int kControlExtraBytes = int(sizeof(void*));

// The part every control state starts with.
struct ControlState {
  virtual ~ControlState() = default;
  HWND hwnd = nullptr;
  HFONT font = nullptr;  // null: the stock GUI font
  int depth = 0;         // nested calls of the procedure now running
  bool destroyed = false;
};

// The window's state, or null for a window of another class (or one being destroyed).
ControlState* StateOf(HWND window);

// The procedure of a control over its state type: makes the state at WM_NCCREATE, hands every
// message to `handle`, and frees the state after WM_NCDESTROY. No exception leaves it.
template <class State, LRESULT (*Handle)(State&, UINT, WPARAM, LPARAM)>
LRESULT ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Installing and running one state (the template's body, shared).
using HandleFn = LRESULT (*)(ControlState&, UINT, WPARAM, LPARAM);
using MakeStateFn = std::unique_ptr<ControlState> (*)();
LRESULT RunControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, MakeStateFn make, HandleFn handle);

template <class State, LRESULT (*Handle)(State&, UINT, WPARAM, LPARAM)>
LRESULT ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunControlProc(
      window, message, wParam, lParam, []() -> std::unique_ptr<ControlState> { return std::make_unique<State>(); },
      [](ControlState& state, UINT m, WPARAM w, LPARAM l) { return Handle(static_cast<State&>(state), m, w, l); });
}

// Style bits and identity.
DWORD StyleOf(HWND window);
bool IsClass(HWND window, const char* className);  // without case
bool IsInsideDialog(HWND window);                  // its parent is of the dialog class

// Notifications to the parent.
void NotifyCommand(HWND control, WORD code);        // WM_COMMAND, MAKEWPARAM(id, code), the control
LRESULT NotifyParent(HWND control, NMHDR* header);  // WM_NOTIFY; fills the header's sender fields
void NotifyScroll(HWND control, bool vertical, WORD code, int position);  // WM_HSCROLL/WM_VSCROLL

// Fonts and colours.
HFONT FontOf(const ControlState& state);
LRESULT SetFontMessage(ControlState& state, WPARAM font, LPARAM redraw);  // WM_SETFONT
// Asks the parent for the brush and colours (WM_CTLCOLORBTN ...); the defaults when it has none.
HBRUSH ParentBrush(HWND control, HDC dc, UINT ctlColorMessage);

// Painting: WM_PAINT (with a DC in wParam it paints there) and WM_PRINTCLIENT.
using PaintFn = void (*)(ControlState&, HDC);
void PaintMessage(ControlState& state, UINT message, WPARAM wParam, PaintFn paint);
// A DC for measuring text in the control's font, released on destruction.
class MeasureDc {
 public:
  explicit MeasureDc(const ControlState& state);
  ~MeasureDc();
  MeasureDc(const MeasureDc&) = delete;
  MeasureDc& operator=(const MeasureDc&) = delete;
  HDC dc() const { return m_Dc; }
  int Width(std::string_view text) const;
  int LineHeight() const;

 private:
  HWND m_Window;
  HDC m_Dc;
  HGDIOBJ m_OldFont;
};
// The border a child control's style asks for (WS_BORDER, WS_EX_CLIENTEDGE, WS_EX_STATICEDGE), drawn
// inside the client area when the window system gives the control no frame; `rect` shrinks by it.
void DrawControlBorder(HWND control, HDC dc, RECT* rect);
// The client area inside that border.
RECT InsideBorder(HWND control);
// Text in the control's state: gray and embossed when disabled, '&' marks a mnemonic unless
// DT_NOPREFIX. Returns the height drawn.
int DrawControlText(HDC dc, std::string_view text, RECT* rect, UINT format, bool enabled, COLORREF colour);
RECT ClientRect(HWND window);

// Images that buttons and statics show: IMAGE_BITMAP (an HBITMAP) or IMAGE_ICON (an HICON).
SIZE ImageSize(UINT type, void* image);
void DrawImage(HDC dc, UINT type, void* image, int x, int y);

// Repaint after a change.
void Redraw(HWND window);

}  // namespace controls
}  // namespace platform::ui
