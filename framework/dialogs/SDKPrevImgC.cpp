// The preview's image window: the mapping between scan and client pixels, storing a rectangle
// into the window tags, painting the picture and the windows over it, zoom, scrolling and the
// dropper.
#include "framework/dialogs/SDKPrevImgC.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;
using enum SDKStdTagId;

namespace {

constexpr COLORREF kFrameColour = 0xC0C0C0;
constexpr COLORREF kHandleColour = 0x404040;
constexpr COLORREF kSubFrameColour = 0xFF8000;
constexpr COLORREF kSubLabelColour = 0xFF0000;
constexpr COLORREF kHazeColour = 0xC0C0C0;
constexpr int kOuterAlpha = 128;
constexpr int kInnerAlpha = 160;
constexpr int kInnerStep = 16;
constexpr int32_t kMaxDisplayedSize = 0x8000;
// Optional tags of an application's own picture handling; this driver has none of them.
constexpr uint32_t kDropperActiveTag = 5813;
constexpr uint32_t kDropperModeTag = 5814;
constexpr uint32_t kPickedTags[] = {5856, 5857, 5858};

// Replaces a zero denominator by 1, so that an empty value cannot cause a division by zero.
int64_t Den(int64_t d) { return d == 0 ? 1 : d; }

// a × b / c rounded to nearest, as the window system's MulDiv.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t n = int64_t(a) * b;
  const int64_t half = (c < 0 ? -int64_t(c) : int64_t(c)) / 2;
  // Half the divisor is added with the sign of the product, so for a positive c halves go away
  // from zero: 7 / 2 gives 4 and -7 / 2 gives -4.
  return int((n >= 0 ? n + half : n - half) / c);
}

// Rational times a resolution: truncated, and rounded half up.
int64_t Truncated(const SDKRatC& inches, const SDKRatC& res) {
  return int64_t(inches.m_Num) * res.m_Num / Den(int64_t(inches.m_Den) * res.m_Den);
}
int64_t HalfUp(const SDKRatC& inches, const SDKRatC& res) {
  const int64_t n = int64_t(inches.m_Num) * res.m_Num;
  const int64_t d = Den(int64_t(inches.m_Den) * res.m_Den);
  // Adding half of the doubled denominator rounds up at the half: n = 5 and d = 2 give 12 / 4 = 3,
  // where Truncated would give 2.
  return (2 * n + d) / (2 * d);
}

// Selects a window and sub-window for the time of a scope, outside single-window mode.
class WindowChoice {
 public:
  // The constructor saves both tags before it changes them, and the destructor restores them in
  // reverse order, so scopes can be nested as StoreRect does. In single-window mode both pointers
  // are null and the object does nothing. Code that reads or writes a window's tags relies on such
  // an object staying alive meanwhile.
  WindowChoice(const SDKPreviewC* pane, int32_t window, int32_t sub)
      : m_Window(pane->SingleWindow() ? nullptr : pane->Std(kWindow)),
        m_Sub(pane->SingleWindow() ? nullptr : pane->Std(kSubWindow)) {
    if (m_Window) {
      m_Window->SaveValue();
      m_Window->SetLong(0, window);
    }
    if (m_Sub) {
      m_Sub->SaveValue();
      m_Sub->SetLong(0, sub);
    }
  }
  ~WindowChoice() {
    // A destructor that let an exception out would end the program, hence the catch around both
    // restores.
    try {
      if (m_Sub) m_Sub->RestoreValue();
      if (m_Window) m_Window->RestoreValue();
    } catch (int) {
      // A stack that cannot pop changes nothing more.
    }
  }
  // A copy would restore the same saved values a second time.
  WindowChoice(const WindowChoice&) = delete;
  WindowChoice& operator=(const WindowChoice&) = delete;

 private:
  SDKTagBaseC* m_Window;
  SDKTagBaseC* m_Sub;
};

void SetRatTag(SDKTagBaseC* tag, int64_t num, int64_t den) {
  if (tag) tag->SetRat(0, SDKRatC(long(num), long(den)));
}

// A position and its extent set so that no moment asks for more than the area.
void SetAxis(SDKTagBaseC* position, SDKTagBaseC* extent, int64_t pNum, int64_t eNum, int64_t den) {
  if (!position || !extent) return;
  const SDKRatC was = position->GetRat(0);
  // The old and new positions are compared by cross-multiplying, without division. When the
  // position grows, the extent goes first: in an area of 10, going from position 2, extent 8 to
  // position 6, extent 4 would briefly ask for 6 + 8 = 14 in the other order. Otherwise the
  // position goes first, which makes room for a larger extent.
  if (int64_t(was.m_Num) * den < pNum * Den(was.m_Den)) {
    SetRatTag(extent, eNum, den);
    SetRatTag(position, pNum, den);
  } else {
    SetRatTag(position, pNum, den);
    SetRatTag(extent, eNum, den);
  }
}

// The pointer is stored during WM_CREATE and cleared by Detach, so it is null for messages outside
// that span.
SDKPrevImgC* ObjectOf(HWND window) { return reinterpret_cast<SDKPrevImgC*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

}  // namespace

// ---- Arithmetic ----

