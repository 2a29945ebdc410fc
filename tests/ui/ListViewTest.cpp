// The list view's report view: columns and sub-items, hit tests, selection by mouse and keys, check
// boxes through LVN_ITEMCHANGING, header clicks, owner-draw rows and the notifications around them.

#include "platform/ui/controls/ListView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls/ImageList.h"
#include "tests/ui/ListControlsTestSupport.h"

namespace listtest {
namespace {

class ListViewTest : public ListControlFixture {
 protected:
  // A report with columns 100, 80 and 60 wide and `rows` items "item N" with sub-items "N.1", "N.2".
  HWND MakeReport(DWORD style, int rows, DWORD exStyle = 0) {
    // The columns add up to 240 of these 300 pixels, which leaves empty space to the right of each
    // row for tests that need to miss.
    HWND lv = Make(WC_LISTVIEWA, LVS_REPORT | style, 10, 10, 300, 200);
    const int widths[] = {100, 80, 60};
    const char* names[] = {"Name", "Size", "Kind"};
    for (int k = 0; k < 3; ++k) {
      LVCOLUMNA column;
      column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      column.fmt = k == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
      column.cx = widths[k];
      column.pszText = const_cast<char*>(names[k]);
      // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so compiles
      // only in void functions.
      EXPECT_EQ(SendMessageA(lv, LVM_INSERTCOLUMN, WPARAM(k), reinterpret_cast<LPARAM>(&column)), k);
    }
    // Set before the rows go in, so they are inserted under the final style. A mask of 0 in wParam
    // applies all the bits given in lParam.
    if (exStyle != 0) SendMessageA(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(exStyle));
    for (int i = 0; i < rows; ++i) {
      std::string text = "item " + std::to_string(i);
      LVITEMA item;
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = i;
      item.pszText = text.data();
      // Differs from the row index on purpose, so a record that carries the item's data cannot be
      // mistaken for one that carries its index: row 1 has 1001.
      item.lParam = 1000 + i;
      // Rows must land where they were asked to. Under a sorting style this would fail from the
      // eleventh row on, since "item 10" sorts before "item 2".
      EXPECT_EQ(SendMessageA(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)), i);
      for (int k = 1; k < 3; ++k) {
        std::string sub = std::to_string(i) + "." + std::to_string(k);
        LVITEMA subItem;
        subItem.iSubItem = k;
        subItem.pszText = sub.data();
        EXPECT_TRUE(SendMessageA(lv, LVM_SETITEMTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&subItem)));
      }
    }
    Pump();
    // Drops what creation and insertion reported, so a test's log begins with its own action. Only
    // the events go; a row height or veto set earlier stays in force.
    Log().events.clear();
    return lv;
  }
  // Longer text is cut to 63 characters and the terminator. The buffer starts zeroed, so the
  // result is empty when nothing is written to it.
  static std::string Text(HWND lv, int index, int column) {
    char text[64] = {};
    LVITEMA item;
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(lv, LVM_GETITEMTEXT, WPARAM(index), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  static RECT ItemRect(HWND lv, int index, int code) {
    RECT r;
    // The rectangle is input as well as output: left carries the LVIR_ code in and is then
    // overwritten with the answer.
    r.left = code;
    EXPECT_TRUE(SendMessageA(lv, LVM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  static std::vector<int> Selected(HWND lv) {
    std::vector<int> out;
    // The search begins after the index passed in, so -1 includes row 0 and passing the last hit
    // moves on. The result is therefore ascending, and the loop ends when the answer is -1.
    for (int i = int(SendMessageA(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); i >= 0;
         i = int(SendMessageA(lv, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) {
      out.push_back(i);
    }
    return out;
  }
  // Aims at the middle of the row's height, so the row must be scrolled into view; x is in client
  // coordinates and picks the column.
  void ClickRow(HWND lv, int index, int x, std::initializer_list<int> keys = {}) {
    const RECT r = ItemRect(lv, index, LVIR_BOUNDS);
    Click(lv, x, (r.top + r.bottom) / 2, keys);
  }
};

TEST_F(ListViewTest, ColumnsHaveWidthsAndSubItemsTheirText) {
  HWND lv = MakeReport(0, 3);
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 0, 0), 100);
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 2, 0), 60);
  EXPECT_TRUE(SendMessageA(lv, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(50, 0)));
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 1, 0), 50);
  char name[16] = {};
  LVCOLUMNA column;
  column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
  column.pszText = name;
  column.cchTextMax = sizeof(name);
  ASSERT_TRUE(SendMessageA(lv, LVM_GETCOLUMN, 1, reinterpret_cast<LPARAM>(&column)));
  EXPECT_STREQ(name, "Size");
  EXPECT_EQ(column.fmt, LVCFMT_RIGHT);
  EXPECT_EQ(column.cx, 50);
  EXPECT_EQ(Text(lv, 2, 0), "item 2");
  EXPECT_EQ(Text(lv, 2, 2), "2.2");
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 3);
  // Auto-size fits the longest text of the column.
  EXPECT_TRUE(SendMessageA(lv, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(WORD(LVSCW_AUTOSIZE), 0)));
  const LRESULT fitted = SendMessageA(lv, LVM_GETCOLUMNWIDTH, 2, 0);
  // The column holds "0.2", "1.2" and "2.2", so measuring one of them is enough as long as the
  // font's digits are equally wide. The fitted width is the text plus 12 pixels.
  EXPECT_EQ(fitted, SendMessageA(lv, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>("0.2")) + 12);
  // Deleting a column takes its sub-items along.
  EXPECT_TRUE(SendMessageA(lv, LVM_DELETECOLUMN, 1, 0));
  // The former column 2 has moved down to index 1, so "1.2" is read where "1.1" stood before.
  EXPECT_EQ(Text(lv, 1, 1), "1.2");
}

TEST_F(ListViewTest, SubItemHitTestsFollowTheColumns) {
  HWND lv = MakeReport(0, 4);
  const RECT row = ItemRect(lv, 2, LVIR_BOUNDS);
  // 100 + 80 + 60: the bounds of a row end with its last column and not with the client area.
  EXPECT_EQ(row.right - row.left, 240);
  struct Case {
    int x;
    int item;
    int subItem;
    UINT flags;
  };
  const int y = (row.top + row.bottom) / 2;
  // Each column owns its left edge but not its right one: 99 is still column 0 and 100 opens
  // column 1, 180 opens column 2, and 239 is the last pixel of the row. At 260 the point lies
  // beside the columns, so item and sub-item are both -1.
  const Case cases[] = {
      {5, 2, 0, LVHT_ONITEMLABEL},   {99, 2, 0, LVHT_ONITEMLABEL},  {100, 2, 1, LVHT_ONITEMLABEL},
      {179, 2, 1, LVHT_ONITEMLABEL}, {180, 2, 2, LVHT_ONITEMLABEL}, {239, 2, 2, LVHT_ONITEMLABEL},
      {260, -1, -1, LVHT_NOWHERE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    LVHITTESTINFO hit;
    hit.pt = POINT{c.x, y};
    EXPECT_EQ(SendMessageA(lv, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), c.item);
    EXPECT_EQ(hit.iItem, c.item);
    EXPECT_EQ(hit.iSubItem, c.subItem);
    EXPECT_EQ(hit.flags, c.flags);
  }
  LVHITTESTINFO below;
  below.pt = POINT{5, ItemRect(lv, 3, LVIR_BOUNDS).bottom + 2};
  EXPECT_EQ(SendMessageA(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&below)), -1);
  EXPECT_EQ(below.flags, UINT(LVHT_NOWHERE));
  RECT sub;
  // The request travels in the rectangle here too: top names the sub-item and left the LVIR_ code.
  // The answer for column 1 runs from 100 to 180.
  sub.top = 1;
  sub.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageA(lv, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&sub)));
  EXPECT_EQ(sub.left, row.left + 100);
  EXPECT_EQ(sub.right, row.left + 180);
  EXPECT_EQ(sub.top, row.top);
}

