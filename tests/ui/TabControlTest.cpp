// The tab control: items, selection by mouse and keys with the TCN_SELCHANGING veto, hit tests,
// rows, and TCM_ADJUSTRECT in both directions.

#include "platform/ui/controls/TabControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/ListControlsTestSupport.h"

namespace listtest {
namespace {

// Drives a tab control by messages, mouse and keys and checks its selection, geometry,
// notifications and pixels. MakeTabs builds the control and empties the shared log, so that a test
// sees only the events of its own steps. Positions are taken from the control through ItemRect and
// not written down as numbers, which keeps the tests independent of the font. A veto is set
// through the log's vetoCode and lasts until it is put back to 0.
class TabControlTest : public ListControlFixture {
 protected:
  // Item i carries 100 + i as its data, so a test can tell which item it got back, and each insert
  // must answer with the index asked for. The pending messages are pumped before the log is
  // emptied, or late ones would count as the test's own events.
  HWND MakeTabs(DWORD style, std::initializer_list<const char*> names, int width = 300) {
    HWND tabs = Make(WC_TABCONTROLA, style, 10, 10, width, 200);
    int i = 0;
    for (const char* name : names) {
      TCITEMA item;
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = const_cast<char*>(name);
      item.lParam = 100 + i;
      EXPECT_EQ(SendMessageA(tabs, TCM_INSERTITEM, WPARAM(i), reinterpret_cast<LPARAM>(&item)), i);
      ++i;
    }
    Pump();
    Log().events.clear();
    return tabs;
  }
  // The rectangle is in the control's own coordinates and holds only until the layout changes, so
  // ask again after a selection, size or padding change.
  static RECT ItemRect(HWND tabs, int index) {
    RECT r;
    EXPECT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  void ClickTab(HWND tabs, int index) {
    const RECT r = ItemRect(tabs, index);
    Click(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
};

TEST_F(TabControlTest, ItemsKeepTheirTextAndDataAndTheFirstIsSelected) {
  HWND tabs = MakeTabs(0, {"General", "Paper", "Advanced"});
  EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
  char text[32] = {};
  TCITEMA item;
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text;
  // The caller supplies the buffer and must state its size before TCM_GETITEM copies text into it.
  item.cchTextMax = sizeof(text);
  ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEM, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_STREQ(text, "Paper");
  EXPECT_EQ(item.lParam, 101);
  // Tabs lie left to right in one row, each wide enough for its text.
  const RECT a = ItemRect(tabs, 0);
  const RECT b = ItemRect(tabs, 1);
  EXPECT_EQ(a.right, b.left);
  EXPECT_EQ(a.top, b.top);
  EXPECT_GT(a.right - a.left, b.right - b.left);  // "General" is wider than "Paper"
  EXPECT_EQ(SendMessageA(tabs, TCM_SETCURSEL, 2, 0), 0);  // the previous one, without notifying
  // Item 2 was selected; deleting item 0 moves the others down by one, so the same tab is now at
  // index 1.
  EXPECT_EQ(SendMessageA(tabs, TCM_DELETEITEM, 0, 0), TRUE_);
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
  // Two items remain, so index 5 is out of range and is refused.
  EXPECT_EQ(SendMessageA(tabs, TCM_GETITEM, 5, reinterpret_cast<LPARAM>(&item)), FALSE_);
  EXPECT_TRUE(Log().events.empty());
}

TEST_F(TabControlTest, ClickSelectsUnlessTheParentVetoes) {
  HWND tabs = MakeTabs(0, {"One", "Two", "Three"});
  ClickTab(tabs, 2);
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
  // The parent is asked first with TCN_SELCHANGING, then told with TCN_SELCHANGE, and the click
  // itself is reported last.
  EXPECT_EQ(Log().Codes(WM_NOTIFY), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}));
  EXPECT_EQ(GetFocus(), tabs);
  Log().events.clear();
  // With the veto the selection stays at 2 and TCN_SELCHANGE is missing, but NM_CLICK still comes.
  // The same veto stops the arrow key below, after its TCN_KEYDOWN.
  Log().vetoCode = TCN_SELCHANGING;
  ClickTab(tabs, 0);
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Log().Codes(WM_NOTIFY), (std::vector<UINT>{TCN_SELCHANGING, NM_CLICK}));
  Log().events.clear();
  Key(VK_LEFT);
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Log().Codes(WM_NOTIFY), (std::vector<UINT>{TCN_KEYDOWN, TCN_SELCHANGING}));
  Log().vetoCode = 0;
  Log().events.clear();
  // Left goes from 2 to 1 and the first Right back to 2. The second Right finds no further tab, so
  // it gives TCN_KEYDOWN alone, with no question to the parent and no wrap to the first tab.
  Key(VK_LEFT);
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Log().Codes(WM_NOTIFY),
            (std::vector<UINT>{TCN_KEYDOWN, TCN_SELCHANGING, TCN_SELCHANGE, TCN_KEYDOWN, TCN_SELCHANGING, TCN_SELCHANGE,
                               TCN_KEYDOWN}));
  for (const Event& e : Log().Of(WM_NOTIFY)) {
    EXPECT_EQ(e.from, tabs);
    EXPECT_EQ(e.id, 100);
  }
}

