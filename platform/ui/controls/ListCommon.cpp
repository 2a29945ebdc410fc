/*
 * Supports the list-like controls with state lifetime, text measuring, messages to the owner,
 * border drawing and a scroll bar painted inside the client area. Messages enter through RunProc,
 * which holds the state found in the window's extra bytes while the inner procedure runs; Release
 * detaches that state, and the last hold deletes it. The scroll bar keeps no geometry beyond its
 * rectangle: painting, hit testing and dragging all derive arrows and thumb afresh from the row
 * counts, so they agree as long as the fields do not change in between.
 */
#include "platform/ui/controls/ListCommon.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui::lists {

void SetState(HWND window, StateBase* state) { SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(state)); }

StateBase* GetState(HWND window) { return reinterpret_cast<StateBase*>(GetWindowLongPtrA(window, 0)); }

// Only marks the state; the delete happens in the StateHold that brings depth back to 0, so this
// has to run under a hold such as RunProc's. Clearing the slot first makes later GetState calls on
// the window return null.
void Release(HWND window, StateBase* state) {
  SetState(window, nullptr);
  if (state != nullptr) state->released = true;
}

LRESULT RunProc(WNDPROC inner, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT failed) {
  // Taken outside the try so the state outlives both the inner call and the catch. Nested messages
  // raise depth further, and only the outermost hold can free. With no state attached yet, the
  // hold does nothing.
  StateHold hold(GetState(window));
  try {
    return inner(window, message, wParam, lParam);
  } catch (const std::exception&) {
    return failed;
  }
}

HFONT DefaultFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

FontMetrics MeasureFont(HFONT font) {
  FontMetrics out;
  HDC dc = CreateCompatibleDC(nullptr);
  // On failure the caller gets the defaults of FontMetrics, not zeros.
  if (dc == nullptr) return out;
  HGDIOBJ old = SelectObject(dc, font != nullptr ? font : DefaultFont());
  TEXTMETRICA tm;
  if (GetTextMetricsA(dc, &tm)) {
    // Held to at least 1, so callers can divide by either measure.
    out.height = std::max<LONG>(1, tm.tmHeight);
    out.aveWidth = std::max<LONG>(1, tm.tmAveCharWidth);
  }
  // The font must be out of the DC before the DC is deleted.
  if (old != nullptr) SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

int TextWidth(HFONT font, std::string_view text) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return 0;
  HGDIOBJ old = SelectObject(dc, font != nullptr ? font : DefaultFont());
  SIZE size;
  const bool ok = GetTextExtentPoint32A(dc, text.data(), int(text.size()), &size);
  if (old != nullptr) SelectObject(dc, old);
  DeleteDC(dc);
  return ok ? int(size.cx) : 0;
}

// The send is synchronous, so the owner's handler has finished, and may have destroyed the
// control, by the time this returns.
LRESULT SendCommand(HWND control, HWND to, WORD code) {
  if (to == nullptr) return 0;
  return SendMessageA(to, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(control)), code),
                      reinterpret_cast<LPARAM>(control));
}

// Writes only the three header fields, so a larger structure that begins with NMHDR keeps whatever
// the caller put after them.
LRESULT SendNotify(HWND control, HWND to, UINT code, NMHDR* header) {
  if (to == nullptr) return 0;
  header->hwndFrom = control;
  header->idFrom = UINT_PTR(GetDlgCtrlID(control));
  header->code = code;
  return SendMessageA(to, WM_NOTIFY, WPARAM(header->idFrom), reinterpret_cast<LPARAM>(header));
}

