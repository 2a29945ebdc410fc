// Classes: names without case, atoms, class and window extra bytes, and the window longs.

#include <gtest/gtest.h>

#include "platform/ui/window/SystemClasses.h"
#include "tests/ui/WindowTestSupport.h"

namespace {

using namespace uitest;

// Checks how window classes are registered, looked up and removed, and how per-window and
// per-class values are stored. Most tests follow one path: obtain a class, create a window of it,
// write values through the long, property or scroll calls, and read them back. Many of these calls
// return the previous value, so a 0 may mean either an old value of 0 or a failure. Where that
// matters, the last error is cleared first and read afterwards. Classes and the message log are
// shared by the whole process, so a test unregisters the class it adds and clears the log before
// reading it.
LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST(WindowClassTest, NamesCompareWithoutCaseAndAtomsNameTheClass) {
  WNDCLASSEXA wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "UiTestMixedCase";
  wc.cbClsExtra = 16;
  wc.cbWndExtra = 24;
  const ATOM atom = RegisterClassExA(&wc);
  // Atoms made from strings start at 0xC000, so a smaller value would be a failed registration or
  // an integer atom.
  ASSERT_GE(atom, 0xC000);
  SetLastError(0);
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  // The same name is the same registered atom, as for a window message.
  EXPECT_EQ(RegisterWindowMessageA("uitestmixedcase"), atom);

  WNDCLASSEXA info;
  ASSERT_TRUE(GetClassInfoExA(nullptr, "UITESTMIXEDCASE", &info));
  EXPECT_EQ(info.cbWndExtra, 24);
  EXPECT_EQ(info.lpfnWndProc, &PlainProc);

  const HWND w =
      CreateWindowExA(0, MAKEINTRESOURCEA(atom), "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  char name[64];
  // The returned length leaves out the terminating zero, and the name comes back in the case it
  // was registered with, though lookups ignore case.
  EXPECT_EQ(GetClassNameA(w, name, sizeof name), 15);
  EXPECT_STREQ(name, "UiTestMixedCase");

  // Window extra bytes: three pointer-size words, zero at first; beyond them the call fails.
  EXPECT_EQ(GetWindowLongPtrA(w, 16), 0);
  EXPECT_EQ(SetWindowLongPtrA(w, 16, 0x1234), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, 16), 0x1234);
  SetLastError(0);
  // A word takes 8 bytes, so offset 16 is the last that fits in 24 bytes; one at 17 would end at
  // 25. The result is 0 for a failure as well as for an old value of 0, so the error code decides.
  EXPECT_EQ(SetWindowLongPtrA(w, 17, 1), 0);
  EXPECT_EQ(GetLastError(), 1413u);  // ERROR_INVALID_INDEX
  // Class extra bytes are the class's: every window of it sees them.
  EXPECT_EQ(SetClassLongPtrA(w, 8, 77), 0u);
  EXPECT_EQ(GetClassLongPtrA(w, 8), 77u);
  EXPECT_EQ(GetClassLongPtrA(w, GCL_CBWNDEXTRA), 24u);

  // A class with windows stays.
  EXPECT_FALSE(UnregisterClassA("uitestmixedcase", nullptr));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA("uitestmixedcase", nullptr));
  SetLastError(0);
  EXPECT_FALSE(GetClassInfoExA(nullptr, "UiTestMixedCase", &info));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  // Creating from the missing class sets a different error from the one the class query above
  // left, so the check after it cannot pass on a leftover value.
  EXPECT_EQ(CreateWindowExA(0, "UiTestMixedCase", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST(WindowClassTest, TheDialogClassReservesTheDialogWords) {
  WNDCLASSEXA info;
  ASSERT_TRUE(GetClassInfoExA(nullptr, "#32770", &info));
  // The reserved bytes must reach past the 8-byte user word, or the writes below would fall
  // outside the window's extra space.
  EXPECT_GE(info.cbWndExtra, DWLP_USER + 8);
  EXPECT_EQ(info.cbWndExtra, platform::ui::window::kDialogWindowExtra);
  const HWND d = CreateWindowExA(0, "#32770", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(d);
  EXPECT_EQ(SetWindowLongPtrA(d, DWLP_USER, 5), 0);
  EXPECT_EQ(GetWindowLongPtrA(d, DWLP_USER), 5);
  // The message result has its own word beside the user word; it still reads 0 after the user word
  // was set to 5.
  EXPECT_EQ(SetWindowLongPtrA(d, DWLP_MSGRESULT, 7), 0);
  EXPECT_EQ(GetWindowLongPtrA(d, DWLP_MSGRESULT), 7);
  DestroyWindow(d);
}

TEST(WindowClassTest, SystemClassAtomsAreThoseOfTheirRows) {
  for (const auto& row : platform::ui::window::SystemClasses()) {
    WNDCLASSEXA info;
    ASSERT_TRUE(GetClassInfoExA(nullptr, row.name, &info)) << row.name;
    // Rows with atom 0 are checked by name alone. For the others, name and atom must lead to the
    // same window procedure.
    if (row.atom) {
      WNDCLASSEXA byAtom;
      ASSERT_TRUE(GetClassInfoExA(nullptr, MAKEINTRESOURCEA(row.atom), &byAtom)) << row.name;
      EXPECT_EQ(byAtom.lpfnWndProc, info.lpfnWndProc) << row.name;
    }
  }
}

// Adds a style bit during the announcement and then passes the message on to be logged. The test
// on wParam matters because a change of the extended style sends the same message.
LRESULT StyleProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_STYLECHANGING && wp == WPARAM(GWL_STYLE)) {
    // The procedure may change the new style while it is changing.
    reinterpret_cast<STYLESTRUCT*>(lp)->styleNew |= WS_TABSTOP;
  }
  return LoggingProc(w, m, wp, lp);
}

TEST(WindowClassTest, StyleChangesAreAnnouncedAndUserDataAndIdsKept) {
  MessageLog::Get().Clear();
  const HWND w = TopLevel();
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StyleProc));
  const LONG old = GetWindowLongA(w, GWL_STYLE);
  EXPECT_EQ(SetWindowLongA(w, GWL_STYLE, old | WS_GROUP), old);
  // The stored style holds WS_TABSTOP, which the caller did not ask for, so the control of the
  // style went through the procedure. The call above still returned the style from before the
  // change.
  EXPECT_EQ(GetWindowLongA(w, GWL_STYLE), LONG(old | WS_GROUP | WS_TABSTOP));
  const auto order = MessageLog::Get().Only({WM_STYLECHANGING, WM_STYLECHANGED});
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].second, UINT(WM_STYLECHANGING));
  EXPECT_EQ(order[1].second, UINT(WM_STYLECHANGED));

  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 99), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 99);
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_ID, 12), 0);
  EXPECT_EQ(GetDlgCtrlID(w), 12);

  EXPECT_TRUE(SetPropA(w, "Name", reinterpret_cast<void*>(3)));
  // Property names ignore case for set, get and remove, and removal hands back the stored value.
  EXPECT_EQ(GetPropA(w, "NAME"), reinterpret_cast<void*>(3));
  EXPECT_EQ(RemovePropA(w, "name"), reinterpret_cast<void*>(3));
  EXPECT_EQ(GetPropA(w, "Name"), nullptr);
  DestroyWindow(w);
}

TEST(WindowClassTest, AWindowKeepsItsOwnScrollRangeAndPosition) {
  const HWND w = TopLevel(0, 0, 100, 100, WS_OVERLAPPED | WS_VSCROLL);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = 99;
  info.nPage = 10;
  info.nPos = 500;
  // The position stays within the range less the page.
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &info, TRUE_), 90);
  // Returns the position before the change, 90, not the new one.
  EXPECT_EQ(SetScrollPos(w, SB_VERT, 5, TRUE_), 90);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 5);
  int min = -1;
  int max = -1;
  EXPECT_TRUE(GetScrollRange(w, SB_VERT, &min, &max));
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 99);
  // The horizontal bar has its own state, untouched by the vertical settings.
  EXPECT_EQ(GetScrollPos(w, SB_HORZ), 0);
  DestroyWindow(w);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
