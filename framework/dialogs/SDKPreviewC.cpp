// The preview pane: its text, its children, the layout that keeps the picture's aspect ratio, the
// area snapshot that tells a refresh whether anything must be repainted, and the keys it forwards
// to the image window.
#include "framework/dialogs/SDKPreviewC.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/dialogs/SDKPrevImgC.h"
#include "framework/dialogs/SDKRulerC.h"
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

// Measures the scan area in pixels, sizes the pane and its dialog around it, and hosts the picture
// window and two optional rulers as child windows. AfterCreate lays out first, creates the
// children from the rectangles the layout stored, and puts SubclassProc in front of the pane's
// window procedure last. After that, Refresh lays out again, takes a snapshot and redraws the
// children when it differs from the stored one. Layout and TakeSnapshot change driver tags for a
// moment in order to measure, so both save the tags first and restore them afterwards.
constexpr uint32_t kPreviewAllowed = 0x08;
constexpr int kCornerSlack = 30;
constexpr int kMargin = 8;
constexpr const char* kRulerClass = "SDKRuler";

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Null when the window's control is of another type, so callers must test the result.
SDKPreviewC* PaneOf(HWND window) { return dynamic_cast<SDKPreviewC*>(SDKControlOf(window)); }

// The dialog that holds the pane: its parent, or the dialog around a panel.
HWND DialogOf(HWND pane) {
  HWND parent = GetParent(pane);
  // Zeroed so that a missing parent compares as an empty class name and the function returns null.
  char cls[32] = {};
  if (parent) GetClassNameA(parent, cls, sizeof cls);
  if (std::strcmp(cls, "SDKDialogPanel") == 0 && GetParent(parent)) return GetParent(parent);
  return parent;
}

void ScreenSize(int* width, int* height) {
  *width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  *height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // A zero from either virtual-screen metric rejects both. The work area is tried next, then the
  // primary screen.
  if (*width != 0 && *height != 0) return;
  RECT work{};
  if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
    *width = work.right - work.left;
    *height = work.bottom - work.top;
    return;
  }
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
}

// Pixels of a rational measure at a resolution, truncated.
uint32_t FullPixels(const SDKRatC& resolution, const SDKRatC& inches) {
  // The products are taken in 64 bits before dividing. 300/1 at 17/2 inches gives 5100 / 2 = 2550
  // pixels. A zero denominator counts as 1, and the result is at least 1 because Layout divides by
  // it.
  const int64_t num = int64_t(resolution.m_Num) * inches.m_Num;
  const int64_t den = int64_t(resolution.m_Den ? resolution.m_Den : 1) * (inches.m_Den ? inches.m_Den : 1);
  return uint32_t(std::max<int64_t>(1, num / den));
}

}  // namespace

// Resolutions are compared term by term, so 300/1 and 600/2 count as a change, which costs no more
// than a repaint. Because `taken` takes part, a default snapshot never equals one from
// TakeSnapshot, and the first Refresh therefore repaints.
bool SDKAreaSnapshot::operator==(const SDKAreaSnapshot& o) const {
  auto sameRat = [](const SDKRatC& a, const SDKRatC& b) { return a.m_Num == b.m_Num && a.m_Den == b.m_Den; };
  return taken == o.taken && front == o.front && back == o.back && window == o.window && subWindow == o.subWindow &&
         countFront == o.countFront && countBack == o.countBack && sameRat(xResolution, o.xResolution) &&
         sameRat(yResolution, o.yResolution) && largestWidth == o.largestWidth && largestLength == o.largestLength &&
         SameRect(dialog, o.dialog) && callbackUser == o.callbackUser && units == o.units && snap == o.snap;
}

SDKPreviewC::SDKPreviewC(HWND window) : SDKCustCtrlC(window) {}

SDKPreviewC::~SDKPreviewC() {
  // The children go before the objects they use.
  for (HWND child : {m_ImageWindow, m_TopRuler, m_LeftRuler}) {
    // The image object must still exist here, since its window received it as creation parameter.
    // IsWindow skips children that are already gone.
    if (child && IsWindow(child)) DestroyWindow(child);
  }
  // While the dialog itself is being destroyed its children get their WM_DESTROY after the pane's:
  // the image object must not be left behind in its window.
  if (m_Image) m_Image->Detach();
  m_Image.reset();
}

// ---- Text ----