HBRUSH AskColours(HWND control, HWND to, HDC dc, UINT message, int textColour, int backColour) {
  // The defaults go in before the owner is asked, so colours its handler sets on the DC win. They
  // stay even when it returns no brush and the system one is used.
  SetTextColor(dc, GetSysColor(textColour));
  SetBkColor(dc, GetSysColor(backColour));
  HBRUSH brush = nullptr;
  if (to != nullptr) {
    brush = reinterpret_cast<HBRUSH>(
        SendMessageA(to, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  }
  return brush != nullptr ? brush : GetSysColorBrush(backColour);
}

namespace {

// The frame is ours when the client area is the whole window.
int BorderWidth(HWND window) {
  RECT w, c;
  if (!GetWindowRect(window, &w) || !GetClientRect(window, &c)) return 0;
  // A client rectangle starts at 0,0, so its right and bottom are its size. Any difference means a
  // frame lies outside the client area, and nothing must be drawn or inset here.
  if (w.right - w.left != c.right || w.bottom - w.top != c.bottom) return 0;
  if (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) return 2;
  if (GetWindowLongA(window, GWL_STYLE) & WS_BORDER) return 1;
  return 0;
}

}  // namespace

RECT InnerRect(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  const int b = BorderWidth(window);
  InflateRect(&r, -b, -b);
  return r;
}

RECT DrawBorder(HWND window, HDC dc) {
  RECT r;
  GetClientRect(window, &r);
  const int b = BorderWidth(window);
  if (b == 2) {
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
  } else if (b == 1) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  }
  InflateRect(&r, -b, -b);
  return r;
}

int CopyText(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // One char is kept for the terminator: "abcdef" into size 4 gives "abc" and returns 3.
  const int n = std::min<int>(int(text.size()), size - 1);
  std::memcpy(buffer, text.data(), size_t(n));
  buffer[n] = '\0';
  return n;
}

std::string TextFrom(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

void DrawTabbedText(HDC dc, int x, int y, std::string_view text, const std::vector<int>& stops, int every) {
  int pen = 0;
  size_t start = 0;
  // A start equal to the size is allowed: text ending in a tab takes one more pass with an empty
  // piece and then breaks.
  while (start <= text.size()) {
    const size_t tab = text.find('\t', start);
    const std::string_view piece = text.substr(start, tab == std::string_view::npos ? text.npos : tab - start);
    if (!piece.empty()) {
      TextOutA(dc, x + pen, y, piece.data(), int(piece.size()));
      SIZE size;
      if (GetTextExtentPoint32A(dc, piece.data(), int(piece.size()), &size)) pen += size.cx;
    }
    if (tab == std::string_view::npos) break;
    // The stop must lie strictly beyond the pen, so a tab always advances when one is found. Past
    // the last stop, with every = 32, a pen at 40 moves to 64 and one at 64 to 96.
    auto next = std::upper_bound(stops.begin(), stops.end(), pen);
    if (next != stops.end()) {
      pen = *next;
    } else if (every > 0) {
      pen = (pen / every + 1) * every;
    }
    start = tab + 1;
  }
}

RECT InnerScroll::Arrow(bool up) const {
  // Capped at half the bar so the arrows never overlap: with a system height of 17, a bar 20 high
  // gets two of 10.
  const int h = std::min<int>(GetSystemMetrics(SM_CYVSCROLL), (bar.bottom - bar.top) / 2);
  RECT r = bar;
  if (up) {
    r.bottom = r.top + h;
  } else {
    r.top = r.bottom - h;
  }
  return r;
}

RECT InnerScroll::Thumb() const {
  const RECT up = Arrow(true);
  const RECT down = Arrow(false);
  const int length = down.top - up.bottom;
  RECT r = {bar.left, up.bottom, bar.right, up.bottom};
  // An empty rectangle means no thumb, which HitTest and Paint check for. These tests also prevent
  // division by zero below and keep the clamp's lower bound of 8 from exceeding its upper one.
  if (!enabled || total <= 0 || MaxPos() == 0 || length < 8) return r;
  // With length 100, total 50, page 10 and pos 20, the thumb is 20 high and sits 80 * 20 / 40 = 40
  // below the up arrow.
  const int thumb = std::clamp(int(int64_t(length) * page / total), 8, length);
  r.top = up.bottom + int(int64_t(length - thumb) * pos / MaxPos());
  r.bottom = r.top + thumb;
  return r;
}

ScrollPart InnerScroll::HitTest(POINT point) const {
  if (!shown || !PtInRect(&bar, point)) return ScrollPart::None;
  if (!enabled) return ScrollPart::None;
  RECT up = Arrow(true);
  RECT down = Arrow(false);
  if (PtInRect(&up, point)) return ScrollPart::LineUp;
  if (PtInRect(&down, point)) return ScrollPart::LineDown;
  const RECT thumb = Thumb();
  // Without a thumb, a click on the track hits nothing.
  if (thumb.bottom > thumb.top) {
    if (point.y < thumb.top) return ScrollPart::PageUp;
    if (point.y >= thumb.bottom) return ScrollPart::PageDown;
    return ScrollPart::Thumb;
  }
  return ScrollPart::None;
}

// Inverse of Thumb. The y is the thumb's top, not the pointer, so the grab offset has to be taken
// off first.
int InnerScroll::PosFromThumbTop(int y) const {
  const RECT up = Arrow(true);
  const RECT down = Arrow(false);
  const RECT thumb = Thumb();
  const int room = (down.top - up.bottom) - (thumb.bottom - thumb.top);
  if (room <= 0) return pos;
  const int offset = std::clamp(y - int(up.bottom), 0, room);
  // Half of room is added to round to the nearest row: offset 41, room 80 and MaxPos 40 give (1640
  // + 40) / 80 = 21.
  return (offset * MaxPos() + room / 2) / room;
}

void InnerScroll::Paint(HDC dc) const {
  if (!shown) return;
  RECT up = Arrow(true);
  RECT down = Arrow(false);
  const UINT inactive = enabled ? 0u : UINT(DFCS_INACTIVE);
  DrawFrameControl(dc, &up, DFC_SCROLL,
                   DFCS_SCROLLUP | inactive | (pressed == ScrollPart::LineUp ? DFCS_PUSHED | DFCS_FLAT : 0));
  DrawFrameControl(dc, &down, DFC_SCROLL,
                   DFCS_SCROLLDOWN | inactive | (pressed == ScrollPart::LineDown ? DFCS_PUSHED | DFCS_FLAT : 0));
  RECT track = {bar.left, up.bottom, bar.right, down.top};
  if (track.bottom <= track.top) return;
  FillRect(dc, &track, GetSysColorBrush(COLOR_SCROLLBAR));
  RECT thumb = Thumb();
  if (thumb.bottom <= thumb.top) return;
  // The held page area is darkened over the track and before the thumb, so the thumb's raised edge
  // stays on top.
  if (pressed == ScrollPart::PageUp) {
    RECT r = {track.left, track.top, track.right, thumb.top};
    FillRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
  } else if (pressed == ScrollPart::PageDown) {
    RECT r = {track.left, thumb.bottom, track.right, track.bottom};
    FillRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
  }
  FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
}

int ScrollTo(int code, int pos, int page, int max, int track) {
  int next = pos;
  switch (code) {
    case SB_LINEUP: next = pos - 1; break;
    case SB_LINEDOWN: next = pos + 1; break;
    // A page of 0 still moves one row.
    case SB_PAGEUP: next = pos - std::max(1, page); break;
    case SB_PAGEDOWN: next = pos + std::max(1, page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = track; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = max; break;
    default: break;
  }
  // The inner max keeps the clamp's bounds in order when max is negative. From pos 95 with page 10
  // and max 100, a page down stops at 100.
  return std::clamp(next, 0, std::max(0, max));
}

}  // namespace platform::ui::lists