RECT SDKScanToClient(const SDKScanRect& scan, const SDKPrevScale& s) {
  const int64_t fw = Den(s.fullWidth), fl = Den(s.fullLength);
  // Each edge is rounded to nearest by itself, so two scan rectangles that share an edge also
  // share it on screen. At 400 client pixels for 2400 scan pixels, 1001 becomes (400400 + 1200) /
  // 2400 = 167.
  auto x = [&](int64_t v) { return LONG((v * s.clientWidth + fw / 2) / fw); };
  auto y = [&](int64_t v) { return LONG((v * s.clientHeight + fl / 2) / fl); };
  return RECT{x(scan.left), y(scan.top), x(scan.right), y(scan.bottom)};
}

SDKScanRect SDKClientToScan(const RECT& client, const SDKPrevScale& s, const std::optional<SDKScanRect>& keptSize) {
  const int64_t w = Den(s.clientWidth), h = Den(s.clientHeight);
  int64_t width, length;
  // A move passes the old rectangle and keeps its exact size; a resize or a new window derives the
  // size from the client rectangle, at most the full area. 100 of 400 client pixels over 2400 scan
  // pixels give 600.
  if (keptSize) {
    width = keptSize->right - keptSize->left;
    length = keptSize->bottom - keptSize->top;
  } else {
    width = std::min<int64_t>((int64_t(client.right - client.left) * s.fullWidth + w / 2) / w, s.fullWidth);
    length = std::min<int64_t>((int64_t(client.bottom - client.top) * s.fullLength + h / 2) / h, s.fullLength);
  }
  int64_t left = std::max<int64_t>(0, (int64_t(client.left) * s.fullWidth + w / 2) / w);
  // A rectangle that would reach past the end is pushed back, not cut: left 2000 with width 600 in
  // an area of 2400 becomes left 1800. Right and bottom are computed from left and top, so the
  // size survives.
  if (left + width > s.fullWidth) left = std::max<int64_t>(0, s.fullWidth - width);
  int64_t top = std::max<int64_t>(0, (int64_t(client.top) * s.fullLength + h / 2) / h);
  if (top + length > s.fullLength) top = std::max<int64_t>(0, s.fullLength - length);
  return SDKScanRect{int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + length)};
}

SDKSnapAxis SDKSnapToUnit(int32_t units, int64_t position, int64_t extent, const SDKRatC& resolution) {
  // The scan position divided by the resolution is a length in inches. The result holds position
  // and extent as numerators over one common denominator, ready for SetAxis.
  const int64_t a = Den(resolution.m_Num), b = resolution.m_Den;
  switch (units) {
    case 1:
      // Eighths of an inch, both values rounded to nearest: 100 pixels at 300 per inch give (800 +
      // 150) / 300 = 3, or 3/8 inch.
      return {(position * b * 8 + a / 2) / a, (extent * b * 8 + a / 2) / a, 8};
    case 2:
      // A 254th of an inch is a tenth of a millimetre, and both values end on whole millimetres,
      // the position rounded down and the extent up. At 300 per inch, 100 pixels are 85 tenths: as
      // a position 80, as an extent 90.
      return {((position * b * 254 + a / 2) / a / 10) * 10, ((extent * b * 254 + a / 2) / a + 9) / 10 * 10, 254};
    case 3:
      // In 72nds of an inch the position is cut off and the extent rounded up: at 300 per inch,
      // position 100 gives 24 and extent 101 gives 25. An extent of 0 stays 0.
      return {position * b * 72 / a, extent > 0 ? (extent * b * 72 - 1) / a + 1 : 0, 72};
    default:
      // Without a unit the fraction is exact, nothing is rounded.
      return {position * b, extent * b, a};
  }
}

SDKScanRect SDKClampSubWindow(SDKScanRect r, const SDKScanRect& q) {
  // The first four lines cut the sub-window to its window; the next four keep it 20 pixels clear
  // of vanishing over an edge. In a window from 0 to 400, a sub-window from 390 to 450 is cut to
  // 390 to 400 and then widened to 380 to 400.
  r.right = std::min(r.right, q.right);
  r.bottom = std::min(r.bottom, q.bottom);
  r.left = std::max(r.left, q.left);
  r.top = std::max(r.top, q.top);
  if (q.right < r.left + 20) r.left = q.right - 20;
  if (q.bottom < r.top + 20) r.top = q.bottom - 20;
  if (r.right - 20 < q.left) r.right = q.left + 20;
  if (r.bottom - 20 < q.top) r.bottom = q.top + 20;
  return r;
}

// ---- Object ----

SDKPrevImgC::SDKPrevImgC(HWND window, SDKPreviewC* pane) : m_Window(window), m_Pane(pane) {}

SDKPrevImgC::~SDKPrevImgC() {
  // A font taken from the dialog still belongs to the dialog; just the one MakeFont created is
  // deleted here.
  if (m_OwnFont && m_Font) DeleteObject(m_Font);
  if (m_Pen) DeleteObject(m_Pen);
}

void SDKPrevImgC::Detach() {
  // m_Window doubles as the mark for being attached, so a second call does nothing.
  if (!m_Window) return;
  // The dialog is going: the saved values go back, but no control is refreshed.
  try {
    LeaveDropper(false, false);
  } catch (int) {
    // Nothing is left to show the error in.
  }
  if (HasCallback()) Callback(kSDKPreviewClose, 0);
  // With the pointer cleared, SDKPrevImgProc hands later messages to the default procedure instead
  // of this object.
  if (IsWindow(m_Window)) SetWindowLongPtrA(m_Window, GWLP_USERDATA, 0);
  m_Window = nullptr;
}

