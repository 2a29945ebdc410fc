/*
 * Draws curves into an off-screen bitmap and lets WM_PAINT copy that bitmap to the window, so a
 * repaint needs no recalculation. Init has to run once the window exists; before that the draw
 * calls only store the data. A double-click opens a modal zoom dialog with its own graph. While it
 * runs, a timer on the source graph copies data across and a timer in the dialog draws it, with
 * m_NewLines as the handshake between them. Image work is guarded by m_ImageLock, which is
 * recursive because CreateImage calls ReleaseImage while holding it.
 */
#include "svctool/controls/DrawGraph.h"

#include <algorithm>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Static.h"
#include "svctool/ui/ToolModule.h"

namespace brisko {

using namespace platform;
using namespace platform::ui;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Moves a top-level window by the mouse's way from where the drag started.
void FollowMouse(HWND window, POINT start, LPARAM lParam) {
  RECT at{};
  GetWindowRect(window, &at);
  // lParam is relative to the window being dragged, which moves along with the mouse. With a start
  // at x = 10 and the mouse now at x = 15, the window moves 5 to the right and the mouse is again
  // at 10 within it, so the start point needs no update during a drag.
  SetWindowPos(window, nullptr, at.left + GET_X_LPARAM(lParam) - start.x, at.top + GET_Y_LPARAM(lParam) - start.y, 0,
               0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// ---- CDrawGraph ----

CDrawGraph::~CDrawGraph() { ReleaseImage(); }

void CDrawGraph::ReleaseImage() {
  std::lock_guard hold(m_ImageLock);
  if (!m_MemDC) return;
  // GDI does not delete a bitmap that is still selected into a device context, so the old one goes
  // back in first.
  SelectObject(m_MemDC, m_OldBitmap);
  DeleteObject(m_Bitmap);
  DeleteDC(m_MemDC);
  m_MemDC = nullptr;
  m_Bitmap = nullptr;
  m_OldBitmap = nullptr;
}

void CDrawGraph::CreateImage() {
  std::lock_guard hold(m_ImageLock);
  ReleaseImage();
  if (!m_hWnd) return;
  GetClientRect(m_hWnd, &m_Client);
  HDC dc = GetDC(m_hWnd);
  m_MemDC = CreateCompatibleDC(dc);
  // Made from the window's DC, because a fresh memory DC holds a monochrome bitmap and a bitmap
  // compatible with it would have no colours. The minimum of 1 covers a client area of no width or
  // height.
  m_Bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(m_Client.right, 1), std::max<LONG>(m_Client.bottom, 1));
  ReleaseDC(m_hWnd, dc);
  m_OldBitmap = SelectObject(m_MemDC, m_Bitmap);
}

void CDrawGraph::Init() { CreateImage(); }

void CDrawGraph::DrawBackground() {
  const int width = m_Client.right;
  const int height = m_Client.bottom;
  HBRUSH black = CreateSolidBrush(kBlack);
  FillRect(m_MemDC, &m_Client, black);
  DeleteObject(black);
  HBRUSH white = CreateSolidBrush(kWhite);
  FrameRect(m_MemDC, &m_Client, white);
  DeleteObject(white);
  if (m_Divisions < 2) return;
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(m_MemDC, red);
  for (int i = 1; i < m_Divisions; ++i) {
    // Each position is computed from the full width, so rounding does not add up: at width 250 and
    // 100 divisions the lines fall at 2, 5, 7, 10. The product is taken in 64 bits so that it
    // cannot overflow.
    const int x = int(int64_t(i) * width / m_Divisions);
    MoveToEx(m_MemDC, x, 0, nullptr);
    LineTo(m_MemDC, x, height);
  }
  SelectObject(m_MemDC, old);
  DeleteObject(red);
}

void CDrawGraph::DrawLine(const CSumBuf& line, int shrinkMode, COLORREF colour) {
  const int width = m_Client.right;
  const int height = m_Client.bottom;
  // A full scale of 0 would divide by zero: such a graph shows no curve.
  if (m_FullScale <= 0 || width <= 0 || line.GetSize() == 0) return;
  // Resizing a copy to one value per pixel column leaves the caller's line untouched.
  CSumBuf scaled(line);
  scaled.Resize(size_t(width), shrinkMode);
  std::vector<POINT> points(static_cast<size_t>(width));
  for (int i = 0; i < width; ++i) {
    // Wide product: a 32-bit one wraps for large sums on tall graphs.
    const uint64_t v = std::min<uint64_t>(uint64_t(scaled.GetAt(size_t(i))) * uint64_t(height) / uint64_t(m_FullScale),
                                          uint64_t(height));
    // Row 0 is the top, so the value is flipped. At height 200 and full scale 1000, a value of 250
    // gives v = 50 and row 149; 0 gives the bottom row 199, and full scale or more gives -1.
    points[size_t(i)] = {i, height - int(v) - 1};
  }
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(m_MemDC, pen);
  Polyline(m_MemDC, points.data(), int(points.size()));
  SelectObject(m_MemDC, old);
  DeleteObject(pen);
}

void CDrawGraph::DrawCurve(const CSumBuf& line, int shrinkMode, int /*scale*/) {
  std::lock_guard hold(m_ImageLock);
  const CSumBuf copy(line);  // the line may be this graph's own data
  // Stored before the image test, so the data is there for the zoom view even when nothing can be
  // drawn.
  m_Data = copy;
  if (!m_MemDC) return;
  DrawBackground();
  DrawLine(copy, shrinkMode, kCurveColour);
  InvalidateRect(m_hWnd, nullptr, FALSE_);
}

void CDrawGraph::DrawCurves3(const CSumBuf& first, const CSumBuf& second, const CSumBuf& third, int shrinkMode) {
  std::lock_guard hold(m_ImageLock);
  // All three are copied before m_Data changes, since an argument may refer to it. Only the first
  // line is kept, so the zoom view shows that one alone.
  const CSumBuf a(first), b(second), c(third);
  m_Data = a;
  if (!m_MemDC) return;
  DrawBackground();
  if (b.GetSize() || c.GetSize() || !a.GetSize()) {
    DrawLine(a, shrinkMode, kRed);
    DrawLine(b, shrinkMode, kGreen);
    DrawLine(c, shrinkMode, kBlue);
  } else {
    DrawLine(a, shrinkMode, kCurveColour);
  }
  InvalidateRect(m_hWnd, nullptr, FALSE_);
}

void CDrawGraph::OpenView() {
  CGraphViewEasy view(GetParent(m_hWnd));
  view.m_Graph.SetDivisions(m_Divisions);
  view.m_Graph.SetFullScale(m_FullScale);
  view.m_Graph.SetData(m_Data);
  // One line counts as pending from the start, so the dialog's first timer tick draws the data set
  // above.
  view.m_NewLines = 1;
  // The view lives on this stack frame, so the pointer is valid only until DoModal returns and is
  // cleared below.
  m_View = &view;
  SetTimer(m_hWnd, kFollowTimer, kFollowMs, nullptr);
  view.DoModal();
  if (m_hWnd) KillTimer(m_hWnd, kFollowTimer);
  m_View = nullptr;
}

void CDrawGraph::OnFollowTimer() {
  // A nonzero count means the view has not drawn its last line yet; skipping the tick keeps at
  // most one line pending.
  if (!m_View || m_View->m_NewLines != 0) return;
  m_View->m_Graph.SetData(m_Data);
  ++m_View->m_NewLines;
}

LRESULT CDrawGraph::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(m_hWnd, &paint);
      {
        std::lock_guard hold(m_ImageLock);
        if (m_MemDC) BitBlt(dc, 0, 0, m_Client.right, m_Client.bottom, m_MemDC, 0, 0, SRCCOPY);
      }
      EndPaint(m_hWnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // The paint copy covers the whole client area, so erasing first would only cause flicker.
      if (m_MemDC) return 1;
      break;
    case WM_SIZE: {
      const LRESULT result = Default(message, wParam, lParam);
      if (m_MemDC) CreateImage();
      return result;
    }
    case WM_DESTROY:
      if (m_View) KillTimer(m_hWnd, kFollowTimer);
      ReleaseImage();
      break;
    case WM_TIMER:
      if (wParam == kFollowTimer) {
        OnFollowTimer();
        return 0;
      }
      break;
    case WM_LBUTTONDBLCLK:
      if (m_ZoomView) {
        EndDialog(GetParent(m_hWnd), IDCANCEL);
      } else if (!m_View) {
        OpenView();
      }
      return 0;
    case WM_LBUTTONDOWN:
      if (!m_DragEnabled) return 0;
      m_DragStart = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      m_Capture = m_hWnd;
      SetCapture(m_hWnd);
      return 0;
    case WM_MOUSEMOVE:
      if (m_Capture) FollowMouse(GetParent(m_hWnd), m_DragStart, lParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (m_Capture) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this case while
        // it is still running. When the capture was lost to another window, the drag just ends and
        // that window's capture is left alone.
        m_Capture = nullptr;
        if (message == WM_LBUTTONUP) ReleaseCapture();
      }
      return 0;
    default:
      break;
  }
  return Default(message, wParam, lParam);
}

// ---- CGraphViewEasy ----

namespace {

DialogTemplate ViewTemplate() {
  DialogTemplate d;
  d.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_BORDER;
  d.rect = {0, 0, 288, 237};
  d.fontFace = "MS Sans Serif";
  d.pointSize = 14;
  auto item = [](int id, RECT rect) {
    DialogItem i;
    i.className = "Static";
    i.id = id;
    i.rect = rect;
    // Without SS_NOTIFY a static control is transparent to the mouse, and neither dragging nor the
    // closing double-click would reach the graph.
    i.style = WS_CHILD | WS_VISIBLE | SS_NOTIFY;
    return i;
  };
  d.items = {item(CGraphViewEasy::kGraphId, {4, 4, 284, 200}), item(CGraphViewEasy::kMemoryId, {4, 206, 284, 233})};
  return d;
}

}  // namespace

CGraphViewEasy::CGraphViewEasy(HWND owner) : CToolDialog(kTemplateId, owner) {
  AddToolDialog(kTemplateId, ViewTemplate());
}

bool CGraphViewEasy::OnInitDialog() {
  // Attaching comes before Init, which creates no image while the control has no window.
  m_Graph.SubclassDlgItem(kGraphId, m_hWnd);
  m_Graph.SetZoomView(true);
  m_Graph.EnableDrag(true);
  m_Graph.Init();
  SetTimer(m_hWnd, kDrawTimer, kDrawMs, nullptr);
  m_Memory.SubclassDlgItem(kMemoryId, m_hWnd);
  m_Memory.Init();
  return true;
}

void CGraphViewEasy::OnDestroy() { KillTimer(m_hWnd, kDrawTimer); }

bool CGraphViewEasy::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  switch (message) {
    case WM_TIMER:
      if (wParam != kDrawTimer) return false;
      if (m_Graph.Data().GetSize() && m_NewLines != 0) {
        m_Graph.DrawCurve(m_Graph.Data(), CSumBuf::kShrinkMin);
        // Counted down only after drawing; reaching 0 is what lets the source graph's
        // OnFollowTimer hand over the next line.
        --m_NewLines;
      }
      result = 0;
      return true;
    case WM_LBUTTONDOWN:
      m_Dragging = true;
      m_DragStart = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      SetCapture(m_hWnd);
      result = 0;
      return true;
    case WM_MOUSEMOVE:
      if (!m_Dragging) return false;
      FollowMouse(m_hWnd, m_DragStart, lParam);
      result = 0;
      return true;
    case WM_LBUTTONUP:
      if (!m_Dragging) return false;
      m_Dragging = false;
      ReleaseCapture();
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace brisko
