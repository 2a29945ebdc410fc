#pragma once
// The up-down control ("msctls_updown32"): two arrows that step a position through a range,
// usually beside a buddy edit that shows it. The range runs from `lower` to `upper` in either
// order (the default is 100 to 0, as comctl32's); the up arrow (right with UDS_HORZ) steps toward
// `upper`. Each step asks the parent first with UDN_DELTAPOS (a nonzero answer vetoes it), then
// moves the position (clamped, or wrapped with UDS_WRAP), writes it into the buddy with
// UDS_SETBUDDYINT (thousands separated unless UDS_NOTHOUSANDS, "0x%04X" in base 16) and sends
// WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with SB_THUMBPOSITION and the position; releasing the arrow
// sends SB_ENDSCROLL. A held arrow repeats, faster by the UDM_SETACCEL table. With UDS_ARROWKEYS the
// buddy's Up and Down keys step too. UDS_ALIGNRIGHT/UDS_ALIGNLEFT put the control inside the
// buddy's right or left edge, narrowing the buddy by its width. UDM_GETPOS reads the buddy's text
// back first, as comctl32 does.

#include "platform/ui/Window.h"

namespace platform::ui {

inline constexpr const char* UPDOWN_CLASSA = "msctls_updown32";

inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_HORZ = 0x0040;
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;
inline constexpr DWORD UDS_HOTTRACK = 0x0100;

enum : UINT {
  UDM_SETRANGE = WM_USER + 101,
  UDM_GETRANGE = WM_USER + 102,
  UDM_SETPOS = WM_USER + 103,
  UDM_GETPOS = WM_USER + 104,
  UDM_SETBUDDY = WM_USER + 105,
  UDM_GETBUDDY = WM_USER + 106,
  UDM_SETACCEL = WM_USER + 107,
  UDM_GETACCEL = WM_USER + 108,
  UDM_SETBASE = WM_USER + 109,
  UDM_GETBASE = WM_USER + 110,
  UDM_SETRANGE32 = WM_USER + 111,
  UDM_GETRANGE32 = WM_USER + 112,
  UDM_SETPOS32 = WM_USER + 113,
  UDM_GETPOS32 = WM_USER + 114,
};

inline constexpr int UD_MAXVAL = 0x7FFF;
inline constexpr int UD_MINVAL = -UD_MAXVAL;

// The notification (WM_NOTIFY) before each step; UDN_FIRST - 1.
inline constexpr UINT UDN_DELTAPOS = 0U - 722U;
struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;
  int iDelta = 0;
};
using NM_UPDOWN = NMUPDOWN;

// UDM_SETACCEL: after nSec seconds held, steps of nInc.
struct UDACCEL {
  UINT nSec = 0;
  UINT nInc = 0;
};

// The class's procedure (registered as UPDOWN_CLASSA).
LRESULT UpDownWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::ui