TEST_F(ListViewTest, ClicksSelectWithShiftAndCtrlAndReportEveryChange) {
  HWND lv = MakeReport(0, 6);
  ClickRow(lv, 1, 20);
  EXPECT_EQ(Selected(lv), (std::vector<int>{1}));
  EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 1);
  const std::vector<Event> changed = Log().Of(WM_NOTIFY);
  std::vector<UINT> codes;
  for (const Event& e : changed) codes.push_back(e.code);
  // The whole sequence is compared, so an extra notification fails as well. The first click also
  // brings the keyboard focus, and selecting and focusing the row arrive as one change, so
  // changed[2] is LVN_ITEMCHANGED and changed[3] the click.
  EXPECT_EQ(codes, (std::vector<UINT>{NM_SETFOCUS, LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK}));
  EXPECT_EQ(changed[2].item.iItem, 1);
  EXPECT_EQ(changed[2].item.uNewState, UINT(LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(changed[2].item.uOldState, 0u);
  EXPECT_EQ(changed[2].item.uChanged, UINT(LVIF_STATE));
  EXPECT_EQ(changed[2].item.lParam, 1001);
  EXPECT_EQ(changed[3].item.iItem, 1);
  EXPECT_EQ(changed[3].item.iSubItem, 0);
  // Shift extends from the row clicked before, 1 to 3; Ctrl then adds row 5 and keeps the others.
  ClickRow(lv, 3, 20, {VK_SHIFT});
  EXPECT_EQ(Selected(lv), (std::vector<int>{1, 2, 3}));
  ClickRow(lv, 5, 20, {VK_CONTROL});
  EXPECT_EQ(Selected(lv), (std::vector<int>{1, 2, 3, 5}));
  EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 4);
  Log().events.clear();
  ClickRow(lv, 2, 150);  // a sub-item without full-row select: nothing is hit
  EXPECT_TRUE(Selected(lv).empty());
  const std::vector<Event> clicks = Log().Of(WM_NOTIFY);
  ASSERT_FALSE(clicks.empty());
  // Only the last entry is checked, because changes from clearing the selection may be logged
  // ahead of the click.
  EXPECT_EQ(clicks.back().code, NM_CLICK);
  EXPECT_EQ(clicks.back().item.iItem, 2);  // NMITEMACTIVATE names what lies under the click
  EXPECT_EQ(clicks.back().item.iSubItem, 1);
}

