#pragma once
// The EDIT class (atom 0x81): single-line edits that scroll sideways, multi-line edits that wrap
// words (unless ES_AUTOHSCROLL) and scroll down, read-only, password, number-only and case-folding
// edits, in the classic look.
//
// Text is UTF-8; positions (EM_GETSEL, EM_SETSEL, EM_LINEINDEX ...) count bytes, as the A functions
// count characters, and always fall between code points (a position inside one moves back to its
// start). The caret moves by code points. Lines of a multi-line edit are separated by "\r\n".
// What the user changes (typing, Backspace, Delete, EM_REPLACESEL, WM_CLEAR) sends EN_UPDATE then
// EN_CHANGE and sets the modify flag; WM_SETTEXT does neither and clears the flag. The limit
// (EM_LIMITTEXT, in bytes) holds for what the user types and EM_REPLACESEL; typing past it sends
// EN_MAXTEXT. ES_NUMBER refuses typed non-digits with a beep. While focused the caret is drawn as a
// line at the insertion point; the selection shows while focused or with ES_NOHIDESEL.

#include "platform/ui/Window.h"

namespace platform::ui {

inline constexpr DWORD ES_LEFT = 0x0;
inline constexpr DWORD ES_CENTER = 0x1;
inline constexpr DWORD ES_RIGHT = 0x2;
inline constexpr DWORD ES_MULTILINE = 0x4;
inline constexpr DWORD ES_UPPERCASE = 0x8;
inline constexpr DWORD ES_LOWERCASE = 0x10;
inline constexpr DWORD ES_PASSWORD = 0x20;
inline constexpr DWORD ES_AUTOVSCROLL = 0x40;
inline constexpr DWORD ES_AUTOHSCROLL = 0x80;
inline constexpr DWORD ES_NOHIDESEL = 0x100;
inline constexpr DWORD ES_OEMCONVERT = 0x400;
inline constexpr DWORD ES_READONLY = 0x800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;

enum : UINT {
  EM_GETSEL = 0x00B0,
  EM_SETSEL = 0x00B1,
  EM_GETRECT = 0x00B2,
  EM_SETRECT = 0x00B3,
  EM_SETRECTNP = 0x00B4,
  EM_SCROLL = 0x00B5,
  EM_LINESCROLL = 0x00B6,
  EM_SCROLLCARET = 0x00B7,
  EM_GETMODIFY = 0x00B8,
  EM_SETMODIFY = 0x00B9,
  EM_GETLINECOUNT = 0x00BA,
  EM_LINEINDEX = 0x00BB,
  EM_SETHANDLE = 0x00BC,
  EM_GETHANDLE = 0x00BD,
  EM_GETTHUMB = 0x00BE,
  EM_LINELENGTH = 0x00C1,
  EM_REPLACESEL = 0x00C2,
  EM_GETLINE = 0x00C4,
  EM_LIMITTEXT = 0x00C5,
  EM_SETLIMITTEXT = EM_LIMITTEXT,
  EM_CANUNDO = 0x00C6,
  EM_UNDO = 0x00C7,
  EM_FMTLINES = 0x00C8,
  EM_LINEFROMCHAR = 0x00C9,
  EM_SETTABSTOPS = 0x00CB,
  EM_SETPASSWORDCHAR = 0x00CC,
  EM_EMPTYUNDOBUFFER = 0x00CD,
  EM_GETFIRSTVISIBLELINE = 0x00CE,
  EM_SETREADONLY = 0x00CF,
  EM_SETWORDBREAKPROC = 0x00D0,
  EM_GETWORDBREAKPROC = 0x00D1,
  EM_GETPASSWORDCHAR = 0x00D2,
  EM_SETMARGINS = 0x00D3,
  EM_GETMARGINS = 0x00D4,
  EM_GETLIMITTEXT = 0x00D5,
  EM_POSFROMCHAR = 0x00D6,
  EM_CHARFROMPOS = 0x00D7,
};

// EM_SETMARGINS flags.
enum : WPARAM { EC_LEFTMARGIN = 0x1, EC_RIGHTMARGIN = 0x2, EC_USEFONTINFO = 0xFFFF };

enum : WORD {
  EN_SETFOCUS = 0x0100,
  EN_KILLFOCUS = 0x0200,
  EN_CHANGE = 0x0300,
  EN_UPDATE = 0x0400,
  EN_ERRSPACE = 0x0500,
  EN_MAXTEXT = 0x0501,
  EN_HSCROLL = 0x0601,
  EN_VSCROLL = 0x0602,
};

// The class's procedure (registered as "Edit" and atom 0x81).
LRESULT EditWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::ui
