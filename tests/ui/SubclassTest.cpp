// GWLP_WNDPROC subclass chains: each procedure calls the one it replaced through CallWindowProc.

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/WindowTestSupport.h"

namespace {

using namespace uitest;

// Stacks two window procedures on a base procedure, sends a probe message and reads back who ran
// and in what order. Each procedure adds its name to g_calls and its own decimal digit to the
// result, so the order and the members of the chain can both be checked. The two saved pointers
// are shared by the tests, and each test fills them again by installing the inner procedure first
// and the outer one second.
std::string g_calls;
WNDPROC g_beforeInner = nullptr;
WNDPROC g_beforeOuter = nullptr;

// A private message keeps the log free of the messages the system sends while a window is made or
// destroyed.
constexpr UINT kProbe = WM_USER + 7;

LRESULT BaseProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kProbe) {
    g_calls += "base;";
    return 1;
  }
  return DefWindowProcA(w, m, wp, lp);
}

LRESULT InnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kProbe) g_calls += "inner;";
  // The 10 is added for the probe alone; other messages must return the earlier procedure's result
  // unchanged, or creation and default handling would see wrong values.
  return CallWindowProcA(g_beforeInner, w, m, wp, lp) + (m == kProbe ? 10 : 0);
}

LRESULT OuterProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kProbe) g_calls += "outer;";
  return CallWindowProcA(g_beforeOuter, w, m, wp, lp) + (m == kProbe ? 100 : 0);
}

HWND MakeWindow() {
  // A class name can be registered only once in a process, so the static lets the first call do it
  // for all the tests.
  static const bool registered = [] {
    WNDCLASSEXA wc;
    wc.lpfnWndProc = BaseProc;
    wc.lpszClassName = "UiTestSubclassBase";
    return RegisterClassExA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExA(0, "UiTestSubclassBase", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST(SubclassTest, TwoProceduresEachCallingThePreviousRunOutsideIn) {
  const HWND w = MakeWindow();
  g_beforeInner = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&InnerProc)));
  g_beforeOuter = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OuterProc)));
  EXPECT_EQ(g_beforeInner, &BaseProc);
  EXPECT_EQ(g_beforeOuter, &InnerProc);
  g_calls.clear();
  // Base gives 1, inner adds 10 and outer adds 100.
  EXPECT_EQ(SendMessageA(w, kProbe, 0, 0), 111);
  EXPECT_EQ(g_calls, "outer;inner;base;");
  DestroyWindow(w);
}

TEST(SubclassTest, UnhookingTheInnerOneKeepsTheChain) {
  const HWND w = MakeWindow();
  g_beforeInner = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&InnerProc)));
  g_beforeOuter = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OuterProc)));
  // The inner procedure restores what it replaced while the outer one is still installed.
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_beforeInner)),
            reinterpret_cast<LONG_PTR>(&OuterProc));
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&OuterProc));
  g_calls.clear();
  // g_beforeOuter still holds InnerProc, yet calling through it now reaches the base: 1 + 100 =
  // 101, with no 10 from the inner one.
  EXPECT_EQ(SendMessageA(w, kProbe, 0, 0), 101);
  EXPECT_EQ(g_calls, "outer;base;");
  // Then the outer one unhooks: the class procedure alone.
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_beforeOuter));
  // The outer procedure put back InnerProc, which had already been unhooked, and the window ends
  // up with BaseProc instead of bringing the inner one back.
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&BaseProc));
  g_calls.clear();
  EXPECT_EQ(SendMessageA(w, kProbe, 0, 0), 1);
  EXPECT_EQ(g_calls, "base;");
  DestroyWindow(w);
}

TEST(SubclassTest, UnhookingTheOuterOneFirstRestoresTheInner) {
  const HWND w = MakeWindow();
  g_beforeInner = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&InnerProc)));
  g_beforeOuter = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OuterProc)));
  // Undoing in the reverse order of installing is the plain case: the saved value becomes the
  // current procedure, and the probe gives 1 + 10 = 11.
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_beforeOuter));
  g_calls.clear();
  EXPECT_EQ(SendMessageA(w, kProbe, 0, 0), 11);
  EXPECT_EQ(g_calls, "inner;base;");
  DestroyWindow(w);
}

}  // namespace
