// The list box through SendMessage and through the input path: items, sorting, selection by mouse
// and keys, owner-draw, scrolling and the notifications its parent sees.

#include "platform/ui/controls/ListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "tests/ui/ListControlsTestSupport.h"

namespace listtest {
namespace {

// Exercises the list box as a program and a user would: messages sent straight to the control, and
// mouse, key and wheel input through the queue. MakeList creates a list under the fixture's parent
// window, and the small helpers wrap LB_ messages so that tests can compare whole lists of items
// or selections. What the parent is told is read from Log(), which tests clear before the step
// they want to examine. Sizes are derived from the list's own item height, so most scrolling
// results can be worked out in rows.
class ListBoxTest : public ListControlFixture {
 protected:
  // LBS_NOINTEGRALHEIGHT stops the list from shrinking to whole rows, so the height asked for is
  // kept and a last row can be cut off.
  HWND MakeList(DWORD style, int height = 100) {
    return Make(kListBoxClass, style | LBS_NOINTEGRALHEIGHT, 10, 10, 150, height);
  }
  static int Add(HWND list, const char* text) {
    return int(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  }
  static std::vector<std::string> Items(HWND list) {
    std::vector<std::string> out;
    const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT takes no buffer size, so the texts used in these tests must stay below 64
      // characters.
      char text[64] = {};
      SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // A single-selection list answers LB_ERR, which is negative; clamping it to 0 gives an empty
  // result in place of a backwards range.
  static std::vector<int> Selected(HWND list) {
    int items[32] = {};
    const int n = int(SendMessageA(list, LB_GETSELITEMS, 32, reinterpret_cast<LPARAM>(items)));
    return std::vector<int>(items, items + std::max(0, n));
  }
  static int ItemHeight(HWND list) { return int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0)); }
  // The centre of item `index` in client coordinates.
  static POINT ItemCentre(HWND list, int index) {
    RECT r;
    SendMessageA(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    // The y is the middle of the row, while x is (left + right) / 4: for a row from 0 to 148 that
    // is 37. It only has to fall on the row, away from a scroll bar at the right.
    return POINT{(r.left + r.right) / 4, (r.top + r.bottom) / 2};
  }
  void ClickItem(HWND list, int index, std::initializer_list<int> keys = {}) {
    const POINT p = ItemCentre(list, index);
    Click(list, p.x, p.y, keys);
  }
};

struct InsertCase {
  const char* name;
  DWORD style;
  std::vector<std::string> added;     // LB_ADDSTRING, in this order
  // -1 appends at the end.
  int insertAt;                       // then LB_INSERTSTRING "Zeta" here
  std::vector<std::string> expected;
};

TEST_F(ListBoxTest, SortedAddKeepsOrderWithoutCaseAndInsertPutsItemWhereTold) {
  // In the first case "apple" equals "Apple" when case is ignored, so it goes after the one
  // already there, giving Apple, apple, banana, pear. "Zeta" then lands at 1 although that breaks
  // the order: only LB_ADDSTRING sorts.
  const InsertCase cases[] = {
      {"sorted", LBS_SORT, {"pear", "Apple", "banana", "apple"}, 1, {"Apple", "Zeta", "apple", "banana", "pear"}},
      {"sorted at end", LBS_SORT, {"b", "a"}, -1, {"a", "b", "Zeta"}},
      {"unsorted", 0, {"pear", "Apple", "banana"}, 0, {"Zeta", "pear", "Apple", "banana"}},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = MakeList(c.style);
    for (const std::string& s : c.added) Add(list, s.c_str());
    // Going through intptr_t widens -1 to a full-width WPARAM.
    const LRESULT at =
        SendMessageA(list, LB_INSERTSTRING, WPARAM(intptr_t(c.insertAt)), reinterpret_cast<LPARAM>("Zeta"));
    // The index returned for an append is the old count: with "b" and "a" added, "Zeta" gets 2.
    EXPECT_EQ(at, c.insertAt < 0 ? LRESULT(c.added.size()) : LRESULT(c.insertAt));
    EXPECT_EQ(Items(list), c.expected);
    DestroyWindow(list);
  }
}

TEST_F(ListBoxTest, ItemsKeepDataTextAndSelectionAcrossDeletes) {
  HWND list = MakeList(LBS_NOTIFY);
  for (const char* s : {"alpha", "beta", "gamma", "delta"}) Add(list, s);
  EXPECT_EQ(SendMessageA(list, LB_SETITEMDATA, 2, 0x1234), TRUE_);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 2, 0), 0x1234);
  EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 1, 0), 4);
  EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 9, 0), LB_ERR);
  // -1 starts the search at the first item. LB_FINDSTRING matches a prefix without regard to case,
  // so "GA" finds "gamma", while the exact search below needs the whole text.
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("GA")), 2);
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("gam")), LB_ERR);
  // The search begins after item 2. "delta" does not start with "a", so it goes on from the top
  // and finds "alpha".
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, 2, reinterpret_cast<LPARAM>("a")), 0);  // wraps around
  EXPECT_EQ(SendMessageA(list, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("del")), 3);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 3);
  // Returns the number of items left. Removing an item above the selection moves the selection
  // from 3 to 2, and gamma's data from 2 to 1.
  EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 0x1234);
  EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 2, 0), 2);
  // The deleted item was the selected one, so nothing is selected; the selection does not pass to
  // a neighbour.
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
  // The program's own changes are not notified.
  EXPECT_TRUE(Log().Codes(WM_COMMAND).empty());
  // A single-selection list refuses the multiple-selection messages.
  EXPECT_EQ(SendMessageA(list, LB_SETSEL, TRUE_, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), LB_ERR);
}

