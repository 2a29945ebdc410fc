// The update pane and its image window: the application's picture, zoomed into a dragged rectangle.
#include "framework/dialogs/SDKUpdateC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKScanWindows.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/entry/SDKErrorText.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// The pane may resize its dialog when it reaches this close to the dialog's top (below the
// caption), right and bottom edges.
constexpr int kCornerReach = 30;
// Pixels kept free between the pane and the dialog's right and bottom edges when Layout sizes
// them.
constexpr int kMargin = 8;
constexpr int32_t kScrollMin = 1;
constexpr int32_t kScrollMax = 100;

// A zero denominator counts as 0 instead of dividing by it.
double RatValue(const SDKRatC& r) { return r.m_Den == 0 ? 0.0 : double(r.m_Num) / double(r.m_Den); }

// Resolution times inches, cut to whole pixels: 300/1 dpi over 17/2 inches is 300 * 17 / 2 = 2550.
// The products are formed in 64 bits. A denominator product of zero or less gives 0, which Layout
// takes as "no size known"; a negative result gives 0 too, and a large one stops at INT32_MAX.
uint32_t ScanPixels(const SDKRatC& resolution, const SDKRatC& inches) {
  const int64_t den = int64_t(resolution.m_Den) * inches.m_Den;
  if (den <= 0) return 0;
  const int64_t pixels = int64_t(resolution.m_Num) * inches.m_Num / den;
  return pixels < 0 ? 0 : uint32_t(std::min<int64_t>(pixels, INT32_MAX));
}

// A tag the driver lacks reads as 0, so Take works with drivers that have no such tag.
int32_t LongOf(SDKDriverBaseC* driver, const char* name) {
  SDKTagBaseC* tag = driver->FindTagByName(name);
  return tag ? tag->GetLong(0) : 0;
}

}  // namespace

// ==== Pane ====

SDKUpdateC::~SDKUpdateC() = default;

void SDKUpdateC::ParseText(const char*) {
  // The text carries no option of this pane and names no tag.
  m_Name.clear();
}

// Decides once, from the position in the dialog template, whether the pane may resize its dialog.
// The forced Layout runs before the image window is created, so that the window starts at the
// pane's final client size. When the preview flag is off or the window can't be created, m_Image
// stays null and the pane lives on without a picture.
void SDKUpdateC::AfterCreate() {
  HWND dialog = GetParent(m_Window);
  RECT pane{}, box{};
  GetWindowRect(m_Window, &pane);
  GetWindowRect(dialog, &box);
  m_AutoSize = pane.top - (box.top + GetSystemMetrics(SM_CYCAPTION)) <= kCornerReach &&
               box.right - pane.right <= kCornerReach && box.bottom - pane.bottom <= kCornerReach;
  m_DialogLast = m_DialogAtCreation = box;
  if (!(m_Driver->GetDialogFlags() & kPreviewAllowed)) return;
  Layout(true);
  m_Image = std::make_unique<SDKUpdateImgC>(this);
  RECT client{};
  GetClientRect(m_Window, &client);
  if (!m_Image->CreateWindowIn(m_Window, client, GetDlgCtrlID(m_Window))) m_Image.reset();
  UpdateAll(1);
}

// Measures the largest scan area in pixels. Window 0 and a zero position are set only for the
// reading, between TagSaveValue and TagRestoreValue. An int error is caught and shown here so that
// the restore still runs. The members are assigned after the last tag is read, so a failed reading
// leaves the earlier measurements whole.
void SDKUpdateC::MeasureArea() {
  m_Driver->TagSaveValue(0);
  try {
    if (SDKTagBaseC* window = m_Driver->GetWindowTag()) window->SetLong(0, 0);
    m_Driver->GetTagByName("XPositionInch")->SetRat(0, SDKRatC(0, 1));
    m_Driver->GetTagByName("YPositionInch")->SetRat(0, SDKRatC(0, 1));
    const SDKRatC width = SDKLargestRat(m_Driver->GetTagByName("ImageWidthInch"));
    const SDKRatC length = SDKLargestRat(m_Driver->GetTagByName("ImageLengthInch"));
    const SDKRatC x = m_Driver->GetTagByName("XResolution")->GetRat(0);
    const SDKRatC y = m_Driver->GetTagByName("YResolution")->GetRat(0);
    m_XNum = x.m_Num;
    m_XDen = x.m_Den;
    m_YNum = y.m_Num;
    m_YDen = y.m_Den;
    m_XResolution = RatValue(x);
    m_FullWidth = ScanPixels(x, width);
    m_FullLength = ScanPixels(y, length);
  } catch (int code) {
    ShowError(code);
  }
  m_Driver->TagRestoreValue(0);
}