void SDKPreviewC::ParseText(const char* text) {
  // Null text is read as empty, which turns all three options off.
  const std::string t = text ? text : "";
  m_Rulers = !(t.empty() || t.substr(0, t.find(',')) == "0");
  // Tests fixed positions, so the first field must be exactly one character: "1,1" turns the mode
  // on, "12,1" does not.
  m_SingleWindow = t.size() >= 3 && (t[0] == '0' || t[0] == '1') && t[1] == ',' && t[2] == '1';
  const size_t first = t.find(',');
  const size_t second = first == std::string::npos ? std::string::npos : t.find(',', first + 1);
  // Looks only at the character after the second comma. "1,0,1" gives rulers, several windows and
  // auto-size.
  m_AutoSizeOption = second != std::string::npos && second + 1 < t.size() && t[second + 1] == '1';
}

// ---- Tags ----

SDKTagBaseC* SDKPreviewC::Std(SDKStdTagId id) const { return m_Driver ? m_Driver->StdTag(id) : nullptr; }

// `missing` covers both a missing tag and a missing driver.
int32_t SDKPreviewC::Long(SDKStdTagId id, int32_t missing) const {
  SDKTagBaseC* tag = Std(id);
  return tag ? tag->GetLong(0) : missing;
}

void SDKPreviewC::SetLong(SDKStdTagId id, int32_t value) const {
  if (SDKTagBaseC* tag = Std(id)) tag->SetLong(0, value);
}

int32_t SDKPreviewC::SnapCoords() const {
  SDKTagBaseC* tag = m_Driver ? m_Driver->FindTagByName("SnapCoords") : nullptr;
  return tag ? tag->GetLong(0) : 0;
}

int32_t SDKPreviewC::LargestLong(SDKStdTagId id) const { return SDKLargestLong(Std(id)); }

SDKRatC SDKPreviewC::LargestRat(SDKStdTagId id) const { return SDKLargestRat(Std(id)); }

// ---- Creation ----

void SDKPreviewC::AfterCreate() {
  // The driver must be set by now, as it is used here without a test. The matching restore stands
  // outside the guarded block and has its own catch for error codes.
  m_Driver->TagSaveValue(0);
  Guarded([&] {
    RECT pane{}, dialog{};
    GetWindowRect(m_Window, &pane);
    GetClientRect(m_Window, &m_CreateClient);
    HWND holder = DialogOf(m_Window);
    GetWindowRect(holder, &dialog);
    // The pane counts as sitting in the dialog's lower right corner, and so may resize the dialog,
    // when its top is near the caption and its right and bottom edges lie within the slack. With a
    // dialog right edge at 800, a pane ending at 760 is away, because 760 < 770. The auto-size
    // option skips the test.
    const bool away = !m_AutoSizeOption &&
                      (pane.top > dialog.top + GetSystemMetrics(SM_CYCAPTION) + kCornerSlack ||
                       pane.right < dialog.right - kCornerSlack || pane.bottom < dialog.bottom - kCornerSlack);
    m_AutoSize = !away;
    // The rectangle at creation is kept separately: its height is the least height Layout will
    // give the dialog later.
    m_DialogRect = m_DialogCreateRect = dialog;
    if (m_Driver->GetDialogFlags() & kPreviewAllowed) {
      // Must come before the children are created, because it fills the rectangles they are
      // created with. No child window exists yet, so nothing but the pane and the dialog is
      // resized.
      Layout(true);
      const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(m_Window, GWLP_HINSTANCE));
      // The object is built before its window, which receives it as creation parameter.
      m_Image = std::make_unique<SDKPrevImgC>(nullptr, this);
      m_ImageWindow = CreateWindowExA(0, "SDKPrevImg", "", WS_CHILD | WS_VISIBLE, m_ImageRect.left, m_ImageRect.top,
                                      m_ImageRect.right - m_ImageRect.left, m_ImageRect.bottom - m_ImageRect.top,
                                      m_Window, reinterpret_cast<HMENU>(static_cast<intptr_t>(GetDlgCtrlID(m_Window))),
                                      instance, m_Image.get());
      // Without a window the object is dropped, so the tests of m_Image elsewhere also cover a
      // failed creation.
      if (!m_ImageWindow) m_Image.reset();
      if (m_Rulers) CreateRulers(instance);
      UpdateAll(1);
      // Stored before the procedure is swapped: SubclassProc sends everything to DefWindowProcA
      // while m_Replaced is null.
      m_Replaced = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_Window, GWLP_WNDPROC));
      SetWindowLongPtrA(m_Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SDKPreviewC::SubclassProc));
    } else if (m_AutoSize) {
      // No preview: the dialog ends where the pane begins.
      SetWindowPos(holder, nullptr, 0, 0, std::max<LONG>(0, pane.left - dialog.left), dialog.bottom - dialog.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      // Makes later Layout(false) calls return before they touch the dialog, which would otherwise
      // grow again.
      m_AutoSize = false;
    }
  });
  try {
    m_Driver->TagRestoreValue(0);
  } catch (int code) {
    ShowError(code);
  }
}