TEST_F(ListBoxTest, ClickSelectsAndNotifiesOnlyWithNotifyStyle) {
  HWND quiet = MakeList(0);
  for (const char* s : {"one", "two", "three"}) Add(quiet, s);
  ClickItem(quiet, 1);
  EXPECT_EQ(SendMessageA(quiet, LB_GETCURSEL, 0, 0), 1);
  // Focus changes are reported even without LBS_NOTIFY; the missing LBN_SELCHANGE is what the
  // style controls.
  EXPECT_EQ(Log().Codes(WM_COMMAND), (std::vector<UINT>{LBN_SETFOCUS}));
  DestroyWindow(quiet);
  Log().events.clear();

  HWND list = MakeList(LBS_NOTIFY);
  for (const char* s : {"one", "two", "three"}) Add(list, s);
  ClickItem(list, 2);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Log().Codes(WM_COMMAND), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE}));
  Log().events.clear();
  const POINT p = ItemCentre(list, 0);
  DoubleClick(list, p.x, p.y);
  // The first press moves the selection from item 2 to item 0 and the second reports the double
  // click. The list already has the focus, so no LBN_SETFOCUS comes.
  EXPECT_EQ(Log().Codes(WM_COMMAND), (std::vector<UINT>{LBN_SELCHANGE, LBN_DBLCLK}));
}

// One click with the given keys held, and the complete selection it must leave behind. Steps build
// on each other within a case.
struct ClickStep {
  int item;
  std::vector<int> keys;
  std::vector<int> selected;  // afterwards
};

