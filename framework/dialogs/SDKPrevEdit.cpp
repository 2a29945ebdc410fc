// Editing the scan windows on the preview image: what a point hits, the cursor, the mouse's drag
// states, and the keys the pane forwards (selection, Insert, Delete).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/dialogs/SDKModuleName.h"
#include "framework/dialogs/SDKPrevImgC.h"
#include "framework/dialogs/SDKScanWindows.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

using namespace platform;
using namespace platform::ui;
using enum SDKStdTagId;

namespace {

constexpr int kMinimum = 8;     // client pixels
constexpr int32_t kInset = 20;  // scan pixels a new window or sub-window lies inside its origin

// The rectangle is half-open: a point on the left or top edge is inside, one on the right or
// bottom edge is not, so two rectangles that touch share no point.
bool Inside(POINT p, const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT Grown(RECT r, int by) {
  InflateRect(&r, by, by);
  return r;
}

// The handle rectangles of a window, in hit-test order, with their zones.
struct Handle {
  uint32_t zone;
  RECT rect;
};
// Each handle is a 6 by 6 square, two pixels outside the frame and four inside. Corners come first
// because handles overlap on a small window: with left = 100 and right = 108 the top-left handle
// covers x 98 to 103 and the top one 101 to 106, and HandleAt returns the first match.
// SDKPrevImgC::DrawHandles paints the same rectangles from its own table, so both have to change
// together.
std::vector<Handle> Handles(const RECT& r) {
  const LONG mx = r.left + (r.right - r.left) / 2, my = r.top + (r.bottom - r.top) / 2;
  return {{kHitTopLeft, {r.left - 2, r.top - 2, r.left + 4, r.top + 4}},
          {kHitTopRight, {r.right - 4, r.top - 2, r.right + 2, r.top + 4}},
          {kHitBottomLeft, {r.left - 2, r.bottom - 4, r.left + 4, r.bottom + 2}},
          {kHitBottomRight, {r.right - 4, r.bottom - 4, r.right + 2, r.bottom + 2}},
          {kHitTop, {mx - 3, r.top - 2, mx + 3, r.top + 4}},
          {kHitBottom, {mx - 3, r.bottom - 4, mx + 3, r.bottom + 2}},
          {kHitLeft, {r.left - 2, my - 3, r.left + 4, my + 3}},
          {kHitRight, {r.right - 4, my - 3, r.right + 2, my + 3}}};
}

// The resize table: the dragged zone follows the point, never below the minimum.
RECT Resized(RECT r, uint32_t zone, POINT p) {
  // A corner zone matches two of these lines and moves two edges; a side zone moves one. The
  // moving edge stops kMinimum pixels from the opposite edge instead of passing it: with r.right =
  // 100, a point at x = 97 gives left = 92.
  if (zone & (kHitTopLeft | kHitBottomLeft | kHitLeft)) r.left = std::min<LONG>(p.x, r.right - kMinimum);
  if (zone & (kHitTopRight | kHitBottomRight | kHitRight)) r.right = std::max<LONG>(p.x, r.left + kMinimum);
  if (zone & (kHitTopLeft | kHitTopRight | kHitTop)) r.top = std::min<LONG>(p.y, r.bottom - kMinimum);
  if (zone & (kHitBottomLeft | kHitBottomRight | kHitBottom)) r.bottom = std::max<LONG>(p.y, r.top + kMinimum);
  return r;
}

}  // namespace

uint32_t SDKPrevImgC::HandleAt(POINT at, const RECT& r) const {
  for (const Handle& h : Handles(r)) {
    if (Inside(at, h.rect)) return h.zone;
  }
  return 0;
}

uint32_t SDKPrevImgC::StripAt(POINT at, const RECT& r) const {
  // The strips are three pixels wide and lie inside the frame. Where two meet, the earlier entry
  // wins, so the top strip owns both upper corners.
  const RECT strips[] = {{r.left, r.top, r.right, r.top + 3},
                         {r.left, r.top, r.left + 3, r.bottom},
                         {r.left, r.bottom - 3, r.right, r.bottom},
                         {r.right - 3, r.top, r.right, r.bottom}};
  const uint32_t zones[] = {kHitStripTop, kHitStripLeft, kHitStripBottom, kHitStripRight};
  for (int k = 0; k < 4; ++k) {
    if (Inside(at, strips[k])) return zones[k];
  }
  return 0;
}

void SDKPrevImgC::Beep() { MessageBeep(0); }

// ---- Hit-testing ----

uint32_t SDKPrevImgC::HitTest(POINT at, int32_t* window, int32_t* sub) {
  *window = kNoWindow;
  *sub = kNoSubWindow;
  // From here on the first match wins: handles of the selected window, handles of the selected
  // sub-window, border strips, then interiors. A handle therefore stays reachable where another
  // window covers it. The result joins a zone, if there is one, with the kind of target, which
  // callers read back by masking with 0xFF. While the dropper is active nothing is hit.
  if (m_State == kDropper) return 0;
  const RECT selected = ClientRect(m_Selected, 0);
  if (uint32_t zone = HandleAt(at, selected)) {
    *window = m_Selected;
    return zone | kHitSelected;
  }
  const bool single = m_Pane->SingleWindow();
  const int32_t subs = single ? 0 : SubCount();
  if (m_SelectedSub > 0 && m_SelectedSub <= subs) {
    if (uint32_t zone = HandleAt(at, ClientRect(m_Selected, m_SelectedSub))) {
      *window = m_Selected;
      *sub = m_SelectedSub;
      return zone | kHitSelectedSub;
    }
  }
  if (uint32_t zone = StripAt(at, selected)) {
    *window = m_Selected;
    return zone | kHitSelected;
  }
  std::vector<int32_t> windows;
  if (!single) {
    for (int32_t n = 1; n <= m_Pane->Long(kWindowCountFront, 1); ++n) windows.push_back(n);
    for (int32_t n = -1; n >= -m_Pane->Long(kWindowCountBack, 0); --n) windows.push_back(n);
    for (int32_t n : windows) {
      if (uint32_t zone = StripAt(at, ClientRect(n, 0))) {
        *window = n;
        return zone | (n == m_Selected ? kHitSelected : kHitWindow);
      }
    }
    try {
      for (int32_t k = 1; subs > 0 && k <= subs; ++k) {
        if (uint32_t zone = StripAt(at, ClientRect(m_Selected, k))) {
          *window = m_Selected;
          *sub = k;
          return zone | (k == m_SelectedSub ? kHitSelectedSub : kHitSubBorder);
        }
      }
    } catch (int code) {
      char text[64];
      std::snprintf(text, sizeof text, "DevOva: Error %x", unsigned(code));
      MessageBoxA(m_Window, text, "hitTestSubWindowBorder", MB_OK);
    }
  }
  // Sub-window interiors: the selected one first, then the smallest.
  if (subs > 0) {
    // The selected sub-window keeps the point even when a smaller one also holds it; the extra
    // pixel takes in its right and bottom edges.
    if (m_SelectedSub > 0 && Inside(at, Grown(ClientRect(m_Selected, m_SelectedSub), 1))) {
      *window = m_Selected;
      *sub = m_SelectedSub;
      return kHitSelectedSub;
    }
    int64_t best = -1;
    for (int32_t k = 1; k <= subs; ++k) {
      const RECT r = ClientRect(m_Selected, k);
      // Size here is width plus height, not area: a 50 by 50 sub-window (100) beats one of 100 by
      // 10 (110). With "<=" the later of two equal ones wins.
      const int64_t size = int64_t(r.right - r.left) + (r.bottom - r.top);
      if (Inside(at, r) && (best < 0 || size <= best)) {
        best = size;
        *sub = k;
      }
    }
    if (best >= 0) {
      *window = m_Selected;
      return kHitSubWindow;
    }
  }
  // Window interiors: among the other windows the smallest wins, the later on a tie; the selected
  // window (grown by a pixel) keeps the point unless a strictly smaller window holds it.
  int64_t best = -1;
  int32_t found = kNoWindow;
  if (single) windows.clear();
  for (int32_t n : windows) {
    if (n == m_Selected) continue;
    const RECT r = ClientRect(n, 0);
    const int64_t size = int64_t(r.right - r.left) + (r.bottom - r.top);
    if (Inside(at, r) && (best < 0 || size <= best)) {
      best = size;
      found = n;
    }
  }
  const int64_t selectedSize = int64_t(selected.right - selected.left) + (selected.bottom - selected.top);
  // If the selected window measures 60 by 40 (100), another window of size 100 or more leaves the
  // point to it, while one of size 99 takes the point.
  if (Inside(at, Grown(selected, 1)) && (found == kNoWindow || best >= selectedSize)) found = m_Selected;
  if (found == kNoWindow) return 0;
  *window = found;
  return found == m_Selected ? kHitSelected : kHitWindow;
}

void SDKPrevImgC::SetCursorFor(uint32_t hit) {
  const char* shape = IDC_ARROW;
  if (m_State == kDropper) {
    HCURSOR dropper = LoadCursorA(RegisterModule(SDKGetModuleName().c_str()), "CURSOR_DROPPER");
    SetCursor(dropper ? dropper : LoadCursorA(nullptr, IDC_CROSS));
    return;
  }
  if (Driver()->GetDialogFlags() & 0x8000) {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return;
  }
  if (hit & (kHitTopLeft | kHitBottomRight)) shape = IDC_SIZENWSE;
  else if (hit & (kHitTopRight | kHitBottomLeft)) shape = IDC_SIZENESW;
  else if (hit & (kHitLeft | kHitRight)) shape = IDC_SIZEWE;
  else if (hit & (kHitTop | kHitBottom)) shape = IDC_SIZENS;
  else if (hit & kHitStrips) {
    if ((hit & 0xFF) == kHitSelectedSub) return;
    shape = IDC_SIZEALL;
    HCURSOR up = LoadCursorA(nullptr, MAKEINTRESOURCEA(32516));
    SetCursor(up ? up : LoadCursorA(nullptr, shape));
    return;
  } else if ((hit & 0xFF) == kHitSelected) shape = IDC_SIZEALL;
  SetCursor(LoadCursorA(nullptr, shape));
}

// ---- Mouse ----

void SDKPrevImgC::StartDrag(int32_t state, uint32_t zone, int32_t window, int32_t sub) {
  // The capture keeps moves and the button release coming when the mouse leaves the window.
  // m_Current must already hold the mouse position, because m_Grab is measured from it: a window
  // at x = 50 grabbed at x = 63 gives 13, which MoveStep subtracts again so that the window does
  // not jump.
  SetCapture(m_Window);
  m_State = state;
  m_Zone = zone;
  m_DragWindow = window;
  m_DragSub = sub;
  // A negative coordinate stands for "no previous point"; RepaintAround then adds no movement to
  // its margin.
  m_Previous = POINT{-1, -1};
  m_Finished = false;
  m_DragSnapshot = m_Pane->TakeSnapshot();
  m_DragRect = ClientRect(window, sub);
  m_LastScan = ScanRect(window, sub);
  // Where the window was grabbed: it follows the mouse from the first move on.
  m_Grab = POINT{m_Current.x - m_DragRect.left, m_Current.y - m_DragRect.top};
}

void SDKPrevImgC::OnButtonDown(POINT at, WPARAM keys) {
  if (m_State == kDropper) return;
  if (Driver()->GetDialogFlags() & 0x8000) return;
  // The pane gets the focus, not this window, because the pane forwards the editing keys.
  SetFocus(m_Pane->Window());
  int32_t window = 0, sub = 0;
  const uint32_t hit = HitTest(at, &window, &sub);
  SetCursorFor(hit);
  const bool single = m_Pane->SingleWindow();
  m_Current = at;
  if ((keys & MK_CONTROL) && !single) {
    // Ctrl on the counterpart of window 1 or -1 selects window 0, which DrawWindow paints in place
    // of window 1. The point has to be inside the counterpart but off its handles. Any other press
    // with Ctrl changes nothing.
    if ((m_Selected == 1 || m_Selected == -1) && m_SelectedSub == 0) {
      const int32_t other = m_Selected == 1 ? -1 : 1;
      const bool otherExists = other > 0 || m_Pane->Long(kWindowCountBack, 0) > 0;
      if (otherExists && Inside(at, ClientRect(other, 0)) && !HandleAt(at, ClientRect(other, 0))) {
        Select(0, 0);
      }
    }
    return;
  }
  if (m_State == kIdle && (keys & MK_SHIFT) && !single) {
    // Asked before the band starts, so that the user hears at once that no further window fits.
    // The number is not kept; FinishDrawing asks again.
    if (NewWindowNumber(false) == 0) {
      Beep();
      return;
    }
    SetCapture(m_Window);
    m_State = kDrawing;
    m_DragRect = RECT{at.x, at.y, at.x, at.y};
    m_Finished = false;
    return;
  }
  if (hit & kHitHandles) {
    if ((hit & 0xFF) == kHitSelectedSub) {
      StartDrag(kSubResizing, hit & kHitHandles, m_Selected, m_SelectedSub);
    } else {
      StartDrag(kResizing, hit & kHitHandles, m_Selected, 0);
    }
    return;
  }
  // A press on another window just selects it. If the button stays down, OnMouseMove finds the
  // state idle and starts the move, so a single gesture can select and drag.
  if (window != kNoWindow && window != m_Selected && !single) {
    Select(window, m_Pane->Long(kSubWindow, 0));
    return;
  }
  if (sub != kNoSubWindow && sub != m_SelectedSub && !single) {
    Select(m_Selected, sub);
    return;
  }
  if ((hit & 0xFF) == kHitSelectedSub) {
    StartDrag(kSubMoving, 0, m_Selected, m_SelectedSub);
    return;
  }
  if ((hit & 0xFF) == kHitSelected) StartDrag(kMoving, 0, m_Selected, 0);
}

void SDKPrevImgC::OnMouseMove(POINT at, WPARAM keys) {
  const bool buttonHeld = (keys & MK_LBUTTON) != 0;
  if (m_State == kDropper) {
    m_Dropper = at;
    SetCursorFor(kHitDropper);
    PickColor(at.x, at.y);
    InvalidateRect(m_Window, nullptr, FALSE_);
    return;
  }
  if (Driver()->GetDialogFlags() & 0x8000) return;
  if (!buttonHeld) {
    int32_t window = 0, sub = 0;
    SetCursorFor(HitTest(at, &window, &sub));
    // A drag whose button release never arrived ends here, at the first move without a button.
    // With m_Finished set the release did arrive, and the state has to survive until Paint
    // completes the edit.
    if (m_State != kIdle && !m_Finished) m_State = kIdle;
    if (GetCapture() == m_Window && m_State == kIdle) ReleaseCapture();
    m_Pane->TrackRulers(at);
    return;
  }
  m_Current = at;
  if (m_State == kIdle) {
    // A press with Shift or Ctrl has its own meaning in OnButtonDown and must not turn into a
    // move. Handles are left out below as well: resizing starts at the press.
    if (keys & (MK_SHIFT | MK_CONTROL)) return;
    int32_t window = 0, sub = 0;
    const uint32_t hit = HitTest(at, &window, &sub);
    if (hit & kHitHandles) return;
    if ((hit & 0xFF) == kHitSelectedSub) StartDrag(kSubMoving, 0, m_Selected, m_SelectedSub);
    else if ((hit & 0xFF) == kHitSelected) StartDrag(kMoving, 0, m_Selected, 0);
    else return;
  }
  DragStep();
}

void SDKPrevImgC::OnButtonUp(POINT at) {
  if (m_State == kDropper) {
    m_Dropper = at;
    PickColor(at.x, at.y);
    SelectColorEnd(true);
    return;
  }
  // The range test depends on the order of the state values. kDrawing has to lie within it, or a
  // drawn band would never be completed.
  if (m_State < kMoving || m_State > kSubResizing) return;
  m_Current = at;
  // One last step makes the release point count even if no move message reported it. Drawing needs
  // none, since FinishDrawing clips the band itself.
  if (m_State != kDrawing) DragStep();
  // Nothing is completed here: the flag makes the next Paint call FinishDrag or FinishDrawing, so
  // the InvalidateRect that follows is what brings the edit to its end.
  m_Finished = true;
  InvalidateRect(m_Window, nullptr, FALSE_);
  m_Pane->UpdateAll(1);
}

void SDKPrevImgC::DragStep() {
  switch (m_State) {
    case kMoving: MoveStep(false); break;
    case kSubMoving: MoveStep(true); break;
    case kResizing: ResizeStep(false); break;
    case kSubResizing: ResizeStep(true); break;
    case kDrawing: {
      RECT client{};
      GetClientRect(m_Window, &client);
      m_Current.x = std::clamp<LONG>(m_Current.x, 0, client.right);
      m_Current.y = std::clamp<LONG>(m_Current.y, 0, client.bottom);
      InvalidateRect(m_Window, nullptr, FALSE_);
      break;
    }
    default: break;
  }
  // Updated after the step, because RepaintAround widens its area by the distance between the two
  // points.
  m_Previous = m_Current;
}

void SDKPrevImgC::MoveStep(bool sub) {
  RECT client{};
  GetClientRect(m_Window, &client);
  RECT bounds = client;
  RECT owner{};
  if (sub) {
    owner = ClientRect(m_DragWindow, 0);
    // A sub-window is moved in coordinates relative to its window, so the window's size is the
    // limit and the mouse position is shifted by the window's corner.
    bounds = RECT{0, 0, owner.right - owner.left, owner.bottom - owner.top};
  }
  const RECT now = ClientRect(m_DragWindow, m_DragSub);
  const POINT p{m_Current.x - (sub ? owner.left : 0), m_Current.y - (sub ? owner.top : 0)};
  const LONG w = now.right - now.left, h = now.bottom - now.top;
  // With bounds.right = 400, w = 100, p.x = 390 and a grab of 20, the wanted 370 is held at 300,
  // flush with the right edge. The inner max keeps the upper limit from going below 0 when the
  // window is wider than its bounds, as std::clamp requires.
  const LONG left = std::clamp<LONG>(p.x - m_Grab.x, 0, std::max<LONG>(0, bounds.right - w));
  const LONG top = std::clamp<LONG>(p.y - m_Grab.y, 0, std::max<LONG>(0, bounds.bottom - h));
  const SDKScanRect before = ScanRect(m_DragWindow, m_DragSub);
  const SDKPrevScale scale = DragScale(sub, bounds);
  // Passing the old rectangle keeps its size in scan pixels, so rounding cannot make a window grow
  // or shrink while it moves.
  const SDKScanRect target = SDKClientToScan(RECT{left, top, left + w, top + h}, scale, before);
  if (target == before) return;
  StoreRect(m_DragWindow, m_DragSub, target, true);
  m_LastScan = ScanRect(m_DragWindow, m_DragSub);
  const RECT shown = ClientRect(m_DragWindow, m_DragSub);
  if (m_DragSub == 0 || !sub) m_Pane->SpanRulers(&shown);
  RepaintAround(now);
  RepaintAround(shown);
  m_Pane->UpdateAll(0);
}

SDKPrevScale SDKPrevImgC::DragScale(bool sub, const RECT& bounds) {
  SDKPrevScale scale = Scale();
  if (!sub) return scale;
  // A sub-window's client pixels map to its window's scan pixels at the same scale.
  const SDKScanRect ownerScan = ScanRect(m_DragWindow, 0);
  // If the window is 800 scan pixels wide and shown 200 client pixels wide, one client pixel of
  // the drag is 4 scan pixels. SDKClientToScan also uses the full size as its limit, which holds
  // the sub-window inside its window.
  scale.fullWidth = std::max(1, ownerScan.right - ownerScan.left);
  scale.fullLength = std::max(1, ownerScan.bottom - ownerScan.top);
  scale.clientWidth = std::max<LONG>(1, bounds.right);
  scale.clientHeight = std::max<LONG>(1, bounds.bottom);
  return scale;
}

void SDKPrevImgC::ResizeStep(bool sub) {
  RECT client{};
  GetClientRect(m_Window, &client);
  RECT owner{};
  RECT bounds = client;
  if (sub) {
    owner = ClientRect(m_DragWindow, 0);
    bounds = RECT{0, 0, owner.right - owner.left, owner.bottom - owner.top};
  }
  POINT p{m_Current.x - (sub ? owner.left : 0), m_Current.y - (sub ? owner.top : 0)};
  p.x = std::clamp<LONG>(p.x, 0, bounds.right);
  p.y = std::clamp<LONG>(p.y, 0, bounds.bottom);
  RECT now = ClientRect(m_DragWindow, m_DragSub);
  // ClientRect gives client coordinates, but p is relative to the owner; both must agree before
  // Resized compares them. The offset is added back below for the repaint.
  if (sub) OffsetRect(&now, -owner.left, -owner.top);
  const RECT wanted = Resized(now, m_Zone, p);
  const SDKPrevScale scale = DragScale(sub, bounds);
  const SDKScanRect before = ScanRect(m_DragWindow, m_DragSub);
  const SDKScanRect target = SDKClientToScan(wanted, scale, std::nullopt);
  if (target == before) return;
  const bool leftMoves = (m_Zone & (kHitTopLeft | kHitBottomLeft | kHitLeft)) != 0 && !sub;
  // When the left edge is dragged, leftFixed is false: StoreRect then reads back where rounding
  // put that edge.
  StoreRect(m_DragWindow, m_DragSub, target, !leftMoves);
  m_LastScan = ScanRect(m_DragWindow, m_DragSub);
  const RECT shown = ClientRect(m_DragWindow, m_DragSub);
  m_Pane->SpanRulers(&shown);
  RECT old = now;
  if (sub) OffsetRect(&old, owner.left, owner.top);
  RepaintAround(old);
  RepaintAround(shown);
  m_Pane->UpdateAll(0);
}

void SDKPrevImgC::RepaintAround(const RECT& r) {
  RECT area = r;
  const LONG dx = m_Previous.x < 0 ? 0 : std::abs(m_Current.x - m_Previous.x);
  const LONG dy = m_Previous.y < 0 ? 0 : std::abs(m_Current.y - m_Previous.y);
  // The label can reach past the frame, so its width from the last paint joins the horizontal
  // margin; otherwise remains of the old text could stay visible.
  InflateRect(&area, m_LabelWidth + dx + 5, dy + 5);
  const int32_t units = m_Pane->Long(kUnits, 0);
  if (m_Pane->SnapCoords() != 0 && (units == 1 || units == 2)) {
    // A snapped edge may land up to one unit away.
    const SDKPrevScale s = Scale();
    const SDKRatC& rx = m_Pane->XResolution();
    const SDKRatC& ry = m_Pane->YResolution();
    const int64_t w = std::max<int64_t>(1, m_Pane->Long(kImageWidth, 100));
    const int64_t l = std::max<int64_t>(1, m_Pane->Long(kImageLength, 100));
    // For units 1 this is an eighth of an inch in client pixels: 400 client pixels, 300 dots per
    // inch and an image 2400 wide give 400 * 300 / (2400 * 8) = 6.
    const int64_t unitX = units == 1 ? s.clientWidth * rx.m_Num / std::max<int64_t>(1, rx.m_Den * w * 8)
                                     : s.clientWidth * rx.m_Num * 254 / std::max<int64_t>(1, rx.m_Den * w * 1000);
    const int64_t unitY = units == 1 ? s.clientHeight * ry.m_Num / std::max<int64_t>(1, ry.m_Den * l * 8)
                                     : s.clientHeight * ry.m_Num * 254 / std::max<int64_t>(1, ry.m_Den * l * 1000);
    InflateRect(&area, LONG(unitX), LONG(unitY));
  }
  InvalidateRect(m_Window, &area, FALSE_);
}

void SDKPrevImgC::FinishDrag() {
  // The state goes back to idle before UpdateAll, because Refresh returns at once during a drag
  // and a refresh that came out of that call would be lost.
  m_State = kIdle;
  m_Finished = false;
  if (GetCapture() == m_Window) ReleaseCapture();
  m_Pane->UpdateAll(1);
}

void SDKPrevImgC::FinishDrawing() {
  m_State = kIdle;
  m_Finished = false;
  if (GetCapture() == m_Window) ReleaseCapture();
  RECT client{};
  GetClientRect(m_Window, &client);
  RECT band{std::min(m_DragRect.left, m_Current.x), std::min(m_DragRect.top, m_Current.y),
            std::max(m_DragRect.left, m_Current.x), std::max(m_DragRect.top, m_Current.y)};
  IntersectRect(&band, &band, &client);
  // A band narrower than the minimum still gives a window the user can grab.
  band.right = std::max<LONG>(band.right, std::min<LONG>(band.left + kMinimum, client.right));
  band.bottom = std::max<LONG>(band.bottom, std::min<LONG>(band.top + kMinimum, client.bottom));
  // Near the right edge the band grows to the left instead: with client.right = 400 and a band
  // from 398 to 399, right becomes 400 and left 392.
  band.left = std::min<LONG>(band.left, band.right - kMinimum);
  band.top = std::min<LONG>(band.top, band.bottom - kMinimum);
  const int32_t number = NewWindowNumber(false);
  if (number == 0) {
    Beep();
    InvalidateRect(m_Window, nullptr, FALSE_);
    return;
  }
  const SDKScanRect scan = SDKClientToScan(band, Scale(), std::nullopt);
  // The count, window and sub-window tags are set first; StoreRect saves and restores the
  // selection around its write, so the new window stays selected in the tags, from which Refresh
  // takes m_Selected. A sub-window count of 0 also means StoreRect finds none to carry along.
  m_Pane->SetLong(number > 0 ? kWindowCountFront : kWindowCountBack, std::abs(number));
  m_Pane->SetLong(kWindow, number);
  m_Pane->SetLong(kSubWindow, 0);
  if (m_Pane->Std(kSubWindowCount)) m_Pane->SetLong(kSubWindowCount, 0);
  StoreRect(number, 0, scan, true);
  InvalidateRect(m_Window, nullptr, FALSE_);
  m_Pane->UpdateAll(1);
}

// ---- Windows: numbers, selection, adding and deleting ----

int32_t SDKPrevImgC::NewWindowNumber(bool forInsert) {
  if (m_Selected == 0) return 0;
  const int32_t front = m_Pane->Long(kWindowCountFront, 1);
  const int32_t back = m_Pane->Long(kWindowCountBack, 0);
  bool backSide;
  if (forInsert) backSide = m_Selected < 0;
  else backSide = front > back && !(front >= 2 && back == 0);
  const int32_t count = backSide ? back : front;
  const int32_t number = std::max(1, count + 1);
  const int32_t largest = SDKLargestLong(m_Pane->Std(backSide ? kWindowCountBack : kWindowCountFront));
  if (number > largest) return 0;
  return backSide ? -number : number;
}

void SDKPrevImgC::Select(int32_t window, int32_t sub) {
  m_Selected = window;
  m_SelectedSub = sub;
  // In single-window mode the selection stays in this object and the tags are left alone.
  if (!m_Pane->SingleWindow()) {
    m_Pane->SetLong(kWindow, window);
    m_Pane->SetLong(kSubWindow, sub);
  }
  InvalidateRect(m_Window, nullptr, FALSE_);
  m_Pane->UpdateAll(1);
}

void SDKPrevImgC::SelectNext(Direction direction, int32_t mode) {
  if (EditingOff() || m_Pane->SingleWindow()) return;
  const SDKWindowPick next =
      SDKNextWindow(Driver(), SDKWindowPick{m_Selected, m_SelectedSub}, direction == Direction::kForwards, mode);
  Select(next.window, next.sub);
}

void SDKPrevImgC::AddWindow() {
  if (EditingOff() || m_Pane->SingleWindow()) return;
  const int32_t number = NewWindowNumber(true);
  if (number == 0) {
    Beep();
    return;
  }
  SDKScanRect r = ScanRect(m_Selected, 0);
  // A window from 100 to 500 gives a new one from 120 to 480. One from 100 to 130 is too small for
  // both insets, and the max leaves a single pixel, 120 to 121.
  r = SDKScanRect{r.left + kInset, r.top + kInset, std::max(r.left + kInset + 1, r.right - kInset),
                  std::max(r.top + kInset + 1, r.bottom - kInset)};
  m_Pane->SetLong(number > 0 ? kWindowCountFront : kWindowCountBack, std::abs(number));
  m_Pane->SetLong(kWindow, number);
  m_Pane->SetLong(kSubWindow, 0);
  if (m_Pane->Std(kSubWindowCount)) m_Pane->SetLong(kSubWindowCount, 0);
  StoreRect(number, 0, r, true);
  Select(number, 0);
}

void SDKPrevImgC::AddSubWindow() {
  if (EditingOff() || m_Pane->SingleWindow() || m_Selected == 0 || !m_Pane->Std(kSubWindowCount)) {
    Beep();
    return;
  }
  const int32_t count = SubCount();
  const int32_t number = count + 1;
  if (number > SDKLargestLong(m_Pane->Std(kSubWindow))) {
    Beep();
    return;
  }
  const SDKScanRect w = ScanRect(m_Selected, 0);
  // The rectangle is relative to the window: one 400 wide gets a sub-window from 20 to 380.
  const SDKScanRect r{kInset, kInset, std::max(kInset + 1, w.right - w.left - kInset),
                      std::max(kInset + 1, w.bottom - w.top - kInset)};
  // The sub-window count belongs to the current window, so the window is selected before its count
  // is raised.
  m_Pane->SetLong(kWindow, m_Selected);
  m_Pane->SetLong(kSubWindowCount, number);
  StoreRect(m_Selected, number, r, true);
  Select(m_Selected, number);
}

void SDKPrevImgC::DeleteSelected() {
  if (EditingOff()) return;
  SDKWindowPick pick{m_Selected, m_SelectedSub};
  // SDKDeleteWindow receives the selection through pick and leaves there what to select next.
  // After kReset the selection stays and only the display is renewed.
  switch (SDKDeleteWindow(Driver(), &pick)) {
    case SDKDeleteResult::kRefused:
      Beep();
      return;
    case SDKDeleteResult::kDeleted:
      Select(pick.window, pick.sub);
      return;
    case SDKDeleteResult::kReset:
      InvalidateRect(m_Window, nullptr, FALSE_);
      m_Pane->UpdateAll(1);
      return;
  }
}

void SDKPrevImgC::ArrowKey(int32_t key) {
  if (m_State == kDropper) {
    // The position may leave the client area here; DrawCrossHair brings it back when it paints.
    if (key == VK_LEFT) --m_Dropper.x;
    if (key == VK_RIGHT) ++m_Dropper.x;
    if (key == VK_UP) --m_Dropper.y;
    if (key == VK_DOWN) ++m_Dropper.y;
    PickColor(m_Dropper.x, m_Dropper.y);
    InvalidateRect(m_Window, nullptr, FALSE_);
    return;
  }
  switch (key) {
    case VK_LEFT: SelectNext(Direction::kBackwards, 1); break;
    case VK_UP: SelectNext(Direction::kBackwards, 2); break;
    case VK_RIGHT: SelectNext(Direction::kForwards, 1); break;
    case VK_DOWN: SelectNext(Direction::kForwards, 2); break;
    default: break;
  }
}