// Fits the pane to the scan area's proportions, height first: an area of 2550 by 3300 pixels with
// 660 pixels of height gives a width of 2550 * 660 / 3300 = 510. Unless forced, only a pane with
// m_AutoSize set is resized, but the measuring is done in either case because Take needs it.
void SDKUpdateC::Layout(bool forced) {
  MeasureArea();
  if ((!m_AutoSize && !forced) || m_FullWidth == 0 || m_FullLength == 0) return;
  HWND dialog = GetParent(m_Window);
  RECT pane{}, box{};
  GetWindowRect(m_Window, &pane);
  GetWindowRect(dialog, &box);
  int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN), screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (screenWidth == 0 || screenHeight == 0) {
    screenWidth = GetSystemMetrics(SM_CXSCREEN);
    screenHeight = GetSystemMetrics(SM_CYSCREEN);
  }
  const int creationHeight = m_DialogAtCreation.bottom - m_DialogAtCreation.top;
  int bottom = box.bottom;
  // A dialog that reaches below the screen is shortened to it, though never below its height at
  // creation.
  if (screenHeight < bottom) bottom = std::max<int>(screenHeight, box.top + creationHeight);
  int h = bottom - kMargin - pane.top;
  int w = int(int64_t(m_FullWidth) * std::max(h, 0) / m_FullLength);
  // Too wide for the screen: now the width is the limit and the height follows from it. The dialog
  // may end lower than the pane needs, as it keeps at least its creation height.
  if (screenWidth < pane.left + w + kMargin) {
    w = screenWidth - pane.left - kMargin;
    h = int(int64_t(m_FullLength) * std::max(w, 0) / m_FullWidth);
    bottom = std::max<int>(pane.top + h + kMargin, box.top + creationHeight);
  } else if (bottom - box.top < creationHeight) {
    bottom = box.top + creationHeight;
    h = bottom - pane.top - kMargin;
    w = int(int64_t(m_FullWidth) * std::max(h, 0) / m_FullLength);
  }
  // No room is left for the pane, so both windows keep their size.
  if (w <= 0 || h <= 0) return;
  const RECT wanted{box.left, box.top, pane.left + w + kMargin, bottom};
  if (wanted.right != m_DialogLast.right || wanted.bottom != m_DialogLast.bottom || wanted.left != m_DialogLast.left ||
      wanted.top != m_DialogLast.top) {
    SetWindowPos(dialog, nullptr, 0, 0, wanted.right - wanted.left, wanted.bottom - wanted.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Read back rather than copied from the wanted rectangle, since the window may not have taken
  // exactly that size.
  GetWindowRect(dialog, &m_DialogLast);
  RECT client{};
  GetClientRect(m_Window, &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  if (client.right == w && client.bottom == h) return;
  SetWindowPos(m_Window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_Image && m_Image->Window()) {
    SetWindowPos(m_Image->Window(), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Gathers the values whose change calls for a new picture. The pixel sizes and resolutions come
// from the last MeasureArea, so Layout has to run first. The resolutions are compared as numerator
// and denominator, without rounding.
SDKUpdateC::Snapshot SDKUpdateC::Take() const {
  Snapshot s;
  s.xNum = m_XNum;
  s.xDen = m_XDen;
  s.yNum = m_YNum;
  s.yDen = m_YDen;
  s.fullWidth = m_FullWidth;
  s.fullLength = m_FullLength;
  RECT dialog{};
  GetWindowRect(GetParent(m_Window), &dialog);
  s.left = dialog.left;
  s.top = dialog.top;
  s.right = dialog.right;
  s.bottom = dialog.bottom;
  s.user = m_Driver->GetStatusUser();
  s.units = LongOf(m_Driver, "Units");
  s.snap = LongOf(m_Driver, "SnapCoords");
  s.window = LongOf(m_Driver, "Window");
  s.subWindow = LongOf(m_Driver, "SubWindow");
  return s;
}

void SDKUpdateC::Refresh(int32_t) {
  Guarded([&] {
    Layout(false);
    const Snapshot now = Take();
    // The request is taken whatever else changed: it asks for one repaint only.
    const bool requested = m_Driver->TakePreviewRefresh();
    // The first refresh has no snapshot to compare with and so always repaints.
    const bool changed = requested || !m_HasSnapshot || !(now == m_Snapshot);
    if (changed && m_Image) m_Image->Refresh();
    m_Snapshot = now;
    m_HasSnapshot = true;
  });
}

// Writes both tags before the single update, so that the dialogs don't see a new window paired
// with the old sub-window. A missing tag is skipped.
void SDKUpdateC::Select(SDKWindowPick pick) {
  if (SDKTagBaseC* window = m_Driver->StdTag(SDKStdTagId::kWindow)) window->SetLong(0, pick.window);
  if (SDKTagBaseC* sub = m_Driver->StdTag(SDKStdTagId::kSubWindow)) sub->SetLong(0, pick.sub);
  UpdateAll(1);
}

SDKWindowPick SDKUpdateC::Selected() const {
  SDKWindowPick pick;
  if (SDKTagBaseC* window = m_Driver->StdTag(SDKStdTagId::kWindow)) pick.window = window->GetLong(0);
  if (SDKTagBaseC* sub = m_Driver->StdTag(SDKStdTagId::kSubWindow)) pick.sub = sub->GetLong(0);
  return pick;
}

// Left and Up step backwards, Right and Down forwards; the horizontal and vertical pairs pass
// different modes to SDKNextWindow.
void SDKUpdateC::OnKey(WPARAM key) {
  // The arrows walk the windows as on the preview pane, and the picture scrolls by a page.
  struct Arrow {
    WPARAM key;
    bool forwards;
    int32_t mode;
  };
  static constexpr Arrow kArrows[] = {{VK_LEFT, false, 1}, {VK_UP, false, 2}, {VK_RIGHT, true, 1}, {VK_DOWN, true, 2}};
  for (const Arrow& a : kArrows) {
    if (a.key != key) continue;
    Select(SDKNextWindow(m_Driver, Selected(), a.forwards, a.mode));
    // The pane holds the keyboard focus, so the image window gets the arrow key only through this
    // call.
    if (m_Image && m_Image->Window()) SendMessageA(m_Image->Window(), WM_KEYDOWN, key, 0);
    return;
  }
  if (key != VK_DELETE) return;
  SDKWindowPick pick = Selected();
  // The pick is passed by pointer and may come back changed; after kDeleted it is written to the
  // tags. After kReset the tags are left alone and only the dialogs are updated.
  switch (SDKDeleteWindow(m_Driver, &pick)) {
    case SDKDeleteResult::kRefused:
      MessageBeep(0);
      break;
    case SDKDeleteResult::kDeleted:
      Select(pick);
      break;
    case SDKDeleteResult::kReset:
      UpdateAll(1);
      break;
  }
}

LRESULT SDKUpdateC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFONT:
      return 1;
    case WM_GETDLGCODE:
      // Not all keys: Enter and Escape still reach the dialog's buttons while the pane has the focus.
      return SDKCustCtrlC::WindowProc(message, wParam, lParam) | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      if (wParam != VK_LEFT && wParam != VK_RIGHT && wParam != VK_UP && wParam != VK_DOWN && wParam != VK_DELETE) break;
      Guarded([&] { OnKey(wParam); });
      return 0;
    // Tab arrives as a character because WM_GETDLGCODE claims it. It selects the next window, or
    // with Shift held (the high bit of GetKeyState) the previous one.
    case WM_CHAR:
      if (wParam != '\t') break;
      Guarded([&] { Select(SDKNextWindow(m_Driver, Selected(), !(GetKeyState(VK_SHIFT) & 0x8000), 0)); });
      return 0;
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKUpdateProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKUpdateC>(w, m, wp, lp); }

// ==== Image window ====

SDKUpdateImgC::~SDKUpdateImgC() {
  if (m_Window && IsWindow(m_Window)) SetWindowLongPtrA(m_Window, GWLP_USERDATA, 0);
}

// Passes this object as the creation parameter; WM_CREATE stores the window handle in it before
// CreateWindowExA returns.
bool SDKUpdateImgC::CreateWindowIn(HWND parent, const RECT& rect, int id) {
  return CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, this) != nullptr;
}

bool SDKUpdateImgC::HasCallback() const { return m_Pane->Driver() && m_Pane->Driver()->GetStatusCallback(); }

int32_t SDKUpdateImgC::Call(int32_t request, intptr_t data) { return SDKCallPreview(m_Pane->Driver(), request, data); }

void SDKUpdateImgC::Refresh() {
  if (m_Dragging || !m_Window) return;
  ZoomAndScroll();
  InvalidateRect(m_Window, nullptr, TRUE_);
}

// Keeps the fit, displayed size and page step that SDKZoomAndScroll returns, for use by
// ZoomIntoRectangle and Scroll. Without a callback the old values stay.
void SDKUpdateImgC::ZoomAndScroll() {
  if (!HasCallback()) return;
  SDKRatC scan;
  if (SDKTagBaseC* x = m_Pane->Driver()->FindTagByName("XResolution")) scan = x->GetRat(0);
  const SDKPreviewView view = SDKZoomAndScroll(m_Pane->Driver(), m_Window, scan, m_Pane->FullWidth(), kMaxDisplayedSize);
  m_Fit = view.fit;
  m_Size = view.size;
  m_Page = view.page;
}

// Enlarges the picture until the rectangle's width fills the view: in a view 400 wide, with a
// displayed size of 400, a rectangle 100 wide gives 400 * 400 / 100 = 1600. The size is capped at
// kMaxDisplayedSize, and a rectangle of no width keeps the old size.
void SDKUpdateImgC::ZoomIntoRectangle() {
  RECT client{};
  GetClientRect(m_Window, &client);
  const int32_t oldSize = m_Size;
  const int32_t across = std::abs(m_X2 - m_X1);
  const int64_t wanted = across ? int64_t(oldSize) * client.right / across : oldSize;
  const int32_t size = int32_t(std::clamp<int64_t>(wanted, 0, kMaxDisplayedSize));
  SDKTagBaseC* zoom = m_Pane->Driver()->FindTag(kSDKZoomTag);
  if (zoom) zoom->SetLong(0, SDKZoomLevel(m_Fit, size));
  // Read before the new zoom is applied, because the rectangle was drawn over the old view.
  const int horizontal = GetScrollPos(m_Window, SB_HORZ), vertical = GetScrollPos(m_Window, SB_VERT);
  ZoomAndScroll();
  if (oldSize > 0 && client.bottom > 0) {
    // The rectangle's corner comes to the view's corner: a position step is a hundredth of the
    // displayed size.
    const int64_t right = horizontal + int64_t(std::min(m_X1, m_X2)) * 100 / oldSize;
    // The displayed size measures the width, so a height is first scaled by the view's width over
    // its height. In a view of 400 by 500 with size 800, a top edge at 250 adds 250 * 400 * 100 /
    // 800 / 500 = 25 steps.
    const int64_t down = vertical + int64_t(std::min(m_Y1, m_Y2)) * client.right * 100 / oldSize / client.bottom;
    SetScrollPos(m_Window, SB_HORZ, int(std::clamp<int64_t>(right, kScrollMin, kScrollMax)), TRUE_);
    SetScrollPos(m_Window, SB_VERT, int(std::clamp<int64_t>(down, kScrollMin, kScrollMax)), TRUE_);
    // The first call applied the zoom; this one passes on the positions just set.
    ZoomAndScroll();
  }
  // The rectangle is used up, so another right click does nothing until a new drag.
  m_Shown = false;
  m_X1 = m_Y1 = m_X2 = m_Y2 = 0;
  m_ZoomAtLastZoom = zoom ? zoom->GetLong(0) : 0;
}

// Scroll positions are not part of the pane's snapshot, so without the explicit request its
// Refresh could find nothing changed and skip the repaint.
void SDKUpdateImgC::AfterViewChange() {
  if (SDKDriverBaseC* driver = m_Pane->Driver()) {
    driver->RequestPreviewRefresh();
    driver->UpdateDialogs(1);
  }
}

void SDKUpdateImgC::Scroll(int bar, WORD code, int thumb) {
  int position = GetScrollPos(m_Window, bar);
  switch (code) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= m_Page; break;
    case SB_PAGEDOWN: position += m_Page; break;
    case SB_THUMBPOSITION: position = thumb; break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = kScrollMax; break;
    // Other codes, such as those sent while the thumb is still being dragged, change nothing; the
    // picture follows when the thumb is released.
    default: return;
  }
  SetScrollPos(m_Window, bar, std::clamp(position, 0, kScrollMax), TRUE_);
  AfterViewChange();
}

// With the mouse captured the pointer can leave the window, so the corner is held to the client
// area. The repaint doesn't erase the background first, which limits flicker during the drag.
void SDKUpdateImgC::SetSecondCorner(int32_t x, int32_t y) {
  RECT client{};
  GetClientRect(m_Window, &client);
  m_X2 = std::clamp<int32_t>(x, 0, client.right);
  m_Y2 = std::clamp<int32_t>(y, 0, client.bottom);
  m_Shown = true;
  InvalidateRect(m_Window, nullptr, FALSE_);
}

void SDKUpdateImgC::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_Window, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(m_Window, &client);
  // The frame is drawn over the picture, and only if the picture was painted. A drag may run in
  // any direction, so the corners are sorted first.
  if (SDKPaintPreviewPicture(m_Pane->Driver(), dc, client) && m_Shown) {
    const RECT frame{std::min(m_X1, m_X2), std::min(m_Y1, m_Y2), std::max(m_X1, m_X2), std::max(m_Y1, m_Y2)};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  EndPaint(m_Window, &ps);
}

LRESULT SDKUpdateImgC::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // Signed casts, because a captured mouse left of or above the window gives negative coordinates;
  // unsigned, -1 would read as 65535.
  const int32_t x = int16_t(LOWORD(lParam)), y = int16_t(HIWORD(lParam));
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_LBUTTONDOWN:
      if (!HasCallback()) break;
      // The focus goes to the pane, which handles the arrows, Tab and Delete.
      SetFocus(m_Pane->Window());
      m_Dragging = true;
      m_X1 = m_X2 = x;
      m_Y1 = m_Y2 = y;
      SetCapture(m_Window);
      return 0;
    case WM_MOUSEMOVE:
      if (m_Dragging) SetSecondCorner(x, y);
      return 0;
    case WM_LBUTTONUP:
      if (!m_Dragging) break;
      SetSecondCorner(x, y);
      // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED.
      m_Dragging = false;
      ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      // A drag whose capture went elsewhere ends where it stands.
      m_Dragging = false;
      return 0;
    // Confirms the rectangle. The view is refreshed even after an error, since the zoom tag may
    // already have changed.
    case WM_RBUTTONDOWN:
      if (!HasCallback() || !m_Shown) break;
      try {
        ZoomIntoRectangle();
      } catch (int code) {
        SDKShowErrorBox(m_Pane->Driver(), code);
      }
      AfterViewChange();
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      Scroll(message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam), int16_t(HIWORD(wParam)));
      return 0;
    case WM_KEYDOWN:
      switch (wParam) {
        // SB_PAGELEFT and SB_PAGERIGHT have the same values as SB_PAGEUP and SB_PAGEDOWN, so
        // Scroll needs no cases of its own for them.
        case VK_LEFT: Scroll(SB_HORZ, SB_PAGELEFT, 0); return 0;
        case VK_RIGHT: Scroll(SB_HORZ, SB_PAGERIGHT, 0); return 0;
        case VK_UP: Scroll(SB_VERT, SB_PAGEUP, 0); return 0;
        case VK_DOWN: Scroll(SB_VERT, SB_PAGEDOWN, 0); return 0;
        default: break;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(m_Window, message, wParam, lParam);
}

// Links window and object through GWLP_USERDATA. Messages that come before WM_CREATE or after
// WM_DESTROY find no object and get default handling.
LRESULT SDKUpdateImgC::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* image = static_cast<SDKUpdateImgC*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
    // Returning -1 makes the window's creation fail.
    if (!image) return -1;
    image->m_Window = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(image));
    SetScrollRange(window, SB_HORZ, kScrollMin, kScrollMax, FALSE_);
    SetScrollRange(window, SB_VERT, kScrollMin, kScrollMax, FALSE_);
    ShowScrollBar(window, SB_BOTH, TRUE_);
    return 0;
  }
  auto* image = reinterpret_cast<SDKUpdateImgC*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!image) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_DESTROY) {
    // Forgets the dead handle, so that Refresh and the destructor don't use it.
    image->m_Window = nullptr;
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    return DefWindowProcA(window, message, wParam, lParam);
  }
  try {
    return image->Handle(message, wParam, lParam);
  } catch (int code) {
    // An int error ends here in a message box, so that it doesn't pass through the system code
    // that called this procedure.
    SDKShowErrorBox(image->m_Pane->Driver(), code);
    return 0;
  }
}

LRESULT SDKUpdateImgProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKUpdateImgC::WindowProc(w, m, wp, lp); }
