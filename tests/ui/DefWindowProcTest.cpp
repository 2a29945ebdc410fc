// What DefWindowProc does with what a procedure leaves to it.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "platform/ui/gdi/Gdi.h"
#include "tests/ui/WindowTestSupport.h"

namespace {

using namespace uitest;

// The message log is shared by the tests, so it is cleared once both windows exist. Destroying the
// top window takes the child with it.
class DefWindowProcTest : public testing::Test {
 protected:
  void SetUp() override {
    m_Top = TopLevel();
    m_Child = Child(m_Top, 3, 0, 0, 20, 20);
    MessageLog::Get().Clear();
  }
  void TearDown() override { DestroyWindow(m_Top); }
  HWND m_Top = nullptr;
  HWND m_Child = nullptr;
};

TEST_F(DefWindowProcTest, HelpAndContextMenusBubbleUpToTheParent) {
  HELPINFO help;
  help.iCtrlId = 3;
  SendMessageA(m_Child, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
  SendMessageA(m_Child, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_Child), MAKELPARAM(1, 2));
  const auto log = MessageLog::Get().Only({WM_HELP, WM_CONTEXTMENU});
  const std::vector<std::pair<HWND, UINT>> expected = {
      {m_Child, WM_HELP}, {m_Top, WM_HELP}, {m_Child, WM_CONTEXTMENU}, {m_Top, WM_CONTEXTMENU}};
  EXPECT_EQ(log, expected);
  // Entry 1 is the parent's copy of the message. Its lParam still points at the local structure
  // above, which proves that the same HELPINFO was passed up.
  EXPECT_EQ(reinterpret_cast<const HELPINFO*>(MessageLog::Get().Of(WM_HELP)[1].lParam)->iCtrlId, 3);
}

TEST_F(DefWindowProcTest, TextGoesThroughTheProcedureAndIsCutToTheBuffer) {
  EXPECT_TRUE(SetWindowTextA(m_Top, "Scanner settings"));
  EXPECT_EQ(MessageLog::Get().Of(WM_SETTEXT).size(), 1u);
  char small[8];
  // 8 bytes hold 7 characters and the terminator, so the text is cut after "Scanner". The length
  // below is that of the whole text, 16.
  EXPECT_EQ(GetWindowTextA(m_Top, small, sizeof small), 7);
  EXPECT_STREQ(small, "Scanner");
  EXPECT_EQ(GetWindowTextLengthA(m_Top), 16);
  EXPECT_EQ(GetWindowTextString(m_Top), "Scanner settings");
  // One for each of the two reads of the text; asking for the length adds none.
  EXPECT_EQ(MessageLog::Get().Of(WM_GETTEXT).size(), 2u);
}

TEST_F(DefWindowProcTest, ControlColoursAreTheClassicOnes) {
  HDC dc = GetDC(m_Child);
  const auto brush = reinterpret_cast<HBRUSH>(
      SendMessageA(m_Top, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_Child)));
  EXPECT_EQ(brush, GetSysColorBrush(COLOR_3DFACE));
  // The handler answers with a brush and also sets the DC's colours, which a control needs for the
  // ground behind its text.
  EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_3DFACE));
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
  const auto edit = reinterpret_cast<HBRUSH>(
      SendMessageA(m_Top, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_Child)));
  EXPECT_EQ(edit, GetSysColorBrush(COLOR_WINDOW));
  ReleaseDC(m_Child, dc);
}

TEST_F(DefWindowProcTest, HitTestingFindsTheFrameParts) {
  RECT r;
  GetWindowRect(m_Top, &r);
  // Takes offsets from the window's corner and packs screen coordinates into 16 bits each, as
  // WM_NCHITTEST expects.
  auto hit = [&](int x, int y) {
    return SendMessageA(m_Top, WM_NCHITTEST, 0, MAKELPARAM(WORD(r.left + x), WORD(r.top + y)));
  };
  EXPECT_EQ(hit(40, 10), HTCAPTION);
  EXPECT_EQ(hit(1, 100), HTBORDER);
  EXPECT_EQ(hit(40, 100), HTCLIENT);
  EXPECT_EQ(hit(-1, 100), HTNOWHERE);
  const HWND sizable = TopLevel(0, 0, 200, 100, WS_OVERLAPPEDWINDOW);
  GetWindowRect(sizable, &r);
  EXPECT_EQ(SendMessageA(sizable, WM_NCHITTEST, 0, MAKELPARAM(WORD(r.left), WORD(r.top + 50))), HTLEFT);
  // Right and bottom are exclusive, so the last pixel of the corner is one less in each direction.
  EXPECT_EQ(SendMessageA(sizable, WM_NCHITTEST, 0, MAKELPARAM(WORD(r.right - 1), WORD(r.bottom - 1))), HTBOTTOMRIGHT);
  DestroyWindow(sizable);
}

TEST_F(DefWindowProcTest, SetCursorAsksTheParentFirstThenUsesTheClassCursor) {
  EXPECT_TRUE(
      SendMessageA(m_Child, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_Child), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
  const auto log = MessageLog::Get().Only({WM_SETCURSOR});
  ASSERT_EQ(log.size(), 2u);
  // Entry 0 is the child's own message and entry 1 is the parent being asked. As the parent sets
  // no cursor, the arrow comes from the class.
  EXPECT_EQ(log[1].first, m_Top);
}

// One message throws and the rest keep their default handling, so the window goes on working
// around the fault.
LRESULT ThrowingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 1) throw std::runtime_error("a procedure's fault");
  return DefWindowProcA(w, m, wp, lp);
}

TEST_F(DefWindowProcTest, NoExceptionLeavesACall) {
  SetWindowLongPtrA(m_Child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ThrowingProc));
  SetLastError(0);
  // The last error starts at 0 and the result at 1, so the values checked below can only come from
  // this call.
  LRESULT result = 1;
  EXPECT_NO_THROW(result = SendMessageA(m_Child, WM_USER + 1, 0, 0));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(GetLastError(), 1359u);  // ERROR_INTERNAL_ERROR
  // Posted and dispatched the same.
  PostMessageA(m_Child, WM_USER + 1, 0, 0);
  EXPECT_NO_THROW(Pump());
  // The window outlives the exception on both the sent and the posted path.
  EXPECT_TRUE(IsWindow(m_Child));
}

}  // namespace