TEST_F(ListViewTest, SingleSelectionAndFullRowSelect) {
  HWND lv = MakeReport(LVS_SINGLESEL, 4, LVS_EX_FULLROWSELECT);
  ClickRow(lv, 0, 20);
  // x 200 lies in column 2, which selects the row only because of full-row select. Ctrl would add
  // a row elsewhere, but under LVS_SINGLESEL row 2 replaces row 0.
  ClickRow(lv, 2, 200, {VK_CONTROL});
  EXPECT_EQ(Selected(lv), (std::vector<int>{2}));
  Log().events.clear();
  Key(VK_DOWN);
  EXPECT_EQ(Selected(lv), (std::vector<int>{3}));
  ASSERT_FALSE(Log().events.empty());
  // The key is reported before the selection moves, so it must be the first entry.
  EXPECT_EQ(Log().events.front().code, LVN_KEYDOWN);
  // The selected row paints in the highlight colour from edge to edge.
  const RECT row = ItemRect(lv, 3, LVIR_BOUNDS);
  // Three pixels from the right edge is background in the last column, clear of its short
  // left-aligned text. The unselected row below is the counter-check.
  EXPECT_EQ(PixelAt(lv, row.right - 3, (row.top + row.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));
  const RECT other = ItemRect(lv, 1, LVIR_BOUNDS);
  EXPECT_EQ(PixelAt(lv, other.right - 3, (other.top + other.bottom) / 2), GetSysColor(COLOR_WINDOW));
}

TEST_F(ListViewTest, CheckBoxClickTogglesUnlessTheParentVetoes) {
  HWND lv = MakeReport(0, 3, LVS_EX_CHECKBOXES);
  // State images count from 1 and sit in bits 12 to 15 of the item state: 1 is the empty box
  // (0x1000), 2 the checked one (0x2000), and 0 would mean no box.
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), LRESULT(INDEXTOSTATEIMAGEMASK(1)));
  HIMAGELIST states = reinterpret_cast<HIMAGELIST>(SendMessageA(lv, LVM_GETIMAGELIST, LVSIL_STATE, 0));
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(states), 2);
  LVHITTESTINFO hit;
  const RECT row = ItemRect(lv, 1, LVIR_BOUNDS);
  hit.pt = POINT{row.left + 8, (row.top + row.bottom) / 2};
  EXPECT_EQ(SendMessageA(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  // Confirms that the point is on the box before it is clicked; otherwise the clicks below could
  // miss it and prove nothing.
  EXPECT_EQ(hit.flags, UINT(LVHT_ONITEMSTATEICON));
  Click(lv, hit.pt.x, hit.pt.y);
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), LRESULT(INDEXTOSTATEIMAGEMASK(2)));
  std::vector<Event> changes;
  // The click also logs other notifications, such as the focus, so only the pair around the state
  // change is kept.
  for (const Event& e : Log().Of(WM_NOTIFY)) {
    if (e.code == LVN_ITEMCHANGING || e.code == LVN_ITEMCHANGED) changes.push_back(e);
  }
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].item.uOldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
  EXPECT_EQ(changes[1].item.uNewState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
  EXPECT_TRUE(Selected(lv).empty());  // the box toggles without selecting
  Log().events.clear();
  Log().vetoCode = LVN_ITEMCHANGING;
  Click(lv, hit.pt.x, hit.pt.y);
  // An accepted second click would have gone back to image 1; staying at 2 shows that the veto
  // held. The parent was asked, but no change was announced.
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), LRESULT(INDEXTOSTATEIMAGEMASK(2)));
  const std::vector<UINT> codes = Log().Codes(WM_NOTIFY);
  EXPECT_NE(std::find(codes.begin(), codes.end(), UINT(LVN_ITEMCHANGING)), codes.end());
  EXPECT_EQ(std::find(codes.begin(), codes.end(), UINT(LVN_ITEMCHANGED)), codes.end());
  Log().vetoCode = 0;
  // Space toggles the focused item's box.
  SendMessageA(lv, LVM_SETITEMSTATE, 0, [] {
    // Static, so that the pointer the lambda returns stays valid during the send. The mask limits
    // the change to the focus bit and leaves the check box alone for the key press below.
    static LVITEMA focus;
    focus.state = LVIS_FOCUSED;
    focus.stateMask = LVIS_FOCUSED;
    return reinterpret_cast<LPARAM>(&focus);
  }());
  Key(VK_SPACE);
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), LRESULT(INDEXTOSTATEIMAGEMASK(2)));
}

