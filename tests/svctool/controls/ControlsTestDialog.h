#pragma once
// A small dialog of the tests' own that hosts one of each control on the dialog items they take
// over, the way the tool's dialogs place them: two graphs, a memory strip, a transparent bitmap, a
// gain/offset bar and an LED bar each followed by its value text, and a value text after a plain
// static. Each test says what to do inside it (a script step), the dialog runs modally.

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/controls/Static.h"
#include "svctool/controls/BitmapDraw.h"
#include "svctool/controls/DataScrollBar.h"
#include "svctool/controls/DrawGraph.h"
#include "svctool/controls/GraphMemory.h"
#include "svctool/controls/ScrollText.h"
#include "svctool/ui/ToolModule.h"
#include "tests/ui/DialogTestSupport.h"

namespace controlstest {

using namespace platform;
using namespace platform::ui;

enum : int {
  kTemplate = 9630,
  kGraph = 1100,
  kGraphRgb = 1101,
  kMemory = 1102,
  kPicture = 1103,
  kGainBar = 1104,
  kGainText = 1105,
  kLedBar = 1106,
  kLedText = 1107,
  kPlain = 1108,
  kPlainText = 1109,
};

inline DialogTemplate HostTemplate() {
  const DWORD graph = SS_NOTIFY;
  const DWORD bar = SBS_HORZ | WS_TABSTOP;
  return dlgtest::Dialog("Controls", 250, 200,
                         {
                             dlgtest::Control("Static", "", kGraph, 7, 7, 115, 80, graph),
                             dlgtest::Control("Static", "", kGraphRgb, 128, 7, 115, 80, graph),
                             dlgtest::Control("Static", "", kMemory, 7, 92, 236, 10, 0),
                             dlgtest::Control("Static", "", kPicture, 7, 108, 40, 30, 0),
                             dlgtest::Control("ScrollBar", "", kGainBar, 55, 110, 140, 10, bar),
                             dlgtest::Control("Static", "", kGainText, 200, 111, 40, 8, SS_LEFT),
                             dlgtest::Control("ScrollBar", "", kLedBar, 55, 126, 140, 10, bar),
                             dlgtest::Control("Static", "", kLedText, 200, 127, 40, 8, SS_LEFT),
                             dlgtest::Control("Static", "Plain", kPlain, 55, 145, 140, 8, SS_LEFT),
                             dlgtest::Control("Static", "-", kPlainText, 200, 145, 40, 8, SS_LEFT),
                             dlgtest::Control("Button", "Close", IDCANCEL, 193, 179, 50, 14, BS_PUSHBUTTON),
                         });
}

class HostDialog : public brisko::CToolDialog {
 public:
  explicit HostDialog(std::function<void(HostDialog&)> onInit = {})
      : CToolDialog(kTemplate, nullptr), m_OnInit(std::move(onInit)) {
    brisko::AddToolDialog(kTemplate, HostTemplate());
  }

  brisko::CDrawGraph m_Graph;
  brisko::CDrawGraph m_GraphRgb;
  brisko::CGraphMemory m_Memory;
  brisko::CTransparentedBmp m_Picture;
  brisko::CGainOffsetScarollBar m_GainBar;
  brisko::CScrollText m_GainText;
  brisko::CLEDScrollBar m_LedBar;
  brisko::CScrollText m_LedText;
  brisko::CScrollText m_PlainText;

 protected:
  bool OnInitDialog() override {
    m_Graph.SubclassDlgItem(kGraph, m_hWnd);
    m_Graph.Init();
    m_GraphRgb.SubclassDlgItem(kGraphRgb, m_hWnd);
    m_GraphRgb.Init();
    m_Memory.SubclassDlgItem(kMemory, m_hWnd);
    m_Memory.Init();
    m_Picture.SubclassDlgItem(kPicture, m_hWnd);
    m_GainBar.SubclassDlgItem(kGainBar, m_hWnd);
    m_GainBar.SetFullRange();
    m_GainText.SubclassDlgItem(kGainText, m_hWnd);
    m_LedBar.SubclassDlgItem(kLedBar, m_hWnd);
    m_LedBar.SetFullRange();
    m_LedText.SubclassDlgItem(kLedText, m_hWnd);
    m_PlainText.SubclassDlgItem(kPlainText, m_hWnd);
    if (m_OnInit) m_OnInit(*this);
    return true;
  }
  // As the monitor does: every step of a bar goes into its field.
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override {
    if (message != WM_HSCROLL) return false;
    HWND bar = reinterpret_cast<HWND>(lParam);
    const int position = brisko::ScrollBarStep(LOWORD(wParam), int16_t(HIWORD(wParam)), bar);
    if (bar == m_GainBar.m_hWnd) m_GainBar.StoreValue(position);
    if (bar == m_LedBar.m_hWnd) m_LedBar.StoreValue(position);
    result = 0;
    return true;
  }

 private:
  std::function<void(HostDialog&)> m_OnInit;
};

class ControlsTest : public dlgtest::DialogTest {
 protected:
  // Runs the host dialog with `step` once it is open, then closes it.
  void Run(std::function<void(HostDialog&)> step) {
    HostDialog* host = nullptr;
    HostDialog dialog([&](HostDialog& d) { host = &d; });
    QueueDialogScript(DialogScript().Call([&](HWND) { step(*host); }).Click(IDCANCEL));
    ASSERT_EQ(dialog.DoModal(), IDCANCEL);
  }
};

// The client pixels of a control as the window shows them, taken at once.
struct Snapshot {
  explicit Snapshot(HWND control) {
    UpdateWindow(control);
    RECT client{};
    GetClientRect(control, &client);
    width = client.right;
    height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, copy);
    HDC dc = GetDC(control);
    BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    ReleaseDC(control, dc);
    const auto* bgra = static_cast<const uint8_t*>(bits);
    pixels.reserve(size_t(width) * size_t(height));
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
      pixels.push_back(RGB(bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i]));
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(copy);
  }
  COLORREF At(int x, int y) const { return pixels.at(size_t(y) * size_t(width) + size_t(x)); }
  int Count(COLORREF colour) const { return int(std::count(pixels.begin(), pixels.end(), colour)); }

  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
};

// The colour of one client pixel of a control as the window shows it.
inline COLORREF PixelOf(HWND control, int x, int y) {
  UpdateWindow(control);
  HDC dc = GetDC(control);
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(control, dc);
  return colour;
}

// A line of `n` elements with value(i).
template <class F>
CSumBuf Line(size_t n, F value) {
  CSumBuf line(n);
  for (size_t i = 0; i < n; ++i) line.SetAt(i, uint32_t(value(i)));
  line.SetLineCount(1);
  return line;
}

}  // namespace controlstest
