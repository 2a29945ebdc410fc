#pragma once
// The STATIC class (atom 0x82): text, icons and bitmaps, filled and framed rectangles, etched
// lines, owner-drawn statics. Text statics ask the parent for WM_CTLCOLORSTATIC. An SS_ICON or
// SS_BITMAP static created with a name loads that image from the creating module and takes its
// size (unless SS_CENTERIMAGE); STM_SETICON/STM_SETIMAGE hand it another one (the caller keeps
// ownership, as in Win32). Without SS_NOTIFY a static is transparent to the mouse; with it, clicks
// send STN_CLICKED and STN_DBLCLK.

#include "platform/ui/Window.h"

namespace platform::ui {

inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
inline constexpr DWORD SS_ICON = 0x3;
inline constexpr DWORD SS_BLACKRECT = 0x4;
inline constexpr DWORD SS_GRAYRECT = 0x5;
inline constexpr DWORD SS_WHITERECT = 0x6;
inline constexpr DWORD SS_BLACKFRAME = 0x7;
inline constexpr DWORD SS_GRAYFRAME = 0x8;
inline constexpr DWORD SS_WHITEFRAME = 0x9;
inline constexpr DWORD SS_USERITEM = 0xA;
inline constexpr DWORD SS_SIMPLE = 0xB;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0xC;
inline constexpr DWORD SS_OWNERDRAW = 0xD;
inline constexpr DWORD SS_BITMAP = 0xE;
inline constexpr DWORD SS_ENHMETAFILE = 0xF;
inline constexpr DWORD SS_ETCHEDHORZ = 0x10;
inline constexpr DWORD SS_ETCHEDVERT = 0x11;
inline constexpr DWORD SS_ETCHEDFRAME = 0x12;
inline constexpr DWORD SS_TYPEMASK = 0x1F;
inline constexpr DWORD SS_REALSIZECONTROL = 0x40;
inline constexpr DWORD SS_NOPREFIX = 0x80;
inline constexpr DWORD SS_NOTIFY = 0x100;
inline constexpr DWORD SS_CENTERIMAGE = 0x200;
inline constexpr DWORD SS_RIGHTJUST = 0x400;
inline constexpr DWORD SS_REALSIZEIMAGE = 0x800;
inline constexpr DWORD SS_SUNKEN = 0x1000;
inline constexpr DWORD SS_EDITCONTROL = 0x2000;
inline constexpr DWORD SS_ENDELLIPSIS = 0x4000;
inline constexpr DWORD SS_PATHELLIPSIS = 0x8000;
inline constexpr DWORD SS_WORDELLIPSIS = 0xC000;
inline constexpr DWORD SS_ELLIPSISMASK = 0xC000;

enum : UINT {
  STM_SETICON = 0x0170,
  STM_GETICON = 0x0171,
  STM_SETIMAGE = 0x0172,
  STM_GETIMAGE = 0x0173,
};

enum : WORD {
  STN_CLICKED = 0,
  STN_DBLCLK = 1,
  STN_ENABLE = 2,
  STN_DISABLE = 3,
};

// The class's procedure (registered as "Static" and atom 0x82).
LRESULT StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::ui
