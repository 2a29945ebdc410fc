// The SCROLLBAR class: range and position, the parts under the mouse, repeat, thumb tracking.

#include "platform/ui/controls/ScrollBar.h"

#include <algorithm>

#include "platform/ui/Dialog.h"
#include "platform/ui/controls/ControlBase.h"

namespace platform::ui {
namespace {

using controls::ControlState;

constexpr UINT_PTR kScrollBarRepeatTimer = 1;
// A held arrow or page area waits this long before its second step, then repeats at
// kScrollBarRepeatMs.
constexpr UINT kScrollBarFirstRepeatMs = 400;
constexpr UINT kScrollBarRepeatMs = 50;
constexpr int kMinThumb = 8;

// Listed in order along the axis. On a horizontal bar, Up means left and Down means right.
enum class Part { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// The scroll position and the state of one mouse action. User input does not change pos: it sends
// notifications, and pos moves when SBM_SETPOS, SBM_SETSCROLLINFO or a range change sets it.
// During a thumb drag the shown position is trackPos instead.
struct ScrollBarState : ControlState {
  int min = 0;
  int max = 0;  // a new scroll bar control has an empty range, as Win32's
  UINT page = 0;
  int pos = 0;
  UINT disabledArrows = ESB_ENABLE_BOTH;
  Part pressed = Part::None;
  // False while the button is held but the pointer has left the pressed part; the part then looks
  // released and stops repeating.
  bool pointerOnPart = false;
  bool tracking = false;
  int trackPos = 0;
  int grabOffset = 0;  // where the thumb was taken, from its start
  // Kept from the press and from each move, so that Repeat can test the pointer when only the
  // timer fires.
  POINT lastPoint;
};

bool ScrollBarVertical(const ScrollBarState& s) { return (controls::StyleOf(s.hwnd) & SBS_VERT) != 0; }
// Wide sums: a range may span all of int.
int MaxPos(const ScrollBarState& s) {
  // The last position at which a whole page still fits: 0 to 100 with page 10 ends at 91. Page 0
  // counts like page 1 and allows max itself. The result is at least min, which keeps the bounds
  // in ClampPos ordered.
  return int(std::max<int64_t>(s.min, int64_t(s.max) - std::max<int64_t>(int64_t(s.page) - 1, 0)));
}
int ClampPos(const ScrollBarState& s, int64_t pos) { return int(std::clamp<int64_t>(pos, s.min, MaxPos(s))); }

// The bar's geometry along its axis.
struct ScrollBarLayout {
  int length = 0;  // the whole bar
  int arrow = 0;   // each arrow
  int thumbStart = 0;
  int thumbLength = 0;  // 0: no thumb
};

// Painting, hit testing and dragging share this geometry, so they agree on where each part lies.
// posShown is separate from s.pos because a drag shows trackPos. Example: length 200, across 16,
// range 0 to 99, page 10, position 45 give arrows of 16, a track of 168, a thumb of 16 and a thumb
// start of 92.
ScrollBarLayout ScrollBarLayoutOf(const ScrollBarState& s, int posShown) {
  RECT rect = controls::ClientRect(s.hwnd);
  bool vertical = ScrollBarVertical(s);
  ScrollBarLayout l;
  l.length = vertical ? rect.bottom : rect.right;
  int across = vertical ? rect.right : rect.bottom;
  // Arrows are square until the bar is too short for two; then they split its length.
  l.arrow = std::min(across, l.length / 2);
  int track = l.length - 2 * l.arrow;
  int64_t range = int64_t(s.max) - s.min + 1;
  bool enabled = IsWindowEnabled(s.hwnd) && s.disabledArrows != ESB_DISABLE_BOTH && s.max > s.min;
  if (!enabled || track <= 0) return l;
  // Without a page size the thumb is square; otherwise its share of the track is the page's share
  // of the range, as in 168 * 10 / 100 = 16.
  int thumb = s.page == 0 ? std::min(across, track) : int(int64_t(track) * s.page / std::max<int64_t>(range, 1));
  thumb = std::max(thumb, std::min(kMinThumb, track));
  // A page that fills the track leaves nothing to scroll, so no thumb is shown.
  if (thumb >= track && s.page != 0) return l;
  if (thumb > track) return l;
  int64_t span = int64_t(MaxPos(s)) - s.min;
  // The thumb travels over track - thumb pixels while the position goes from min to MaxPos: 152 *
  // 45 / 90 = 76, plus the arrow of 16 gives 92.
  int offset = span > 0 ? int(int64_t(track - thumb) * (int64_t(posShown) - s.min) / span) : 0;
  l.thumbStart = l.arrow + std::clamp(offset, 0, track - thumb);
  l.thumbLength = thumb;
  return l;
}

int ScrollBarAlong(const ScrollBarState& s, POINT point) { return ScrollBarVertical(s) ? point.y : point.x; }

// Looks only at the coordinate along the axis, so a held pointer may drift sideways off the bar
// and still count as on its part. In the example of ScrollBarLayoutOf, 0 to 15 is LineUp, 16 to 91
// PageUp, 92 to 107 Thumb, 108 to 183 PageDown and 184 to 199 LineDown.
Part HitTest(const ScrollBarState& s, POINT point) {
  ScrollBarLayout l = ScrollBarLayoutOf(s, s.tracking ? s.trackPos : s.pos);
  int at = ScrollBarAlong(s, point);
  if (at < 0 || at >= l.length) return Part::None;
  if (at < l.arrow) return Part::LineUp;
  if (at >= l.length - l.arrow) return Part::LineDown;
  // With no thumb the track does not react, but the arrows above were already matched.
  if (l.thumbLength == 0) return Part::None;
  if (at < l.thumbStart) return Part::PageUp;
  if (at >= l.thumbStart + l.thumbLength) return Part::PageDown;
  return Part::Thumb;
}

// Callers pass line and page parts; the thumb is handled before they get here, as it has codes of
// its own that carry a position.
WORD CodeOf(Part part) {
  switch (part) {
    case Part::LineUp:
      return SB_LINEUP;
    case Part::PageUp:
      return SB_PAGEUP;
    case Part::PageDown:
      return SB_PAGEDOWN;
    case Part::LineDown:
      return SB_LINEDOWN;
    default:
      return SB_ENDSCROLL;
  }
}

// An empty range or a disabled window disables both arrows; otherwise each has its own bit in
// disabledArrows.
bool ArrowEnabled(const ScrollBarState& s, Part part) {
  if (!IsWindowEnabled(s.hwnd) || s.max <= s.min) return false;
  if (part == Part::LineUp) return !(s.disabledArrows & ESB_DISABLE_LTUP);
  if (part == Part::LineDown) return !(s.disabledArrows & ESB_DISABLE_RTDN);
  return s.disabledArrows != ESB_DISABLE_BOTH;
}

void ScrollBarNotify(ScrollBarState& s, WORD code, int pos = 0) {
  controls::NotifyScroll(s.hwnd, ScrollBarVertical(s), code, pos);
}

// A strip across the full width of the bar, from and to being measured along its axis.
RECT PartRect(const ScrollBarState& s, int from, int to) {
  RECT rect = controls::ClientRect(s.hwnd);
  if (ScrollBarVertical(s)) return RECT{rect.left, from, rect.right, to};
  return RECT{from, rect.top, to, rect.bottom};
}

void ScrollBarPaint(ControlState& state, HDC dc) {
  auto& s = static_cast<ScrollBarState&>(state);
  DWORD style = controls::StyleOf(s.hwnd);
  RECT client = controls::ClientRect(s.hwnd);
  // A size box or grip has no arrows, track or thumb, so a plain face fill is all it gets.
  if (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  HBRUSH brush = controls::ParentBrush(s.hwnd, dc, WM_CTLCOLORSCROLLBAR);
  bool vertical = ScrollBarVertical(s);
  ScrollBarLayout l = ScrollBarLayoutOf(s, s.tracking ? s.trackPos : s.pos);
  RECT up = PartRect(s, 0, l.arrow);
  RECT down = PartRect(s, l.length - l.arrow, l.length);
  auto arrowState = [&](Part part) {
    UINT state = part == Part::LineUp ? (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT)
                                      : (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
    if (!ArrowEnabled(s, part)) state |= DFCS_INACTIVE;
    if (s.pressed == part && s.pointerOnPart) state |= DFCS_PUSHED | DFCS_FLAT;
    return state;
  };
  DrawFrameControl(dc, &up, DFC_SCROLL, arrowState(Part::LineUp));
  DrawFrameControl(dc, &down, DFC_SCROLL, arrowState(Part::LineDown));
  RECT track = PartRect(s, l.arrow, l.length - l.arrow);
  FillRect(dc, &track, brush);
  if (l.thumbLength == 0) return;
  // Darkens the held page area, from the arrow to the thumb, while the pointer is on it. Drawn
  // over the track and before the thumb.
  if (s.pointerOnPart && (s.pressed == Part::PageUp || s.pressed == Part::PageDown)) {
    RECT pressed = s.pressed == Part::PageUp ? PartRect(s, l.arrow, l.thumbStart)
                                             : PartRect(s, l.thumbStart + l.thumbLength, l.length - l.arrow);
    FillRect(dc, &pressed, GetSysColorBrush(COLOR_3DDKSHADOW));
  }
  RECT thumb = PartRect(s, l.thumbStart, l.thumbStart + l.thumbLength);
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

int PosFromThumbStart(const ScrollBarState& s, int thumbStart) {
  ScrollBarLayout l = ScrollBarLayoutOf(s, s.pos);
  int track = l.length - 2 * l.arrow - l.thumbLength;
  if (track <= 0) return s.min;
  // A pointer dragged past either end stays at min or MaxPos.
  int64_t offset = std::clamp(thumbStart - l.arrow, 0, track);
  int64_t span = int64_t(MaxPos(s)) - s.min;
  // Adding half the travel rounds to the nearest position. With travel 152 and span 90, a thumb
  // start of 92 gives (76 * 90 + 76) / 152 = 45, the position it was drawn for.
  return ClampPos(s, s.min + (offset * span + track / 2) / track);
}

// One step of a held arrow or page area: again while the pointer stays on it.
void Repeat(ScrollBarState& s) {
  if (s.pressed == Part::None || s.pressed == Part::Thumb) return;
  // Tested afresh on each tick because the thumb may have moved under a still pointer. Paging
  // therefore stops once the thumb reaches it.
  bool on = HitTest(s, s.lastPoint) == s.pressed;
  if (on != s.pointerOnPart) {
    s.pointerOnPart = on;
    controls::Redraw(s.hwnd);
  }
  if (on) ScrollBarNotify(s, CodeOf(s.pressed));
}

// Ends a press on button release or loss of capture. Notifications go out in a fixed order:
// SB_THUMBPOSITION for a drag, then SB_ENDSCROLL.
void EndAction(ScrollBarState& s) {
  HWND window = s.hwnd;
  Part pressed = s.pressed;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler checks
  // pressed and would otherwise end the action a second time.
  s.pressed = Part::None;
  s.pointerOnPart = false;
  KillTimer(window, kScrollBarRepeatTimer);
  if (GetCapture() == window) ReleaseCapture();
  if (pressed == Part::Thumb && s.tracking) {
    s.tracking = false;
    ScrollBarNotify(s, SB_THUMBPOSITION, s.trackPos);
  }
  s.tracking = false;
  if (pressed != Part::None && IsWindow(window)) ScrollBarNotify(s, SB_ENDSCROLL);
  // The thumb is drawn at s.pos again, so it jumps back if nobody stored the dragged position. The
  // window is checked because a notification may have destroyed it.
  if (IsWindow(window)) controls::Redraw(window);
}

LRESULT ScrollBarMouseDown(ScrollBarState& s, POINT point) {
  HWND window = s.hwnd;
  Part part = HitTest(s, point);
  if (part == Part::None) return 0;
  if ((part == Part::LineUp || part == Part::LineDown) && !ArrowEnabled(s, part)) return 0;
  if (controls::StyleOf(window) & WS_TABSTOP) SetFocus(window);
  // Moving the focus runs other windows' handlers, which may destroy this one.
  if (!IsWindow(window)) return 0;
  SetCapture(window);
  s.pressed = part;
  s.pointerOnPart = true;
  s.lastPoint = point;
  if (part == Part::Thumb) {
    ScrollBarLayout l = ScrollBarLayoutOf(s, s.pos);
    s.tracking = true;
    s.trackPos = s.pos;
    // Remembers where the thumb was gripped so that it does not jump to the pointer. A press at 97
    // on a thumb starting at 92 stores 5; moving to 107 then puts the thumb start at 102, which is
    // position 51.
    s.grabOffset = ScrollBarAlong(s, point) - l.thumbStart;
    controls::Redraw(window);
    return 0;
  }
  controls::Redraw(window);
  ScrollBarNotify(s, CodeOf(part));
  // The first step was sent just above. The timer starts only if that notification left the window
  // alive and the same part pressed.
  if (IsWindow(window) && s.pressed == part) SetTimer(window, kScrollBarRepeatTimer, kScrollBarFirstRepeatMs, nullptr);
  return 0;
}

LRESULT MouseMove(ScrollBarState& s, POINT point) {
  s.lastPoint = point;
  if (s.pressed == Part::None) return 0;
  if (s.pressed == Part::Thumb) {
    int pos = PosFromThumbStart(s, ScrollBarAlong(s, point) - s.grabOffset);
    // Several pixels can map to one position, so SB_THUMBTRACK is sent only on a real change.
    // trackPos is stored first, letting the receiver read it through SBM_GETSCROLLINFO.
    if (pos != s.trackPos) {
      s.trackPos = pos;
      controls::Redraw(s.hwnd);
      ScrollBarNotify(s, SB_THUMBTRACK, pos);
    }
    return 0;
  }
  bool on = HitTest(s, point) == s.pressed;
  // Leaving the part changes its look but keeps the timer and the capture, so repeating resumes
  // when the pointer returns.
  if (on != s.pointerOnPart) {
    s.pointerOnPart = on;
    controls::Redraw(s.hwnd);
  }
  return 0;
}

// Keys of both axes work whatever the bar's direction. Each handled key sends its code and then
// SB_ENDSCROLL, and leaves the position to the receiver.
LRESULT ScrollBarKeyDown(ScrollBarState& s, WPARAM vk) {
  WORD code = 0;
  switch (vk) {
    case VK_UP:
    case VK_LEFT:
      code = SB_LINEUP;
      break;
    case VK_DOWN:
    case VK_RIGHT:
      code = SB_LINEDOWN;
      break;
    case VK_PRIOR:
      code = SB_PAGEUP;
      break;
    case VK_NEXT:
      code = SB_PAGEDOWN;
      break;
    case VK_HOME:
      code = SB_TOP;
      break;
    case VK_END:
      code = SB_BOTTOM;
      break;
    default:
      return DefWindowProcA(s.hwnd, WM_KEYDOWN, vk, 0);
  }
  HWND window = s.hwnd;
  ScrollBarNotify(s, code);
  if (IsWindow(window)) ScrollBarNotify(s, SB_ENDSCROLL);
  return 0;
}

// Applies the fields named in fMask, keeps the others and returns the resulting position. Range
// comes first, then page, then position, since each limits the next.
int SetInfo(ScrollBarState& s, const SCROLLINFO& info, bool redraw) {
  if (info.fMask & SIF_RANGE) {
    s.min = info.nMin;
    s.max = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE) s.page = info.nPage;
  // A page is never larger than the range, whichever of the two changed.
  s.page = UINT(std::min<int64_t>(s.page, int64_t(s.max) - s.min + 1));
  if (info.fMask & SIF_POS) s.pos = info.nPos;
  // Clamped even without SIF_POS, as a new range or page can leave the old position outside: at 95
  // in 0 to 99, setting page 10 moves it to 90.
  s.pos = ClampPos(s, s.pos);
  if (redraw) controls::Redraw(s.hwnd);
  return s.pos;
}

LRESULT ScrollBarHandle(ScrollBarState& s, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = s.hwnd;
  switch (message) {
    case WM_GETDLGCODE:
      // Asks the dialog manager to pass arrow keys on instead of moving the focus with them.
      return DLGC_WANTARROWS;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      controls::PaintMessage(s, message, wParam, ScrollBarPaint);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      return controls::SetFontMessage(s, wParam, lParam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(controls::FontOf(s));
    case WM_ENABLE:
    case WM_SIZE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      controls::Redraw(window);
      return 0;
    case WM_LBUTTONDOWN:
    // The second press of a double click counts as a normal press, so fast clicking loses no
    // steps.
    case WM_LBUTTONDBLCLK:
      return ScrollBarMouseDown(s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_MOUSEMOVE:
      return MouseMove(s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_LBUTTONUP:
      if (s.pressed != Part::None) EndAction(s);
      return 0;
    case WM_CAPTURECHANGED:
      // lParam is the window gaining the capture. If another one takes it, the press ends as on a
      // button release.
      if (s.pressed != Part::None && reinterpret_cast<HWND>(lParam) != window) EndAction(s);
      return 0;
    case WM_TIMER:
      if (wParam == kScrollBarRepeatTimer) {
        // Replaces the longer first delay under the same timer id. Done before Repeat, so that an
        // EndAction caused by its notification can kill the timer for good.
        SetTimer(window, kScrollBarRepeatTimer, kScrollBarRepeatMs, nullptr);
        Repeat(s);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      return ScrollBarKeyDown(s, wParam);
    case SBM_SETPOS: {
      int previous = s.pos;
      s.pos = ClampPos(s, int(wParam));
      if (lParam) controls::Redraw(window);
      // Returns the old position, while SBM_SETSCROLLINFO returns the new one.
      return previous;
    }
    case SBM_GETPOS:
      return s.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int previous = s.pos;
      SCROLLINFO info;
      // With only SIF_RANGE set, SetInfo reads just nMin and nMax; the page and position are still
      // fitted to the new range.
      info.fMask = SIF_RANGE;
      info.nMin = int(wParam);
      info.nMax = int(lParam);
      SetInfo(s, info, message == SBM_SETRANGEREDRAW);
      return previous;
    }
    case SBM_GETRANGE:
      // Either pointer may be null when the caller wants just one limit.
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = s.min;
      if (lParam != 0) *reinterpret_cast<int*>(lParam) = s.max;
      return 0;
    case SBM_ENABLE_ARROWS: {
      UINT arrows = UINT(wParam) & ESB_DISABLE_BOTH;
      // FALSE_ here means that nothing changed, not that the message failed.
      if (arrows == s.disabledArrows) return FALSE_;
      s.disabledArrows = arrows;
      controls::Redraw(window);
      return TRUE_;
    }
    case SBM_SETSCROLLINFO: {
      auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (info == nullptr) return s.pos;
      return SetInfo(s, *info, wParam != 0);
    }
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
      if (info == nullptr) return FALSE_;
      // The caller chooses the fields through fMask; those not asked for stay untouched.
      if (info->fMask & SIF_RANGE) {
        info->nMin = s.min;
        info->nMax = s.max;
      }
      if (info->fMask & SIF_PAGE) info->nPage = s.page;
      if (info->fMask & SIF_POS) info->nPos = s.pos;
      // Outside a drag the track position is simply the current one.
      if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.trackPos : s.pos;
      return TRUE_;
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Guards the functions below and sets the last error on failure: one code for a live window of
// another class, another for a handle that is no window.
bool IsScrollBar(HWND window) {
  if (controls::IsClass(window, "ScrollBar")) return true;
  SetLastError(IsWindow(window) ? DWORD(ERROR_INVALID_PARAMETER) : ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace

LRESULT ScrollBarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return controls::ControlProc<ScrollBarState, ScrollBarHandle>(window, message, wParam, lParam);
}

// Goes through SendMessageA like the functions below, so direct calls and messages share one path
// in ScrollBarHandle. Returns the clamped position, or 0 on failure, which may also be a valid
// position.
int ScrollBarSetInfo(HWND window, const SCROLLINFO* info, BOOL redraw) {
  if (!IsScrollBar(window) || info == nullptr) return 0;
  return int(SendMessageA(window, SBM_SETSCROLLINFO, WPARAM(redraw), reinterpret_cast<LPARAM>(info)));
}

BOOL ScrollBarGetInfo(HWND window, SCROLLINFO* info) {
  if (!IsScrollBar(window) || info == nullptr) return FALSE_;
  return BOOL(SendMessageA(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
}

int ScrollBarSetPos(HWND window, int pos, BOOL redraw) {
  if (!IsScrollBar(window)) return 0;
  return int(SendMessageA(window, SBM_SETPOS, WPARAM(pos), redraw));
}

int ScrollBarGetPos(HWND window) {
  if (!IsScrollBar(window)) return 0;
  return int(SendMessageA(window, SBM_GETPOS, 0, 0));
}

// Success means the window is a scroll bar; a max below min is accepted and raised to min by
// SetInfo.
BOOL ScrollBarSetRange(HWND window, int min, int max, BOOL redraw) {
  if (!IsScrollBar(window)) return FALSE_;
  SendMessageA(window, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, WPARAM(min), LPARAM(max));
  return TRUE_;
}

BOOL ScrollBarGetRange(HWND window, int* min, int* max) {
  if (!IsScrollBar(window)) return FALSE_;
  SendMessageA(window, SBM_GETRANGE, reinterpret_cast<WPARAM>(min), reinterpret_cast<LPARAM>(max));
  return TRUE_;
}

// Shows or hides the whole control window; its range and position are kept.
BOOL ScrollBarShow(HWND window, BOOL show) {
  if (!IsScrollBar(window)) return FALSE_;
  ShowWindow(window, show ? SW_SHOW : SW_HIDE);
  return TRUE_;
}

// Also returns FALSE_ when the arrows were already in the requested state.
BOOL ScrollBarEnable(HWND window, UINT arrows) {
  if (!IsScrollBar(window)) return FALSE_;
  return BOOL(SendMessageA(window, SBM_ENABLE_ARROWS, arrows, 0));
}

}  // namespace platform::ui
