// Trackbars: clamping, tick marks, keys and the thumb's drag, and what the parent hears of them.

#include "platform/ui/controls/Trackbar.h"

#include <climits>
#include "tests/ui/ControlTestSupport.h"

namespace ctltest {
namespace {

// Drives a trackbar through window messages, simulated keys and mouse input, then checks its
// position, its tick marks, the notices its parent receives and its rendered pixels. The helper
// creates the bar and empties the shared record in heard, so what a test finds there comes from
// its own later steps. A test then sends input, reads the position back, and compares the scroll
// notices in the order they arrived. Tests that set no range rely on the bar's starting range of 0
// to 100.
class TrackbarTest : public ControlTest {
 protected:
  HWND MakeTrackbar(DWORD style, RECT rect = RECT{10, 10, 230, 45}) {
    HWND bar = Make(TRACKBAR_CLASSA, "", style | WS_TABSTOP, rect, 400);
    heard.clear();
    return bar;
  }
  static LRESULT Pos(HWND bar) { return SendMessageA(bar, TBM_GETPOS, 0, 0); }
};

// The steps run in order on one bar, so each expected position depends on the range and position
// left by the rows before it.
TEST_F(TrackbarTest, PositionStaysInTheRange) {
  HWND bar = MakeTrackbar(0);
  struct Step {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT pos;
  };
  // A minimum of 13 above the maximum of 12 gives position 13. The next row lowers the minimum and
  // expects 12, which shows the maximum was still 12 and not raised to 13. The last row packs both
  // ends into 16-bit halves, so -10 must be read back as a signed word.
  const Step steps[] = {
      {TBM_SETPOS, TRUE_, 150, 100},
      {TBM_SETPOS, TRUE_, -5, 0},
      {TBM_SETRANGE, TRUE_, MAKELPARAM(10, 20), 10},
      {TBM_SETPOS, TRUE_, 15, 15},
      {TBM_SETRANGEMAX, TRUE_, 12, 12},
      {TBM_SETRANGEMIN, TRUE_, 13, 13},
      {TBM_SETRANGEMIN, TRUE_, -100, 12},
      {TBM_SETRANGE, FALSE_, MAKELPARAM(WORD(uint16_t(-10)), 0), 0},
  };
  for (const Step& s : steps) {
    SendMessageA(bar, s.message, s.wParam, s.lParam);
    EXPECT_EQ(Pos(bar), s.pos) << "message " << s.message << " " << s.lParam;
  }
  EXPECT_EQ(SendMessageA(bar, TBM_GETRANGEMIN, 0, 0), -10);
  EXPECT_EQ(SendMessageA(bar, TBM_GETRANGEMAX, 0, 0), 0);
  EXPECT_TRUE(heard.empty()) << "setting the position tells the parent nothing";
}

TEST_F(TrackbarTest, TheWholeOfLongMovesWithoutOverflow) {
  HWND bar = MakeTrackbar(TBS_AUTOTICKS);
  // The minimum goes in first while the maximum is still 100, so the span already exceeds what an
  // int holds before the second call widens it to 2^32 values.
  SendMessageA(bar, TBM_SETRANGEMIN, FALSE_, INT_MIN);
  SendMessageA(bar, TBM_SETRANGEMAX, FALSE_, INT_MAX);
  // A mark at every value: too many to list, counted all the same.
  EXPECT_EQ(SendMessageA(bar, TBM_GETNUMTICS, 0, 0), LRESULT(1) << 32);
  // The index leaves out the mark at the minimum: index 0 is INT_MIN + 1, so index 5 is INT_MIN +
  // 6. An index of -1 arrives as a huge unsigned number and must give -1.
  EXPECT_EQ(SendMessageA(bar, TBM_GETTIC, 5, 0), INT_MIN + 6);
  EXPECT_EQ(SendMessageA(bar, TBM_GETTIC, WPARAM(-1), 0), -1);
  Render(bar);
  // Marks stand 2^30 apart: INT_MIN, -2^30, 0 and 2^30. The next would be 2^31, past the range, so
  // INT_MAX closes the row as the fifth mark.
  SendMessageA(bar, TBM_SETTICFREQ, 0x40000000, 0);
  EXPECT_EQ(SendMessageA(bar, TBM_GETNUMTICS, 0, 0), 5);
  SendMessageA(bar, TBM_SETPAGESIZE, 0, INT_MAX);
  SetFocus(bar);
  Key(VK_END);
  EXPECT_EQ(Pos(bar), INT_MAX);
  Key(VK_NEXT);
  EXPECT_EQ(Pos(bar), INT_MAX);
  // Three pages are needed to cross the range: INT_MAX to 0, then to -INT_MAX, which is still one
  // above INT_MIN, and the last one is clamped to INT_MIN.
  Key(VK_PRIOR);
  Key(VK_PRIOR);
  Key(VK_PRIOR);
  EXPECT_EQ(Pos(bar), INT_MIN);
  Render(bar);
}

TEST_F(TrackbarTest, TickMarks) {
  HWND bar = MakeTrackbar(TBS_AUTOTICKS);
  SendMessageA(bar, TBM_SETTICFREQ, 10, 0);
  // The count takes in both ends, 0 and 100, while the lookup by index covers just the nine marks
  // between them. So index 0 is 10, index 8 is 90 and index 9 has no mark.
  EXPECT_EQ(SendMessageA(bar, TBM_GETNUMTICS, 0, 0), 11);
  EXPECT_EQ(SendMessageA(bar, TBM_GETTIC, 0, 0), 10);
  EXPECT_EQ(SendMessageA(bar, TBM_GETTIC, 8, 0), 90);
  EXPECT_EQ(SendMessageA(bar, TBM_GETTIC, 9, 0), -1);
  auto* tics = reinterpret_cast<const DWORD*>(SendMessageA(bar, TBM_GETPTICS, 0, 0));
  ASSERT_NE(tics, nullptr);
  EXPECT_EQ(tics[4], 50u);
  // Tick positions grow along the channel.
  EXPECT_LT(SendMessageA(bar, TBM_GETTICPOS, 0, 0), SendMessageA(bar, TBM_GETTICPOS, 1, 0));
  SendMessageA(bar, TBM_SETRANGE, TRUE_, MAKELPARAM(0, 4));
  EXPECT_EQ(SendMessageA(bar, TBM_SETTICFREQ, 1, 0), 0);
  EXPECT_EQ(SendMessageA(bar, TBM_GETNUMTICS, 0, 0), 5);
  // Clearing leaves the two end marks, hence 2 and not 0.
  SendMessageA(bar, TBM_CLEARTICS, TRUE_, 0);
  EXPECT_EQ(SendMessageA(bar, TBM_GETNUMTICS, 0, 0), 2);

  HWND manual = MakeTrackbar(0, RECT{10, 60, 230, 95});
  // Marks set by hand are kept sorted: 70 goes in before 30, yet index 0 gives 30. The one at 130
  // lies outside 0 to 100 and is refused, so the count is two marks plus the two ends.
  EXPECT_EQ(SendMessageA(manual, TBM_SETTIC, 0, 70), TRUE_);
  EXPECT_EQ(SendMessageA(manual, TBM_SETTIC, 0, 30), TRUE_);
  EXPECT_EQ(SendMessageA(manual, TBM_SETTIC, 0, 130), FALSE_);
  EXPECT_EQ(SendMessageA(manual, TBM_GETNUMTICS, 0, 0), 4);
  EXPECT_EQ(SendMessageA(manual, TBM_GETTIC, 0, 0), 30);
  HWND none = MakeTrackbar(TBS_NOTICKS, RECT{10, 100, 230, 135});
  // With this style even the two ends are not counted.
  EXPECT_EQ(SendMessageA(none, TBM_GETNUMTICS, 0, 0), 0);
}

TEST_F(TrackbarTest, KeysMoveAndNotify) {
  HWND bar = MakeTrackbar(0);
  SendMessageA(bar, TBM_SETRANGE, TRUE_, MAKELPARAM(0, 50));
  SendMessageA(bar, TBM_SETLINESIZE, 0, 2);
  SendMessageA(bar, TBM_SETPAGESIZE, 0, 10);
  SendMessageA(bar, TBM_SETPOS, TRUE_, 45);
  // Taking the focus may itself cause messages, so they are pumped and dropped before the first
  // key.
  SetFocus(bar);
  Pump();
  heard.clear();
  struct Case {
    int vk;
    LRESULT pos;
    std::vector<WORD> codes;
    // Rows that leave this out page by 10; the later rows give 0.
    LPARAM pageSize = 10;
  };
  const Case cases[] = {
      {VK_RIGHT, 47, {TB_LINEDOWN, TB_ENDTRACK}},
      {VK_NEXT, 50, {TB_PAGEDOWN, TB_ENDTRACK}},
      {VK_RIGHT, 50, {TB_ENDTRACK}},  // at the end: no move to tell
      {VK_LEFT, 48, {TB_LINEUP, TB_ENDTRACK}},
      {VK_PRIOR, 38, {TB_PAGEUP, TB_ENDTRACK}},
      {VK_HOME, 0, {TB_TOP, TB_ENDTRACK}},
      {VK_END, 50, {TB_BOTTOM, TB_ENDTRACK}},
      // A page of 0 moves nothing, yet the parent hears the step and may page itself.
      {VK_PRIOR, 50, {TB_PAGEUP, TB_ENDTRACK}, 0},
      {VK_HOME, 0, {TB_TOP, TB_ENDTRACK}, 0},
      {VK_PRIOR, 0, {TB_ENDTRACK}, 0},  // at the end it steps toward: nothing to tell
      {VK_NEXT, 0, {TB_PAGEDOWN, TB_ENDTRACK}, 0},
  };
  for (const Case& c : cases) {
    heard.clear();
    // The page size is set anew for each row, while the position carries over: 45 + 2 = 47, then
    // 47 + 10 is clamped to 50.
    SendMessageA(bar, TBM_SETPAGESIZE, 0, c.pageSize);
    Key(c.vk);
    EXPECT_EQ(Pos(bar), c.pos) << "key " << c.vk;
    std::vector<WORD> codes;
    for (const Heard& h : Scrolls()) {
      codes.push_back(h.code);
      EXPECT_EQ(h.message, UINT(WM_HSCROLL));
      EXPECT_EQ(h.from, bar);
    }
    EXPECT_EQ(codes, c.codes) << "key " << c.vk;
  }
}

TEST_F(TrackbarTest, DraggingTheThumbTracksThenPositions) {
  HWND bar = MakeTrackbar(TBS_VERT, RECT{10, 10, 45, 230});
  SendMessageA(bar, TBM_SETRANGE, TRUE_, MAKELPARAM(0, 100));
  RECT thumb;
  SendMessageA(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  POINT grab{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  ButtonDown(bar, grab);
  MoveTo(bar, POINT{grab.x, grab.y + 50});
  // This point lies below the 220-pixel-high bar, so the drag has to go on outside the window and
  // hold the thumb at the maximum.
  MoveTo(bar, POINT{grab.x, 400});
  ButtonUp(bar, POINT{grab.x, 400});
  EXPECT_EQ(Pos(bar), 100);
  auto scrolls = Scrolls();
  ASSERT_GE(scrolls.size(), 4u);
  EXPECT_EQ(scrolls[0].message, UINT(WM_VSCROLL));
  EXPECT_EQ(scrolls[0].code, TB_THUMBTRACK);
  // The 50-pixel move must land strictly between the ends, which shows that tracking reports
  // intermediate positions and not just the final one.
  EXPECT_GT(scrolls[0].pos, 0);
  EXPECT_LT(scrolls[0].pos, 100);
  EXPECT_EQ(scrolls[1].code, TB_THUMBTRACK);
  EXPECT_EQ(scrolls[1].pos, 100);
  EXPECT_EQ(scrolls[2].code, TB_THUMBPOSITION);
  EXPECT_EQ(scrolls[2].pos, 100);
  EXPECT_EQ(scrolls[3].code, TB_ENDTRACK);
}

TEST_F(TrackbarTest, ClickOnTheChannelPagesTowardIt) {
  HWND bar = MakeTrackbar(0);
  SendMessageA(bar, TBM_SETPOS, TRUE_, 50);
  // With the thumb at 50, x = 200 is well to its right on a bar 220 wide. One click moves one page
  // of 20, from 50 to 70, and does not jump to the pointer.
  Click(bar, POINT{200, 15});
  EXPECT_EQ(Pos(bar), 70);
  auto scrolls = Scrolls();
  ASSERT_EQ(scrolls.size(), 2u);
  EXPECT_EQ(scrolls[0].code, TB_PAGEDOWN);
  EXPECT_EQ(scrolls[1].code, TB_ENDTRACK);
}

TEST_F(TrackbarTest, ThumbMovesInThePicture) {
  HWND bar = MakeTrackbar(TBS_NOTICKS);
  auto atStart = Render(bar);
  SendMessageA(bar, TBM_SETPOS, TRUE_, 100);
  auto atEnd = Render(bar);
  RECT left{0, 0, 30, 35};
  RECT right{190, 0, 220, 35};
  // The left strip held the thumb in the first picture and has lost it in the second, so its
  // highlight pixels must differ.
  EXPECT_NE(atStart->Picture(GetSysColor(COLOR_3DHILIGHT), 0, 0, 30, 35),
            atEnd->Picture(GetSysColor(COLOR_3DHILIGHT), 0, 0, 30, 35));
  auto shadow = [](COLORREF c) { return c == GetSysColor(COLOR_3DDKSHADOW); };
  // Comparing the same strip in two pictures, instead of expecting a fixed count, cancels out dark
  // pixels that do not belong to the thumb.
  EXPECT_GT(CountIn(*atEnd, right, shadow), CountIn(*atStart, right, shadow));
  EXPECT_GT(CountIn(*atStart, left, shadow), CountIn(*atEnd, left, shadow));
}

}  // namespace
}  // namespace ctltest