TEST_F(ListBoxTest, ExtendedAndMultipleSelectionFollowShiftAndCtrlClicks) {
  struct Case {
    const char* name;
    DWORD style;
    std::vector<ClickStep> steps;
  };
  // In the extended list a plain click selects one item and sets the anchor, Shift selects from
  // the anchor to the item, and Ctrl toggles. The final Shift click on 0 therefore reaches back to
  // the anchor at 4. In the multiple list each click toggles its item, and Shift does not extend:
  // 4 is simply added to 3.
  const Case cases[] = {
      {"extended",
       LBS_EXTENDEDSEL,
       {{1, {}, {1}},
        {3, {VK_SHIFT}, {1, 2, 3}},
        {5, {VK_CONTROL}, {1, 2, 3, 5}},
        {2, {VK_CONTROL}, {1, 3, 5}},
        {4, {}, {4}},
        {0, {VK_SHIFT}, {0, 1, 2, 3, 4}}}},
      {"multiple", LBS_MULTIPLESEL, {{1, {}, {1}}, {3, {}, {1, 3}}, {1, {}, {3}}, {4, {VK_SHIFT}, {3, 4}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = MakeList(c.style | LBS_NOTIFY, 120);
    for (const char* s : {"a", "b", "c", "d", "e", "f"}) Add(list, s);
    for (const ClickStep& step : c.steps) {
      SCOPED_TRACE(step.item);
      const POINT p = ItemCentre(list, step.item);
      // Separates the steps in time, so that a click is not paired with the one before it as a
      // double click.
      m_Clock.Advance(1000);
      for (int k : step.keys) InputKey(k, true);
      Pump();
      Click(list, p.x, p.y);
      for (int k : step.keys) InputKey(k, false);
      Pump();
      EXPECT_EQ(Selected(list), step.selected);
      // The caret follows the click even when the click deselected the item, as Ctrl on item 2
      // does.
      EXPECT_EQ(SendMessageA(list, LB_GETCARETINDEX, 0, 0), step.item);
      EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), LRESULT(step.selected.size()));
    }
    DestroyWindow(list);
  }
}

TEST_F(ListBoxTest, KeysMoveTheSelectionAndTypingFindsAnItem) {
  HWND list = MakeList(LBS_NOTIFY, 0);
  // The row height is known only once the list exists, so it is created with height 0 and then
  // sized to show four rows.
  MoveWindow(list, 10, 10, 150, 4 * ItemHeight(list), TRUE_);
  for (const char* s : {"apple", "banana", "cherry", "date", "elder", "fig", "grape", "kiwi"}) Add(list, s);
  SetFocus(list);
  Pump();
  Log().events.clear();
  struct Step {
    int vk;
    int selected;
    int top;
  };
  // Eight items and four rows, so End shows 4 to 7 with top 4. Page Down first goes to the last
  // visible row, 3, and from there makes 3 the top and selects 6. 'C' finds "cherry" at 2, just
  // above the top row, so the list scrolls up by one.
  const Step steps[] = {{VK_DOWN, 0, 0}, {VK_DOWN, 1, 0}, {VK_END, 7, 4}, {VK_HOME, 0, 0},
                        {VK_NEXT, 3, 0}, {VK_NEXT, 6, 3}, {VK_UP, 5, 3},  {'C', 2, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.vk);
    Key(s.vk);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), s.selected);
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), s.top);
  }
  // Each step changes the selection, and each must notify exactly once.
  EXPECT_EQ(Log().Codes(WM_COMMAND).size(), std::size(steps));
  EXPECT_EQ(SendMessageA(list, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
}

TEST_F(ListBoxTest, OwnerDrawAsksTheParentToMeasureAndDrawEachItemInItsRectangle) {
  // Must be set before the list is created: a fixed-height list asks for its row height once, at
  // creation.
  Log().measureHeight = 20;
  HWND list = MakeList(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY, 70);
  const std::vector<Event> measured = Log().Of(WM_MEASUREITEM);
  ASSERT_EQ(measured.size(), 1u);
  EXPECT_EQ(measured[0].measure.CtlType, UINT(ODT_LISTBOX));
  EXPECT_EQ(measured[0].measure.CtlID, 100u);
  EXPECT_EQ(ItemHeight(list), 20);
  for (const char* s : {"one", "two", "three", "four", "five"}) Add(list, s);
  SendMessageA(list, LB_SETITEMDATA, 1, 77);
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  // Drops what filling and selecting logged, so only the forced repaint is counted.
  Log().events.clear();
  InvalidateRect(list, nullptr, TRUE_);
  UpdateWindow(list);
  const std::vector<Event> drawn = Log().Of(WM_DRAWITEM);
  RECT client;
  GetClientRect(list, &client);
  ASSERT_EQ(drawn.size(), 4u);  // 70 pixels show items 0-3, the last in part
  for (size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(i);
    const DRAWITEMSTRUCT& d = drawn[i].draw;
    EXPECT_EQ(d.CtlType, UINT(ODT_LISTBOX));
    EXPECT_EQ(d.itemID, UINT(i));
    EXPECT_EQ(d.hwndItem, list);
    EXPECT_EQ(d.rcItem.top, LONG(20 * i));
    // Item 3 gets its full rectangle, 60 to 80, although the list ends at 70: the parent draws
    // whole rows and the window clips them.
    EXPECT_EQ(d.rcItem.bottom, LONG(20 * i + 20));
    EXPECT_EQ(d.rcItem.right, client.right);
    EXPECT_EQ((d.itemState & ODS_SELECTED) != 0, i == 1);
    EXPECT_EQ(d.itemData, i == 1 ? 77u : 0u);
    RECT r;
    SendMessageA(list, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
    EXPECT_TRUE(EqualRect(&r, &d.rcItem));
  }
  Log().events.clear();
  SendMessageA(list, LB_DELETESTRING, 1, 0);
  const std::vector<Event> deleted = Log().Of(WM_DELETEITEM);
  // Only the removed item is reported, with its index and data, which gives the parent the chance
  // to free whatever the data stands for.
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].deleted.itemID, 1u);
  EXPECT_EQ(deleted[0].deleted.itemData, 77u);
  EXPECT_EQ(deleted[0].deleted.CtlType, UINT(ODT_LISTBOX));
}

