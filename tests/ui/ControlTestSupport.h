/*
 * Runs a control under a visible popup parent and lets a test compare what it was fed with what it
 * reported. SetUp points s_Current at the running test, through which the static ParentProc
 * reaches that test's heard and drawItems. The input helpers queue their events and then pump, so
 * the notifications have been recorded when a helper returns, and Commands and Scrolls pick them
 * out. The public answer fields must be set before the input that makes ParentProc use them.
 * Render and CountIn examine the painted result instead of the messages.
 */
#pragma once
// A headless parent window that records what its controls tell it, input through the one input
// path, and a control's pixels painted into a memory DC.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ControlBase.h"
#include "platform/ui/gdi/Gdi.h"
#include "tests/ui/GdiTestSupport.h"

namespace ctltest {

using namespace platform;
using namespace platform::ui;

// One message the parent got from a control.
struct Heard {
  // The message decides which of the other fields were filled; the rest keep their defaults.
  UINT message = 0;
  WORD code = 0;    // WM_COMMAND's notification code, WM_HSCROLL/WM_VSCROLL's scroll code
  int pos = 0;      // WM_HSCROLL/WM_VSCROLL's position
  UINT notify = 0;  // WM_NOTIFY's code
  int iPos = 0;     // UDN_DELTAPOS
  int iDelta = 0;
  HWND from = nullptr;
  int id = 0;
};

class ControlTest : public testing::Test {
 protected:
  static constexpr const char* kParentClass = "M470ControlTestParent";

