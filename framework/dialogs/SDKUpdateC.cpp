// The update pane and its image window: the application's picture, zoomed into a dragged rectangle.
#include "framework/dialogs/SDKUpdateC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKControlProcs.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/entry/SDKErrorText.h"
#include "framework/tags/SDKTagBaseC.h"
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
constexpr int kMargin = 8;
constexpr int32_t kScrollMin = 1;
constexpr int32_t kScrollMax = 100;
constexpr int32_t kMaxZoomWord = 32767;
__extension__ typedef __int128 Wide;

// The picture's values and the requests that read (3) and set (4) them.
constexpr int32_t Read(uint32_t tag) { return int32_t((tag << 16) + 3); }
constexpr int32_t Set(uint32_t tag) { return int32_t((tag << 16) + 4); }
constexpr uint32_t kPictureXResolution = 282, kPictureYResolution = 283, kPictureWidth = 256, kPictureLength = 257;
constexpr uint32_t kPictureXPosition = 286, kPictureYPosition = 287, kPictureZoom = 4096;

uint32_t MulDivRounded(uint32_t value, uint32_t numerator, uint32_t denominator) {
  if (denominator == 0) return 0;
  return uint32_t((uint64_t(value) * numerator + denominator / 2) / denominator);
}

double RatValue(const SDKRatC& r) { return r.m_Den == 0 ? 0.0 : double(r.m_Num) / double(r.m_Den); }

// The largest choice of a rational tag: its first or its last (choice lists run either way).
SDKRatC LargestChoice(SDKTagBaseC* tag) {
  SDKChoicePtrC choices = tag->GetChoices();
  if (!choices || choices->GetCount() == 0) return tag->GetRat(0);
  const SDKRatC first = choices->GetRat(0), last = choices->GetRat(choices->GetCount() - 1);
  return RatValue(last) >= RatValue(first) ? last : first;
}

uint32_t ScanPixels(const SDKRatC& resolution, const SDKRatC& inches) {
  const int64_t den = int64_t(resolution.m_Den) * inches.m_Den;
  if (den <= 0) return 0;
  const int64_t pixels = int64_t(resolution.m_Num) * inches.m_Num / den;
  return pixels < 0 ? 0 : uint32_t(std::min<int64_t>(pixels, INT32_MAX));
}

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

