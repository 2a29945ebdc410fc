#pragma once
// The combo box (class "COMBOBOX", atom 0x85): a selection field over a list of items.
//
// CBS_SIMPLE shows an EDIT child with the list always below it; CBS_DROPDOWN an EDIT child and a
// button that drops the list; CBS_DROPDOWNLIST a field showing the selected item. The dropped list is
// a popup list box ("ComboLBox") above every window; it closes on a pick (a click on an item, Enter),
// on Escape, on F4 or Alt+Down, or on a click anywhere else (it holds the capture meanwhile). While
// dropped, the mouse and the arrows move the highlight; a pick makes it the selection.
// Notifications go to the parent as WM_COMMAND MAKEWPARAM(id, CBN_*): on a pick CBN_SELENDOK,
// CBN_CLOSEUP, then CBN_SELCHANGE when the selection changed; on a cancel CBN_SELENDCANCEL and
// CBN_CLOSEUP; Up/Down on the closed box change the selection with CBN_SELCHANGE. Owner-drawn combo
// boxes get WM_MEASUREITEM / WM_DRAWITEM / WM_DELETEITEM as ODT_COMBOBOX from the combo box.

#include "platform/ui/UiTypes.h"

namespace platform::ui {

// Styles.
enum : DWORD {
  CBS_SIMPLE = 0x0001,
  CBS_DROPDOWN = 0x0002,
  CBS_DROPDOWNLIST = 0x0003,
  CBS_OWNERDRAWFIXED = 0x0010,
  CBS_OWNERDRAWVARIABLE = 0x0020,
  CBS_AUTOHSCROLL = 0x0040,
  CBS_OEMCONVERT = 0x0080,
  CBS_SORT = 0x0100,
  CBS_HASSTRINGS = 0x0200,
  CBS_NOINTEGRALHEIGHT = 0x0400,
  CBS_DISABLENOSCROLL = 0x0800,
  CBS_UPPERCASE = 0x2000,
  CBS_LOWERCASE = 0x4000,
};

// Messages.
enum : UINT {
  CB_GETEDITSEL = 0x0140,
  CB_LIMITTEXT = 0x0141,
  CB_SETEDITSEL = 0x0142,
  CB_ADDSTRING = 0x0143,
  CB_DELETESTRING = 0x0144,
  CB_DIR = 0x0145,
  CB_GETCOUNT = 0x0146,
  CB_GETCURSEL = 0x0147,
  CB_GETLBTEXT = 0x0148,
  CB_GETLBTEXTLEN = 0x0149,
  CB_INSERTSTRING = 0x014A,
  CB_RESETCONTENT = 0x014B,
  CB_FINDSTRING = 0x014C,
  CB_SELECTSTRING = 0x014D,
  CB_SETCURSEL = 0x014E,
  CB_SHOWDROPDOWN = 0x014F,
  CB_GETITEMDATA = 0x0150,
  CB_SETITEMDATA = 0x0151,
  CB_GETDROPPEDCONTROLRECT = 0x0152,
  CB_SETITEMHEIGHT = 0x0153,
  CB_GETITEMHEIGHT = 0x0154,
  CB_SETEXTENDEDUI = 0x0155,
  CB_GETEXTENDEDUI = 0x0156,
  CB_GETDROPPEDSTATE = 0x0157,
  CB_FINDSTRINGEXACT = 0x0158,
  CB_SETLOCALE = 0x0159,
  CB_GETLOCALE = 0x015A,
  CB_GETTOPINDEX = 0x015B,
  CB_SETTOPINDEX = 0x015C,
  CB_GETHORIZONTALEXTENT = 0x015D,
  CB_SETHORIZONTALEXTENT = 0x015E,
  CB_GETDROPPEDWIDTH = 0x015F,
  CB_SETDROPPEDWIDTH = 0x0160,
  CB_INITSTORAGE = 0x0161,
  CB_GETCOMBOBOXINFO = 0x0164,
};

// Results.
enum : LRESULT { CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2 };

// Notifications (WM_COMMAND, high word).
enum : WORD {
  CBN_ERRSPACE = WORD(-1),
  CBN_SELCHANGE = 1,
  CBN_DBLCLK = 2,
  CBN_SETFOCUS = 3,
  CBN_KILLFOCUS = 4,
  CBN_EDITCHANGE = 5,
  CBN_EDITUPDATE = 6,
  CBN_DROPDOWN = 7,
  CBN_CLOSEUP = 8,
  CBN_SELENDOK = 9,
  CBN_SELENDCANCEL = 10,
};

// WM_DRAWITEM's state for the selection field of an owner-drawn combo box.
inline constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

// The ids of a combo box's children, as Windows gives them.
enum : int { kComboListId = 1000, kComboEditId = 1001 };

inline constexpr const char* kComboBoxClass = "ComboBox";

// The parts of a combo box (GetComboBoxInfo, CB_GETCOMBOBOXINFO).
struct COMBOBOXINFO {
  DWORD cbSize = sizeof(COMBOBOXINFO);
  RECT rcItem;
  RECT rcButton;
  DWORD stateButton = 0;
  HWND hwndCombo = nullptr;
  HWND hwndItem = nullptr;  // the edit, or the combo box itself for a drop-down list
  HWND hwndList = nullptr;
};
inline constexpr DWORD STATE_SYSTEM_PRESSED = 0x8;
inline constexpr DWORD STATE_SYSTEM_INVISIBLE = 0x8000;
BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info);

LRESULT ComboBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::ui
