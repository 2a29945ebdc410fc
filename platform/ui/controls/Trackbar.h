#pragma once
// The trackbar ("msctls_trackbar32"): a thumb on a channel over a range, with tick marks, in the
// classic look. Positions are clamped to the range; the range may be set in either order of
// messages (a position out of a new range moves into it). The user moves the thumb with the arrow
// keys (TB_LINEUP/TB_LINEDOWN by the line size), Page Up/Down (TB_PAGEUP/TB_PAGEDOWN by the page
// size), Home/End (TB_TOP/TB_BOTTOM), a click on the channel (pages toward the click, repeating
// while held) or a drag of the thumb (TB_THUMBTRACK while moving, TB_THUMBPOSITION at the end);
// each action ends with TB_ENDTRACK. The parent hears them as WM_HSCROLL (WM_VSCROLL for TBS_VERT)
// with the code and, for the thumb codes, the position in wParam, and the trackbar in lParam. A key
// step is told even when it leaves the thumb where it was (a page size of 0), unless the thumb
// stood at the end it steps toward.
// TBM_SETPOS and the other messages move nothing the parent is told about.

#include "platform/ui/Window.h"

namespace platform::ui {

inline constexpr const char* TRACKBAR_CLASSA = "msctls_trackbar32";

inline constexpr DWORD TBS_AUTOTICKS = 0x0001;
inline constexpr DWORD TBS_VERT = 0x0002;
inline constexpr DWORD TBS_HORZ = 0x0000;
inline constexpr DWORD TBS_TOP = 0x0004;
inline constexpr DWORD TBS_BOTTOM = 0x0000;
inline constexpr DWORD TBS_LEFT = 0x0004;
inline constexpr DWORD TBS_RIGHT = 0x0000;
inline constexpr DWORD TBS_BOTH = 0x0008;
inline constexpr DWORD TBS_NOTICKS = 0x0010;
inline constexpr DWORD TBS_ENABLESELRANGE = 0x0020;
inline constexpr DWORD TBS_FIXEDLENGTH = 0x0040;
inline constexpr DWORD TBS_NOTHUMB = 0x0080;
inline constexpr DWORD TBS_TOOLTIPS = 0x0100;
inline constexpr DWORD TBS_REVERSED = 0x0200;
inline constexpr DWORD TBS_DOWNISLEFT = 0x0400;

enum : UINT {
  TBM_GETPOS = WM_USER,
  TBM_GETRANGEMIN = WM_USER + 1,
  TBM_GETRANGEMAX = WM_USER + 2,
  TBM_GETTIC = WM_USER + 3,
  TBM_SETTIC = WM_USER + 4,
  TBM_SETPOS = WM_USER + 5,
  TBM_SETRANGE = WM_USER + 6,
  TBM_SETRANGEMIN = WM_USER + 7,
  TBM_SETRANGEMAX = WM_USER + 8,
  TBM_CLEARTICS = WM_USER + 9,
  TBM_SETSEL = WM_USER + 10,
  TBM_SETSELSTART = WM_USER + 11,
  TBM_SETSELEND = WM_USER + 12,
  TBM_GETPTICS = WM_USER + 14,
  TBM_GETTICPOS = WM_USER + 15,
  TBM_GETNUMTICS = WM_USER + 16,
  TBM_GETSELSTART = WM_USER + 17,
  TBM_GETSELEND = WM_USER + 18,
  TBM_CLEARSEL = WM_USER + 19,
  TBM_SETTICFREQ = WM_USER + 20,
  TBM_SETPAGESIZE = WM_USER + 21,
  TBM_GETPAGESIZE = WM_USER + 22,
  TBM_SETLINESIZE = WM_USER + 23,
  TBM_GETLINESIZE = WM_USER + 24,
  TBM_GETTHUMBRECT = WM_USER + 25,
  TBM_GETCHANNELRECT = WM_USER + 26,
  TBM_SETTHUMBLENGTH = WM_USER + 27,
  TBM_GETTHUMBLENGTH = WM_USER + 28,
  TBM_SETBUDDY = WM_USER + 32,
  TBM_GETBUDDY = WM_USER + 33,
};

// The codes of WM_HSCROLL/WM_VSCROLL from a trackbar.
enum : WORD {
  TB_LINEUP = 0,
  TB_LINEDOWN = 1,
  TB_PAGEUP = 2,
  TB_PAGEDOWN = 3,
  TB_THUMBPOSITION = 4,
  TB_THUMBTRACK = 5,
  TB_TOP = 6,
  TB_BOTTOM = 7,
  TB_ENDTRACK = 8,
};

// The class's procedure (registered as TRACKBAR_CLASSA).
LRESULT TrackbarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::ui
