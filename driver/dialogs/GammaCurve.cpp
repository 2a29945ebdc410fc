// The curve the driver draws into a dialog's frame control 1234, and the mouse that edits it.
// The frame itself is hidden: the curve is painted into its place after the dialog's own painting,
// and the dialog takes the mouse over it.
#include <algorithm>
#include <cmath>

#include "driver/core/OxaDriverC.h"
#include "driver/dialogs/GammaDialog.h"
#include "driver/tags/behaviours/GammaBehaviours.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr const char* kPreviousProc = "OxaPrevWndProc";
constexpr const char* kCurveState = "OxaGammaCurve";
// Paints the curve again once the dialog has painted itself.
constexpr UINT_PTR kRepaintTimer = 0x4D2;
constexpr UINT kRepaintMs = 50;
constexpr int32_t kLevels = 256;

struct CurveStateC {
  OxaDriverC* driver = nullptr;
  WNDPROC previous = nullptr;
  bool dragging = false;
  POINT last{};  // the previous point, in the frame's client coordinates
};

// Asks a dialog with a curve to draw it now; other dialogs do not know the message.
UINT RedrawMessage() {
  static const UINT message = RegisterWindowMessageA("OxaRedrawGammaCurve");
  return message;
}

CurveStateC* StateOf(HWND dialog) { return static_cast<CurveStateC*>(GetPropA(dialog, kCurveState)); }

// The frame's rectangle in the dialog's client coordinates.
RECT FrameRect(HWND dialog, HWND frame) {
  RECT r{};
  GetWindowRect(frame, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void DrawMarker(HDC dc, int cx, int cy, int diameter, COLORREF centre) {
  HPEN ring = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HBRUSH fill = CreateSolidBrush(centre);
  HGDIOBJ oldPen = SelectObject(dc, ring);
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  Ellipse(dc, cx - diameter / 2, cy - diameter / 2, cx - diameter / 2 + diameter, cy - diameter / 2 + diameter);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(ring);
  DeleteObject(fill);
}

// Writes levels into the selected channel's free curve: entries first..last, the level falling
// linearly from `from` to `to`; entries and levels outside 0..255 are skipped.
void FillSegment(SDKTagBaseC* table, int32_t first, int32_t from, int32_t last, int32_t to) {
  if (first == last) {
    if (first >= 0 && first < kLevels && from >= 0 && from < kLevels) table->SetLong(first, from);
    return;
  }
  for (int32_t i = first; i <= last; ++i) {
    const float level = static_cast<float>(from) + static_cast<float>(i - first) *
                                                       static_cast<float>(to - from) / static_cast<float>(last - first);
    const auto value = static_cast<int32_t>(level);
    if (i < 0 || i >= kLevels || value < 0 || value >= kLevels) continue;
    table->SetLong(i, value);
  }
}

void TakeMouse(CurveStateC& state, HWND dialog, LPARAM lParam) {
  OxaDriverC& driver = *state.driver;
  if (driver.IsScanThreadRunning()) return;
  HWND frame = GetDlgItem(dialog, kGammaCurveFrameId);
  if (!frame) return;
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  MapWindowPoints(dialog, frame, &p, 1);
  RECT client{};
  GetClientRect(frame, &client);
  const int32_t width = client.right, height = client.bottom;
  const bool inside = p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
  if (!inside && !state.dragging) return;
  const int32_t x = p.x * kLevels / (width + 1);
  const int32_t y = kLevels - 1 - p.y * kLevels / (height + 1);
  SDKTagBaseC* const mode = driver.Tags().Find("GammaMode");
  const int32_t modeValue = mode ? mode->GetLong(0) : 0;
  if (modeValue == 1) {
    GammaFactorBehaviourC::SetFromPoint(driver, x, y);
  } else {
    SDKTagBaseC* table = nullptr;
    if (SelectGammaTables(driver, &table, nullptr)) {
      if (!state.dragging) {
        const int32_t last = (p.x + 1) * kLevels / (width + 1) - 1;
        FillSegment(table, x, y, std::max(x, last), y);
      } else {
        const int32_t lastX = state.last.x * kLevels / (width + 1);
        const int32_t lastY = kLevels - 1 - state.last.y * kLevels / (height + 1);
        const bool forward = p.x >= state.last.x;
        const POINT right = forward ? p : state.last;
        const int32_t rightEnd = std::max((right.x + 1) * kLevels / (width + 1) - 1, forward ? x : lastX);
        if (forward) {
          FillSegment(table, lastX, lastY, rightEnd, y);
        } else {
          FillSegment(table, x, y, rightEnd, lastY);
        }
      }
      RedrawGammaCurves(driver);
    }
  }
  if (modeValue == 0) {
    state.last = p;
    state.dragging = true;
  } else {
    state.dragging = false;
  }
}

LRESULT CurveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  CurveStateC* const state = StateOf(dialog);
  WNDPROC previous = state ? state->previous : reinterpret_cast<WNDPROC>(GetPropA(dialog, kPreviousProc));
  if (state && message == RedrawMessage()) {
    DrawGammaCurve(*state->driver, dialog);
    return 0;
  }
  if (state) {
    switch (message) {
      case WM_PAINT:
        if (HWND frame = GetDlgItem(dialog, kGammaCurveFrameId)) {
          ShowWindow(frame, SW_HIDE);
          // The dialog paints first, the curve over it; the timer draws it again once the
          // dialog's children have painted too.
          const LRESULT result = previous ? CallWindowProcA(previous, dialog, message, wParam, lParam) : 0;
          DrawGammaCurve(*state->driver, dialog);
          SetTimer(dialog, kRepaintTimer, kRepaintMs, nullptr);
          return result;
        }
        break;
      case WM_TIMER:
        if (wParam == kRepaintTimer) {
          KillTimer(dialog, kRepaintTimer);
          DrawGammaCurve(*state->driver, dialog);
          return 0;
        }
        break;
      case WM_LBUTTONDOWN:
        TakeMouse(*state, dialog, lParam);
        break;
      case WM_MOUSEMOVE:
        // The button as it was when the mouse moved, not as it is now.
        if (wParam & MK_LBUTTON) {
          TakeMouse(*state, dialog, lParam);
        } else {
          state->dragging = false;
        }
        break;
      case WM_LBUTTONUP:
        state->dragging = false;
        break;
      case WM_NCDESTROY: {
        RemovePropA(dialog, kCurveState);
        RemovePropA(dialog, kPreviousProc);
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        delete state;
        break;
      }
      default:
        break;
    }
  }
  return previous ? CallWindowProcA(previous, dialog, message, wParam, lParam) : 0;
}

}  // namespace

