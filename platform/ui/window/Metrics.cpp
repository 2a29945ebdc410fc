// System metrics of the classic look at 96 dpi, and the work area.

#include "platform/ui/Backend.h"
#include "platform/ui/window/WindowState.h"

namespace platform::ui {

namespace {

// Answers questions about sizes on the screen. Fixed sizes come from a constant table, while those
// that depend on the screen or work area are computed from the backend's rectangles on each call.
// The table is searched first, so an index listed there never reaches the computed cases.
// NonClient.cpp builds its frame from these values, so changing one moves both the drawing and the
// hit testing.
struct Metric {
  int index;
  int value;
};
// The fixed ones; the screen's come from the backend.
constexpr Metric kMetrics[] = {
    {.index = SM_CXVSCROLL, .value = 16},    {.index = SM_CYHSCROLL, .value = 16},
    {.index = SM_CYCAPTION, .value = 19},    {.index = SM_CXBORDER, .value = 1},
    {.index = SM_CYBORDER, .value = 1},      {.index = SM_CXDLGFRAME, .value = 3},
    {.index = SM_CYDLGFRAME, .value = 3},    {.index = SM_CYVTHUMB, .value = 16},
    {.index = SM_CXHTHUMB, .value = 16},     {.index = SM_CXICON, .value = 32},
    {.index = SM_CYICON, .value = 32},       {.index = SM_CXCURSOR, .value = 32},
    {.index = SM_CYCURSOR, .value = 32},     {.index = SM_CYMENU, .value = 19},
    {.index = SM_CYVSCROLL, .value = 16},    {.index = SM_CXHSCROLL, .value = 16},
    {.index = SM_CXMIN, .value = 112},       {.index = SM_CYMIN, .value = 27},
    {.index = SM_CXSIZE, .value = 18},       {.index = SM_CYSIZE, .value = 18},
    {.index = SM_CXFRAME, .value = 4},       {.index = SM_CYFRAME, .value = 4},
    {.index = SM_CXDOUBLECLK, .value = 4},   {.index = SM_CYDOUBLECLK, .value = 4},
    {.index = SM_CXEDGE, .value = 2},        {.index = SM_CYEDGE, .value = 2},
    {.index = SM_CXSMICON, .value = 16},     {.index = SM_CYSMICON, .value = 16},
    {.index = SM_CYSMCAPTION, .value = 15},  {.index = SM_CXDRAG, .value = 4},
    {.index = SM_CYDRAG, .value = 4},        {.index = SM_CXFOCUSBORDER, .value = 1},
    {.index = SM_CYFOCUSBORDER, .value = 1}, {.index = SM_CMONITORS, .value = 1},
};

}  // namespace

int GetSystemMetrics(int index) {
  return window::GuardCall<int>(0, [&]() -> int {
    for (const auto& m : kMetrics) {
      if (m.index == index) return m.value;
    }
    const RECT screen = Backend().ScreenRect();
    const RECT work = Backend().WorkArea();
    // The same 4 as SM_CXFRAME and SM_CYFRAME in the table; keep them equal.
    const int frame = 4;
    switch (index) {
      case SM_CXSCREEN:
      // One monitor is reported, so the virtual screen is the same as the screen.
      case SM_CXVIRTUALSCREEN: return screen.right - screen.left;
      case SM_CYSCREEN:
      case SM_CYVIRTUALSCREEN: return screen.bottom - screen.top;
      case SM_XVIRTUALSCREEN: return screen.left;
      case SM_YVIRTUALSCREEN: return screen.top;
      case SM_CXFULLSCREEN: return work.right - work.left;
      // The 19 is the caption height, SM_CYCAPTION in the table. A work area 1000 high leaves 981.
      case SM_CYFULLSCREEN: return work.bottom - work.top - 19;
      // A maximized window hangs its frame over each edge of the work area: a width of 1000 gives
      // 1000 + 2 * 4 = 1008.
      case SM_CXMAXIMIZED: return work.right - work.left + 2 * frame;
      case SM_CYMAXIMIZED: return work.bottom - work.top + 2 * frame;
      // An unknown index gives 0 and sets no error, so a caller cannot tell it from a size that is
      // really 0.
      default: return 0;
    }
  });
}

BOOL SystemParametersInfoA(UINT action, UINT, void* out, UINT) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    // The work area is the only query answered. The caller's buffer must hold a whole RECT, as its
    // size is not checked.
    if (action != SPI_GETWORKAREA || !out) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    *static_cast<RECT*>(out) = Backend().WorkArea();
    return TRUE_;
  });
}

}  // namespace platform::ui
