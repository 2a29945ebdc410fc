// Scroll bar controls: range, page and position, the SB_CTL functions, and the parts under the
// mouse with their repeat and the thumb's drag.

#include "platform/time/Clock.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/controls/ScrollBar.h"

#include <climits>
#include "tests/ui/ControlTestSupport.h"

namespace ctltest {
namespace {

// These tests put a scroll bar under a test parent, drive it by calls, mouse, keys and a virtual
// clock, and compare what the parent heard with the expected codes. The record in heard is shared
// between the helpers and the tests, so a test empties it before the step it wants to measure, and
// Scrolls() reads the scroll messages back. The bar only reports what the user asks for; its
// position changes through the ScrollBarSet calls, which the parent is expected to make in answer.
class ScrollBarTest : public ControlTest {
 protected:
  // Emptying heard after the creation keeps messages sent while the bar is made out of a test's
  // counts.
  HWND MakeBar(DWORD style, RECT rect) {
    HWND bar = Make("ScrollBar", "", style, rect, 500);
    heard.clear();
    return bar;
  }
};

TEST_F(ScrollBarTest, InfoClampsThePosition) {
  HWND bar = MakeBar(SBS_VERT, RECT{10, 10, 27, 210});
  int min = -1, max = -1;
  ScrollBarGetRange(bar, &min, &max);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 0);
  struct Case {
    int min, max;
    UINT page;
    int pos;
    int expect;
  };
  // With a page, the last position is max - page + 1: for 0..100 and page 10 that is 91, so 100
  // comes back as 91. A page larger than the range is cut first: for 0..9 page 20 becomes 10,
  // which leaves only position 0. A page of 0 or 1 lets the position reach max.
  const Case cases[] = {
      {0, 100, 0, 50, 50}, {0, 100, 0, 150, 100}, {0, 100, 10, 100, 91}, {0, 100, 10, -4, 0},
      {10, 20, 0, 5, 10},  {0, 9, 20, 5, 0},      {-50, 50, 1, 50, 50},
      // The whole of int, and a page as large as it.
      {INT_MIN, INT_MAX, 0, 5, 5}, {INT_MIN, INT_MAX, 0xFFFFFFFF, 0, INT_MIN + 1},
  };
  for (const Case& c : cases) {
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    info.nMin = c.min;
    info.nMax = c.max;
    info.nPage = c.page;
    info.nPos = c.pos;
    EXPECT_EQ(ScrollBarSetInfo(bar, &info, TRUE_), c.expect) << c.min << ".." << c.max << " page " << c.page;
    SCROLLINFO back;
    back.fMask = SIF_ALL;
    ASSERT_TRUE(ScrollBarGetInfo(bar, &back));
    EXPECT_EQ(back.nPos, c.expect);
    EXPECT_EQ(back.nTrackPos, c.expect);
    // The sum is done in 64 bits because INT_MIN..INT_MAX holds 2^32 positions, which overflows
    // int.
    EXPECT_LE(int64_t(back.nPage), int64_t(c.max) - c.min + 1);
  }
  // A smaller range makes the page smaller too: 0..10 all shows, so 0 is the only position.
  ScrollBarSetRange(bar, 0, 10, FALSE_);
  EXPECT_EQ(ScrollBarSetPos(bar, 20, TRUE_), 0);
  EXPECT_EQ(ScrollBarGetPos(bar), 0);
  SCROLLINFO noPage;
  noPage.fMask = SIF_PAGE;
  ScrollBarSetInfo(bar, &noPage, TRUE_);
  // The return value is the position before the call, here 0, while the new one is cut to 10.
  // Position 10 can be reached only because the page was reset just above.
  EXPECT_EQ(ScrollBarSetPos(bar, 20, TRUE_), 0);
  EXPECT_EQ(ScrollBarGetPos(bar), 10);
  // Setting range, page or position by call tells the parent nothing; only user input does.
  EXPECT_TRUE(heard.empty());
  // Not a scroll bar: refused.
  SCROLLINFO none;
  none.fMask = SIF_ALL;
  EXPECT_EQ(ScrollBarGetInfo(parent(), &none), FALSE_);
}

TEST_F(ScrollBarTest, ArrowsAndPagesNotifyWithTheirCodes) {
  HWND bar = MakeBar(SBS_HORZ, RECT{10, 10, 210, 27});
  ScrollBarSetRange(bar, 0, 100, TRUE_);
  ScrollBarSetPos(bar, 50, TRUE_);
  struct Case {
    POINT at;
    WORD code;
  };
  // The bar is 200 pixels long with an arrow at each end, and position 50 of 0..100 puts the thumb
  // near the middle. So x = 5 and 195 hit the arrows, and 30 and 170 hit the track on either side
  // of the thumb.
  const Case cases[] = {
      {{5, 8}, SB_LINELEFT}, {{195, 8}, SB_LINERIGHT}, {{30, 8}, SB_PAGELEFT}, {{170, 8}, SB_PAGERIGHT}};
  for (const Case& c : cases) {
    heard.clear();
    Click(bar, c.at);
    auto scrolls = Scrolls();
    // One click gives two messages: the code on the press and SB_ENDSCROLL on the release.
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[0].message, UINT(WM_HSCROLL));
    EXPECT_EQ(scrolls[0].code, c.code);
    EXPECT_EQ(scrolls[0].from, bar);
    EXPECT_EQ(scrolls[1].code, SB_ENDSCROLL);
  }
  // The bar moves only when the parent moves it.
  EXPECT_EQ(ScrollBarGetPos(bar), 50);
}

