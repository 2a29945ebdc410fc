#pragma once
// The tab control ("SysTabControl32"): a row (or, with TCS_MULTILINE, rows) of tabs over a display
// area, drawn in the classic look; TCS_BUTTONS draws buttons instead and no frame.
//
// A click or Left/Right selects a tab: the parent gets TCN_SELCHANGING first (a nonzero answer keeps
// the old tab), then TCN_SELCHANGE; NM_CLICK follows the button's release. TCM_SETCURSEL selects
// without notifying. TCM_ADJUSTRECT turns a window rectangle into the display area (FALSE) and back
// (TRUE), exactly inverse for the current rows. With more tabs than fit a single line, the ones past
// the right edge are clipped (no scroll arrows).

#include "platform/ui/UiTypes.h"
#include "platform/ui/controls/CommonNotify.h"

namespace platform::ui {

// Styles.
enum : DWORD {
  TCS_SCROLLOPPOSITE = 0x0001,
  TCS_BOTTOM = 0x0002,
  TCS_RIGHT = 0x0002,
  TCS_MULTISELECT = 0x0004,
  TCS_FLATBUTTONS = 0x0008,
  TCS_FORCEICONLEFT = 0x0010,
  TCS_FORCELABELLEFT = 0x0020,
  TCS_HOTTRACK = 0x0040,
  TCS_VERTICAL = 0x0080,
  TCS_TABS = 0x0000,
  TCS_BUTTONS = 0x0100,
  TCS_SINGLELINE = 0x0000,
  TCS_MULTILINE = 0x0200,
  TCS_RIGHTJUSTIFY = 0x0000,
  TCS_FIXEDWIDTH = 0x0400,
  TCS_RAGGEDRIGHT = 0x0800,
  TCS_FOCUSONBUTTONDOWN = 0x1000,
  TCS_OWNERDRAWFIXED = 0x2000,
  TCS_TOOLTIPS = 0x4000,
  TCS_FOCUSNEVER = 0x8000,
};

// Messages (the ANSI forms carry the plain names).
enum : UINT {
  TCM_FIRST = 0x1300,
  TCM_GETIMAGELIST = TCM_FIRST + 2,
  TCM_SETIMAGELIST = TCM_FIRST + 3,
  TCM_GETITEMCOUNT = TCM_FIRST + 4,
  TCM_GETITEMA = TCM_FIRST + 5,
  TCM_SETITEMA = TCM_FIRST + 6,
  TCM_INSERTITEMA = TCM_FIRST + 7,
  TCM_DELETEITEM = TCM_FIRST + 8,
  TCM_DELETEALLITEMS = TCM_FIRST + 9,
  TCM_GETITEMRECT = TCM_FIRST + 10,
  TCM_GETCURSEL = TCM_FIRST + 11,
  TCM_SETCURSEL = TCM_FIRST + 12,
  TCM_HITTEST = TCM_FIRST + 13,
  TCM_SETITEMEXTRA = TCM_FIRST + 14,
  TCM_ADJUSTRECT = TCM_FIRST + 40,
  TCM_SETITEMSIZE = TCM_FIRST + 41,
  TCM_REMOVEIMAGE = TCM_FIRST + 42,
  TCM_SETPADDING = TCM_FIRST + 43,
  TCM_GETROWCOUNT = TCM_FIRST + 44,
  TCM_GETTOOLTIPS = TCM_FIRST + 45,
  TCM_SETTOOLTIPS = TCM_FIRST + 46,
  TCM_GETCURFOCUS = TCM_FIRST + 47,
  TCM_SETCURFOCUS = TCM_FIRST + 48,
  TCM_SETMINTABWIDTH = TCM_FIRST + 49,
  TCM_DESELECTALL = TCM_FIRST + 50,
  TCM_HIGHLIGHTITEM = TCM_FIRST + 51,
  TCM_SETEXTENDEDSTYLE = TCM_FIRST + 52,
  TCM_GETEXTENDEDSTYLE = TCM_FIRST + 53,
  TCM_GETITEM = TCM_GETITEMA,
  TCM_SETITEM = TCM_SETITEMA,
  TCM_INSERTITEM = TCM_INSERTITEMA,
};

// TCITEMA fields and states.
enum : UINT { TCIF_TEXT = 0x1, TCIF_IMAGE = 0x2, TCIF_RTLREADING = 0x4, TCIF_PARAM = 0x8, TCIF_STATE = 0x10 };
enum : DWORD { TCIS_BUTTONPRESSED = 0x1, TCIS_HIGHLIGHTED = 0x2 };
struct TCITEMA {
  UINT mask = 0;
  DWORD dwState = 0;
  DWORD dwStateMask = 0;
  char* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = -1;
  LPARAM lParam = 0;
};
using TCITEM = TCITEMA;

// TCM_HITTEST.
enum : UINT { TCHT_NOWHERE = 0x1, TCHT_ONITEMICON = 0x2, TCHT_ONITEMLABEL = 0x4, TCHT_ONITEM = 0x6 };
struct TCHITTESTINFO {
  POINT pt;
  UINT flags = 0;
};

// Notifications (WM_NOTIFY).
enum : UINT {
  TCN_KEYDOWN = TCN_FIRST - 0,
  TCN_SELCHANGE = TCN_FIRST - 1,
  TCN_SELCHANGING = TCN_FIRST - 2,
};
struct NMTCKEYDOWN {
  NMHDR hdr;
  WORD wVKey = 0;
  UINT flags = 0;
};

// WM_DRAWITEM's control type for an owner-drawn tab control.
inline constexpr UINT ODT_TAB = 101;

inline constexpr const char* WC_TABCONTROLA = "SysTabControl32";

LRESULT TabControlWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::ui