void DrawGammaCurve(OxaDriverC& driver, HWND dialog) {
  HWND frame = GetDlgItem(dialog, kGammaCurveFrameId);
  // A hidden page (another tab shown) would have the curve drawn over whatever covers it.
  if (!frame || !IsWindowVisible(dialog)) return;
  const RECT place = FrameRect(dialog, frame);
  const int width = place.right - place.left, height = place.bottom - place.top;
  if (width <= 2 || height <= 2) return;
  const int pen = std::max(1, (height + 1) / 75);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);

  HDC screen = GetDC(dialog);
  if (!screen) return;
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width + 2, height + 2);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  RECT all{0, 0, width + 2, height + 2};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  RECT box{1, 1, width + 1, height + 1};
  FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
  // The grid at the quarters, then the border.
  HPEN grid = CreatePen(PS_SOLID, pen, GetSysColor(COLOR_BTNFACE));
  HGDIOBJ oldPen = SelectObject(dc, grid);
  for (int k = 1; k <= 3; ++k) {
    const int y = box.top + (box.bottom - box.top + 1) * k / 4;
    const int x = box.left + (box.right - box.left + 1) * k / 4;
    MoveToEx(dc, box.left, y, nullptr);
    LineTo(dc, box.right, y);
    MoveToEx(dc, x, box.top, nullptr);
    LineTo(dc, x, box.bottom);
  }
  HPEN ink = CreatePen(PS_SOLID, pen, text);
  SelectObject(dc, ink);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, box.left, box.top, box.right, box.bottom);

  SDKTagBaseC* const gamma = driver.Tags().Find("Gamma");
  SDKTagBaseC* table = nullptr;
  SDKTagBaseC* length = nullptr;
  if (gamma && gamma->GetLong(0) == 0) {
    MoveToEx(dc, box.left, box.bottom - 1, nullptr);
    LineTo(dc, box.right - 1, box.top);
    SetPixel(dc, box.right - 1, box.top, text);
  } else if (SelectGammaTables(driver, &table, &length)) {
    const int32_t count = std::clamp(length->GetLong(0), 1, 4096);
    HBRUSH dot = CreateSolidBrush(text);
    SelectObject(dc, dot);
    const int radius = pen / 4;
    for (int32_t i = 0; i < count; ++i) {
      const int x = box.left + i * (width - 1) / count;
      const int y = box.bottom - table->GetLong(i) * (height - 1) / kLevels;
      if (pen > 1 && radius > 0) {
        Ellipse(dc, x - radius, y - radius, x + radius + 1, y + radius + 1);
      } else {
        SetPixel(dc, x, y - 1, text);
      }
    }
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    DeleteObject(dot);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(grid);
  DeleteObject(ink);
  BitBlt(screen, place.left - 1, place.top - 1, width + 2, height + 2, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);

  // The three corners a curve runs between: black to white.
  const int diameter = 5 * std::max(1, GetSystemMetrics(SM_CXBORDER)) * pen;
  const int gap = diameter / 2 + 2;
  DrawMarker(screen, place.left - gap, place.top, diameter, RGB(255, 255, 255));
  DrawMarker(screen, place.left - gap, place.bottom - 1, diameter, GetSysColor(COLOR_BTNTEXT));
  DrawMarker(screen, place.right - 1, place.bottom - 1 + gap, diameter, RGB(255, 255, 255));
  ReleaseDC(dialog, screen);
}

void InstallGammaCurve(OxaDriverC& driver, HWND dialog) {
  if (!dialog || !GetDlgItem(dialog, kGammaCurveFrameId) || StateOf(dialog)) return;
  auto* const state = new CurveStateC{.driver = &driver};
  state->previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(dialog, GWLP_WNDPROC));
  SetPropA(dialog, kPreviousProc, reinterpret_cast<void*>(state->previous));
  SetPropA(dialog, kCurveState, state);
  SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CurveDialogProc));
}

void RedrawGammaCurves(OxaDriverC& driver) {
  // The driver's open dialogs are the ones a curve can show in; each draws its own.
  driver.OpenDialogs().Broadcast(RedrawMessage(), 0, 0);
}
