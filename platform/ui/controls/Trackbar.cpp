// The trackbar: range, position and tick marks, the thumb under keys and mouse, classic painting.

#include "platform/ui/controls/Trackbar.h"

#include <algorithm>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/controls/ControlBase.h"

namespace platform::ui {
namespace {

using controls::ControlState;

// Each message changes a TrackbarState, and everything visible is worked out from it afresh:
// TrackbarLayoutOf turns the client size and style into a layout, and PixelOf and PosOfPixel
// convert between positions and pixels on it. Painting, hit testing and the rectangle queries
// share that layout, so they agree on where the thumb is. User input goes through StepTo for keys
// and MoveTo for the mouse, which store the position, redraw and then notify the parent. Program
// messages write the state directly, and range changes pass through RangeChanged so that the
// position, page size and tick marks follow. A mouse press holds the capture until TrackbarMouseUp
// ends it.
constexpr UINT_PTR kTrackbarRepeatTimer = 1;
constexpr UINT kTrackbarFirstRepeatMs = 400;
constexpr UINT kTrackbarRepeatMs = 100;
constexpr int kThumbWidth = 11;  // along the channel
constexpr int kDefaultThumbLength = 21;
constexpr int kTicLength = 3;
// Past this many automatic marks, RebuildAutoTics keeps a rule instead of a list, so a range
// spanning all of LONG doesn't allocate billions of entries.
constexpr int64_t kMaxListedTics = 65536;

struct TrackbarState : ControlState {
  LONG min = 0;
  LONG max = 100;
  LONG pos = 0;
  LONG lineSize = 1;
  LONG pageSize = 20;
  // Set once TBM_SETPAGESIZE arrives; from then on RangeChanged no longer derives the page size
  // from the range.
  bool pageSizeSet = false;
  // Zero means no automatic marks; RebuildAutoTics tests for it before dividing.
  UINT ticFrequency = 1;
  // Negative positions are stored wrapped to DWORD, so the order is that of the values read back
  // as LONG. The two end marks are not listed here.
  std::vector<DWORD> tics;  // the tick marks between the ends, ascending
  // Automatic tick marks too many to list (a wide range at a small frequency) are kept as a rule:
  // `ruleCount` marks every `ticFrequency` from the start of the range.
  int64_t ruleCount = 0;
  LONG selStart = 0;
  LONG selEnd = 0;
  int thumbLength = kDefaultThumbLength;
  HWND buddyLeft = nullptr;
  HWND buddyRight = nullptr;
  bool focused = false;
  bool dragging = false;
  // Pixels from the thumb's centre to the point where it was grabbed, along the axis.
  int grabOffset = 0;
  WORD pageCode = 0;  // the channel held: TB_PAGEUP or TB_PAGEDOWN, 0 for none
  // The latest mouse position, in client coordinates; the repeat timer pages toward it.
  POINT lastPoint;
};

DWORD TrackbarStyle(const TrackbarState& s) { return controls::StyleOf(s.hwnd); }
bool TrackbarVertical(const TrackbarState& s) { return (TrackbarStyle(s) & TBS_VERT) != 0; }
// Wide sums: a range may span all of LONG, and steps may be any size.
LONG TrackbarClamp(const TrackbarState& s, int64_t pos) {
  // std::clamp needs its bounds in order, so an inverted range collapses to its minimum: with min
  // 10 and max 5 every position becomes 10.
  return LONG(std::clamp<int64_t>(pos, s.min, std::max(s.min, s.max)));
}

// Without TBS_AUTOTICKS the list belongs to the program and is left alone. With it, the old marks
// go, including those added by TBM_SETTIC.
void RebuildAutoTics(TrackbarState& s) {
  if (!(TrackbarStyle(s) & TBS_AUTOTICKS)) return;
  s.tics.clear();
  s.ruleCount = 0;
  if (s.ticFrequency == 0 || s.max <= s.min) return;
  // Counts the marks strictly between the ends: 0..100 at frequency 10 gives 99 / 10 = 9, the
  // marks 10 to 90. The -1 keeps a mark that would fall on the maximum out of the count.
  int64_t count = (int64_t(s.max) - s.min - 1) / s.ticFrequency;
  if (count > kMaxListedTics) {
    s.ruleCount = count;
    return;
  }
  for (int64_t tic = int64_t(s.min) + s.ticFrequency; tic < s.max; tic += s.ticFrequency) s.tics.push_back(DWORD(tic));
}

int64_t TicCount(const TrackbarState& s) { return s.ruleCount > 0 ? s.ruleCount : int64_t(s.tics.size()); }
// The index must be below TicCount. Index 0 is the first mark after the start, hence index + 1 in
// the rule: min -5 at frequency 10 gives 5.
LONG TicAt(const TrackbarState& s, int64_t index) {
  if (s.ruleCount > 0) return LONG(int64_t(s.min) + (index + 1) * int64_t(s.ticFrequency));
  return LONG(s.tics[size_t(index)]);
}

// Run after either end changes, and copes with the range being inverted between two messages. From
// 0..100 at position 50, setting the minimum to 200 moves the position to 200 and the derived page
// size to 1; setting the maximum to 300 then leaves the position at 200 and makes the page size
// 100 / 5 = 20.
void RangeChanged(TrackbarState& s, bool redraw) {
  s.pos = TrackbarClamp(s, s.pos);
  if (!s.pageSizeSet) s.pageSize = LONG(std::max<int64_t>(1, (int64_t(s.max) - s.min) / 5));
  RebuildAutoTics(s);
  if (redraw) controls::Redraw(s.hwnd);
}

// The geometry: the channel and where the thumb sits across it.
struct TrackbarLayout {
  RECT channel;  // the channel's rectangle
  int from = 0;  // the thumb centre's travel along the axis
  int to = 0;
  int thumbTop = 0;  // across the axis
  int thumbLength = 0;
};

TrackbarLayout TrackbarLayoutOf(const TrackbarState& s) {
  RECT client = controls::ClientRect(s.hwnd);
  bool vertical = TrackbarVertical(s);
  DWORD style = TrackbarStyle(s);
  int along = vertical ? client.bottom : client.right;
  int across = vertical ? client.right : client.bottom;
  TrackbarLayout l;
  // A shallow window shortens the thumb, 12 pixels for a depth of 20, without changing the stored
  // length.
  l.thumbLength = std::min(s.thumbLength, std::max(across - 8, 6));
  // Marks before the thumb need room: with them it starts at 8 and the marks cover 3 to 5, leaving
  // two pixels between.
  l.thumbTop = (style & (TBS_TOP | TBS_BOTH)) && !(style & TBS_NOTICKS) ? kTicLength + 5 : 4;
  // The travel is inset by half a thumb plus a margin, so the thumb stays inside the window at
  // both ends. For a length of 200 the centre runs from 8 to 191 and the thumb spans 3 to 197,
  // three pixels clear on each side. A window too short for that gets an empty travel, with both
  // ends at the same pixel.
  l.from = kThumbWidth / 2 + 3;
  l.to = std::max(l.from, along - kThumbWidth / 2 - 4);
  int centre = l.thumbTop + l.thumbLength / 2;
  if (vertical) {
    // The + 1 takes in the last pixel of travel, since a RECT excludes its right and bottom edges.
    l.channel = RECT{centre - 2, l.from, centre + 2, l.to + 1};
  } else {
    l.channel = RECT{l.from, centre - 2, l.to + 1, centre + 2};
  }
  return l;
}

// Scales in 64 bits, because a full LONG range times the pixel travel overflows 32. With travel 8
// to 191 and range 0..100, position 50 lands on 8 + 183 * 50 / 100 = 99. An empty range puts every
// position at the start, which also avoids dividing by zero.
int PixelOf(const TrackbarState& s, const TrackbarLayout& l, LONG pos) {
  if (s.max <= s.min) return l.from;
  return l.from + int(int64_t(l.to - l.from) * (int64_t(TrackbarClamp(s, pos)) - s.min) / (int64_t(s.max) - s.min));
}

LONG PosOfPixel(const TrackbarState& s, const TrackbarLayout& l, int pixel) {
  if (l.to <= l.from || s.max <= s.min) return s.min;
  int64_t span = int64_t(s.max) - s.min;
  // A drag beyond either end of the travel counts as the end itself.
  int64_t offset = std::clamp(pixel - l.from, 0, l.to - l.from);
  // Adding half the divisor rounds to the nearest position, making up for PixelOf rounding down:
  // pixel 99 on a travel of 8 to 191 gives (91 * 100 + 91) / 183 = 50, where plain division would
  // give 49.
  return TrackbarClamp(s, s.min + (offset * span + (l.to - l.from) / 2) / (l.to - l.from));
}

RECT ThumbRect(const TrackbarState& s, const TrackbarLayout& l) {
  int centre = PixelOf(s, l, s.pos);
  int start = centre - kThumbWidth / 2;
  if (TrackbarVertical(s)) return RECT{l.thumbTop, start, l.thumbTop + l.thumbLength, start + kThumbWidth};
  return RECT{start, l.thumbTop, start + kThumbWidth, l.thumbTop + l.thumbLength};
}

void TrackbarNotify(TrackbarState& s, WORD code, LONG pos = 0) {
  controls::NotifyScroll(s.hwnd, TrackbarVertical(s), code, int(pos));
}

// Moves by a user action; the parent hears of it when the position changed.
void MoveTo(TrackbarState& s, int64_t wanted, WORD code) {
  LONG pos = TrackbarClamp(s, wanted);
  // During a drag, many mouse moves map to the same position; those neither redraw nor notify.
  if (pos == s.pos) return;
  // The position is stored before the parent is told, so a handler that asks TBM_GETPOS gets the
  // new value.
  s.pos = pos;
  controls::Redraw(s.hwnd);
  TrackbarNotify(s, code, (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? pos : 0);
}

// A step by a key: as comctl32 does, the parent hears of it unless the thumb already stood at the
// end it steps toward, even when the step (a page size of 0) leaves the thumb where it is, so that
// a parent that pages by itself sees every press.
void StepTo(TrackbarState& s, int64_t wanted, WORD code) {
  // The code settles the direction when the step is 0: with page size 0 at position 50, Page Up
  // asks for 50 again, yet counts as toward the minimum.
  const bool towardMin = wanted < s.pos || code == TB_LINEUP || code == TB_PAGEUP || code == TB_TOP;
  // The upper end is written as in TrackbarClamp, so an inverted range has a single end, its
  // minimum.
  if (s.pos == (towardMin ? s.min : std::max(s.min, s.max))) return;
  s.pos = TrackbarClamp(s, wanted);
  controls::Redraw(s.hwnd);
  TrackbarNotify(s, code, 0);
}

void DrawTic(HDC dc, bool vertical, int at, int start, int length, HBRUSH brush) {
  RECT tic = vertical ? RECT{start, at, start + length, at + 1} : RECT{at, start, at + 1, start + length};
  FillRect(dc, &tic, brush);
}

void DrawThumb(HDC dc, const TrackbarState& s, RECT r) {
  DWORD style = TrackbarStyle(s);
  // With marks on both sides or none there is no side to point at, so the thumb is a plain raised
  // box, as it is when too small for a tip.
  bool pointed = !(style & (TBS_BOTH | TBS_NOTICKS));
  if (!pointed || r.right - r.left < 4 || r.bottom - r.top < 8) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    return;
  }
  // The classic thumb points at the tick marks.
  bool vertical = TrackbarVertical(s);
  bool towardStart = (style & TBS_TOP) != 0;  // TBS_TOP is TBS_LEFT
  int tip = kThumbWidth / 2;
  std::vector<POINT> p;
  // Polygon corners are pixels that get drawn, while a RECT's right and bottom lie just outside
  // it, hence the - 1.
  int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
  // Each outline runs clockwise on screen. The lighting test below reads an edge's side from its
  // direction, so a new shape must keep that order.
  if (!vertical && !towardStart) p = {{l, t}, {rr, t}, {rr, b - tip}, {l + tip, b}, {l, b - tip}};
  if (!vertical && towardStart) p = {{l, t + tip}, {l + tip, t}, {rr, t + tip}, {rr, b}, {l, b}};
  if (vertical && !towardStart) p = {{l, t}, {rr - tip, t}, {rr, t + tip}, {rr - tip, b}, {l, b}};
  if (vertical && towardStart) p = {{l + tip, t}, {rr, t}, {rr, b}, {l + tip, b}, {l, t + tip}};
  // The null pen makes Polygon fill without an outline; the edges are drawn one by one afterwards.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
  Polygon(dc, p.data(), int(p.size()));
  // Light on the edges facing up and left, dark on the others.
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DHILIGHT));
  HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
  for (size_t i = 0; i < p.size(); ++i) {
    POINT a = p[i];
    POINT z = p[(i + 1) % p.size()];
    // Going clockwise, an edge running up is a left side, one running right is a top, and one
    // running right and up faces the upper left; these are lit.
    bool lit = (a.x == z.x && z.y < a.y) || (a.y == z.y && z.x > a.x) || (z.x > a.x && z.y < a.y);
    SelectObject(dc, lit ? light : dark);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, z.x, z.y);
  }
  // The original pen and brush go back first, because GDI objects must not be deleted while
  // selected into a device context.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(light);
  DeleteObject(dark);
}