TEST_F(TabControlTest, HitTestFindsTheTabUnderAPoint) {
  HWND tabs = MakeTabs(0, {"One", "Two"});
  const RECT r = ItemRect(tabs, 1);
  TCHITTESTINFO hit;
  hit.pt = POINT{r.left + 3, r.bottom - 3};
  EXPECT_EQ(SendMessageA(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  EXPECT_NE(hit.flags & TCHT_ONITEM, 0u);
  // This point is level with the tabs but 40 pixels beyond the last one.
  hit.pt = POINT{r.right + 40, r.top + 3};
  EXPECT_EQ(SendMessageA(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
  EXPECT_EQ(hit.flags, UINT(TCHT_NOWHERE));
  hit.pt = POINT{20, 150};  // the display area
  EXPECT_EQ(SendMessageA(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
}

TEST_F(TabControlTest, AdjustRectRoundTripsAndTheDisplayAreaLiesBelowTheTabs) {
  struct Case {
    const char* name;
    DWORD style;
    int width;
    RECT window;
  };
  // The window rectangle is only input to the calculation and needn't match the control: "tabs
  // moved" passes 200 by 150 at (15, 40) to a control of 300 by 200.
  const Case cases[] = {
      {"tabs", 0, 300, {0, 0, 300, 200}},
      {"tabs moved", 0, 300, {15, 40, 215, 190}},
      {"buttons", TCS_BUTTONS, 300, {0, 0, 300, 200}},
      {"multi-line", TCS_MULTILINE, 150, {0, 0, 150, 200}},
      {"multi-line buttons", TCS_MULTILINE | TCS_BUTTONS, 150, {5, 5, 155, 205}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND tabs = MakeTabs(c.style, {"General", "Paper handling", "Image", "Advanced", "About"}, c.width);
    const LRESULT rows = SendMessageA(tabs, TCM_GETROWCOUNT, 0, 0);
    // The five names are long enough to need a second row at a width of 150, but without
    // TCS_MULTILINE they stay in one row.
    EXPECT_EQ(rows > 1, (c.style & TCS_MULTILINE) != 0);
    RECT display = c.window;
    SendMessageA(tabs, TCM_ADJUSTRECT, FALSE_, reinterpret_cast<LPARAM>(&display));
    // The + 1 allows a display area as wide as the window, but not wider; the height, in contrast,
    // must really shrink to make room for the tabs.
    EXPECT_LT(display.right - display.left, c.window.right - c.window.left + 1);
    EXPECT_LT(display.bottom - display.top, c.window.bottom - c.window.top);
    // Tab rectangles start from the control's corner and display from the window's, so window.top
    // is added before the two are compared.
    for (int i = 0; i < 5; ++i) EXPECT_LE(ItemRect(tabs, i).bottom + c.window.top, display.top);
    RECT back = display;
    // TRUE_ turns a display area back into the window around it and must undo the FALSE_ call
    // exactly.
    SendMessageA(tabs, TCM_ADJUSTRECT, TRUE_, reinterpret_cast<LPARAM>(&back));
    EXPECT_TRUE(EqualRect(&back, &c.window));
    DestroyWindow(tabs);
  }
}

TEST_F(TabControlTest, MultiLineKeepsTheSelectedRowNextToTheDisplayArea) {
  HWND tabs = MakeTabs(TCS_MULTILINE, {"General", "Paper handling", "Image", "Advanced", "About"}, 150);
  ASSERT_GT(SendMessageA(tabs, TCM_GETROWCOUNT, 0, 0), 1);
  for (int selected = 0; selected < 5; ++selected) {
    SCOPED_TRACE(selected);
    SendMessageA(tabs, TCM_SETCURSEL, WPARAM(selected), 0);
    // Selecting may rearrange the rows, so this rectangle and the others are read after the
    // selection. No tab may end lower than the chosen one, which puts its row at the bottom.
    const RECT chosen = ItemRect(tabs, selected);
    for (int i = 0; i < 5; ++i) EXPECT_LE(ItemRect(tabs, i).bottom, chosen.bottom);
  }
  // Rows fill the width unless ragged.
  const RECT first = ItemRect(tabs, 0);
  RECT client;
  GetClientRect(tabs, &client);
  int rightmost = 0;
  // Only tabs with the same top as tab 0 count, as they share its row; the widest reach must stop
  // two pixels short of the client edge.
  for (int i = 0; i < 5; ++i) {
    const RECT r = ItemRect(tabs, i);
    if (r.top == first.top) rightmost = std::max<int>(rightmost, r.right);
  }
  EXPECT_EQ(rightmost, client.right - 2);
}

TEST_F(TabControlTest, FixedWidthAndPaddingSetTheTabSize) {
  HWND tabs = MakeTabs(TCS_FIXEDWIDTH, {"A", "Much longer"});
  // The low word is the width and the high word the height, so both tabs get 80 by 24 whatever
  // their text.
  SendMessageA(tabs, TCM_SETITEMSIZE, 0, MAKELPARAM(80, 24));
  EXPECT_EQ(ItemRect(tabs, 0).right - ItemRect(tabs, 0).left, 80);
  EXPECT_EQ(ItemRect(tabs, 1).right - ItemRect(tabs, 1).left, 80);
  EXPECT_EQ(ItemRect(tabs, 1).bottom - ItemRect(tabs, 1).top, 24);
  HWND plain = MakeTabs(0, {"Text"});
  const RECT before = ItemRect(plain, 0);
  SendMessageA(plain, TCM_SETPADDING, 0, MAKELPARAM(10, 3));
  // The padding applies on both sides: 8 pixels more means 4 on each, from 6 to 10.
  EXPECT_EQ(ItemRect(plain, 0).right - ItemRect(plain, 0).left, before.right - before.left + 8);
}

TEST_F(TabControlTest, PaintsTheSelectedTabOverTheFrame) {
  HWND tabs = MakeTabs(0, {"One", "Two"});
  const RECT r = ItemRect(tabs, 0);
  // The frame's top line runs under the other tab but not under the selected one.
  const RECT other = ItemRect(tabs, 1);
  RECT display = {0, 0, 300, 200};
  SendMessageA(tabs, TCM_ADJUSTRECT, FALSE_, reinterpret_cast<LPARAM>(&display));
  // The bottom of a tab's rectangle is the first row below it, which is where the frame's top line
  // runs.
  const int frameY = r.bottom;
  EXPECT_EQ(PixelAt(tabs, (other.left + other.right) / 2, frameY), GetSysColor(COLOR_BTNHIGHLIGHT));
  // Here the line is broken by the tab's face colour, so the selected tab looks joined to the
  // page.
  EXPECT_EQ(PixelAt(tabs, (r.left + r.right) / 2, frameY), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(PixelAt(tabs, r.left - 2, r.top), GetSysColor(COLOR_BTNHIGHLIGHT));  // the selected tab stands out
}

}  // namespace
}  // namespace listtest