TEST_F(ListViewTest, HeaderClickReportsTheColumnAndDraggingADividerResizesIt) {
  HWND lv = MakeReport(0, 2);
  // y 5 lies in the header and x 130 within column 1, which spans 100 to 179. A header click
  // concerns no row, hence the item -1.
  Click(lv, 130, 5);
  std::vector<Event> clicks;
  for (const Event& e : Log().Of(WM_NOTIFY)) {
    if (e.code == LVN_COLUMNCLICK) clicks.push_back(e);
  }
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].item.iItem, -1);
  EXPECT_EQ(clicks[0].item.iSubItem, 1);
  // Drag the divider between columns 0 and 1 by 30 pixels.
  m_Clock.Advance(1000);
  // 100 is where column 0 ends, so dragging from there by 30 must widen it from 100 to 130.
  POINT p = {100, 5};
  ClientToScreen(lv, &p);
  InputMouseMove(p);
  InputMouseButton(p, MouseButton::Left, true);
  Pump();
  p.x += 30;
  InputMouseMove(p);
  InputMouseButton(p, MouseButton::Left, false);
  Pump();
  EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 0, 0), 130);
  // The log was not cleared, so it still holds the click from the first half; a total of 1 means
  // that the drag added none.
  size_t columnClicks = 0;
  for (const Event& e : Log().Of(WM_NOTIFY)) columnClicks += e.code == LVN_COLUMNCLICK ? 1 : 0;
  EXPECT_EQ(columnClicks, 1u);  // a drag is not a click
}