void SDKUpdateC::MeasureArea() {
  m_Driver->TagSaveValue(0);
  try {
    if (SDKTagBaseC* window = m_Driver->GetWindowTag()) window->SetLong(0, 0);
    m_Driver->GetTagByName("XPositionInch")->SetRat(0, SDKRatC(0, 1));
    m_Driver->GetTagByName("YPositionInch")->SetRat(0, SDKRatC(0, 1));
    const SDKRatC width = LargestChoice(m_Driver->GetTagByName("ImageWidthInch"));
    const SDKRatC length = LargestChoice(m_Driver->GetTagByName("ImageLengthInch"));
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
  if (screenHeight < bottom) bottom = std::max<int>(screenHeight, box.top + creationHeight);
  int h = bottom - kMargin - pane.top;
  int w = int(int64_t(m_FullWidth) * std::max(h, 0) / m_FullLength);
  if (screenWidth < pane.left + w + kMargin) {
    w = screenWidth - pane.left - kMargin;
    h = int(int64_t(m_FullLength) * std::max(w, 0) / m_FullWidth);
    bottom = std::max<int>(pane.top + h + kMargin, box.top + creationHeight);
  } else if (bottom - box.top < creationHeight) {
    bottom = box.top + creationHeight;
    h = bottom - pane.top - kMargin;
    w = int(int64_t(m_FullWidth) * std::max(h, 0) / m_FullLength);
  }
  if (w <= 0 || h <= 0) return;
  const RECT wanted{box.left, box.top, pane.left + w + kMargin, bottom};
  if (wanted.right != m_DialogLast.right || wanted.bottom != m_DialogLast.bottom || wanted.left != m_DialogLast.left ||
      wanted.top != m_DialogLast.top) {
    SetWindowPos(dialog, nullptr, 0, 0, wanted.right - wanted.left, wanted.bottom - wanted.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  GetWindowRect(dialog, &m_DialogLast);
  RECT client{};
  GetClientRect(m_Window, &client);
  if (client.right == w && client.bottom == h) return;
  SetWindowPos(m_Window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_Image && m_Image->Window()) {
    SetWindowPos(m_Image->Window(), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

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
    const bool changed = m_RepaintRequested || !m_HasSnapshot || !(now == m_Snapshot);
    m_RepaintRequested = false;
    if (changed && m_Image) m_Image->Refresh();
    m_Snapshot = now;
    m_HasSnapshot = true;
  });
}

LRESULT SDKUpdateC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETFONT) return 1;
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKUpdateProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKUpdateC>(w, m, wp, lp); }

// ==== Image window ====

int32_t SDKUpdateImgC::SizeAtLevel(int32_t fit, int32_t level) {
  const int64_t size = level >= 0 ? int64_t(fit) + int64_t(level) * fit / 2 : int64_t(fit) / (2 * -int64_t(level));
  return int32_t(std::clamp<int64_t>(size, 1, INT32_MAX));
}

int32_t SDKUpdateImgC::LevelForSize(int32_t fit, int32_t size) {
  if (fit <= 0) return 0;
  size = std::max(size, 1);
  const int64_t up = 2 * (int64_t(size) - fit) / fit;
  return int32_t(up >= 0 ? up : int64_t(fit) / (-2 * int64_t(size)));
}

uint32_t SDKUpdateImgC::PackZoom(uint32_t size, uint32_t fullWidth) {
  uint32_t low = size, high = fullWidth;
  if (low == 0 || high == 0) {
    low = std::min<uint32_t>(low, kMaxZoomWord);
    high = std::min<uint32_t>(high, kMaxZoomWord);
  } else if (low > kMaxZoomWord || high > kMaxZoomWord) {
    const uint32_t g = std::gcd(low, high);
    low /= g;
    high /= g;
    if (low > kMaxZoomWord || high > kMaxZoomWord) {
      if (high >= low) {
        uint32_t smaller = MulDivRounded(kMaxZoomWord, low, high);
        if (smaller > 0) --smaller;
        low = smaller;
        high = kMaxZoomWord;
      } else {
        high = MulDivRounded(kMaxZoomWord, high, low);
        low = kMaxZoomWord;
      }
    }
  }
  return (high << 16) | low;
}

SDKUpdateImgC::~SDKUpdateImgC() {
  if (m_Window && IsWindow(m_Window)) SetWindowLongPtrA(m_Window, GWLP_USERDATA, 0);
}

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

void SDKUpdateImgC::ZoomAndScroll() {
  if (!HasCallback()) return;
  int32_t xResolution[2] = {0, 0}, width = 0, length = 0;
  int32_t yResolution[2] = {0, 0};
  Call(Read(kPictureXResolution), reinterpret_cast<intptr_t>(xResolution));
  Call(Read(kPictureYResolution), reinterpret_cast<intptr_t>(yResolution));
  Call(Read(kPictureWidth), reinterpret_cast<intptr_t>(&width));
  Call(Read(kPictureLength), reinterpret_cast<intptr_t>(&length));
  RECT client{};
  GetClientRect(m_Window, &client);
  SDKDriverBaseC* driver = m_Pane->Driver();
  SDKRatC scan;
  if (SDKTagBaseC* x = driver->FindTagByName("XResolution")) scan = x->GetRat(0);
  // The application's resolution words are whatever it answers: the product gets 128 bits.
  Wide q = Wide(xResolution[0]) * scan.m_Den;
  if (q == 0) q = 1;
  const Wide fit = (Wide(client.right) * scan.m_Num * xResolution[1] + q / 2) / q;
  m_Fit = int32_t(fit < 0 ? 0 : fit > INT32_MAX ? INT32_MAX : fit);
  SDKTagBaseC* zoom = driver->FindTag(kZoomTag);
  const int32_t level = zoom ? zoom->GetLong(0) : 0;
  m_Size = std::clamp(SizeAtLevel(m_Fit, level), 0, kMaxDisplayedSize);
  const uint32_t full = m_Pane->FullWidth();
  Call(Set(kPictureZoom), intptr_t(PackZoom(uint32_t(m_Size), full)));

  m_Page = m_Size > 0 ? int32_t(int64_t(m_Fit) * 100 / m_Size) : 100;
  if (m_Page < 100) {
    SCROLLINFO info;
    info.fMask = SIF_PAGE | SIF_RANGE;
    info.nMin = kScrollMin;
    info.nMax = kScrollMax;
    info.nPage = UINT(m_Page);
    SetScrollInfo(m_Window, SB_HORZ, &info, TRUE_);
    SetScrollInfo(m_Window, SB_VERT, &info, TRUE_);
    EnableScrollBar(m_Window, SB_BOTH, ESB_ENABLE_BOTH);
  } else {
    SetScrollPos(m_Window, SB_HORZ, kScrollMin, TRUE_);
    SetScrollPos(m_Window, SB_VERT, kScrollMin, TRUE_);
    EnableScrollBar(m_Window, SB_BOTH, ESB_DISABLE_BOTH);
  }
  auto offset = [&](int32_t extent, int bar) -> intptr_t {
    if (m_Page >= 100 || m_Size <= 0 || full == 0) return 0;
    const double visible = double(extent) - double(extent) * m_Fit / m_Size;
    return intptr_t(visible * (GetScrollPos(m_Window, bar) - 1) / (100 - m_Page) * m_Size / full);
  };
  Call(Set(kPictureXPosition), offset(width, SB_HORZ));
  Call(Set(kPictureYPosition), offset(length, SB_VERT));
  Call(Set(4098), 4);
  Call(Set(4099), 1);
}

void SDKUpdateImgC::ZoomIntoRectangle() {
  RECT client{};
  GetClientRect(m_Window, &client);
  const int32_t oldSize = m_Size;
  const int32_t across = std::abs(m_X2 - m_X1);
  const int64_t wanted = across ? int64_t(oldSize) * client.right / across : oldSize;
  const int32_t size = int32_t(std::clamp<int64_t>(wanted, 0, kMaxDisplayedSize));
  SDKTagBaseC* zoom = m_Pane->Driver()->FindTag(kZoomTag);
  if (zoom) zoom->SetLong(0, LevelForSize(m_Fit, size));
  const int horizontal = GetScrollPos(m_Window, SB_HORZ), vertical = GetScrollPos(m_Window, SB_VERT);
  ZoomAndScroll();
  if (oldSize > 0 && client.bottom > 0) {
    // The rectangle's corner comes to the view's corner: a position step is a hundredth of the
    // displayed size.
    const int64_t right = horizontal + int64_t(std::min(m_X1, m_X2)) * 100 / oldSize;
    const int64_t down = vertical + int64_t(std::min(m_Y1, m_Y2)) * client.right * 100 / oldSize / client.bottom;
    SetScrollPos(m_Window, SB_HORZ, int(std::clamp<int64_t>(right, kScrollMin, kScrollMax)), TRUE_);
    SetScrollPos(m_Window, SB_VERT, int(std::clamp<int64_t>(down, kScrollMin, kScrollMax)), TRUE_);
    ZoomAndScroll();
  }
  m_Shown = false;
  m_X1 = m_Y1 = m_X2 = m_Y2 = 0;
  m_ZoomAtLastZoom = zoom ? zoom->GetLong(0) : 0;
}

void SDKUpdateImgC::AfterViewChange() {
  m_Pane->RequestRepaint();
  if (SDKDriverBaseC* driver = m_Pane->Driver()) driver->UpdateDialogs(1);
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
    default: return;
  }
  SetScrollPos(m_Window, bar, std::clamp(position, 0, kScrollMax), TRUE_);
  AfterViewChange();
}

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
  if (SDKPaintPreviewPicture(m_Pane->Driver(), dc, client) && m_Shown) {
    const RECT frame{std::min(m_X1, m_X2), std::min(m_Y1, m_Y2), std::max(m_X1, m_X2), std::max(m_Y1, m_Y2)};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  EndPaint(m_Window, &ps);
}

LRESULT SDKUpdateImgC::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  const int32_t x = int16_t(LOWORD(lParam)), y = int16_t(HIWORD(lParam));
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_LBUTTONDOWN:
      if (!HasCallback()) break;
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
      m_Dragging = false;
      ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      // A drag whose capture went elsewhere ends where it stands.
      m_Dragging = false;
      return 0;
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

LRESULT SDKUpdateImgC::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* image = static_cast<SDKUpdateImgC*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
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
    image->m_Window = nullptr;
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    return DefWindowProcA(window, message, wParam, lParam);
  }
  try {
    return image->Handle(message, wParam, lParam);
  } catch (int code) {
    SDKShowErrorBox(image->m_Pane->Driver(), code);
    return 0;
  }
}

LRESULT SDKUpdateImgProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKUpdateImgC::WindowProc(w, m, wp, lp); }