void SDKPreviewC::CreateRulers(HINSTANCE instance) {
  WNDCLASSEXA wc;
  if (!GetClassInfoExA(instance, kRulerClass, &wc) && !GetClassInfoExA(nullptr, kRulerClass, &wc)) return;
  m_LeftRuler = CreateWindowExA(0, kRulerClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, m_LeftRulerRect.left,
                                m_LeftRulerRect.top, m_LeftRulerRect.right - m_LeftRulerRect.left,
                                m_LeftRulerRect.bottom - m_LeftRulerRect.top, m_Window, nullptr, instance, this);
  m_TopRuler = CreateWindowExA(0, kRulerClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, m_TopRulerRect.left,
                               m_TopRulerRect.top, m_TopRulerRect.right - m_TopRulerRect.left,
                               m_TopRulerRect.bottom - m_TopRulerRect.top, m_Window, nullptr, instance, this);
}

// Both rulers get the same scale, built from the horizontal resolution. It uses the sizes and
// image rectangle that Layout left behind, so Layout has to run first.
void SDKPreviewC::RefreshRulers() {
  SDKRulerScale scale;
  scale.units = Long(kUnits, 1);
  scale.resolution = double(m_XResolution.m_Num) / double(m_XResolution.m_Den ? m_XResolution.m_Den : 1);
  scale.fullWidth = m_FullWidth;
  scale.fullLength = m_FullLength;
  scale.imageWidth = m_ImageRect.right - m_ImageRect.left;
  for (HWND window : {m_TopRuler, m_LeftRuler}) {
    if (SDKRulerC* ruler = SDKRulerC::FromWindow(window)) {
      ruler->SetScale(scale);
      ruler->Refresh();
    }
  }
}

void SDKPreviewC::TrackRulers(POINT at) {
  for (HWND window : {m_TopRuler, m_LeftRuler}) {
    if (SDKRulerC* ruler = SDKRulerC::FromWindow(window)) ruler->SetTrackingMarker(at.x, at.y);
  }
}

void SDKPreviewC::SpanRulers(const RECT* span) {
  for (HWND window : {m_TopRuler, m_LeftRuler}) {
    if (SDKRulerC* ruler = SDKRulerC::FromWindow(window)) ruler->SetSpanMarks(span);
  }
}

// ---- Layout ----