bool SDKPrevImgC::HasCallback() const { return Driver() && Driver()->GetStatusCallback() != nullptr; }

int32_t SDKPrevImgC::Callback(int32_t request, intptr_t data) const { return SDKCallPreview(Driver(), request, data); }

SDKPrevScale SDKPrevImgC::Scale() const {
  RECT client{};
  GetClientRect(m_Window, &client);
  // The values are held at 1 or more, so a minimised window or an empty page cannot lead to a
  // scale of zero.
  return SDKPrevScale{.clientWidth = std::max<LONG>(1, client.right),
                      .clientHeight = std::max<LONG>(1, client.bottom),
                      .fullWidth = std::max<int64_t>(1, m_Pane->FullWidth()),
                      .fullLength = std::max<int64_t>(1, m_Pane->FullLength())};
}

bool SDKPrevImgC::EditingOff() const {
  return (Driver()->GetDialogFlags() & 0x8000) != 0 || m_State == kDropper;
}

// ---- Rectangles ----

SDKScanRect SDKPrevImgC::ScanRect(int32_t window, int32_t sub) {
  // For a sub-window the result is relative to its window, not to the page; ClientRect and
  // StoreRect add the window's corner themselves.
  WindowChoice choice(m_Pane, window, sub);
  const SDKRatC rx = m_Pane->Std(kXResolution) ? m_Pane->Std(kXResolution)->GetRat(0) : SDKRatC(1);
  const SDKRatC ry = m_Pane->Std(kYResolution) ? m_Pane->Std(kYResolution)->GetRat(0) : SDKRatC(1);
  auto rat = [&](SDKStdTagId id) { return m_Pane->Std(id) ? m_Pane->Std(id)->GetRat(0) : SDKRatC(0); };
  SDKScanRect r;
  // Positions are cut off, extents rounded half up: 0.335 inch at 300 per inch is 100.5 pixels,
  // read as position 100 but as width 101. Right and bottom follow from the extent, so the width
  // does not change with the position.
  r.left = int32_t(Truncated(rat(kXPositionInch), rx));
  r.top = int32_t(Truncated(rat(kYPositionInch), ry));
  r.right = r.left + int32_t(HalfUp(rat(kImageWidthInch), rx));
  r.bottom = r.top + int32_t(HalfUp(rat(kImageLengthInch), ry));
  return r;
}

RECT SDKPrevImgC::ClientRect(int32_t window, int32_t sub) {
  const SDKPrevScale s = Scale();
  RECT w = SDKScanToClient(ScanRect(window, 0), s);
  if (sub == 0) return w;
  RECT r = SDKScanToClient(ScanRect(window, sub), s);
  // The sub-window is scaled on its own and then shifted by the window's rounded corner, as
  // DrawSubWindows also does, so hit-testing agrees with what is painted.
  OffsetRect(&r, w.left, w.top);
  return r;
}

int32_t SDKPrevImgC::SubCount() {
  WindowChoice choice(m_Pane, m_Selected, 0);
  return m_Pane->Long(kSubWindowCount, 0);
}

void SDKPrevImgC::WriteRect(const SDKScanRect& r, bool snap) {
  // Writes to whichever window and sub-window are current; StoreRect selects them through a
  // WindowChoice first.
  const SDKRatC rx = m_Pane->Std(kXResolution)->GetRat(0);
  const SDKRatC ry = m_Pane->Std(kYResolution)->GetRat(0);
  SDKTagBaseC* xPos = m_Pane->Std(kXPositionInch);
  SDKTagBaseC* yPos = m_Pane->Std(kYPositionInch);
  SDKTagBaseC* width = m_Pane->Std(kImageWidthInch);
  SDKTagBaseC* length = m_Pane->Std(kImageLengthInch);
  if (snap) {
    const int32_t units = m_Pane->Long(kUnits, 0);
    const SDKSnapAxis x = SDKSnapToUnit(units, r.left, r.right - r.left, rx);
    const SDKSnapAxis y = SDKSnapToUnit(units, r.top, r.bottom - r.top, ry);
    SetAxis(xPos, width, x.position, x.extent, x.denominator);
    SetAxis(yPos, length, y.position, y.extent, y.denominator);
  } else {
    // Without snapping the fraction is exact: pixel 100 at 300 per inch is stored as 100/300 inch.
    SetAxis(xPos, width, int64_t(r.left) * rx.m_Den, int64_t(r.right - r.left) * rx.m_Den, Den(rx.m_Num));
    SetAxis(yPos, length, int64_t(r.top) * ry.m_Den, int64_t(r.bottom - r.top) * ry.m_Den, Den(ry.m_Num));
  }
}

