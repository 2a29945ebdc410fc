#pragma once
// The list box (class "LISTBOX", atom 0x83), and the list a combo box drops ("ComboLBox").
//
// Items are text (or, owner-drawn without LBS_HASSTRINGS, a value) with item data. LBS_SORT keeps
// them sorted without case on LB_ADDSTRING; LB_INSERTSTRING puts an item where it is told, sorted or
// not. One item is selected, or with LBS_MULTIPLESEL / LBS_EXTENDEDSEL any set of them. The list
// paints itself (selection in the highlight colour, the focus rectangle on the caret item), or asks
// its owner with WM_MEASUREITEM / WM_DRAWITEM when owner-drawn; WS_VSCROLL gives a scroll bar drawn
// inside the list while the items overflow (always, disabled, with LBS_DISABLENOSCROLL).
// Notifications go to the parent as WM_COMMAND MAKEWPARAM(id, LBN_*): LBN_SELCHANGE, LBN_DBLCLK
// and LBN_SELCANCEL with LBS_NOTIFY, LBN_SETFOCUS and LBN_KILLFOCUS always.

#include "platform/ui/UiTypes.h"

namespace platform::ui {

// Styles.
enum : DWORD {
  LBS_NOTIFY = 0x0001,
  LBS_SORT = 0x0002,
  LBS_NOREDRAW = 0x0004,
  LBS_MULTIPLESEL = 0x0008,
  LBS_OWNERDRAWFIXED = 0x0010,
  LBS_OWNERDRAWVARIABLE = 0x0020,
  LBS_HASSTRINGS = 0x0040,
  LBS_USETABSTOPS = 0x0080,
  LBS_NOINTEGRALHEIGHT = 0x0100,
  LBS_MULTICOLUMN = 0x0200,
  LBS_WANTKEYBOARDINPUT = 0x0400,
  LBS_EXTENDEDSEL = 0x0800,
  LBS_DISABLENOSCROLL = 0x1000,
  LBS_NODATA = 0x2000,
  LBS_NOSEL = 0x4000,
  LBS_COMBOBOX = 0x8000,
  LBS_STANDARD = 0x00A00003,  // LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER
};

// Messages.
enum : UINT {
  LB_ADDSTRING = 0x0180,
  LB_INSERTSTRING = 0x0181,
  LB_DELETESTRING = 0x0182,
  LB_SELITEMRANGEEX = 0x0183,
  LB_RESETCONTENT = 0x0184,
  LB_SETSEL = 0x0185,
  LB_SETCURSEL = 0x0186,
  LB_GETSEL = 0x0187,
  LB_GETCURSEL = 0x0188,
  LB_GETTEXT = 0x0189,
  LB_GETTEXTLEN = 0x018A,
  LB_GETCOUNT = 0x018B,
  LB_SELECTSTRING = 0x018C,
  LB_DIR = 0x018D,
  LB_GETTOPINDEX = 0x018E,
  LB_FINDSTRING = 0x018F,
  LB_GETSELCOUNT = 0x0190,
  LB_GETSELITEMS = 0x0191,
  LB_SETTABSTOPS = 0x0192,
  LB_GETHORIZONTALEXTENT = 0x0193,
  LB_SETHORIZONTALEXTENT = 0x0194,
  LB_SETCOLUMNWIDTH = 0x0195,
  LB_ADDFILE = 0x0196,
  LB_SETTOPINDEX = 0x0197,
  LB_GETITEMRECT = 0x0198,
  LB_GETITEMDATA = 0x0199,
  LB_SETITEMDATA = 0x019A,
  LB_SELITEMRANGE = 0x019B,
  LB_SETANCHORINDEX = 0x019C,
  LB_GETANCHORINDEX = 0x019D,
  LB_SETCARETINDEX = 0x019E,
  LB_GETCARETINDEX = 0x019F,
  LB_SETITEMHEIGHT = 0x01A0,
  LB_GETITEMHEIGHT = 0x01A1,
  LB_FINDSTRINGEXACT = 0x01A2,
  LB_SETLOCALE = 0x01A5,
  LB_GETLOCALE = 0x01A6,
  LB_SETCOUNT = 0x01A7,
  LB_INITSTORAGE = 0x01A8,
  LB_ITEMFROMPOINT = 0x01A9,
};

// Results.
enum : LRESULT { LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2 };

// Notifications (WM_COMMAND, high word).
enum : WORD {
  LBN_ERRSPACE = WORD(-2),
  LBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,
  LBN_SELCANCEL = 3,
  LBN_SETFOCUS = 4,
  LBN_KILLFOCUS = 5,
};

// The class names (the system class table registers them).
inline constexpr const char* kListBoxClass = "ListBox";
inline constexpr const char* kComboLBoxClass = "ComboLBox";

LRESULT ListBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The dropped list of a combo box: a list box that reports to the combo box that created it (its
// owner) and, while dropped, follows the mouse without a button pressed.
LRESULT ComboLBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::ui
