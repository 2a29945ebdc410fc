#pragma once
// The progress bar ("msctls_progress32"): a position within a range (0 to 100 unless set), drawn
// as blocks, or as one smooth bar with PBS_SMOOTH, left to right or bottom to top (PBS_VERTICAL),
// in the highlight colour unless PBM_SETBARCOLOR chose another (CLR_DEFAULT, 0xFF000000, for the
// system colours again). Positions are clamped to the range;
// PBM_STEPIT past the end starts again from the start, as comctl32 does.

#include "platform/ui/Window.h"

namespace platform::ui {

inline constexpr const char* PROGRESS_CLASSA = "msctls_progress32";

inline constexpr DWORD PBS_SMOOTH = 0x01;
inline constexpr DWORD PBS_VERTICAL = 0x04;

enum : UINT {
  PBM_SETRANGE = WM_USER + 1,
  PBM_SETPOS = WM_USER + 2,
  PBM_DELTAPOS = WM_USER + 3,
  PBM_SETSTEP = WM_USER + 4,
  PBM_STEPIT = WM_USER + 5,
  PBM_SETRANGE32 = WM_USER + 6,
  PBM_GETRANGE = WM_USER + 7,
  PBM_GETPOS = WM_USER + 8,
  PBM_SETBARCOLOR = WM_USER + 9,
  PBM_SETBKCOLOR = 0x2001,  // CCM_SETBKCOLOR
};

struct PBRANGE {
  int iLow = 0;
  int iHigh = 0;
};

// The class's procedure (registered as PROGRESS_CLASSA).
LRESULT ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::ui