TEST_F(ListBoxTest, VariableOwnerDrawMeasuresEveryItem) {
  HWND list = MakeList(LBS_OWNERDRAWVARIABLE, 200);
  // Without LBS_HASSTRINGS the "string" is the item's data; the parent answers it as the height.
  for (intptr_t h : {10, 25, 15}) SendMessageA(list, LB_ADDSTRING, 0, h);
  std::vector<UINT> ids;
  for (const Event& e : Log().Of(WM_MEASUREITEM)) ids.push_back(e.measure.itemID);
  EXPECT_EQ(ids, (std::vector<UINT>{0, 1, 2}));
  RECT r;
  SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  // The heights before item 2 add up to 10 + 25 = 35, and its own 15 end it at 50. The point at y
  // = 30 below thus falls in item 1.
  EXPECT_EQ(r.top, 35);
  EXPECT_EQ(r.bottom, 50);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 1, 0), 25);
  EXPECT_EQ(LOWORD(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 30))), 1);
}

TEST_F(ListBoxTest, ScrollBarShowsWhenItemsOverflowAndScrollsByClicks) {
  HWND list = MakeList(WS_VSCROLL, 0);
  const int h = ItemHeight(list);
  // Five rows for twenty items, so the largest possible top index is 15.
  MoveWindow(list, 10, 10, 150, 5 * h, TRUE_);
  for (int i = 0; i < 20; ++i) Add(list, ("item " + std::to_string(100 + i)).c_str());
  Pump();
  RECT client;
  GetClientRect(list, &client);
  // Items leave room for the bar.
  RECT item;
  SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.right, client.right - GetSystemMetrics(SM_CXVSCROLL));
  const int barX = client.right - GetSystemMetrics(SM_CXVSCROLL) / 2;
  Click(list, barX, client.bottom - 3);  // the down arrow
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1);
  // Just above the down arrow, so below the thumb: a click there moves by a page of five rows,
  // from 1 to 6.
  Click(list, barX, client.bottom - GetSystemMetrics(SM_CYVSCROLL) - 2);  // the page below the thumb
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 6);
  Click(list, barX, 3);  // the up arrow
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 5);
  EXPECT_EQ(SendMessageA(list, LB_SETTOPINDEX, 19, 0), LB_OKAY);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 15);  // the last page stays full
  // The scroll bar's clicks select nothing.
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
  // Dragging the thumb to the bottom shows the last page; the wheel scrolls three items a notch.
  SendMessageA(list, LB_SETTOPINDEX, 0, 0);
  // Keeps the press on the thumb from joining the earlier arrow click as a double click.
  m_Clock.Advance(1000);
  // With the top index at 0 the thumb starts directly beneath the up arrow.
  POINT thumb = {barX, GetSystemMetrics(SM_CYVSCROLL) + 3};
  ClientToScreen(list, &thumb);
  InputMouseMove(thumb);
  InputMouseButton(thumb, MouseButton::Left, true);
  Pump();
  // Lies below the list's bottom edge. The drag must go on there and stop at the last page.
  POINT bottom = {thumb.x, thumb.y + client.bottom};
  InputMouseMove(bottom);
  InputMouseButton(bottom, MouseButton::Left, false);
  Pump();
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 15);
  EXPECT_EQ(GetCapture(), nullptr);
  SetFocus(list);  // the wheel turns the focus window
  POINT middle = {client.right / 2, client.bottom / 2};
  ClientToScreen(list, &middle);
  InputMouseWheel(middle, WHEEL_DELTA);
  Pump();
  // A positive delta turns the wheel away from the user and scrolls up: 15 - 3 = 12.
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 12);
}

TEST_F(ListBoxTest, SelectedRowPaintsInTheHighlightColour) {
  HWND list = MakeList(0);
  for (const char* s : {"one", "two", "three"}) Add(list, s);
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  const int h = ItemHeight(list);
  RECT client;
  GetClientRect(list, &client);
  // Sampled near the right edge, clear of the short texts, to read the row's background. The
  // selected row 1 spans h to 2h; the last sample is below all three rows, in the empty part.
  EXPECT_EQ(PixelAt(list, client.right - 3, h + h / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(PixelAt(list, client.right - 3, h / 2), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(PixelAt(list, client.right - 3, 3 * h + 2), GetSysColor(COLOR_WINDOW));
}

TEST_F(ListBoxTest, TemplatesNameItByAtomAndItStartsWithTheGuiFont) {
  HWND list = CreateWindowExA(0, MAKEINTRESOURCEA(kAtomListBox), "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, m_Parent,
                              reinterpret_cast<HMENU>(7), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  char name[32] = {};
  GetClassNameA(list, name, sizeof(name));
  EXPECT_STREQ(name, "ListBox");
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(list, WM_GETFONT, 0, 0)), GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x")), 0);
  DestroyWindow(list);
  // Messages to a destroyed list answer a plain 0, not LB_ERR.
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_FALSE(IsWindow(list));
}

}  // namespace
}  // namespace listtest