void SDKPrevImgC::StoreRect(int32_t window, int32_t sub, const SDKScanRect& rect, bool leftFixed) {
  SDKScanRect r = rect;
  // The window's sub-windows before it moves, to carry them along.
  std::vector<SDKScanRect> subs;
  const bool main = sub == 0 && !m_Pane->SingleWindow();
  int32_t subCount = 0;
  if (main) {
    {
      WindowChoice choice(m_Pane, window, 0);
      subCount = m_Pane->Long(kSubWindowCount, 0);
    }
    // Read before the write below, because setting the window's own tags could already change what
    // its sub-windows return.
    for (int32_t k = 1; k <= subCount; ++k) subs.push_back(ScanRect(window, k));
  }
  WindowChoice choice(m_Pane, window, sub);
  const bool snap = m_Pane->Long(kUnits, 0) != 0 && m_Pane->SnapCoords() != 0;
  WriteRect(r, snap);
  if (!snap && !leftFixed) {
    // The left edge went where the rounding put it: the right edge stays where it was asked.
    const SDKRatC rx = m_Pane->Std(kXResolution)->GetRat(0);
    const int32_t stored = int32_t(Truncated(m_Pane->Std(kXPositionInch)->GetRat(0), rx));
    if (stored != r.left) {
      r.right += r.left - stored;
      r.left = stored;
      WriteRect(r, false);
    }
  }
  if (!main || subCount < 1) return;
  // Each sub-window moves along and stays inside its window.
  const SDKScanRect now = ScanRect(window, 0);
  for (int32_t k = 1; k <= subCount; ++k) {
    const SDKScanRect was = subs[size_t(k - 1)];
    // The stored rectangles are relative, so adding the window's new corner puts them on the page,
    // where the clamp works, and WriteRect gets them relative again. When a window shrinks to a
    // width of 100, a sub-window from 20 to 180 ends up as 20 to 100.
    SDKScanRect moved{was.left + now.left, was.top + now.top, was.right + now.left, was.bottom + now.top};
    moved = SDKClampSubWindow(moved, now);
    WindowChoice subChoice(m_Pane, window, k);
    WriteRect(SDKScanRect{moved.left - now.left, moved.top - now.top, moved.right - now.left, moved.bottom - now.top},
              snap);
  }
}

// ---- Creation ----

void SDKPrevImgC::MakeFont() {
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(GetParent(m_Pane->Window()), WM_GETFONT, 0, 0));
  if (font) {
    // m_OwnFont stays false on this path, so the destructor leaves the dialog's font alone.
    m_Font = font;
    return;
  }
  LOGFONTA lf{};
  HDC dc = GetDC(m_Window);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : kScreenDpi;
  if (dc) ReleaseDC(m_Window, dc);
  // A negative height asks for the character height without internal leading. Eight points at 96
  // dots per inch are (768 + 36) / 72 = 11 pixels, so -11.
  lf.lfHeight = -MulDiv(8, dpi, 72);
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "MS Sans Serif");
  m_Font = CreateFontIndirectA(&lf);
  m_OwnFont = m_Font != nullptr;
}

void SDKPrevImgC::OnCreate() {
  SetScrollRange(m_Window, SB_HORZ, 1, 100, FALSE_);
  SetScrollRange(m_Window, SB_VERT, 1, 100, FALSE_);
  ShowScrollBar(m_Window, SB_BOTH, FALSE_);
  MakeFont();
  m_Pen = CreatePen(PS_SOLID, 3, kFrameColour);
  // A negative answer means the callback refuses the preview. It is dropped before ZoomAndScroll,
  // the next step that would use it.
  if (HasCallback() && Callback(kSDKPreviewOpen, 0) < 0) Driver()->DropStatusCallback();
  ZoomAndScroll();
  if (!m_Pane->SingleWindow()) {
    m_Selected = m_Pane->Long(kWindow, 0);
    m_SelectedSub = m_Pane->Long(kSubWindow, 0);
  }
  m_State = kIdle;
  m_Dropper = POINT{100, 100};
}

// ---- Refresh, zoom and scrolling ----

void SDKPrevImgC::Refresh() {
  // During a drag the selection and the zoom must stay as they are, or the mouse would suddenly be
  // moving another window or working at another scale. The dropper state does not depend on the
  // selection, so it may refresh.
  if (m_State != kIdle && m_State != kDropper) return;
  if (!m_Pane->SingleWindow()) {
    m_Selected = m_Pane->Long(kWindow, 0);
    m_SelectedSub = m_Pane->Long(kSubWindow, 0);
  }
  ZoomAndScroll();
  InvalidateRect(m_Window, nullptr, FALSE_);
}

void SDKPrevImgC::ZoomAndScroll() {
  if (!HasCallback()) return;
  m_Size = SDKZoomAndScroll(Driver(), m_Window, m_Pane->XResolution(), m_Pane->FullWidth(), kMaxDisplayedSize).size;
}

void SDKPrevImgC::Scroll(int32_t bar, WORD code, int32_t thumb) {
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollInfo(m_Window, bar, &info);
  int32_t position = info.nPos;
  switch (code) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= int32_t(info.nPage); break;
    case SB_PAGEDOWN: position += int32_t(info.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = thumb; break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = 100; break;
    // Other codes, such as SB_ENDSCROLL, move nothing and ask for no new picture.
    default: return;
  }
  SetScrollPos(m_Window, bar, std::clamp(position, 0, 100), TRUE_);
  // Scrolling shows another part of the page, so a new picture is requested, not just a repaint.
  Driver()->RequestPreviewRefresh();
  m_Pane->UpdateAll(1);
}

// ---- Painting ----

