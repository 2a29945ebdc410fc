// A top-level window in a real window under Xvfb: the screen shows what the headless render of
// the same window shows, and a person's clicks, typing and keys (xdotool) arrive as the messages
// Windows would send.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/window/Render.h"
#include "tests/support/Xvfb.h"

namespace platform::ui {
namespace {

constexpr const char* kClass = "XvfbPattern";
constexpr const char* kTitle = "Xvfb pattern";
constexpr RECT kPlace{120, 90, 120 + 320, 90 + 200};

struct Logged {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// The pattern window lives on the test's thread; so does its log.
std::vector<Logged> g_log;

// Bands of colour and a frame of rectangles, so a shifted or scaled picture cannot match.
LRESULT PatternProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      const COLORREF bands[] = {RGB(200, 30, 30), RGB(30, 160, 40), RGB(20, 40, 190), RGB(240, 220, 20)};
      const int count = int(sizeof(bands) / sizeof(bands[0]));
      for (int i = 0; i < count; ++i) {
        const RECT band{client.right * i / count, 0, client.right * (i + 1) / count, client.bottom};
        HBRUSH brush = CreateSolidBrush(bands[i]);
        FillRect(dc, &band, brush);
        DeleteObject(brush);
      }
      HBRUSH dark = CreateSolidBrush(RGB(10, 10, 10));
      for (int i = 0; i < 6; ++i) {
        const RECT mark{7 + i * 41, 9 + i * 13, 7 + i * 41 + 5 + i, 9 + i * 13 + 3 + 2 * i};
        FillRect(dc, &mark, dark);
      }
      DeleteObject(dark);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_MOUSEWHEEL:
      g_log.push_back(Logged{window, message, wParam, lParam});
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND ShowPatternWindow(const char* title = kTitle, RECT place = kPlace) {
  static const bool registered = [] {
    WNDCLASSEXA wc;
    wc.lpfnWndProc = PatternProc;
    wc.lpszClassName = kClass;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    return RegisterClassExA(&wc) != 0;
  }();
  if (!registered) return nullptr;
  HWND window = CreateWindowExA(0, kClass, title, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, place.left, place.top,
                                place.right - place.left, place.bottom - place.top, nullptr, nullptr, nullptr, nullptr);
  if (!window) return nullptr;
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  return window;
}

class XvfbWindowTest : public m470test::XvfbTest {
 protected:
  void SetUp() override { g_log.clear(); }

