#pragma once
// The BUTTON class (atom 0x80): push and default push buttons, check boxes and radio buttons (plain,
// automatic, three-state), group boxes and owner-drawn buttons, in the classic look.
//
// A push button clicks when the mouse button goes up inside it after going down there, or when
// Space goes up after going down; BM_CLICK clicks at once. A click of an automatic check box
// toggles it (an automatic three-state one cycles unchecked, checked, indeterminate), one of an
// automatic radio button checks it and unchecks the automatic radio buttons of its group (the
// siblings from the previous WS_GROUP up to the next). Every click sends BN_CLICKED to the parent.
// Push buttons and owner-drawn ones ask the parent for WM_CTLCOLORBTN, the others for
// WM_CTLCOLORSTATIC. BCM_SETSHIELD draws a small shield left of a push button's text.

#include "platform/ui/Window.h"

namespace platform::ui {

// Styles (the low four bits are the type).
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_3STATE = 0x5;
inline constexpr DWORD BS_AUTO3STATE = 0x6;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_USERBUTTON = 0x8;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_PUSHBOX = 0xA;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_LEFTTEXT = 0x20;
inline constexpr DWORD BS_RIGHTBUTTON = BS_LEFTTEXT;
inline constexpr DWORD BS_TEXT = 0x0;
inline constexpr DWORD BS_ICON = 0x40;
inline constexpr DWORD BS_BITMAP = 0x80;
inline constexpr DWORD BS_LEFT = 0x100;
inline constexpr DWORD BS_RIGHT = 0x200;
inline constexpr DWORD BS_CENTER = 0x300;
inline constexpr DWORD BS_TOP = 0x400;
inline constexpr DWORD BS_BOTTOM = 0x800;
inline constexpr DWORD BS_VCENTER = 0xC00;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr DWORD BS_MULTILINE = 0x2000;
inline constexpr DWORD BS_NOTIFY = 0x4000;
inline constexpr DWORD BS_FLAT = 0x8000;

// Messages.
enum : UINT {
  BM_GETCHECK = 0x00F0,
  BM_SETCHECK = 0x00F1,
  BM_GETSTATE = 0x00F2,
  BM_SETSTATE = 0x00F3,
  BM_SETSTYLE = 0x00F4,
  BM_CLICK = 0x00F5,
  BM_GETIMAGE = 0x00F6,
  BM_SETIMAGE = 0x00F7,
  BM_SETDONTCLICK = 0x00F8,
  BCM_FIRST = 0x1600,
  BCM_SETSHIELD = BCM_FIRST + 0x000C,
};

// Check and state values (BM_GETCHECK, BM_SETCHECK, BM_GETSTATE).
enum : LRESULT {
  BST_UNCHECKED = 0x0,
  BST_CHECKED = 0x1,
  BST_INDETERMINATE = 0x2,
  BST_PUSHED = 0x4,
  BST_FOCUS = 0x8,
};

// Notification codes (WM_COMMAND's high word).
enum : WORD {
  BN_CLICKED = 0,
  BN_PAINT = 1,
  BN_HILITE = 2,
  BN_PUSHED = BN_HILITE,
  BN_UNHILITE = 3,
  BN_UNPUSHED = BN_UNHILITE,
  BN_DISABLE = 4,
  BN_DOUBLECLICKED = 5,
  BN_DBLCLK = BN_DOUBLECLICKED,
  BN_SETFOCUS = 6,
  BN_KILLFOCUS = 7,
};

// The class's procedure (registered as "Button" and atom 0x80).
LRESULT ButtonWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::ui
