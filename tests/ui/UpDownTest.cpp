// Up-down controls: range and position, the buddy's text, arrows by mouse and key, the veto.

#include "platform/time/Clock.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/UpDown.h"
#include "tests/ui/ControlTestSupport.h"

namespace ctltest {
namespace {

// Exercises an up-down control, mostly paired with an edit box as its buddy, and checks position,
// buddy text, notices to the parent and drawing. The pair helper creates the edit first and the
// up-down second, an order the automatic buddy choice depends on, then pumps messages and empties
// the shared record. Most tests next attach the buddy, set the range and only then the position,
// since a position is clamped to the range in force. The arrow points are client coordinates in
// the upper and lower half of the 16 by 22 control.
class UpDownTest : public ControlTest {
 protected:
  void MakePair(DWORD style) {
    buddy = Make("Edit", "", ES_AUTOHSCROLL, RECT{10, 10, 110, 32}, 300, WS_EX_CLIENTEDGE);
    updown = Make(UPDOWN_CLASSA, "", style, RECT{0, 0, 16, 22}, 301);
    Pump();
    heard.clear();
  }
  POINT UpArrow() const { return POINT{8, 3}; }
  POINT DownArrow() const { return POINT{8, 18}; }
  HWND buddy = nullptr;
  HWND updown = nullptr;
};

TEST_F(UpDownTest, RangeAndPositionAreClamped) {
  MakePair(0);
  int lower = 0, upper = 0;
  SendMessageA(updown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
  // The starting range is inverted, lower 100 and upper 0, so a test that needs other positions
  // has to set its own range first.
  EXPECT_EQ(lower, 100);
  EXPECT_EQ(upper, 0);
  struct Case {
    int lower, upper, set, expect;
  };
  // The range 10 to 0 clamps 12 to 10, so clamping uses the smaller and larger end whichever is
  // called lower. The last row needs more than 16 bits and holds just because the 32-bit messages
  // are used.
  const Case cases[] = {
      {0, 10, 5, 5}, {0, 10, 11, 10}, {0, 10, -3, 0}, {10, 0, 12, 10}, {-50, 50, -60, -50}, {0, 100000, 99999, 99999},
  };
  for (const Case& c : cases) {
    SendMessageA(updown, UDM_SETRANGE32, WPARAM(c.lower), c.upper);
    SendMessageA(updown, UDM_SETPOS32, 0, c.set);
    EXPECT_EQ(SendMessageA(updown, UDM_GETPOS32, 0, 0), c.expect) << c.lower << ".." << c.upper << " set " << c.set;
  }
  // The 16-bit form packs the upper end in the low word and the lower end in the high word, so
  // this is -20 to 20.
  SendMessageA(updown, UDM_SETRANGE, 0, MAKELPARAM(WORD(20), WORD(uint16_t(-20))));
  EXPECT_EQ(SendMessageA(updown, UDM_GETRANGE, 0, 0), MAKELRESULT(WORD(20), WORD(uint16_t(-20))));
}

TEST_F(UpDownTest, ArrowAsksTheParentMovesAndWritesTheBuddy) {
  MakePair(UDS_SETBUDDYINT | UDS_ALIGNRIGHT);
  SendMessageA(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  SendMessageA(updown, UDM_SETRANGE32, 0, 5);
  SendMessageA(updown, UDM_SETPOS32, 0, 2);
  // Setting the position writes the buddy's text at once, without a click.
  EXPECT_EQ(GetWindowTextString(buddy), "2");
  heard.clear();
  Click(updown, UpArrow());
  // Leave out what the buddy says of its focus.
  std::erase_if(heard, [](const Heard& h) { return h.message == WM_COMMAND; });
  ASSERT_EQ(heard.size(), 3u);
  // The parent is asked before the move: it sees the old position 2 and the proposed step 1, and
  // the scroll notice that follows carries the new position 3.
  EXPECT_EQ(heard[0].notify, UDN_DELTAPOS);
  EXPECT_EQ(heard[0].iPos, 2);
  EXPECT_EQ(heard[0].iDelta, 1);
  EXPECT_EQ(heard[1].message, UINT(WM_VSCROLL));
  EXPECT_EQ(heard[1].code, SB_THUMBPOSITION);
  EXPECT_EQ(heard[1].pos, 3);
  EXPECT_EQ(heard[1].from, updown);
  EXPECT_EQ(heard[2].code, SB_ENDSCROLL);
  EXPECT_EQ(GetWindowTextString(buddy), "3");
  // Two steps down from 3 leave 1.
  Click(updown, DownArrow());
  Click(updown, DownArrow());
  EXPECT_EQ(SendMessageA(updown, UDM_GETPOS32, 0, 0), 1);
}

TEST_F(UpDownTest, HorizontalArrowsStepSideways) {
  buddy = Make("Edit", "", ES_AUTOHSCROLL, RECT{10, 10, 110, 32}, 300, WS_EX_CLIENTEDGE);
  updown = Make(UPDOWN_CLASSA, "", UDS_HORZ, RECT{120, 10, 152, 26}, 301);
  SendMessageA(updown, UDM_SETRANGE32, 0, 10);
  heard.clear();
  // The control is 32 pixels wide, so x = 24 falls on the right arrow, which steps up, and x = 6
  // on the left one, which steps down: 0, 1, 2, 1.
  Click(updown, POINT{24, 8});
  Click(updown, POINT{24, 8});
  Click(updown, POINT{6, 8});
  EXPECT_EQ(SendMessageA(updown, UDM_GETPOS32, 0, 0), 1);
  auto scrolls = Scrolls();
  // Each click gives a position notice and an end notice, so three clicks make six. Index 4 is the
  // position notice of the third click.
  ASSERT_EQ(scrolls.size(), 6u);
  for (const Heard& h : scrolls) EXPECT_EQ(h.message, UINT(WM_HSCROLL));
  EXPECT_EQ(scrolls[4].pos, 1);
}

TEST_F(UpDownTest, NonzeroAnswerVetoesTheStep) {
  MakePair(UDS_SETBUDDYINT);
  SendMessageA(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  SendMessageA(updown, UDM_SETRANGE32, 0, 9);
  SendMessageA(updown, UDM_SETPOS32, 0, 4);
  // Makes the test parent answer the step notice with a nonzero value. The control must then leave
  // both its position and the buddy's text at 4.
  vetoDelta = true;
  Click(updown, UpArrow());
  std::erase_if(heard, [](const Heard& h) { return h.message == WM_COMMAND; });
  EXPECT_EQ(SendMessageA(updown, UDM_GETPOS32, 0, 0), 4);
  EXPECT_EQ(GetWindowTextString(buddy), "4");
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard[0].notify, UDN_DELTAPOS);
}

TEST_F(UpDownTest, EndsClampOrWrap) {
  struct Case {
    DWORD style;
    int start;
    bool up;
    int expect;
  };
  // The range is 0 to 3. Without wrapping, a step past an end stays there; with it, up from 3
  // gives 0 and down from 0 gives 3.
  const Case cases[] = {{0, 3, true, 3}, {UDS_WRAP, 3, true, 0}, {0, 0, false, 0}, {UDS_WRAP, 0, false, 3}};
  for (const Case& c : cases) {
    MakePair(c.style);
    SendMessageA(updown, UDM_SETRANGE32, 0, 3);
    SendMessageA(updown, UDM_SETPOS32, 0, c.start);
    Click(updown, c.up ? UpArrow() : DownArrow());
    EXPECT_EQ(SendMessageA(updown, UDM_GETPOS32, 0, 0), c.expect) << "style " << c.style << " from " << c.start;
    // Both windows go before the next round, which makes a new pair with the same ids at the same
    // place.
    DestroyWindow(updown);
    DestroyWindow(buddy);
  }
}

TEST_F(UpDownTest, BuddyTextFormatsAndIsReadBack) {
  struct Case {
    DWORD style;
    int base;
    int pos;
    const char* text;
  };
  // Decimal text is grouped in threes unless the style forbids it. In base 16, 1234 is 4 * 256 +
  // 13 * 16 + 2, written as 0x04D2 with four digits and a prefix.
  const Case cases[] = {
      {UDS_SETBUDDYINT, 10, 1234567, "1,234,567"}, {UDS_SETBUDDYINT, 10, -1234, "-1,234"},
      {UDS_SETBUDDYINT, 10, 999, "999"},           {UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 10, 1234, "1234"},
      {UDS_SETBUDDYINT, 16, 1234, "0x04D2"},
  };
  for (const Case& c : cases) {
    MakePair(c.style);
    SendMessageA(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
    // Without this wide range, the starting range of 100 to 0 would clamp 1234567 to 100 before
    // any text was written.
    SendMessageA(updown, UDM_SETRANGE32, WPARAM(-2000000), 2000000);
    SendMessageA(updown, UDM_SETBASE, WPARAM(c.base), 0);
    SendMessageA(updown, UDM_SETPOS32, 0, c.pos);
    EXPECT_EQ(GetWindowTextString(buddy), c.text);
    DestroyWindow(updown);
    DestroyWindow(buddy);
  }
  MakePair(UDS_SETBUDDYINT);
  SendMessageA(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  SendMessageA(updown, UDM_SETRANGE32, 0, 100);
  SetWindowTextA(buddy, "42");
  // Starts as true so that the successful read has to write false. The failing read below then has
  // to turn it back to true.
  BOOL failed = TRUE_;
  EXPECT_EQ(SendMessageA(updown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)), 42);
  EXPECT_EQ(failed, FALSE_);
  SetWindowTextA(buddy, "not a number");
  // Text that is no number leaves the last good position, 42, as the answer and reports the
  // failure through the flag.
  EXPECT_EQ(SendMessageA(updown, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)), 42);
  EXPECT_EQ(failed, TRUE_);
  // The 16-bit query has no flag to write to, so it reports the same failure in the high word of
  // its result.
  EXPECT_NE(HIWORD(uintptr_t(SendMessageA(updown, UDM_GETPOS, 0, 0))), 0);
}

TEST_F(UpDownTest, ArrowKeysOnTheBuddyStep) {
  MakePair(UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_AUTOBUDDY);
  // No buddy was set by message: the control took the edit, the window created just before it.
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(updown, UDM_GETBUDDY, 0, 0)), buddy);
  SendMessageA(updown, UDM_SETRANGE32, 0, 10);
  SendMessageA(updown, UDM_SETPOS32, 0, 5);
  SetFocus(buddy);
  Pump();
  heard.clear();
  // From 5 the keys give 6, 7 and 6. They go to the focused edit, and the up-down acts on them
  // through its hook.
  Key(VK_UP);
  Key(VK_UP);
  Key(VK_DOWN);
  EXPECT_EQ(SendMessageA(updown, UDM_GETPOS32, 0, 0), 6);
  EXPECT_EQ(GetWindowTextString(buddy), "6");
  // The buddy's own typing still works through the hook.
  SendMessageA(buddy, EM_SETSEL, 0, -1);
  Type("9");
  EXPECT_EQ(GetWindowTextString(buddy), "9");
  // Destroying the up-down takes its hook off the buddy.
  DestroyWindow(updown);
  Key(VK_UP);
  EXPECT_EQ(GetWindowTextString(buddy), "9");
}

TEST_F(UpDownTest, AlignRightSitsInsideTheBuddy) {
  MakePair(UDS_ALIGNRIGHT);
  SendMessageA(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  RECT b;
  RECT u;
  GetWindowRect(buddy, &b);
  GetWindowRect(updown, &u);
  // The buddy gives up 16 of its 100 pixels to the control, so the two side by side fill the width
  // the edit had alone.
  EXPECT_EQ(b.right - b.left, 100 - 16);
  EXPECT_EQ(u.left, b.right);
  EXPECT_EQ(u.top, b.top);
  EXPECT_EQ(u.bottom, b.bottom);
}

TEST_F(UpDownTest, ArrowsGrayWhenDisabled) {
  MakePair(0);
  auto enabled = Render(updown);
  EXPECT_GT(CountIn(*enabled, RECT{0, 0, 16, 22}, IsDark), 4);
  EnableWindow(updown, FALSE_);
  auto disabled = Render(updown);
  auto gray = [](COLORREF c) { return c == GetSysColor(COLOR_GRAYTEXT); };
  // Both tests compare with the enabled picture: disabling must lose dark pixels and gain gray
  // ones, so arrows that merely vanished would fail the second.
  EXPECT_LT(CountIn(*disabled, RECT{0, 0, 16, 22}, IsDark), CountIn(*enabled, RECT{0, 0, 16, 22}, IsDark));
  EXPECT_GT(CountIn(*disabled, RECT{0, 0, 16, 22}, gray), CountIn(*enabled, RECT{0, 0, 16, 22}, gray));
}

TEST_F(UpDownTest, HeldArrowRepeatsFasterByTheAccelerationTable) {
  VirtualClock clock;
  // Time moves only by the Advance calls below, so the repeats do not depend on how fast the
  // machine runs.
  ScopedClock scoped(clock);
  MakePair(0);
  SendMessageA(updown, UDM_SETRANGE32, 0, 1000);
  SendMessageA(updown, UDM_SETPOS32, 0, 0);
  // Each entry is seconds held and step size: steps of 1 from the start, steps of 10 after one
  // second.
  UDACCEL accel[] = {{0, 1}, {1, 10}};
  EXPECT_EQ(SendMessageA(updown, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accel)), TRUE_);
  ButtonDown(updown, UpArrow());
  // The press itself steps once, before any repeat is due.
  EXPECT_EQ(SendMessageA(updown, UDM_GETPOS32, 0, 0), 1);
  for (int i = 0; i < 10; ++i) {
    // Time advances in small pieces with a pump after each, because timer messages are not queued
    // one per missed period; a single jump of 1000 ms could yield one step instead of several.
    clock.Advance(100);
    Pump();
  }
  // 500 ms before the first repeat, then every 100 ms: five steps of 1 (held < 1 s), then by 10.
  LRESULT pos = SendMessageA(updown, UDM_GETPOS32, 0, 0);
  EXPECT_GT(pos, 5);
  ButtonUp(updown, UpArrow());
  EXPECT_EQ(heard.back().code, SB_ENDSCROLL);
  // A second more without the button must change nothing, which shows that the release stopped the
  // repeat.
  clock.Advance(1000);
  Pump();
  EXPECT_EQ(SendMessageA(updown, UDM_GETPOS32, 0, 0), pos);
}

}  // namespace
}  // namespace ctltest
