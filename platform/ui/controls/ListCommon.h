#pragma once
// What the list-like controls (list box, combo box, list view, tab control) share: their state in
// the window's extra bytes, the font they measure with, notifications to the owner, the border and
// the vertical scroll bar they draw inside their own client area, and text compared without case.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace platform::ui::lists {

// The control's state lives behind one pointer in the window's extra bytes (the class row reserves
// kStateBytes). WM_NCDESTROY detaches it (Release); it is freed when the outermost call of the
// procedure returns, so a parent that destroys the control from a notification leaves the running
// code on live state (its calls on the dead handle fail harmlessly).
inline constexpr int kStateBytes = int(sizeof(void*));
struct StateBase {
  virtual ~StateBase() = default;
  int depth = 0;
  bool released = false;
};
void SetState(HWND window, StateBase* state);
StateBase* GetState(HWND window);
template <class T>
T* StateOf(HWND window) {
  return static_cast<T*>(GetState(window));
}
void Release(HWND window, StateBase* state);
// Keeps a state alive while code outside its procedure (a subclassed child's) works on it.
class StateHold {
 public:
  explicit StateHold(StateBase* state) : m_State(state) {
    if (m_State != nullptr) ++m_State->depth;
  }
  ~StateHold() {
    if (m_State != nullptr && --m_State->depth == 0 && m_State->released) delete m_State;
  }
  StateHold(const StateHold&) = delete;
  StateHold& operator=(const StateHold&) = delete;

 private:
  StateBase* m_State;
};
// Runs the control's procedure for one message with its state kept alive; an exception (no memory)
// answers `failed`.
LRESULT RunProc(WNDPROC inner, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT failed);

// Fonts: the stock GUI font unless WM_SETFONT set another.
HFONT DefaultFont();
struct FontMetrics {
  int height = 13;
  int aveWidth = 6;
};
FontMetrics MeasureFont(HFONT font);
int TextWidth(HFONT font, std::string_view text);

// WM_COMMAND MAKEWPARAM(id, code) with the control's handle, to `to`.
LRESULT SendCommand(HWND control, HWND to, WORD code);
// WM_NOTIFY with the header filled in (hwndFrom, idFrom, code), to `to`.
LRESULT SendNotify(HWND control, HWND to, UINT code, NMHDR* header);

// The colours the owner asks for (WM_CTLCOLOR*): sets the DC's text and background and answers the
// brush to fill with. A parent that does not answer gets `textColour` on `backColour`.
HBRUSH AskColours(HWND control, HWND to, HDC dc, UINT message, int textColour, int backColour);

// The border of WS_BORDER or WS_EX_CLIENTEDGE when the window system left it inside the client area.
RECT InnerRect(HWND window);
RECT DrawBorder(HWND window, HDC dc);  // the rectangle inside it

// Copies `text` into a caller's buffer of `size` chars (size <= 0: nothing), zero-terminated;
// the length copied.
int CopyText(const std::string& text, char* buffer, int size);
// A caller's text, read with a null pointer as "".
std::string TextFrom(const char* text);

// Text with tabs expanded to stops at `stops` (pixels, ascending) and every `every` pixels beyond.
void DrawTabbedText(HDC dc, int x, int y, std::string_view text, const std::vector<int>& stops, int every);

// A vertical scroll bar drawn inside a control, in rows.
enum class ScrollPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };
struct InnerScroll {
  RECT bar;
  bool shown = false;
  bool enabled = false;
  int total = 0;
  int page = 0;
  int pos = 0;
  ScrollPart pressed = ScrollPart::None;
  int dragOffset = 0;  // where the thumb was taken, from its top

  int MaxPos() const { return total > page ? total - page : 0; }
  RECT Arrow(bool up) const;
  RECT Thumb() const;
  ScrollPart HitTest(POINT point) const;
  // The position for a thumb whose top would be at y.
  int PosFromThumbTop(int y) const;
  void Paint(HDC dc) const;
};
// The position after an SB_* action; clamped to [0, max].
int ScrollTo(int code, int pos, int page, int max, int track);

}  // namespace platform::ui::lists

namespace platform::ui::lists {

// Between a combo box and its list (private to the two classes).
enum : UINT {
  kComboListPicked = WM_USER + 0x3F00,     // to the combo: wParam the item picked
  kComboListCancelled = WM_USER + 0x3F01,  // to the combo: a click outside
  kComboListDropped = WM_USER + 0x3F02,    // to the list: wParam TRUE when shown, FALSE when hidden
};

}  // namespace platform::ui::lists