// The press scrolls at once, the first repeat comes after 400 ms and the following ones every 50
// ms. That makes 1 + 1 + 4 = 6 line messages before the release adds the seventh, SB_ENDSCROLL.
TEST_F(ScrollBarTest, HeldArrowRepeatsOnTheTimer) {
  VirtualClock clock;
  ScopedClock scoped(clock);
  HWND bar = MakeBar(SBS_VERT, RECT{10, 10, 27, 210});
  ScrollBarSetRange(bar, 0, 100, TRUE_);
  ButtonDown(bar, POINT{8, 195});
  EXPECT_EQ(Scrolls().size(), 1u);
  // One millisecond short of the delay must still give nothing, which pins the limit to exactly
  // 400.
  clock.Advance(399);
  Pump();
  EXPECT_EQ(Scrolls().size(), 1u);
  clock.Advance(1);
  Pump();
  EXPECT_EQ(Scrolls().size(), 2u);
  for (int i = 0; i < 4; ++i) {
    clock.Advance(50);
    Pump();
  }
  EXPECT_EQ(Scrolls().size(), 6u);
  ButtonUp(bar, POINT{8, 195});
  auto scrolls = Scrolls();
  ASSERT_EQ(scrolls.size(), 7u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(scrolls[i].code, SB_LINEDOWN);
  EXPECT_EQ(scrolls[6].code, SB_ENDSCROLL);
  // Time passing after the release shows that the repeat has stopped.
  clock.Advance(500);
  Pump();
  EXPECT_EQ(Scrolls().size(), 7u);
}

TEST_F(ScrollBarTest, ThumbDragTracksThenPositions) {
  HWND bar = MakeBar(SBS_HORZ, RECT{10, 10, 210, 27});
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  info.nMin = 0;
  info.nMax = 99;
  info.nPage = 10;
  info.nPos = 0;
  ScrollBarSetInfo(bar, &info, TRUE_);
  // Arrows of 17 pixels, a track of 166, a thumb of 16 at its start.
  ButtonDown(bar, POINT{24, 8});
  // The thumb can travel 166 - 16 = 150 pixels over positions 0..90, as 99 - 10 + 1 = 90. A drag
  // of 75 pixels is half of that, so the track position is 45, while nPos stays 0 during the drag.
  MoveTo(bar, POINT{24 + 75, 8});
  SCROLLINFO during;
  during.fMask = SIF_TRACKPOS | SIF_POS;
  ScrollBarGetInfo(bar, &during);
  EXPECT_EQ(during.nPos, 0);
  EXPECT_EQ(during.nTrackPos, 45);
  // The mouse goes far past the end of the bar, and the tracked position stops at 90.
  MoveTo(bar, POINT{400, 8});
  ButtonUp(bar, POINT{400, 8});
  auto scrolls = Scrolls();
  ASSERT_EQ(scrolls.size(), 4u);
  EXPECT_EQ(scrolls[0].code, SB_THUMBTRACK);
  EXPECT_EQ(scrolls[0].pos, 45);
  EXPECT_EQ(scrolls[1].code, SB_THUMBTRACK);
  EXPECT_EQ(scrolls[1].pos, 90);
  EXPECT_EQ(scrolls[2].code, SB_THUMBPOSITION);
  EXPECT_EQ(scrolls[2].pos, 90);
  EXPECT_EQ(scrolls[3].code, SB_ENDSCROLL);
}

TEST_F(ScrollBarTest, KeysActAsTheMouse) {
  HWND bar = MakeBar(SBS_VERT | WS_TABSTOP, RECT{10, 10, 27, 210});
  ScrollBarSetRange(bar, 0, 10, TRUE_);
  SetFocus(bar);
  Pump();
  // Taking the focus may be heard too, so the record is emptied before the first key.
  heard.clear();
  Key(VK_DOWN);
  Key(VK_PRIOR);
  Key(VK_END);
  std::vector<WORD> codes;
  for (const Heard& h : Scrolls()) codes.push_back(h.code);
  EXPECT_EQ(codes, (std::vector<WORD>{SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL, SB_BOTTOM, SB_ENDSCROLL}));
  EXPECT_EQ(SendMessageA(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(ScrollBarTest, DisabledArrowsAndEmptyRangeShowNoThumb) {
  HWND bar = MakeBar(SBS_HORZ, RECT{10, 10, 210, 27});
  // Without a range set, the bar has 0..0 and nothing to scroll. The strip compared below starts
  // at x = 17, just after the left arrow, where the thumb lies at position 0.
  auto empty = Render(bar);
  ScrollBarSetRange(bar, 0, 100, TRUE_);
  auto ranged = Render(bar);
  // The thumb's raised face between the arrows only with a range.
  EXPECT_NE(empty->Picture(GetSysColor(COLOR_3DHILIGHT), 17, 0, 40, 17),
            ranged->Picture(GetSysColor(COLOR_3DHILIGHT), 17, 0, 40, 17));
  // Only the left arrow is disabled, so a click there is silent while the right arrow still gives
  // its code and SB_ENDSCROLL.
  EXPECT_EQ(ScrollBarEnable(bar, ESB_DISABLE_LTUP), TRUE_);
  heard.clear();
  Click(bar, POINT{5, 8});
  EXPECT_TRUE(Scrolls().empty());
  Click(bar, POINT{195, 8});
  EXPECT_EQ(Scrolls().size(), 2u);
}

}  // namespace
}  // namespace ctltest