void TrackbarPaint(ControlState& state, HDC dc) {
  auto& s = static_cast<TrackbarState&>(state);
  DWORD style = TrackbarStyle(s);
  bool vertical = TrackbarVertical(s);
  RECT client = controls::ClientRect(s.hwnd);
  HBRUSH brush = controls::ParentBrush(s.hwnd, dc, WM_CTLCOLORSTATIC);
  // The whole client area is filled here because WM_ERASEBKGND is answered without painting.
  FillRect(dc, &client, brush);
  TrackbarLayout l = TrackbarLayoutOf(s);
  RECT channel = l.channel;
  // BF_ADJUST shrinks the rectangle to the inside of the sunken edge, so the selection drawn next
  // doesn't cover the border.
  DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if ((style & TBS_ENABLESELRANGE) && s.selEnd > s.selStart) {
    FillRect(dc, &channel, GetSysColorBrush(COLOR_3DHILIGHT));
    int a = PixelOf(s, l, s.selStart);
    int b = PixelOf(s, l, s.selEnd);
    RECT sel = vertical ? RECT{channel.left, a, channel.right, b} : RECT{a, channel.top, b, channel.bottom};
    FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  if (!(style & TBS_NOTICKS)) {
    HBRUSH ticBrush = GetSysColorBrush(COLOR_BTNTEXT);
    // The two ends get marks whatever the list holds, which is why TBM_GETNUMTICS adds 2.
    std::vector<int> at{l.from, l.to};
    int64_t count = TicCount(s);
    if (count > l.to - l.from) {
      // More marks than pixels: one at every pixel.
      for (int pixel = l.from + 1; pixel < l.to; ++pixel) at.push_back(pixel);
    } else {
      for (int64_t i = 0; i < count; ++i) at.push_back(PixelOf(s, l, TicAt(s, i)));
    }
    bool before = (style & (TBS_TOP | TBS_BOTH)) != 0;
    // TBS_BOTH wins over TBS_TOP: with both set, marks appear on both sides.
    bool after = !(style & TBS_TOP) || (style & TBS_BOTH);
    for (int pixel : at) {
      if (before) DrawTic(dc, vertical, pixel, l.thumbTop - kTicLength - 2, kTicLength, ticBrush);
      if (after) DrawTic(dc, vertical, pixel, l.thumbTop + l.thumbLength + 2, kTicLength, ticBrush);
    }
  }
  if (!(style & TBS_NOTHUMB)) DrawThumb(dc, s, ThumbRect(s, l));
  if (s.focused) DrawFocusRect(dc, &client);
}

LRESULT TrackbarKeyDown(TrackbarState& s, WPARAM vk) {
  switch (vk) {
    case VK_LEFT:
    case VK_UP:
      // Widening before the sum keeps a step near the limits of LONG from overflowing; StepTo
      // clamps the result.
      StepTo(s, int64_t(s.pos) - s.lineSize, TB_LINEUP);
      return 0;
    case VK_RIGHT:
    case VK_DOWN:
      StepTo(s, int64_t(s.pos) + s.lineSize, TB_LINEDOWN);
      return 0;
    case VK_PRIOR:
      StepTo(s, int64_t(s.pos) - s.pageSize, TB_PAGEUP);
      return 0;
    case VK_NEXT:
      StepTo(s, int64_t(s.pos) + s.pageSize, TB_PAGEDOWN);
      return 0;
    case VK_HOME:
      StepTo(s, s.min, TB_TOP);
      return 0;
    case VK_END:
      StepTo(s, s.max, TB_BOTTOM);
      return 0;
    default:
      return DefWindowProcA(s.hwnd, WM_KEYDOWN, vk, 0);
  }
}

// Must match the keys handled in TrackbarKeyDown, as the release of each one sends TB_ENDTRACK.
bool IsMoveKey(WPARAM vk) {
  return vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT ||
         vk == VK_HOME || vk == VK_END;
}

int TrackbarAlong(const TrackbarState& s, POINT p) { return TrackbarVertical(s) ? p.y : p.x; }

// A page toward the held point, while the thumb has not reached it.
void PageTowardPoint(TrackbarState& s) {
  TrackbarLayout l = TrackbarLayoutOf(s);
  int target = TrackbarAlong(s, s.lastPoint);
  int thumb = PixelOf(s, l, s.pos);
  // Pages only while the point lies beyond the thumb's edge. With the centre at 99 the thumb
  // covers 94 to 104, so paging up needs a target below 94. The direction is fixed at the press,
  // so a page that overshoots the point isn't followed by one back.
  if (s.pageCode == TB_PAGEUP && target < thumb - kThumbWidth / 2) MoveTo(s, int64_t(s.pos) - s.pageSize, TB_PAGEUP);
  if (s.pageCode == TB_PAGEDOWN && target > thumb + kThumbWidth / 2) MoveTo(s, int64_t(s.pos) + s.pageSize, TB_PAGEDOWN);
}

LRESULT TrackbarMouseDown(TrackbarState& s, POINT point) {
  HWND window = s.hwnd;
  SetFocus(window);
  // Moving the focus runs other windows' handlers, which may destroy this one.
  if (!IsWindow(window)) return 0;
  SetCapture(window);
  s.lastPoint = point;
  TrackbarLayout l = TrackbarLayoutOf(s);
  RECT thumb = ThumbRect(s, l);
  if (PtInRect(&thumb, point) && !(TrackbarStyle(s) & TBS_NOTHUMB)) {
    s.dragging = true;
    // Remembering the offset keeps the thumb from jumping to the pointer: grabbed at 102 with its
    // centre at 99, a move to 110 puts the centre at 107.
    s.grabOffset = TrackbarAlong(s, point) - PixelOf(s, l, s.pos);
    return 0;
  }
  s.pageCode = TrackbarAlong(s, point) < PixelOf(s, l, s.pos) ? TB_PAGEUP : TB_PAGEDOWN;
  PageTowardPoint(s);
  // The first page has already notified the parent, whose handler may have destroyed the window or
  // ended the press; the timer starts only if neither happened.
  if (IsWindow(window) && s.pageCode != 0) SetTimer(window, kTrackbarRepeatTimer, kTrackbarFirstRepeatMs, nullptr);
  return 0;
}

void TrackbarMouseUp(TrackbarState& s) {
  HWND window = s.hwnd;
  bool wasDragging = s.dragging;
  bool wasPaging = s.pageCode != 0;
  // The flags are cleared before the capture is released, because ReleaseCapture sends
  // WM_CAPTURECHANGED straight back to this window. With them still set, that message would end
  // the action a second time.
  s.dragging = false;
  s.pageCode = 0;
  KillTimer(window, kTrackbarRepeatTimer);
  if (GetCapture() == window) ReleaseCapture();
  if (wasDragging) TrackbarNotify(s, TB_THUMBPOSITION, s.pos);
  // The parent may destroy the window while handling TB_THUMBPOSITION, so the window is checked
  // again before TB_ENDTRACK.
  if ((wasDragging || wasPaging) && IsWindow(window)) TrackbarNotify(s, TB_ENDTRACK);
}

LRESULT TrackbarHandle(TrackbarState& s, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = s.hwnd;
  switch (message) {
    case WM_CREATE:
      RebuildAutoTics(s);
      return 0;
    case WM_GETDLGCODE:
      // Asks a dialog to leave the arrow keys to the trackbar instead of moving the focus with
      // them.
      return DLGC_WANTARROWS;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      controls::PaintMessage(s, message, wParam, TrackbarPaint);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      return controls::SetFontMessage(s, wParam, lParam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(controls::FontOf(s));
    case WM_SETFOCUS:
      s.focused = true;
      controls::Redraw(window);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      controls::Redraw(window);
      return 0;
    case WM_ENABLE:
    case WM_SIZE:
    case WM_STYLECHANGED:
      // A style change can turn on TBS_AUTOTICKS, so the marks are rebuilt before the redraw.
      RebuildAutoTics(s);
      controls::Redraw(window);
      return 0;
    case WM_KEYDOWN:
      return TrackbarKeyDown(s, wParam);
    case WM_KEYUP:
      if (IsMoveKey(wParam)) {
        TrackbarNotify(s, TB_ENDTRACK);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return TrackbarMouseDown(s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_MOUSEMOVE:
      // Recorded even when not dragging, so that a held channel press pages toward where the
      // pointer is now.
      s.lastPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (s.dragging)
        MoveTo(s, PosOfPixel(s, TrackbarLayoutOf(s), TrackbarAlong(s, s.lastPoint) - s.grabOffset), TB_THUMBTRACK);
      return 0;
    case WM_LBUTTONUP:
      if (s.dragging || s.pageCode != 0) TrackbarMouseUp(s);
      return 0;
    case WM_CAPTURECHANGED:
      // lParam is the window gaining the capture. Losing it to another window ends the drag or
      // paging just as a button release does.
      if ((s.dragging || s.pageCode != 0) && reinterpret_cast<HWND>(lParam) != window) TrackbarMouseUp(s);
      return 0;
    case WM_TIMER:
      if (wParam == kTrackbarRepeatTimer) {
        // Setting the same timer id again replaces its interval, turning the first 400 ms wait
        // into repeats every 100 ms. It keeps running once the thumb reaches the pointer, so
        // paging resumes if the pointer moves further on, until the button is released.
        SetTimer(window, kTrackbarRepeatTimer, kTrackbarRepeatMs, nullptr);
        if (s.pageCode != 0) PageTowardPoint(s);
        return 0;
      }
      break;
    case TBM_GETPOS:
      return s.pos;
    case TBM_SETPOS:
      s.pos = TrackbarClamp(s, LONG(lParam));
      if (wParam) controls::Redraw(window);
      return 0;
    case TBM_GETRANGEMIN:
      return s.min;
    case TBM_GETRANGEMAX:
      return s.max;
    case TBM_SETRANGE:
      // Each end is a signed 16-bit half of lParam, so 0xFFF6 means -10. Wider ranges need
      // TBM_SETRANGEMIN and TBM_SETRANGEMAX.
      s.min = int16_t(LOWORD(uintptr_t(lParam)));
      s.max = int16_t(HIWORD(uintptr_t(lParam)));
      RangeChanged(s, wParam != 0);
      return 0;
    case TBM_SETRANGEMIN:
      s.min = LONG(lParam);
      RangeChanged(s, wParam != 0);
      return 0;
    case TBM_SETRANGEMAX:
      s.max = LONG(lParam);
      RangeChanged(s, wParam != 0);
      return 0;
    case TBM_SETTICFREQ:
      s.ticFrequency = UINT(wParam);
      RebuildAutoTics(s);
      controls::Redraw(window);
      return 0;
    case TBM_SETTIC: {
      LONG tic = LONG(lParam);
      // Marks held as a rule have no list to insert into, so single marks are refused then, as are
      // those outside the range.
      if (tic < s.min || tic > s.max || s.ruleCount > 0) return FALSE_;
      // Compared as LONG because -5 stored as a DWORD would otherwise sort after every positive
      // mark.
      auto at = std::lower_bound(s.tics.begin(), s.tics.end(), DWORD(tic),
                                 [](DWORD a, DWORD b) { return LONG(a) < LONG(b); });
      // A mark already present isn't added twice, but the answer is still TRUE_.
      if (at == s.tics.end() || *at != DWORD(tic)) s.tics.insert(at, DWORD(tic));
      controls::Redraw(window);
      return TRUE_;
    }
    case TBM_GETTIC:
      // The unsigned comparison also turns away negative indexes. Indexes cover the marks between
      // the ends, not the end marks.
      return uint64_t(wParam) < uint64_t(TicCount(s)) ? LRESULT(TicAt(s, int64_t(wParam))) : -1;
    case TBM_GETTICPOS:
      if (uint64_t(wParam) >= uint64_t(TicCount(s))) return -1;
      return PixelOf(s, TrackbarLayoutOf(s), TicAt(s, int64_t(wParam)));
    case TBM_GETNUMTICS:
      return (TrackbarStyle(s) & TBS_NOTICKS) ? 0 : LRESULT(TicCount(s) + 2);
    case TBM_GETPTICS:
      // Hands out the vector's own storage, so the pointer holds only until the list next changes.
      // Marks kept as a rule leave the list empty and give 0.
      return s.tics.empty() ? 0 : reinterpret_cast<LRESULT>(s.tics.data());
    case TBM_CLEARTICS:
      s.tics.clear();
      s.ruleCount = 0;
      if (wParam) controls::Redraw(window);
      return 0;
    case TBM_SETSEL:
      // Stored as given, even outside the range; PixelOf clamps both ends when the selection is
      // painted.
      s.selStart = int16_t(LOWORD(uintptr_t(lParam)));
      s.selEnd = int16_t(HIWORD(uintptr_t(lParam)));
      if (wParam) controls::Redraw(window);
      return 0;
    case TBM_SETSELSTART:
      s.selStart = LONG(lParam);
      if (wParam) controls::Redraw(window);
      return 0;
    case TBM_SETSELEND:
      s.selEnd = LONG(lParam);
      if (wParam) controls::Redraw(window);
      return 0;
    case TBM_GETSELSTART:
      return s.selStart;
    case TBM_GETSELEND:
      return s.selEnd;
    case TBM_CLEARSEL:
      s.selStart = s.selEnd = 0;
      if (wParam) controls::Redraw(window);
      return 0;
    case TBM_SETPAGESIZE: {
      LONG previous = s.pageSize;
      s.pageSize = LONG(lParam);
      s.pageSizeSet = true;
      return previous;
    }
    case TBM_GETPAGESIZE:
      return s.pageSize;
    case TBM_SETLINESIZE: {
      LONG previous = s.lineSize;
      s.lineSize = LONG(lParam);
      return previous;
    }
    case TBM_GETLINESIZE:
      return s.lineSize;
    case TBM_GETTHUMBRECT:
      if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = ThumbRect(s, TrackbarLayoutOf(s));
      return 0;
    case TBM_GETCHANNELRECT: {
      if (lParam == 0) return 0;
      // Always as a horizontal channel would be, as comctl32 answers.
      RECT channel = TrackbarLayoutOf(s).channel;
      // Swapping the axes turns a vertical channel {10, 8, 14, 192} into {8, 10, 192, 14}.
      if (TrackbarVertical(s)) channel = RECT{channel.top, channel.left, channel.bottom, channel.right};
      *reinterpret_cast<RECT*>(lParam) = channel;
      return 0;
    }
    case TBM_SETTHUMBLENGTH:
      // The length changes only under TBS_FIXEDLENGTH, and never goes below 4.
      if (TrackbarStyle(s) & TBS_FIXEDLENGTH) s.thumbLength = std::max(4, int(wParam));
      controls::Redraw(window);
      return 0;
    case TBM_GETTHUMBLENGTH:
      // Answers the length as fitted to the window, which can be shorter than the one set.
      return TrackbarLayoutOf(s).thumbLength;
    case TBM_SETBUDDY: {
      // A nonzero wParam picks the left buddy; the reference lets one path swap either slot and
      // return the previous handle.
      HWND& slot = wParam ? s.buddyLeft : s.buddyRight;
      HWND previous = slot;
      slot = reinterpret_cast<HWND>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TBM_GETBUDDY:
      return reinterpret_cast<LRESULT>(wParam ? s.buddyLeft : s.buddyRight);
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT TrackbarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return controls::ControlProc<TrackbarState, TrackbarHandle>(window, message, wParam, lParam);
}

}  // namespace platform::ui
