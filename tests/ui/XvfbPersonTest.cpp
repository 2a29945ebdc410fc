// A person (xdotool) at real windows under Xvfb, each test with the person's steps in a line:
// a click inside a group box reaches the control under the pointer, a child moved off a sibling
// leaves the sibling whole on the screen, the keys come back to the owner when a dialog or a
// drop-down list ends, and a box with a long text fits the screen and Escape answers it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <string>
#include <thread>

#include "platform/ui/Backend.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/DialogTestSupport.h"

namespace platform::ui {
namespace {

constexpr const char* kPanel = "Xvfb panel";
constexpr int kGroup = 100;
constexpr int kCheck = 101;
constexpr int kCombo = 102;

// As many dialogs list them: the group box first, so above its controls in the Z order.
DialogTemplate PanelTemplate() {
  return dlgtest::Dialog(kPanel, 200, 120,
                         {
                             dlgtest::Control("BUTTON", "Options", kGroup, 7, 7, 150, 60, BS_GROUPBOX),
                             dlgtest::Control("BUTTON", "&Duplex", kCheck, 15, 20, 60, 12,
                                              BS_AUTOCHECKBOX | WS_TABSTOP),
                             dlgtest::Control("COMBOBOX", "", kCombo, 15, 38, 80, 60,
                                              DWORD{CBS_DROPDOWNLIST} | WS_VSCROLL | WS_TABSTOP),
                         });
}

INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE_ : FALSE_; }

POINT CentreOf(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class XvfbPersonTest : public m470test::XvfbTest {
 protected:
  void TearDown() override {
    if (m_Panel) DestroyWindow(m_Panel);
    m470test::XvfbTest::TearDown();
  }

  void Idle() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (m_Panel && IsDialogMessageA(m_Panel, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  // The panel shown and active, its list at its first item.
  bool ShowPanel() {
    m_Panel = CreateDialogIndirectParamA(nullptr, PanelTemplate(), nullptr, QuietProc, 0);
    if (!m_Panel) return false;
    for (const char* text : {"100 dpi", "200 dpi", "300 dpi", "600 dpi"}) {
      SendDlgItemMessageA(m_Panel, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendDlgItemMessageA(m_Panel, kCombo, CB_SETCURSEL, 0, 0);
    ShowWindow(m_Panel, SW_SHOW);
    if (!m470test::XWaitForWindow(kPanel)) return false;
    return WaitUntil([&] { return GetActiveWindow() == m_Panel; });
  }

  LRESULT Combo(UINT message) { return SendDlgItemMessageA(m_Panel, kCombo, message, 0, 0); }

  HWND m_Panel = nullptr;
};

// The person clicks "Duplex", which lies inside the group box "Options": it is checked.
TEST_F(XvfbPersonTest, AClickInsideAGroupBoxReachesTheControl) {
  if (!UnderXvfb()) return;
  ASSERT_STREQ(Backend().Name(), "sdl");
  ASSERT_TRUE(ShowPanel());
  const POINT check = CentreOf(GetDlgItem(m_Panel, kCheck));
  ASSERT_TRUE(m470test::XClick(check.x, check.y));
  EXPECT_TRUE(WaitUntil([&] { return IsDlgButtonChecked(m_Panel, kCheck) == BST_CHECKED; }))
      << "the click went to the group box's parent";
}

// Fills its client area with the colour in its user data.
LRESULT FillProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(window, GWLP_USERDATA)));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND Filled(HWND parent, COLORREF colour, int x, int y, int width, int height, const char* title = "") {
  static const bool registered = [] {
    WNDCLASSEXA wc;
    wc.lpfnWndProc = FillProc;
    wc.lpszClassName = "XvfbFill";
    return RegisterClassExA(&wc) != 0;
  }();
  if (!registered) return nullptr;
  const DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  HWND w = CreateWindowExA(0, "XvfbFill", title, style, x, y, width, height, parent,
                           parent ? reinterpret_cast<HMENU>(uintptr_t(1)) : nullptr, nullptr, nullptr);
  if (w) SetWindowLongPtrA(w, GWLP_USERDATA, LONG_PTR(colour));
  return w;
}

// A yellow child lies over part of a green one; the program moves it away: the screen shows the
// green child whole, where they overlapped and beside it.
TEST_F(XvfbPersonTest, AChildMovedOffASiblingLeavesItWholeOnTheScreen) {
  if (!UnderXvfb()) return;
  HWND top = Filled(nullptr, RGB(0, 0, 255), 200, 150, 260, 200, "Xvfb siblings");
  ASSERT_NE(top, nullptr);
  HWND moving = Filled(top, RGB(200, 200, 0), 60, 50, 50, 40);
  HWND beneath = Filled(top, RGB(0, 255, 0), 20, 20, 100, 80);
  ShowWindow(top, SW_SHOW);
  ASSERT_NE(m470test::XWaitForWindow("Xvfb siblings"), 0u);
  Idle();  // painted as first shown
  MoveWindow(moving, 150, 110, 50, 40, TRUE_);
  RECT whole{};
  GetWindowRect(beneath, &whole);
  // The green child as the screen should show it.
  m470test::RgbImage green;
  green.width = whole.right - whole.left;
  green.height = whole.bottom - whole.top;
  green.pixels.assign(size_t(green.width) * size_t(green.height), 0x00FF00u);
  EXPECT_TRUE(ExpectScreen(whole, green)) << "part of the green child stays unpainted";
  DestroyWindow(top);
}

// With the list focused, a dialog owned by the panel opens and closes; the person presses Down:
// the list takes the key.
TEST_F(XvfbPersonTest, TheKeysComeBackToTheOwnerWhenADialogEnds) {
  if (!UnderXvfb()) return;
  ASSERT_TRUE(ShowPanel());
  SetFocus(GetDlgItem(m_Panel, kCombo));
  HWND question = CreateDialogIndirectParamA(
      nullptr, dlgtest::Dialog("Xvfb question", 120, 50, {dlgtest::Control("BUTTON", "OK", IDOK, 35, 20, 50, 14, 0)}),
      m_Panel, QuietProc, 0);
  ASSERT_NE(question, nullptr);
  ShowWindow(question, SW_SHOW);
  ASSERT_NE(m470test::XWaitForWindow("Xvfb question"), 0u);
  ASSERT_TRUE(WaitUntil([&] { return GetActiveWindow() == question; }));
  DestroyWindow(question);
  ASSERT_TRUE(WaitUntil([&] { return GetActiveWindow() == m_Panel; }));
  ASSERT_TRUE(m470test::XKey("Down"));
  EXPECT_TRUE(WaitUntil([&] { return Combo(CB_GETCURSEL) == 1; })) << "the key reached no window";
}

// The person opens the drop-down list, clicks its third item, then presses Down: the list took
// the pick, closed, and the key moves the selection on.
TEST_F(XvfbPersonTest, TheKeysComeBackToTheOwnerWhenADropListCloses) {
  if (!UnderXvfb()) return;
  ASSERT_TRUE(ShowPanel());
  const POINT combo = CentreOf(GetDlgItem(m_Panel, kCombo));
  ASSERT_TRUE(m470test::XClick(combo.x, combo.y));
  ASSERT_TRUE(WaitUntil([&] { return Combo(CB_GETDROPPEDSTATE) != 0; }));
  // The list opens below the box, a border around its items.
  RECT field{};
  GetWindowRect(GetDlgItem(m_Panel, kCombo), &field);
  const int itemHeight = int(Combo(CB_GETITEMHEIGHT));
  ASSERT_TRUE(m470test::XClick(combo.x, field.bottom + 1 + itemHeight * 2 + itemHeight / 2));
  ASSERT_TRUE(WaitUntil([&] { return Combo(CB_GETDROPPEDSTATE) == 0; }));
  ASSERT_EQ(Combo(CB_GETCURSEL), 2);
  ASSERT_TRUE(m470test::XKey("Down"));
  EXPECT_TRUE(WaitUntil([&] { return Combo(CB_GETCURSEL) == 3; })) << "the key reached no window";
}

// Another program's window is on the screen; the person opens the drop-down list, then clicks
// that program's window, which the window manager focuses: the list closes unpicked.
TEST_F(XvfbPersonTest, ADropListClosesWhenThePersonGoesToAnotherProgram) {
  if (!UnderXvfb()) return;
  const std::string other = m470test::FindTool("xmessage");
  if (other.empty()) GTEST_SKIP() << "no xmessage to stand for another program";
  const pid_t program = m470test::SpawnTied(other, {other, "-geometry", "+900+700", "Another program"}, {});
  ASSERT_GT(program, 0);
  struct EndsWithTheTest {
    pid_t pid;
    ~EndsWithTheTest() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } ends{program};
  const unsigned long otherWindow = m470test::XWaitForWindow("xmessage");
  ASSERT_NE(otherWindow, 0u);
  ASSERT_TRUE(ShowPanel());
  const POINT combo = CentreOf(GetDlgItem(m_Panel, kCombo));
  ASSERT_TRUE(m470test::XClick(combo.x, combo.y));
  ASSERT_TRUE(WaitUntil([&] { return Combo(CB_GETDROPPEDSTATE) != 0; }));
  RECT at{};
  ASSERT_TRUE(m470test::XWindowRect(otherWindow, &at));
  ASSERT_TRUE(m470test::XClick((at.left + at.right) / 2, at.top + 5));
  ASSERT_TRUE(m470test::XFocusWindow(otherWindow));
  EXPECT_TRUE(WaitUntil([&] { return Combo(CB_GETDROPPEDSTATE) == 0; })) << "the list stays open";
  EXPECT_EQ(Combo(CB_GETCURSEL), 0);
}

// A question listing 97 blocks on a 1,024-pixel screen: the person sees the whole box, Yes and No
// included, and presses Escape: the answer is No.
TEST_F(XvfbPersonTest, ALongYesNoBoxFitsTheScreenAndEscapeAnswersNo) {
  if (!UnderXvfb()) return;
  ASSERT_TRUE(ShowPanel());
  std::string text = "Blocks:\n";
  for (int i = 0; i < 97; ++i) text += "Block " + std::to_string(i) + "\n";
  text += "Write this firmware into the scanner?";
  RECT shown{};
  bool found = false;
  std::thread person([&] {
    const unsigned long box = m470test::XWaitForWindow("Xvfb firmware");
    found = box != 0 && m470test::XWindowRect(box, &shown);
    if (box) m470test::XKey("Escape");
  });
  const int answer = MessageBoxA(m_Panel, text.c_str(), "Xvfb firmware", MB_YESNO | MB_ICONQUESTION);
  person.join();
  EXPECT_EQ(answer, IDNO);
  ASSERT_TRUE(found) << "the box never showed";
  EXPECT_GE(shown.top, 0);
  EXPECT_LE(shown.bottom, 1024) << "the box runs off the screen";
  EXPECT_GT(shown.bottom - shown.top, 300);
}

}  // namespace
}  // namespace platform::ui