TEST_F(ListViewTest, OwnerDrawRowsReachTheParentWithTheirBounds) {
  // Must come before MakeReport: an owner-draw control asks its parent for the row height when it
  // is created.
  Log().measureHeight = 22;
  HWND lv = MakeReport(LVS_OWNERDRAWFIXED, 3);
  SendMessageA(lv, LVM_SETITEMSTATE, 1, [] {
    static LVITEMA select;
    select.state = LVIS_SELECTED;
    select.stateMask = LVIS_SELECTED;
    return reinterpret_cast<LPARAM>(&select);
  }());
  Pump();
  // Forget earlier drawing, then invalidate everything and paint at once, so the log holds exactly
  // one pass with one record for each of the three rows.
  Log().events.clear();
  InvalidateRect(lv, nullptr, TRUE_);
  UpdateWindow(lv);
  const std::vector<Event> drawn = Log().Of(WM_DRAWITEM);
  ASSERT_EQ(drawn.size(), 3u);
  for (size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(i);
    const DRAWITEMSTRUCT& d = drawn[i].draw;
    EXPECT_EQ(d.CtlType, UINT(ODT_LISTVIEW));
    EXPECT_EQ(d.itemID, UINT(i));
    // The item data is the lParam that MakeReport gave the row, so row 2 reports 1002.
    EXPECT_EQ(d.itemData, uintptr_t(1000 + i));
    EXPECT_EQ((d.itemState & ODS_SELECTED) != 0, i == 1);
    const RECT bounds = ItemRect(lv, int(i), LVIR_BOUNDS);
    EXPECT_TRUE(EqualRect(&bounds, &d.rcItem));
    EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 22);
  }
}

