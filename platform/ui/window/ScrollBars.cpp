// The scroll bar functions: a scroll bar control's calls go to its class; a window's own bars
// (SB_HORZ, SB_VERT) are a range, page and position kept with the window.

#include <algorithm>

#include "platform/ui/window/WindowState.h"

namespace platform::ui {

// The scroll bar control's side, when the controls are part of the library.
[[gnu::weak]] int ScrollBarSetInfo(HWND window, const SCROLLINFO* info, BOOL redraw);
// A weak function with no definition linked in has a null address, so each caller compares the
// address with null before calling.
[[gnu::weak]] BOOL ScrollBarGetInfo(HWND window, SCROLLINFO* info);
[[gnu::weak]] BOOL ScrollBarShow(HWND window, BOOL show);
[[gnu::weak]] BOOL ScrollBarEnable(HWND window, UINT arrows);

namespace {

using window::GetState;
using window::State;
using window::Window;

// The last position at which a full page still fits: range 0..99 with page 10 gives 90. A page of
// 0 or 1 allows the whole range, and the result never drops below nMin.
int MaxPosition(const SCROLLINFO& s) { return std::max(s.nMin, s.nMax - std::max(int(s.nPage) - 1, 0)); }

// The window's own bar; null (last error set) for a bad handle or bar.
SCROLLINFO* OwnBarLocked(State& s, HWND handle, int bar) {
  Window* w = window::FindOrFailLocked(s, handle);
  if (!w) return nullptr;
  if (bar != SB_HORZ && bar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // SB_HORZ is 0 and SB_VERT is 1, so the bar serves as the index. The pointer leads into the
  // window's own state and is good only while the caller holds the lock.
  return &w->bars[bar];
}

}  // namespace

int SetScrollInfo(HWND handle, int bar, const SCROLLINFO* info, BOOL redraw) {
  return window::GuardCall<int>(0, [&]() -> int {
    if (!info) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Handled before the lock is taken, since the control's code runs here and not the window's
    // own bars.
    if (bar == SB_CTL) {
      if (!IsWindow(handle) || &ScrollBarSetInfo == nullptr) return 0;
      return ScrollBarSetInfo(handle, info, redraw);
    }
    State& s = GetState();
    std::lock_guard g(s.lock);
    SCROLLINFO* own = OwnBarLocked(s, handle, bar);
    if (!own) return 0;
    if (info->fMask & SIF_RANGE) {
      own->nMin = info->nMin;
      // A reversed range shrinks to a single position: 10 to 5 is stored as 10 to 10.
      own->nMax = std::max(info->nMin, info->nMax);
    }
    // Limited to the number of positions, 100 for the range 0..99. It is measured against the
    // range just stored, so the range must be set first.
    if (info->fMask & SIF_PAGE) own->nPage = std::min<UINT>(info->nPage, UINT(own->nMax - own->nMin + 1));
    if (info->fMask & SIF_POS) own->nPos = info->nPos;
    // Done even when no position was given, because a new range or page can leave the old one
    // outside: at 90 in 0..99, growing the page from 10 to 20 moves it to 80.
    own->nPos = std::clamp(own->nPos, own->nMin, MaxPosition(*own));
    return own->nPos;
  });
}

BOOL GetScrollInfo(HWND handle, int bar, SCROLLINFO* info) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (!info) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE_;
    }
    if (bar == SB_CTL) {
      if (!IsWindow(handle) || &ScrollBarGetInfo == nullptr) return FALSE_;
      return ScrollBarGetInfo(handle, info);
    }
    State& s = GetState();
    std::lock_guard g(s.lock);
    const SCROLLINFO* own = OwnBarLocked(s, handle, bar);
    if (!own) return FALSE_;
    if (info->fMask & SIF_RANGE) {
      info->nMin = own->nMin;
      info->nMax = own->nMax;
    }
    if (info->fMask & SIF_PAGE) info->nPage = own->nPage;
    if (info->fMask & SIF_POS) info->nPos = own->nPos;
    // A window's own bars keep no separate drag position, so the current one is given.
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = own->nPos;
    return TRUE_;
  });
}

int SetScrollPos(HWND handle, int bar, int pos, BOOL redraw) {
  return window::GuardCall<int>(0, [&]() -> int {
    SCROLLINFO old;
    old.fMask = SIF_POS;
    // Read before the change, since the previous position is what gets returned. A 0 can mean
    // failure as well as position 0.
    if (!GetScrollInfo(handle, bar, &old)) return 0;
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(handle, bar, &info, redraw);
    return old.nPos;
  });
}

int GetScrollPos(HWND handle, int bar) {
  return window::GuardCall<int>(0, [&]() -> int {
    SCROLLINFO info;
    info.fMask = SIF_POS;
    return GetScrollInfo(handle, bar, &info) ? info.nPos : 0;
  });
}

BOOL SetScrollRange(HWND handle, int bar, int min, int max, BOOL redraw) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = min;
    info.nMax = max;
    if (bar != SB_CTL && !IsWindow(handle)) return FALSE_;
    // The page stays as it is unless the new range is too short for it to fit the stored limits on
    // a later page change; the position is pulled into the new range at once.
    SetScrollInfo(handle, bar, &info, redraw);
    // SetScrollInfo returns a position, where 0 is a valid answer, so success is judged by the
    // handle instead.
    return IsWindow(handle);
  });
}

BOOL GetScrollRange(HWND handle, int bar, int* min, int* max) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    if (!GetScrollInfo(handle, bar, &info)) return FALSE_;
    // Either pointer may be null when the caller wants just one end of the range.
    if (min) *min = info.nMin;
    if (max) *max = info.nMax;
    return TRUE_;
  });
}

BOOL ShowScrollBar(HWND handle, int bar, BOOL show) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (bar == SB_CTL) {
      if (!IsWindow(handle) || &ScrollBarShow == nullptr) return FALSE_;
      return ScrollBarShow(handle, show);
    }
    return IsWindow(handle);
  });
}

BOOL EnableScrollBar(HWND handle, UINT bar, UINT arrows) {
  return window::GuardCall<BOOL>(FALSE_, [&]() -> BOOL {
    if (bar == UINT(SB_CTL)) {
      if (!IsWindow(handle) || &ScrollBarEnable == nullptr) return FALSE_;
      return ScrollBarEnable(handle, arrows);
    }
    return IsWindow(handle);
  });
}

}  // namespace platform::ui
