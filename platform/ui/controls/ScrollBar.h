#pragma once
// The SCROLLBAR class (atom 0x84): a scroll bar control, horizontal or vertical, in the classic
// look. It keeps a range, a page and a position (clamped to [min, max - max(page - 1, 0)]) and
// tells its parent what the user does with WM_HSCROLL/WM_VSCROLL (lParam: the scroll bar): the
// arrows and the page areas repeat on a timer while held, the thumb is dragged with SB_THUMBTRACK
// and dropped with SB_THUMBPOSITION, and SB_ENDSCROLL ends every action. The parent moves the
// position itself (SetScrollPos), as in Win32. With the focus, the arrow keys, Page Up/Down, Home
// and End act as the mouse does.

#include "platform/ui/Window.h"

namespace platform::ui {

inline constexpr DWORD SBS_HORZ = 0x0;
inline constexpr DWORD SBS_VERT = 0x1;
inline constexpr DWORD SBS_TOPALIGN = 0x2;
inline constexpr DWORD SBS_LEFTALIGN = 0x2;
inline constexpr DWORD SBS_BOTTOMALIGN = 0x4;
inline constexpr DWORD SBS_RIGHTALIGN = 0x4;
inline constexpr DWORD SBS_SIZEBOXTOPLEFTALIGN = 0x2;
inline constexpr DWORD SBS_SIZEBOXBOTTOMRIGHTALIGN = 0x4;
inline constexpr DWORD SBS_SIZEBOX = 0x8;
inline constexpr DWORD SBS_SIZEGRIP = 0x10;

enum : UINT {
  SBM_SETPOS = 0x00E0,
  SBM_GETPOS = 0x00E1,
  SBM_SETRANGE = 0x00E2,
  SBM_GETRANGE = 0x00E3,
  SBM_ENABLE_ARROWS = 0x00E4,
  SBM_SETRANGEREDRAW = 0x00E6,
  SBM_SETSCROLLINFO = 0x00E9,
  SBM_GETSCROLLINFO = 0x00EA,
};

// EnableScrollBar / SBM_ENABLE_ARROWS.
enum : UINT {
  ESB_ENABLE_BOTH = 0x0,
  ESB_DISABLE_BOTH = 0x3,
  ESB_DISABLE_LEFT = 0x1,
  ESB_DISABLE_RIGHT = 0x2,
  ESB_DISABLE_UP = 0x1,
  ESB_DISABLE_DOWN = 0x2,
  ESB_DISABLE_LTUP = ESB_DISABLE_LEFT,
  ESB_DISABLE_RTDN = ESB_DISABLE_RIGHT,
};

// The class's procedure (registered as "ScrollBar" and atom 0x84).
LRESULT ScrollBarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The SB_CTL forms of the scroll bar functions: `window` is a scroll bar control. The window system's
// SetScrollInfo and the others hand SB_CTL calls here (SB_HORZ/SB_VERT are a window's own bars).
int ScrollBarSetInfo(HWND window, const SCROLLINFO* info, BOOL redraw);  // the new position
BOOL ScrollBarGetInfo(HWND window, SCROLLINFO* info);
int ScrollBarSetPos(HWND window, int pos, BOOL redraw);  // the previous position
int ScrollBarGetPos(HWND window);
BOOL ScrollBarSetRange(HWND window, int min, int max, BOOL redraw);
BOOL ScrollBarGetRange(HWND window, int* min, int* max);
BOOL ScrollBarShow(HWND window, BOOL show);
BOOL ScrollBarEnable(HWND window, UINT arrows);

}  // namespace platform::ui