void SDKPrevImgC::Paint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_Window, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(m_Window, &client);
  // The picture goes first because the cross-hair or the windows are drawn over it. While the
  // dropper is active the windows are not shown at all.
  SDKPaintPreviewPicture(Driver(), dc, client);
  if (m_State == kDropper) {
    DrawCrossHair(dc, client);
  } else if (!(Driver()->GetDialogFlags() & 0x8000)) {
    // Caught here so that EndPaint still runs; without it the area would stay invalid and WM_PAINT
    // would come again and again.
    try {
      PaintWindows(dc, client);
    } catch (int code) {
      char text[64];
      std::snprintf(text, sizeof text, "DevOva: Error %x", unsigned(code));
      MessageBoxA(m_Window, text, "paintWindows", MB_OK);
    }
  }
  EndPaint(m_Window, &ps);
  // Done after EndPaint, since completing an edit writes tags and may invalidate the window again.
  // Both functions clear m_Finished, so an edit is completed once.
  if (m_Finished) {
    // The button went up during a drag: the edit ends with this paint.
    if (m_State == kDrawing) {
      FinishDrawing();
    } else if (m_State >= kMoving && m_State <= kSubResizing) {
      FinishDrag();
    }
  }
}

void SDKPrevImgC::PaintWindows(HDC dc, const RECT& client) {
  std::vector<RECT> drawn;
  HGDIOBJ oldFont = m_Font ? SelectObject(dc, m_Font) : nullptr;
  // Collected anew in each paint as the widest label, then used by RepaintAround.
  m_LabelWidth = 0;
  if (m_Pane->SingleWindow()) {
    DrawWindow(dc, m_Selected, &drawn);
  } else {
    const int32_t front = m_Pane->Long(kWindowCountFront, 1);
    const int32_t back = m_Pane->Long(kWindowCountBack, 0);
    for (int32_t n = 1; n <= front; ++n) {
      if (n != m_Selected) DrawWindow(dc, n, &drawn);
    }
    for (int32_t n = -1; n >= -back; --n) {
      if (n != m_Selected) DrawWindow(dc, n, &drawn);
    }
    // The selected window is drawn last: it lies on top of the others, and Haze takes the last
    // rectangle in the list as the one to keep clear.
    DrawWindow(dc, m_Selected, &drawn);
  }
  if (m_State == kDrawing) {
    RECT band{std::min(m_DragRect.left, m_Current.x), std::min(m_DragRect.top, m_Current.y),
              std::max(m_DragRect.left, m_Current.x), std::max(m_DragRect.top, m_Current.y)};
    IntersectRect(&band, &band, &client);
    FrameRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  if (oldFont) SelectObject(dc, oldFont);
  Haze(dc, client, drawn);
}

void SDKPrevImgC::DrawWindow(HDC dc, int32_t window, std::vector<RECT>* drawn) {
  const bool both = m_Selected == 0;
  const RECT r = ClientRect(window, 0);
  // With window 0 selected, window 1 is left out, as is window -1 when its rectangle equals that
  // of window 0. Returning before push_back also keeps them out of Haze.
  if (both && window == 1) return;
  if (both && window == -1 && ScanRect(-1, 0) == ScanRect(0, 0)) return;
  HGDIOBJ oldPen = SelectObject(dc, m_Pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  SetROP2(dc, R2_COPYPEN);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  drawn->push_back(r);
  const bool selected = window == m_Selected;
  if (selected) {
    DrawHandles(dc, r);
    if (m_SelectedSub == 0) m_Pane->SpanRulers(&r);
  }
  // The label: the window's own name, else "F n" / "B n".
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  std::string label;
  {
    WindowChoice choice(m_Pane, window, 0);
    // The text is read while the window is selected and copied to label before the scope puts the
    // former window back.
    if (SDKTagBaseC* tag = m_Pane->Std(kWindow); tag && !m_Pane->SingleWindow()) label = tag->GetText(0, 0);
  }
  // A text of blanks names nothing: the window gets its side and number.
  if (label.find_first_not_of(' ') == std::string::npos || m_Pane->SingleWindow()) {
    char text[32];
    // The numbers shown start at 0: window 1 is "F 0", window 3 is "F 2", window -1 is "B 0".
    // Window 0 also shows "F 0".
    if (window >= 0) std::snprintf(text, sizeof text, "F %d", window - 1 < 0 ? 0 : window - 1);
    else std::snprintf(text, sizeof text, "B %d", -window - 1);
    label = text;
  }
  int x = r.left + tm.tmAveCharWidth / 2 + 2;
  int y = r.top + tm.tmExternalLeading;
  const int side = window >= 0 ? 1 : -1;
  const SDKScanRect mine = ScanRect(window, 0);
  // Labels of windows with the same corner would cover each other, so each earlier one on the same
  // side at that corner pushes this label four characters to the right. Window 3 over windows 1
  // and 2 moves by eight.
  for (int32_t earlier = side; earlier != window && std::abs(earlier) < std::abs(window); earlier += side) {
    const SDKScanRect other = ScanRect(earlier, 0);
    if (other.left == mine.left && other.top == mine.top) x += 4 * tm.tmAveCharWidth;
  }
  if (window < 0) {
    const SDKScanRect first = ScanRect(1, 0);
    // Labels of back windows go one text line lower to leave the first line to the front ones.
    // Window -1 does so just when it shares its corner with window 1.
    if (window != -1 || (first.left == mine.left && first.top == mine.top)) {
      y = r.top + tm.tmHeight + 2 * tm.tmExternalLeading;
    }
  }
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, x, y, label.c_str(), int(label.size()));
  SIZE extent{};
  GetTextExtentPoint32A(dc, label.c_str(), int(label.size()), &extent);
  m_LabelWidth = std::max<int32_t>(m_LabelWidth, extent.cx + 2 * tm.tmAveCharWidth);
  if (selected && !m_Pane->SingleWindow()) DrawSubWindows(dc, r);
}

void SDKPrevImgC::DrawHandles(HDC dc, const RECT& r) {
  HPEN pen = CreatePen(PS_SOLID, 1, kHandleColour);
  HBRUSH brush = CreateSolidBrush(kHandleColour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  const LONG mx = r.left + (r.right - r.left) / 2, my = r.top + (r.bottom - r.top) / 2;
  const RECT handles[] = {{r.left - 2, r.top - 2, r.left + 4, r.top + 4},     {r.right - 4, r.top - 2, r.right + 2, r.top + 4},
                          {r.left - 2, r.bottom - 4, r.left + 4, r.bottom + 2}, {r.right - 4, r.bottom - 4, r.right + 2, r.bottom + 2},
                          {mx - 3, r.top - 2, mx + 3, r.top + 4},             {mx - 3, r.bottom - 4, mx + 3, r.bottom + 2},
                          {r.left - 2, my - 3, r.left + 4, my + 3},           {r.right - 4, my - 3, r.right + 2, my + 3}};
  for (const RECT& h : handles) Rectangle(dc, h.left, h.top, h.right, h.bottom);
  // The old objects are selected back first, because a pen or brush must not be deleted while it
  // is selected into a device context.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void SDKPrevImgC::DrawSubWindows(HDC dc, const RECT& owner) {
  try {
    const int32_t count = SubCount();
    if (count < 1) return;
    HPEN pen = CreatePen(PS_SOLID, 3, kSubFrameColour);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const std::string windowText = [&] {
      WindowChoice choice(m_Pane, m_Selected, 0);
      SDKTagBaseC* tag = m_Pane->Std(kWindow);
      return std::string(tag ? tag->GetText(0, 0) : "");
    }();
    m_SubLabelWidth = 0;
    for (int32_t k = 1; k <= count; ++k) {
      RECT r = SDKScanToClient(ScanRect(m_Selected, k), Scale());
      OffsetRect(&r, owner.left, owner.top);
      HGDIOBJ oldPen = SelectObject(dc, pen);
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      if (k == m_SelectedSub) DrawHandles(dc, r);
      std::string subText;
      {
        WindowChoice choice(m_Pane, m_Selected, k);
        SDKTagBaseC* tag = m_Pane->Std(kSubWindow);
        subText = tag ? tag->GetText(0, 0) : "";
      }
      // A blank sub-window name is replaced by its number: a window text "Front" and sub-window 2
      // give "Front, 2".
      if (subText.find_first_not_of(' ') == std::string::npos) subText = std::to_string(k);
      const std::string label = windowText + ", " + subText;
      SetTextColor(dc, kSubLabelColour);
      SetBkMode(dc, TRANSPARENT);
      TextOutA(dc, r.left + tm.tmAveCharWidth / 2 + 2, r.top + tm.tmExternalLeading, label.c_str(), int(label.size()));
      SetTextColor(dc, 0);
      SIZE extent{};
      GetTextExtentPoint32A(dc, label.c_str(), int(label.size()), &extent);
      m_SubLabelWidth = std::max<int32_t>(m_SubLabelWidth, extent.cx);
    }
    DeleteObject(pen);
  } catch (int code) {
    char text[64];
    std::snprintf(text, sizeof text, "DevOva: Error %x", unsigned(code));
    MessageBoxA(m_Window, text, "paintSubWindows", MB_OK);
  }
}

void SDKPrevImgC::Haze(HDC dc, const RECT& client, const std::vector<RECT>& drawn) {
  if (drawn.empty() || IsRectEmpty(&client)) return;
  const RECT keep = drawn.back();
  const int kw = keep.right - keep.left, kh = keep.bottom - keep.top;
  HDC aside = CreateCompatibleDC(dc);
  HBITMAP asideBits = CreateCompatibleBitmap(dc, std::max(1, kw), std::max(1, kh));
  HGDIOBJ asideOld = SelectObject(aside, asideBits);
  // The selected window is copied aside with its handles and labels before the grey is laid on,
  // and copied back at the end, so it alone keeps its full colours.
  BitBlt(aside, 0, 0, kw, kh, dc, keep.left, keep.top, SRCCOPY);
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  HDC gray = CreateCompatibleDC(dc);
  HBITMAP grayBits = CreateCompatibleBitmap(dc, cw, ch);
  HGDIOBJ grayOld = SelectObject(gray, grayBits);
  HBRUSH grayBrush = CreateSolidBrush(kHazeColour);
  RECT all{0, 0, cw, ch};
  FillRect(gray, &all, grayBrush);
  DeleteObject(grayBrush);
  auto blend = [&](const RECT& r, int alpha) {
    // A window that fills the whole client area is skipped, because the pass over the whole area
    // below covers it anyway.
    if (IsRectEmpty(&r) || EqualRect(&r, &client)) return;
    BLENDFUNCTION f;
    // The value has to fit a byte. Later windows get more grey: 160 for the first, 176 for the
    // second, and the seventh would reach 256, which as a byte is 0 and would show no haze at all.
    f.SourceConstantAlpha = BYTE(std::min(255, alpha));
    AlphaBlend(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, gray, 0, 0, r.right - r.left, r.bottom - r.top, f);
  };
  for (size_t i = 0; i + 1 < drawn.size(); ++i) blend(drawn[i], kInnerAlpha + kInnerStep * int(i));
  BLENDFUNCTION outer;
  outer.SourceConstantAlpha = kOuterAlpha;
  // This pass adds about half grey over the whole area, so the unselected windows get it on top of
  // their own blend.
  AlphaBlend(dc, 0, 0, cw, ch, gray, 0, 0, cw, ch, outer);
  BitBlt(dc, keep.left, keep.top, kw, kh, aside, 0, 0, SRCCOPY);
  SelectObject(gray, grayOld);
  DeleteObject(grayBits);
  DeleteDC(gray);
  SelectObject(aside, asideOld);
  DeleteObject(asideBits);
  DeleteDC(aside);
}

void SDKPrevImgC::DrawCrossHair(HDC dc, const RECT& client) {
  HWND focus = GetFocus();
  // The cross-hair shows just while this window or the pane has the focus, as the arrow keys move
  // it then; WM_KILLFOCUS triggers the repaint that removes it.
  if (focus != m_Window && focus != m_Pane->Window()) return;
  const int w = client.right - client.left, h = client.bottom - client.top;
  // Written back to m_Dropper, so the next arrow key starts from the position shown.
  m_Dropper.x = std::clamp<LONG>(m_Dropper.x, 1, std::max(1, w - 1));
  m_Dropper.y = std::clamp<LONG>(m_Dropper.y, 1, std::max(1, h - 1));
  // With a shorter side of 400 pixels the arms reach 20 from the centre and leave a gap of 5, so
  // the picked spot stays visible.
  const int s = std::min(w, h), gap = s / 80, arm = s / 20;
  HPEN pen = CreatePen(PS_SOLID, 0, kSubFrameColour);
  HGDIOBJ old = SelectObject(dc, pen);
  const LONG x = m_Dropper.x, y = m_Dropper.y;
  MoveToEx(dc, x - arm, y, nullptr);
  LineTo(dc, x - gap, y);
  MoveToEx(dc, x + gap, y, nullptr);
  LineTo(dc, x + arm, y);
  MoveToEx(dc, x, y - arm, nullptr);
  LineTo(dc, x, y - gap);
  MoveToEx(dc, x, y + gap, nullptr);
  LineTo(dc, x, y + arm);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// ---- Dropper ----

void SDKPrevImgC::SelectColorBegin() {
  SDKDriverBaseC* driver = Driver();
  if (driver->GetDropperMode() != SDKDriverBaseC::kDropperOff) return;
  m_State = kDropper;
  // Records the value and whether the tag exists, since these tags are optional; LeaveDropper
  // restores just the ones found here. It has to run before the tag changes, hence the order in
  // the next statement.
  auto save = [&](uint32_t number, SavedTag* saved) {
    SDKTagBaseC* tag = driver->FindTag(number);
    saved->present = tag != nullptr;
    if (tag) saved->value = tag->GetLong(0);
    return tag;
  };
  if (SDKTagBaseC* active = save(kDropperActiveTag, &m_Saved5813)) active->SetLong(0, 1);
  SDKTagBaseC* mode = driver->FindTag(kDropperModeTag);
  driver->SetDropperMode(mode ? mode->GetLong(0) : 0);
  m_SavedRulers = m_Pane->Rulers();
  m_Pane->SetRulers(false);
  EnableScrollBar(m_Window, SB_BOTH, 0);
  ShowScrollBar(m_Window, SB_BOTH, TRUE_);
  // The picked colours are saved before PickColor can overwrite them, so that cancelling can put
  // them back.
  save(kPickedTags[0], &m_Saved5856);
  save(kPickedTags[1], &m_Saved5857);
  save(kPickedTags[2], &m_Saved5858);
  driver->RequestPreviewRefresh();
  m_Pane->UpdateAll(1);
}

void SDKPrevImgC::SelectColorEnd(bool keep) { LeaveDropper(keep, true); }

void SDKPrevImgC::LeaveDropper(bool keep, bool refresh) {
  // Outside the dropper state this does nothing, which lets Detach call it without asking.
  if (m_State != kDropper) return;
  SDKDriverBaseC* driver = Driver();
  ShowScrollBar(m_Window, SB_BOTH, FALSE_);
  m_Pane->SetRulers(m_SavedRulers);
  if (SDKTagBaseC* zoom = driver->FindTag(kSDKZoomTag)) zoom->SetLong(0, 0);
  driver->SetDropperMode(SDKDriverBaseC::kDropperOff);
  m_State = kIdle;
  // A left click keeps the picked colours; the right button and a closing dialog restore the saved
  // ones.
  if (!keep) {
    const std::pair<uint32_t, SavedTag*> saved[] = {
        {kPickedTags[0], &m_Saved5856}, {kPickedTags[1], &m_Saved5857}, {kPickedTags[2], &m_Saved5858},
        {kDropperActiveTag, &m_Saved5813}};
    for (const auto& [number, value] : saved) {
      if (SDKTagBaseC* tag = driver->FindTag(number); tag && value->present) tag->SetLong(0, value->value);
    }
  }
  driver->RequestPreviewRefresh();
  if (refresh) m_Pane->UpdateAll(1);
}

int32_t SDKPrevImgC::PickColor(int32_t x, int32_t y) {
  // -4433 reports that no colour could be picked; on those paths the tags stay unchanged.
  if (!HasCallback() || m_Pane->Snapshot().callbackUser == 0) return -4433;
  RECT client{};
  GetClientRect(m_Window, &client);
  // Two fractions, numerator then denominator. They start as 0/1, so a request the callback leaves
  // unanswered is caught by the zero test below.
  int32_t res[4] = {0, 1, 0, 1};
  // A request carries the wanted tag's number in its upper 16 bits and the action in the lower
  // ones; the answer is written through the pointer.
  Callback((282 << 16) + kSDKPreviewGet, reinterpret_cast<intptr_t>(&res[0]));
  Callback((283 << 16) + kSDKPreviewGet, reinterpret_cast<intptr_t>(&res[2]));
  int32_t xPosition = 0, yPosition = 0;
  uint32_t zoom = 0;
  Callback((286 << 16) + kSDKPreviewGet, reinterpret_cast<intptr_t>(&xPosition));
  Callback((287 << 16) + kSDKPreviewGet, reinterpret_cast<intptr_t>(&yPosition));
  Callback((kSDKPreviewZoomTag << 16) + kSDKPreviewGet, reinterpret_cast<intptr_t>(&zoom));
  SDKRatC width, length;
  if (IsRectEmpty(&client) || res[0] == 0 || res[2] == 0 || !Driver()->GetPageDimensions(&width, &length) ||
      width < SDKRatC(1) || length < SDKRatC(1)) {
    return -4433;
  }
  // The zoom packs a ratio, upper half over lower half, with the lower held at 1 or more. For 3
  // over 2, client x = 100 and a scroll position of 20 give 120 * 3 / 2 = 180.
  const int64_t low = std::max<uint32_t>(1, zoom & 0xFFFF), high = zoom >> 16;
  SDKPreviewPickRecord pick;
  pick.x = int32_t((int64_t(x) + xPosition) * high / low);
  pick.y = int32_t((int64_t(y) + yPosition) * high / low);
  if (Callback(kSDKPreviewPick, reinterpret_cast<intptr_t>(&pick)) != 0) return -4433;
  bool changed = false;
  for (int k = 0; k < 3; ++k) {
    SDKTagBaseC* tag = Driver()->FindTag(kPickedTags[k]);
    // Only a changed colour is written and followed by UpdateAll. This runs on each mouse move of
    // the dropper, so an unchanged spot costs no refresh.
    if (tag && tag->GetLong(0) != pick.colour[k]) {
      tag->SetLong(0, pick.colour[k]);
      changed = true;
    }
  }
  if (changed) m_Pane->UpdateAll(1);
  return 0;
}

// ---- Messages ----

LRESULT SDKPrevImgC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The coordinates are signed: with the mouse captured, a point left of or above the window is
  // negative.
  const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  try {
    switch (message) {
      case WM_PAINT:
        Paint();
        return 0;
      case WM_KEYDOWN:
        if (wParam == VK_LEFT || wParam == VK_UP) Scroll(wParam == VK_LEFT ? SB_HORZ : SB_VERT, SB_PAGEUP, 0);
        if (wParam == VK_RIGHT || wParam == VK_DOWN) Scroll(wParam == VK_RIGHT ? SB_HORZ : SB_VERT, SB_PAGEDOWN, 0);
        return 0;
      case WM_HSCROLL:
      case WM_VSCROLL:
        // The thumb position comes as the upper 16 bits of wParam and is read as a signed value.
        Scroll(message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam), int16_t(HIWORD(wParam)));
        return 0;
      case WM_MOUSEMOVE:
        OnMouseMove(at, wParam);
        return 0;
      case WM_LBUTTONDOWN:
        OnButtonDown(at, wParam);
        return 0;
      case WM_LBUTTONUP:
        OnButtonUp(at);
        return 0;
      case WM_RBUTTONUP:
        // The right button cancels the dropper and puts the former colours back.
        if (m_State == kDropper) SelectColorEnd(false);
        return 0;
      case WM_KILLFOCUS:
        if (m_State == kDropper) InvalidateRect(m_Window, nullptr, FALSE_);
        return 0;
      case WM_COMMAND:
        return 0;
      default:
        break;
    }
  } catch (int code) {
    // Handlers report errors by throwing an int code; it is shown here, so that it does not travel
    // up through the window system's call.
    m_Pane->ShowError(code);
    return 0;
  }
  return DefWindowProcA(m_Window, message, wParam, lParam);
}

LRESULT SDKPrevImgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    auto* image = static_cast<SDKPrevImgC*>(create->lpCreateParams);
    // Returning -1 from WM_CREATE makes the creation of the window fail.
    if (!image) return -1;
    // Both the handle and the stored pointer are needed before OnCreate, which uses m_Window and
    // may cause messages that come back through this procedure.
    image->m_Window = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(image));
    try {
      image->OnCreate();
    } catch (int code) {
      // The error is shown, but the window is still created.
      image->m_Pane->ShowError(code);
    }
    return 0;
  }
  SDKPrevImgC* image = ObjectOf(window);
  // Messages sent before WM_CREATE or after Detach have no object and get the default handling.
  if (!image) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_DESTROY) {
    image->Detach();
    return 0;
  }
  return image->WindowProc(message, wParam, lParam);
}
