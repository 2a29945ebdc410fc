// The progress bar: range, position and step, painted as classic blocks or one smooth bar.

#include "platform/ui/controls/Progress.h"

#include <algorithm>

#include "platform/ui/controls/ControlBase.h"

namespace platform::ui {
namespace {

using controls::ControlState;

// CLR_DEFAULT: the system colour.
constexpr COLORREF kDefaultColour = 0xFF000000;

// Starts as range 0 to 100, position 0, step 10. SetPos and SetRange are what change pos, both
// through ProgressClamp, so it stays inside the range.
struct ProgressState : ControlState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  COLORREF barColour = kDefaultColour;
  COLORREF backColour = kDefaultColour;
};

// Wide sums: a range may span all of int.
int ProgressClamp(const ProgressState& s, int64_t pos) {
  // The upper bound is raised to low when high is smaller, because std::clamp needs ordered
  // bounds. A range of 10 to 5 thus pins the position to 10.
  return int(std::clamp<int64_t>(pos, s.low, std::max(s.low, s.high)));
}

// Takes 64 bits so that PBM_DELTAPOS and PBM_STEPIT can pass an unclamped sum without overflow. An
// unchanged position causes no repaint.
LRESULT SetPos(ProgressState& s, int64_t pos) {
  int previous = s.pos;
  s.pos = ProgressClamp(s, pos);
  if (s.pos != previous) controls::Redraw(s.hwnd);
  return previous;
}

LRESULT SetRange(ProgressState& s, int low, int high) {
  // The old limits come back packed as two 16-bit words, so 0 to 100 gives 0x00640000; limits
  // wider than 16 bits lose their upper half here, and PBM_GETRANGE reports them whole.
  LRESULT previous = MAKELRESULT(WORD(s.low), WORD(s.high));
  s.low = low;
  s.high = high;
  // Must follow the new limits, since ProgressClamp reads them from the state.
  s.pos = ProgressClamp(s, s.pos);
  controls::Redraw(s.hwnd);
  return previous;
}

// Sets *made only when a brush was created; the caller then owns it and deletes it. Shared system
// brushes leave *made null.
HBRUSH Brush(COLORREF colour, int sysColour, HBRUSH* made) {
  if (colour == kDefaultColour) return GetSysColorBrush(sysColour);
  *made = CreateSolidBrush(colour);
  return *made;
}

void ProgressPaint(ControlState& state, HDC dc) {
  // The downcast holds because ProgressHandle passes this painter together with a ProgressState.
  auto& s = static_cast<ProgressState&>(state);
  DWORD style = controls::StyleOf(s.hwnd);
  RECT rect = controls::ClientRect(s.hwnd);
  controls::DrawControlBorder(s.hwnd, dc, &rect);
  // The classic bar sits in a thin sunken frame of its own.
  DrawEdge(dc, &rect, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  HBRUSH madeBack = nullptr;
  HBRUSH madeBar = nullptr;
  FillRect(dc, &rect, Brush(s.backColour, COLOR_3DFACE, &madeBack));
  HBRUSH bar = Brush(s.barColour, COLOR_HIGHLIGHT, &madeBar);
  InflateRect(&rect, -1, -1);
  bool vertical = (style & PBS_VERTICAL) != 0;
  int length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  int across = vertical ? rect.right - rect.left : rect.bottom - rect.top;
  int64_t span = int64_t(s.high) - s.low;
  // The filled length in pixels, rounded down: 198 pixels at position 25 of 0 to 100 give 49. An
  // empty or inverted range fills nothing and avoids a division by zero.
  int filled = span > 0 ? int(int64_t(length) * (int64_t(s.pos) - s.low) / span) : 0;
  if (style & PBS_SMOOTH) {
    RECT part = vertical ? RECT{rect.left, rect.bottom - filled, rect.right, rect.bottom}
                         : RECT{rect.left, rect.top, rect.left + filled, rect.bottom};
    FillRect(dc, &part, bar);
  } else {
    int block = std::max(2, across * 2 / 3);
    constexpr int kGap = 2;
    // Blocks are drawn whole once their start lies inside the filled length. With across 15 a
    // block is 10 wide and they start every 12 pixels, so 49 filled pixels show five, the last
    // from 48 to 58. Only the end of the bar cuts one short.
    for (int at = 0; at < filled; at += block + kGap) {
      int end = std::min(at + block, length);
      RECT part = vertical ? RECT{rect.left, rect.bottom - end, rect.right, rect.bottom - at}
                           : RECT{rect.left + at, rect.top, rect.left + end, rect.bottom};
      FillRect(dc, &part, bar);
    }
  }
  // Deleted after the last FillRect, as bar may be the same handle as madeBar.
  if (madeBack != nullptr) DeleteObject(madeBack);
  if (madeBar != nullptr) DeleteObject(madeBar);
}

LRESULT ProgressHandle(ProgressState& s, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = s.hwnd;
  switch (message) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      controls::PaintMessage(s, message, wParam, ProgressPaint);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased; ProgressPaint fills it itself, which avoids flicker.
      return 1;
    case WM_SETFONT:
      return controls::SetFontMessage(s, wParam, lParam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(controls::FontOf(s));
    case WM_ENABLE:
    case WM_SIZE:
      controls::Redraw(window);
      return 0;
    case PBM_SETRANGE:
      // Both limits are unsigned 16-bit words here; negative or larger ones need PBM_SETRANGE32.
      return SetRange(s, LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
    case PBM_SETRANGE32:
      return SetRange(s, int(wParam), int(lParam));
    case PBM_GETRANGE: {
      auto* range = reinterpret_cast<PBRANGE*>(lParam);
      if (range != nullptr) {
        range->iLow = s.low;
        range->iHigh = s.high;
      }
      // A nonzero wParam asks for the low limit, zero for the high one. This works without a
      // PBRANGE too.
      return wParam ? s.low : s.high;
    }
    case PBM_SETPOS:
      return SetPos(s, int(wParam));
    case PBM_GETPOS:
      return s.pos;
    case PBM_DELTAPOS:
      return SetPos(s, int64_t(s.pos) + int(wParam));
    case PBM_SETSTEP: {
      int previous = s.step;
      s.step = int(wParam);
      return previous;
    }
    case PBM_STEPIT: {
      int previous = s.pos;
      int64_t next = int64_t(s.pos) + s.step;
      int64_t span = int64_t(s.high) - s.low;
      // Wraps by the span and keeps the overshoot: in 0 to 100, 95 plus 10 becomes 5, and 5 minus
      // 10 becomes 95. Adding span before the second remainder corrects the negative result of %.
      // Landing exactly on high is not wrapped, so a full bar can be shown.
      if (span > 0 && (next > s.high || next < s.low)) next = s.low + (((next - s.low) % span) + span) % span;
      SetPos(s, next);
      return previous;
    }
    case PBM_SETBARCOLOR: {
      COLORREF previous = s.barColour;
      s.barColour = COLORREF(lParam);
      controls::Redraw(window);
      return LRESULT(previous);
    }
    case PBM_SETBKCOLOR: {
      COLORREF previous = s.backColour;
      s.backColour = COLORREF(lParam);
      controls::Redraw(window);
      return LRESULT(previous);
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return controls::ControlProc<ProgressState, ProgressHandle>(window, message, wParam, lParam);
}

}  // namespace platform::ui