  void SetUp() override {
    SetHeadless();
    s_Current = this;
    WNDCLASSEXA wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = kParentClass;
    // A class brush can be given as a system colour index plus one, since index 0 alone would read
    // as no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(intptr_t(COLOR_BTNFACE + 1));
    RegisterClassExA(&wc);  // once per process; later calls fail harmlessly
    m_Parent = CreateWindowExA(0, kParentClass, "Controls", WS_POPUP | WS_VISIBLE, 40, 30, 480, 360, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(m_Parent, nullptr);
    SetActiveWindow(m_Parent);
    Pump();
    // Clears what creation and activation recorded, so a test starts from an empty list.
    heard.clear();
  }

  void TearDown() override {
    // A test may have destroyed the parent itself. Keys still held are released so that they don't
    // carry over into the next test, and s_Current is cleared after the pump because ParentProc
    // may still run during it.
    if (IsWindow(m_Parent)) DestroyWindow(m_Parent);
    Pump();
    ReleaseAllKeys();
    s_Current = nullptr;
  }

  HWND parent() const { return m_Parent; }

  // The rectangle holds edges in the parent's client area, turned here into a width and height.
  // For a child window the menu parameter carries the control's id.
  HWND Make(const char* className, const char* text, DWORD style, RECT rect, int id, DWORD exStyle = 0) {
    HWND control = CreateWindowExA(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, m_Parent,
                                   reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    EXPECT_NE(control, nullptr) << className;
    Pump();
    return control;
  }

  // Handles everything queued (input, posts, paints, due timers).
  static void Pump() {
    MSG msg;
    // The guard stops after 10000 messages, so a control that posts or repaints without end fails
    // its test instead of hanging it.
    for (int guard = 0; guard < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  static POINT ScreenPoint(HWND control, POINT client) {
    ClientToScreen(control, &client);
    return client;
  }
  static POINT Centre(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    return POINT{r.right / 2, r.bottom / 2};
  }

  void ButtonDown(HWND control, POINT client) {
    // The pointer is brought to the spot before the press. ButtonUp moves it too, so a press at
    // one point and a release at another make a drag.
    InputMouseMove(ScreenPoint(control, client));
    InputMouseButton(ScreenPoint(control, client), MouseButton::Left, true);
    Pump();
  }
  void MoveTo(HWND control, POINT client) {
    InputMouseMove(ScreenPoint(control, client));
    Pump();
  }
  void ButtonUp(HWND control, POINT client) {
    InputMouseMove(ScreenPoint(control, client));
    InputMouseButton(ScreenPoint(control, client), MouseButton::Left, false);
    Pump();
  }
  void Click(HWND control, POINT client) {
    ButtonDown(control, client);
    ButtonUp(control, client);
  }
  void Click(HWND control) { Click(control, Centre(control)); }

  // A key pressed and released, with modifiers held around it.
  void Key(int vk, std::vector<int> held = {}) {
    for (int h : held) InputKey(h, true);
    InputKey(vk, true);
    InputKey(vk, false);
    // Modifiers go up in the reverse of the order they went down: Ctrl then Shift are released as
    // Shift, then Ctrl.
    for (auto it = held.rbegin(); it != held.rend(); ++it) InputKey(*it, false);
    Pump();
  }
  void Type(const char* text) {
    InputText(text);
    Pump();
  }

  std::vector<Heard> Commands(WORD code) const {
    std::vector<Heard> out;
    for (const Heard& h : heard)
      if (h.message == WM_COMMAND && h.code == code) out.push_back(h);
    return out;
  }
  std::vector<Heard> Scrolls() const {
    std::vector<Heard> out;
    for (const Heard& h : heard)
      if (h.message == WM_HSCROLL || h.message == WM_VSCROLL) out.push_back(h);
    return out;
  }

  // The control's client area as it paints it (WM_PRINTCLIENT into a memory DC).
  std::unique_ptr<gditest::Canvas> Render(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    // The magenta ground makes pixels that the control left unpainted stand out. A side of at
    // least 1 gives even an empty control a canvas.
    auto canvas =
        std::make_unique<gditest::Canvas>(std::max<LONG>(r.right, 1), std::max<LONG>(r.bottom, 1), RGB(255, 0, 255));
    SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas->dc()), PRF_CLIENT);
    return canvas;
  }

  std::vector<Heard> heard;
  bool vetoDelta = false;        // the answer to UDN_DELTAPOS
  HBRUSH staticBrush = nullptr;  // the answer to WM_CTLCOLORSTATIC
  // Copies of the structures; the DC inside them is valid just while the message is handled, so it
  // must not be drawn on later.
  std::vector<DRAWITEMSTRUCT> drawItems;
  bool destroyOnClick = false;  // the parent destroys the control that sent BN_CLICKED

 private:
  static LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlTest* t = s_Current;
    // While the parent is being created m_Parent is still null, so those messages take the default
    // path and are not recorded.
    if (t == nullptr || window != t->m_Parent) return DefWindowProcA(window, message, wParam, lParam);
    Heard h;
    h.message = message;
    switch (message) {
      case WM_COMMAND:
        h.code = HIWORD(wParam);
        h.id = LOWORD(wParam);
        h.from = reinterpret_cast<HWND>(lParam);
        t->heard.push_back(h);
        // The control is destroyed while it is still inside its own notification. The entry is
        // recorded first, so the test can still read it.
        if (t->destroyOnClick && h.code == 0 /* BN_CLICKED */) DestroyWindow(h.from);
        return 0;
      case WM_HSCROLL:
      case WM_VSCROLL:
        h.code = LOWORD(wParam);
        // The cast restores the sign of a 16-bit position: 0xFFFF becomes -1 and not 65535.
        h.pos = int16_t(HIWORD(wParam));
        h.from = reinterpret_cast<HWND>(lParam);
        t->heard.push_back(h);
        return 0;
      case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        h.notify = header->code;
        h.from = header->hwndFrom;
        h.id = int(header->idFrom);
        // The code is unsigned, so -722 is written as 4294966574. The position and the delta are
        // the two ints that follow the header.
        if (header->code == 0U - 722U) {
          const int* fields = reinterpret_cast<const int*>(reinterpret_cast<const char*>(header) + sizeof(NMHDR));
          h.iPos = fields[0];
          h.iDelta = fields[1];
        }
        t->heard.push_back(h);
        // A non-zero answer to UDN_DELTAPOS refuses the change.
        return t->vetoDelta ? 1 : 0;
      }
      case WM_DRAWITEM:
        t->drawItems.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE_;
      case WM_CTLCOLORSTATIC:
        if (t->staticBrush != nullptr) return reinterpret_cast<LRESULT>(t->staticBrush);
        break;
      default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  static inline ControlTest* s_Current = nullptr;
  HWND m_Parent = nullptr;
};

// Whether a pixel is dark (text, a check mark).
inline bool IsDark(COLORREF c) { return GetRValue(c) < 64 && GetGValue(c) < 64 && GetBValue(c) < 64; }
// The box is clipped to the canvas and its right and bottom are exclusive: from x -5 to 10 and y 0
// to 2, a canvas at least that large has 10 by 2 pixels tested.
inline int CountIn(const gditest::Canvas& canvas, RECT box, bool (*test)(COLORREF)) {
  int n = 0;
  for (int y = std::max<LONG>(box.top, 0); y < std::min<LONG>(box.bottom, canvas.height()); ++y)
    for (int x = std::max<LONG>(box.left, 0); x < std::min<LONG>(box.right, canvas.width()); ++x)
      n += test(canvas.At(x, y)) ? 1 : 0;
  return n;
}

}  // namespace ctltest