TEST_F(ListViewTest, InsertDeleteAndFindNotifyAndKeepOrder) {
  HWND lv = MakeReport(LVS_SORTASCENDING, 0);
  for (const char* s : {"pear", "Apple", "fig"}) {
    LVITEMA item;
    item.mask = LVIF_TEXT;
    // Far past the end on purpose: with the sorting style the text decides the place, not the
    // index.
    item.iItem = 99;
    item.pszText = const_cast<char*>(s);
    SendMessageA(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_EQ(Text(lv, 0, 0), "Apple");
  EXPECT_EQ(Text(lv, 1, 0), "fig");
  EXPECT_EQ(Text(lv, 2, 0), "pear");
  EXPECT_EQ(Log().Codes(WM_NOTIFY), (std::vector<UINT>{LVN_INSERTITEM, LVN_INSERTITEM, LVN_INSERTITEM}));
  LVFINDINFOA find;
  find.flags = LVFI_STRING;
  // Found in spite of its capitals, so the comparison ignores case; the start index -1 includes
  // row 0 in the search.
  find.psz = "FIG";
  EXPECT_EQ(SendMessageA(lv, LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&find)), 1);
  Log().events.clear();
  EXPECT_TRUE(SendMessageA(lv, LVM_DELETEITEM, 0, 0));
  EXPECT_EQ(Text(lv, 0, 0), "fig");
  EXPECT_TRUE(SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 0);
  // The first entry is the single deletion. Deleting all then announces itself once and, as the
  // parent answers 0, still reports each of the two remaining rows.
  EXPECT_EQ(Log().Codes(WM_NOTIFY),
            (std::vector<UINT>{LVN_DELETEITEM, LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM}));
}

TEST_F(ListViewTest, ManyRowsScrollToKeepTheFocusedOneInView) {
  HWND lv = MakeReport(0, 40);
  SetFocus(lv);
  Key(VK_END);
  const LRESULT top = SendMessageA(lv, LVM_GETTOPINDEX, 0, 0);
  const LRESULT page = SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0);
  // The last page is full and ends with row 39: with 10 rows to a page, the top row would be 30.
  EXPECT_EQ(top + page, 40);
  EXPECT_EQ(Selected(lv), (std::vector<int>{39}));
  Key(VK_HOME);
  EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 0);
  EXPECT_TRUE(SendMessageA(lv, LVM_ENSUREVISIBLE, 20, FALSE_));
  // Scrolls down only as far as needed, so row 20 becomes the last of the page: with 10 rows to a
  // page, the top row is 11.
  EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 20 - page + 1);
  // Rows leave room for the scroll bar.
  RECT client;
  GetClientRect(lv, &client);
  LVHITTESTINFO hit;
  hit.pt = POINT{client.right - 3, 60};
  EXPECT_EQ(SendMessageA(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
}

TEST_F(ListViewTest, RightAndDoubleClicksNameTheItemUnderThePointer) {
  HWND lv = MakeReport(0, 3);
  const RECT row = ItemRect(lv, 2, LVIR_BOUNDS);
  const int y = (row.top + row.bottom) / 2;
  // x 120 is in column 1, so the notification names the sub-item although the list has no full-row
  // select.
  Click(lv, 120, y, {}, MouseButton::Right);
  std::vector<Event> right;
  for (const Event& e : Log().Of(WM_NOTIFY)) {
    if (e.code == NM_RCLICK) right.push_back(e);
  }
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].item.iItem, 2);
  EXPECT_EQ(right[0].item.iSubItem, 1);
  Log().events.clear();
  DoubleClick(lv, 20, y);
  const std::vector<UINT> codes = Log().Codes(WM_NOTIFY);
  ASSERT_GE(codes.size(), 2u);
  // Only the last two codes are compared, because the first of the two clicks logs its own
  // notifications before them.
  EXPECT_EQ(codes[codes.size() - 2], NM_DBLCLK);
  EXPECT_EQ(codes.back(), LVN_ITEMACTIVATE);
  EXPECT_EQ(Log().Of(WM_NOTIFY).back().item.iItem, 2);
  EXPECT_EQ(Selected(lv), (std::vector<int>{2}));
}

TEST_F(ListViewTest, CallbackTextComesFromTheParentAndListViewsStackTheirItems) {
  HWND lv = Make(WC_LISTVIEWA, LVS_LIST, 10, 10, 200, 150);
  char name[] = "plain";
  LVITEMA item;
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.pszText = name;
  SendMessageA(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  item.iItem = 1;
  // This value stands for "ask the parent": the control keeps no text for the item and requests it
  // with LVN_GETDISPINFO, here once for the one read below.
  item.pszText = LPSTR_TEXTCALLBACKA;
  item.lParam = 7;
  SendMessageA(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  Log().events.clear();
  EXPECT_EQ(Text(lv, 1, 0), "");  // the test parent leaves the buffer empty
  const std::vector<UINT> codes = Log().Codes(WM_NOTIFY);
  EXPECT_EQ(codes, (std::vector<UINT>{LVN_GETDISPINFOA}));
  const RECT first = ItemRect(lv, 0, LVIR_BOUNDS);
  const RECT second = ItemRect(lv, 1, LVIR_BOUNDS);
  EXPECT_EQ(second.top, first.bottom);
  EXPECT_EQ(first.left, second.left);
  RECT client;
  GetClientRect(lv, &client);
  // In this view an item takes the full client width, as there are no columns to bound it and no
  // header either.
  EXPECT_EQ(first.right, client.right);
  EXPECT_EQ(SendMessageA(lv, LVM_GETHEADER, 0, 0), 0);
}

}  // namespace
}  // namespace listtest