  void Idle() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  bool Logged(UINT message, WPARAM wParam, HWND window = nullptr) {
    for (const auto& entry : g_log) {
      if (entry.message == message && entry.wParam == wParam && (!window || entry.window == window)) return true;
    }
    return false;
  }
};

TEST_F(XvfbWindowTest, TheScreenShowsTheHeadlessRenderOfTheWindow) {
  if (!InXvfbProcess()) {
    // This process is headless: its render is the picture to expect.
    HWND window = ShowPatternWindow();
    ASSERT_NE(window, nullptr);
    Idle();
    ASSERT_TRUE(RenderWindowPng(window, SharedFile("headless.png").c_str()));
    DestroyWindow(window);
  }
  if (!UnderXvfb()) return;
  ASSERT_STREQ(Backend().Name(), "sdl");
  HWND window = ShowPatternWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(m470test::XWaitForWindow(kTitle), 0u);
  RECT place;
  ASSERT_TRUE(GetWindowRect(window, &place));
  EXPECT_EQ(place.left, kPlace.left);
  EXPECT_EQ(place.top, kPlace.top);
  EXPECT_TRUE(ExpectScreen(place, SharedFile("headless.png")));
  DestroyWindow(window);
}

TEST_F(XvfbWindowTest, ClicksTypingAndKeysArriveAsMessages) {
  if (!UnderXvfb()) return;
  ASSERT_STREQ(Backend().Name(), "sdl");
  HWND window = ShowPatternWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(m470test::XWaitForWindow(kTitle), 0u);
  Idle();

  POINT point{25, 17};
  ASSERT_TRUE(ClientToScreen(window, &point));
  ASSERT_TRUE(m470test::XClick(point.x, point.y));
  ASSERT_TRUE(WaitUntil([&] { return Logged(WM_LBUTTONUP, 0); }));
  std::vector<std::pair<UINT, LPARAM>> clicks;
  for (const auto& entry : g_log) {
    if (entry.message == WM_LBUTTONDOWN || entry.message == WM_LBUTTONUP) clicks.emplace_back(entry.message, entry.lParam);
  }
  const std::vector<std::pair<UINT, LPARAM>> expected = {{WM_LBUTTONDOWN, MAKELPARAM(25, 17)},
                                                         {WM_LBUTTONUP, MAKELPARAM(25, 17)}};
  EXPECT_EQ(clicks, expected);

  // A notch of the wheel up, to the focus.
  ASSERT_TRUE(m470test::XClick(point.x, point.y, 4));
  ASSERT_TRUE(WaitUntil([&] { return !g_log.empty() && g_log.back().message == WM_MOUSEWHEEL; }));
  EXPECT_EQ(int16_t(HIWORD(g_log.back().wParam)), 120);

  // Every character once, in order: the Enter that follows comes after all of them. The keypad's
  // plus types nothing through its key; its character comes from the display's text.
  ASSERT_TRUE(m470test::XType("Hello, World 42! (x_y)"));
  ASSERT_TRUE(m470test::XKey("KP_Add"));
  ASSERT_TRUE(m470test::XKey("Return"));
  ASSERT_TRUE(WaitUntil([&] { return Logged(WM_KEYDOWN, VK_RETURN); }));
  ASSERT_TRUE(WaitUntil([&] { return Logged(WM_CHAR, '\r'); }));
  std::string typed;
  for (const auto& entry : g_log) {
    if (entry.message == WM_CHAR) typed += char(entry.wParam);
  }
  EXPECT_EQ(typed, "Hello, World 42! (x_y)+\r");
  DestroyWindow(window);
}

TEST_F(XvfbWindowTest, AWindowGivenTheFocusByTheDisplayBecomesActive) {
  if (!UnderXvfb()) return;
  HWND first = ShowPatternWindow();
  const unsigned long firstX = m470test::XWaitForWindow(kTitle);
  HWND second = ShowPatternWindow("Xvfb second", RECT{600, 400, 800, 520});
  ASSERT_NE(m470test::XWaitForWindow("Xvfb second"), 0u);
  ASSERT_NE(firstX, 0u);
  ASSERT_TRUE(WaitUntil([&] { return GetActiveWindow() == second; }));
  ASSERT_TRUE(m470test::XFocusWindow(firstX));
  EXPECT_TRUE(WaitUntil([&] { return GetActiveWindow() == first; }));
  DestroyWindow(second);
  DestroyWindow(first);
}

TEST_F(XvfbWindowTest, APopupShownWithoutActivationLeavesTheKeysToTheActiveWindow) {
  if (!UnderXvfb()) return;
  HWND main = ShowPatternWindow();
  ASSERT_NE(m470test::XWaitForWindow(kTitle), 0u);
  ASSERT_TRUE(WaitUntil([&] { return GetActiveWindow() == main; }));
  // A drop-down list's kind of window: no caption, owned, shown without activation.
  HWND popup = CreateWindowExA(0, kClass, "Xvfb popup", WS_POPUP | WS_BORDER, 200, 200, 120, 90, main, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(popup, nullptr);
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  ASSERT_NE(m470test::XWaitForWindow("Xvfb popup"), 0u);
  // Whatever the display did on showing it, it did before this key.
  ASSERT_TRUE(m470test::XKey("F5"));
  ASSERT_TRUE(WaitUntil([&] { return Logged(WM_KEYDOWN, VK_F1 + 4); }));
  EXPECT_TRUE(Logged(WM_KEYDOWN, VK_F1 + 4, main));
  EXPECT_EQ(GetActiveWindow(), main);
  DestroyWindow(popup);
  DestroyWindow(main);
}

}  // namespace
}  // namespace platform::ui