void SDKPreviewC::Layout(bool forceGrowth) {
  // Measuring changes tags, so their values are saved here and restored below, before any window
  // is resized.
  m_Driver->TagSaveValue(0);
  Guarded([&] {
    // The whole area is measured with window 0 and sub-window 0 selected and the position at zero.
    // In single-window mode the selection stays as it is.
    if (!m_SingleWindow) {
      SetLong(kWindow, 0);
      SetLong(kSubWindow, 0);
    }
    if (SDKTagBaseC* x = Std(kXPositionInch)) x->SetRat(0, SDKRatC(0, 1));
    if (SDKTagBaseC* y = Std(kYPositionInch)) y->SetRat(0, SDKRatC(0, 1));
    SDKRatC width(1), length(1);
    m_Driver->GetPageDimensions(&width, &length);
    m_XResolution = Std(kXResolution) ? Std(kXResolution)->GetRat(0) : SDKRatC(1);
    m_YResolution = Std(kYResolution) ? Std(kYResolution)->GetRat(0) : SDKRatC(1);
    // Assigned last, so an error raised earlier in the block leaves the previous pixel sizes in
    // place.
    m_FullWidth = FullPixels(m_XResolution, width);
    m_FullLength = FullPixels(m_YResolution, length);
  });
  try {
    m_Driver->TagRestoreValue(0);
  } catch (int code) {
    ShowError(code);
  }
  // The pixel sizes above are refreshed in any case. A pane that does not auto-size is arranged
  // only on the forced call from AfterCreate.
  if (!m_AutoSize && !forceGrowth) return;
  RECT pane{}, dialog{};
  GetWindowRect(m_Window, &pane);
  HWND holder = DialogOf(m_Window);
  GetWindowRect(holder, &dialog);
  const int b = m_Rulers ? kRulerThickness : 0;
  const int64_t fw = std::max<uint32_t>(1, m_FullWidth), fl = std::max<uint32_t>(1, m_FullLength);
  if (!m_AutoSize) {
    // A pane away from the corner fits the picture into its own rectangle; the dialog stays.
    int64_t h = std::max<int64_t>(1, m_CreateClient.bottom - b);
    // Height is tried first, then width. With 200 by 200 pixels free, an area of 2550 x 3300
    // becomes 154 x 200. One of 3300 x 2550 would need a width of 258, so it is cut to 200 and the
    // height becomes 154.
    int64_t w = fw * h / fl;
    if (w > m_CreateClient.right - b) {
      w = std::max<int64_t>(1, m_CreateClient.right - b);
      h = std::max<int64_t>(1, fl * w / fw);
    }
    LayoutChildren(RECT{0, 0, LONG(w + b), LONG(h + b)});
    return;
  }
  int screenWidth = 0, screenHeight = 0;
  ScreenSize(&screenWidth, &screenHeight);
  m_DialogRect = dialog;
  const bool framed = (GetWindowLongA(holder, GWL_STYLE) & LONG(WS_DLGFRAME)) != 0;
  const int m = framed ? kMargin : 0;
  const LONG createHeight = m_DialogCreateRect.bottom - m_DialogCreateRect.top;
  RECT d = dialog;
  // A dialog reaching below the screen is pulled up to its edge, but not below its creation
  // height.
  if (screenHeight < d.bottom) d.bottom = std::max<LONG>(screenHeight, d.top + createHeight);
  // The picture takes the height left between the pane's top and the dialog's bottom, less ruler
  // and margin, and its width follows from the area's ratio.
  int64_t h = std::max<int64_t>(1, d.bottom - m - pane.top - b);
  int64_t w = fw * h / fl;
  // Too wide for the screen: the width is fixed first and the height follows. With a screen of
  // 1920, a pane at 400 and a ruler of 24, the width is 1920 - 400 - 24 - 8 = 1488, and a 3300 x
  // 2550 area gets a height of 1149. The dialog's bottom moves up with it, though not past the
  // creation height.
  if (screenWidth < pane.left + b + w + kMargin) {
    w = std::max<int64_t>(1, screenWidth - pane.left - b - kMargin);
    h = std::max<int64_t>(1, fl * w / fw);
    d.bottom = LONG(pane.top + b + h + kMargin);
    if (d.bottom - d.top < createHeight) d.bottom = d.top + createHeight;
  } else if (d.bottom - d.top < createHeight) {
    d.bottom = d.top + createHeight;
    h = std::max<int64_t>(1, d.bottom - pane.top - b - kMargin);
    w = fw * h / fl;
  }
  d.right = LONG(pane.left + b + w + kMargin);
  if (!framed) {
    // A holder without a frame has no margins. It is sized to end at the pane's right edge, so the
    // pane's position is needed in the holder's client coordinates.
    POINT origin{pane.left, pane.top};
    ScreenToClient(holder, &origin);
    SetWindowPos(holder, nullptr, 0, 0, LONG(origin.x + w + b), LONG(h + b),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (!SameRect(d, m_DialogRect)) {
    SetWindowPos(holder, nullptr, 0, 0, d.right - d.left, d.bottom - d.top, SWP_NOMOVE | SWP_NOZORDER);
  }
  LayoutChildren(RECT{0, 0, LONG(w + b), LONG(h + b)});
}

void SDKPreviewC::LayoutChildren(const RECT& client) {
  // An unchanged size ends the work here. Otherwise the rectangles are stored even while the child
  // windows are still null, which is what AfterCreate relies on.
  if (SameRect(client, m_Client)) return;
  m_Client = client;
  SetWindowPos(m_Window, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const LONG t = m_Rulers ? kRulerThickness : 0;
  if (!m_Rulers) {
    // Clearing the stored rectangles makes the comparisons below fail once rulers are turned on
    // again, so the collapsed windows are moved back into place.
    m_LeftRulerRect = m_TopRulerRect = RECT{};
    for (HWND ruler : {m_TopRuler, m_LeftRuler}) {
      if (ruler) SetWindowPos(ruler, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // The image starts right of and below the rulers, and the square where they would meet stays
  // empty. A client of 178 x 224 gives the image 24,24 to 178,224, the left ruler 0,24 to 24,224
  // and the top ruler 24,0 to 178,24.
  const RECT image{t, t, client.right, client.bottom};
  if (!SameRect(image, m_ImageRect)) {
    m_ImageRect = image;
    if (m_ImageWindow) MoveWindow(m_ImageWindow, image.left, image.top, image.right - image.left,
                                  image.bottom - image.top, TRUE_);
  }
  if (!m_Rulers) return;
  const RECT left{0, image.top, kRulerThickness, image.bottom};
  const RECT top{image.left, 0, image.right, kRulerThickness};
  if (!SameRect(left, m_LeftRulerRect)) {
    m_LeftRulerRect = left;
    if (m_LeftRuler) MoveWindow(m_LeftRuler, left.left, left.top, left.right - left.left, left.bottom - left.top, TRUE_);
  }
  if (!SameRect(top, m_TopRulerRect)) {
    m_TopRulerRect = top;
    if (m_TopRuler) MoveWindow(m_TopRuler, top.left, top.top, top.right - top.left, top.bottom - top.top, TRUE_);
  }
}

// ---- Refresh ----

SDKAreaSnapshot SDKPreviewC::TakeSnapshot() const {
  SDKAreaSnapshot s;
  s.taken = true;
  // Reads the rectangle of whichever window the tags select at the moment of the call, so the
  // loops below select a window first.
  auto rect = [&] {
    const int32_t x = Long(kXPosition, 0), y = Long(kYPosition, 0);
    return SDKScanRect{x, y, x + Long(kImageWidth, 0), y + Long(kImageLength, 0)};
  };
  // Single-window mode records one front rectangle and leaves the selection and both counts at
  // zero.
  if (m_SingleWindow) {
    s.front.push_back(rect());
  } else {
    SDKTagBaseC* window = Std(kWindow);
    SDKTagBaseC* sub = Std(kSubWindow);
    // The user's selection is recorded before the loops overwrite it.
    s.window = Long(kWindow, 0);
    s.subWindow = Long(kSubWindow, 0);
    s.countFront = Long(kWindowCountFront, 1);
    s.countBack = Long(kWindowCountBack, 0);
    // Walking the windows moves the selection, so both tags are saved and then restored in reverse
    // order, on the error path as well.
    if (window) window->SaveValue();
    if (sub) sub->SaveValue();
    try {
      for (int32_t n = 1; n <= s.countFront; ++n) {
        SetLong(kWindow, n);
        SetLong(kSubWindow, 0);
        s.front.push_back(rect());
      }
      // Back windows are selected by negative numbers. With two front windows and one back window
      // the loops visit 1, 2 and -1.
      for (int32_t n = 1; n <= s.countBack; ++n) {
        SetLong(kWindow, -n);
        SetLong(kSubWindow, 0);
        s.back.push_back(rect());
      }
    } catch (...) {
      if (sub) sub->RestoreValue();
      if (window) window->RestoreValue();
      throw;
    }
    if (sub) sub->RestoreValue();
    if (window) window->RestoreValue();
  }
  if (SDKTagBaseC* x = Std(kXResolution)) s.xResolution = x->GetRat(0);
  if (SDKTagBaseC* y = Std(kYResolution)) s.yResolution = y->GetRat(0);
  s.largestWidth = LargestLong(kImageWidth);
  s.largestLength = LargestLong(kImageLength);
  // These are screen coordinates, so moving the dialog counts as a change just as resizing it
  // does.
  if (HWND holder = DialogOf(m_Window)) GetWindowRect(holder, &s.dialog);
  s.callbackUser = m_Driver->GetStatusUser();
  s.units = Long(kUnits, 0);
  s.snap = SnapCoords();
  return s;
}

void SDKPreviewC::Refresh(int32_t) {
  if (!m_Driver) return;
  Guarded([&] {
    // Comes before the snapshot because it may resize the dialog, whose rectangle is part of the
    // comparison.
    Layout(false);
    // Fetched on every refresh, whatever the comparison says, so a request can force a repaint of
    // an unchanged area.
    const bool requested = m_Driver->TakePreviewRefresh();
    SDKAreaSnapshot now = TakeSnapshot();
    if (requested || !(now == m_Snapshot)) {
      RefreshRulers();
      if (m_Image) m_Image->Refresh();
    }
    // Stored last: while the image refreshes, Snapshot() still returns the previous area, and an
    // error on the way keeps the old one, so the next refresh tries again.
    m_Snapshot = std::move(now);
  });
}

// ---- Dropper ----

void SDKPreviewC::SelectColorBegin() {
  if (m_Image) Guarded([&] { m_Image->SelectColorBegin(); });
}

void SDKPreviewC::SelectColorEnd(bool keep) {
  if (m_Image) Guarded([&] { m_Image->SelectColorEnd(keep); });
}

// ---- Messages ----

LRESULT SDKPreviewC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFONT:
      return 1;
    // These go straight to the default procedure, past the handling in the base class.
    case WM_WINDOWPOSCHANGED:
    case WM_SETFOCUS:
      return DefWindowProcA(m_Window, message, wParam, lParam);
    case WM_GETDLGCODE:
      return DefWindowProcA(m_Window, message, wParam, lParam);
    default:
      return SDKCustCtrlC::WindowProc(message, wParam, lParam);
  }
}

LRESULT SDKPreviewC::KeyProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Copied up front, so the closing CallWindowProcA reads no member after a handler has run.
  const WNDPROC replaced = m_Replaced;
  HWND window = m_Window;
  SDKPrevImgC* image = m_Image.get();
  switch (message) {
    case WM_GETDLGCODE:
      // Tab walks the windows here: the dialog would take it to the next control.
      return CallWindowProcA(replaced, window, message, wParam, lParam) | DLGC_WANTARROWS | DLGC_WANTCHARS |
             DLGC_WANTTAB;
    case WM_SETFOCUS:
      if (m_ImageWindow) InvalidateRect(m_ImageWindow, nullptr, FALSE_);
      break;
    case WM_KEYDOWN:
      // Single-window mode has no windows to edit, so its keys go on unchanged to the replaced
      // procedure.
      if (m_SingleWindow || !image) break;
      Guarded([&] {
        switch (wParam) {
          case VK_SPACE:
            if (image->State() == SDKPrevImgC::kDropper) image->SelectColorEnd(true);
            break;
          case VK_LEFT:
          case VK_RIGHT:
          case VK_UP:
          case VK_DOWN:
            image->ArrowKey(int32_t(wParam));
            break;
          case VK_INSERT:
            // The high bit of GetKeyState means the key is down: Shift+Insert adds a sub-window,
            // Insert alone a window.
            if (GetKeyState(VK_SHIFT) & 0x8000) image->AddSubWindow();
            else image->AddWindow();
            break;
          case VK_DELETE:
            image->DeleteSelected();
            break;
          default:
            break;
        }
      });
      // Delete stops here, while the other keys also reach the replaced procedure. The test stands
      // outside the lambda because a return inside would leave only the lambda.
      if (wParam == VK_DELETE) return 0;
      break;
    case WM_CHAR:
      // Tab arrives as a character because WM_GETDLGCODE asked for it. It is swallowed even when
      // there is nothing to walk through.
      if (wParam == '\t') {
        if (!m_SingleWindow && image) {
          const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
          Guarded([&] {
            image->SelectNext(back ? SDKPrevImgC::Direction::kBackwards : SDKPrevImgC::Direction::kForwards, 0);
          });
        }
        return 0;
      }
      break;
    case WM_DESTROY:
      // The old procedure is put back before the message is passed on, so what follows, such as
      // WM_NCDESTROY, no longer comes through SubclassProc.
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replaced));
      break;
    default:
      break;
  }
  return CallWindowProcA(replaced, window, message, wParam, lParam);
}

LRESULT SDKPreviewC::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  SDKPreviewC* pane = PaneOf(window);
  if (!pane || !pane->m_Replaced) return DefWindowProcA(window, message, wParam, lParam);
  return pane->KeyProc(message, wParam, lParam);
}

LRESULT SDKPreviewProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKPreviewC>(w, m, wp, lp); }
