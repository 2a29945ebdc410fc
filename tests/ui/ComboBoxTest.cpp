// The combo box through SendMessage and the input path: the dropped list picked by mouse and by
// keys, cancelled by Escape or a click elsewhere, the closed box's arrows, owner-draw and sizes.

#include "platform/ui/controls/ComboBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/controls/ListBox.h"
#include "tests/ui/ListControlsTestSupport.h"

namespace listtest {
namespace {

// Function key codes run in sequence, so VK_F1 + 3 is the code of F4.
inline constexpr int kF4 = VK_F1 + 3;

// A test builds its combo under m_Parent, drives it by message or by input, then compares the
// WM_COMMAND codes in Log() in their exact order. The log is cleared between steps so that one
// expectation covers one gesture, which matters when adding a step in the middle of a test.
class ComboBoxTest : public ListControlFixture {
 protected:
  // The default items keep their order unless CBS_SORT is given: red 0, green 1, blue 2, black 3.
  // The log is cleared last, after the pump, so nothing that creation or filling sends counts in a
  // test's expectations.
  HWND MakeCombo(DWORD style, std::initializer_list<const char*> items = {"red", "green", "blue", "black"}) {
    HWND combo = Make(kComboBoxClass, style, 20, 20, 160, 150);
    for (const char* s : items) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    Pump();
    Log().events.clear();
    return combo;
  }
  // The list is a window of its own, reached through COMBOBOXINFO. The check is an EXPECT because
  // gtest's fatal ASSERT macros need a function that returns void.
  static HWND ListOf(HWND combo) {
    COMBOBOXINFO info;
    EXPECT_TRUE(GetComboBoxInfo(combo, &info));
    return info.hwndList;
  }
  // Asks the box itself, so the same helper reads the selected item of a drop-down list and the
  // edit's text in the styles that have an edit.
  static std::string Text(HWND combo) {
    char text[64] = {};
    SendMessageA(combo, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
    return text;
  }
  // A click on item `index` of the dropped list, at its screen position.
  void ClickListItem(HWND combo, int index) {
    HWND list = ListOf(combo);
    RECT r;
    // The rectangle comes in the list's client coordinates, while ClickScreen takes a screen
    // point, hence the conversion. Aiming at the middle keeps clear of the rows' edges: a row from
    // 36 to 54 is clicked at 45.
    SendMessageA(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    ClickScreen(p);
  }
};

TEST_F(ComboBoxTest, DropDownListPickedByMouse) {
  HWND combo = MakeCombo(CBS_DROPDOWNLIST);
  Click(combo, 20, 8);
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE_);
  EXPECT_TRUE(IsWindowVisible(ListOf(combo)));
  // The click first moves the focus to the box and then opens the list, so CBN_SETFOCUS comes
  // first.
  EXPECT_EQ(Log().Codes(WM_COMMAND), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN}));
  // The list lies just below the box, above every window.
  RECT box, list;
  GetWindowRect(combo, &box);
  GetWindowRect(ListOf(combo), &list);
  // A RECT's bottom is exclusive, so equality means that the list touches the box with neither a
  // gap nor an overlap.
  EXPECT_EQ(list.top, box.bottom);
  EXPECT_EQ(list.left, box.left);
  Log().events.clear();
  ClickListItem(combo, 2);
  // The change of selection is told last, after the list has closed.
  EXPECT_EQ(Log().Codes(WM_COMMAND), (std::vector<UINT>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE_);
  EXPECT_FALSE(IsWindowVisible(ListOf(combo)));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Text(combo), "blue");
  // The click landed in the list window, yet the parent must see the combo's handle and id as the
  // sender.
  for (const Event& e : Log().Of(WM_COMMAND)) {
    EXPECT_EQ(e.from, combo);
    EXPECT_EQ(e.id, 100);
  }
}

// One run of keys on a fresh box that starts with item 1 selected. The codes are the complete
// sequence expected, and the selection is the index left at the end.
struct KeyCase {
  const char* name;
  std::vector<std::pair<int, int>> keys;  // key, held modifier (0: none)
  std::vector<UINT> codes;
  int selection;
};

TEST_F(ComboBoxTest, DropDownListByKeys) {
  // Traced from item 1. F4 opens, two Downs move 1 to 2 to 3 and Enter accepts 3 with a single
  // CBN_SELCHANGE, as moving inside the open list sends none. Escape throws away the move to 2.
  // The second F4 accepts an unmoved selection, so CBN_SELENDOK comes without CBN_SELCHANGE. On
  // the closed box the arrows go 2, 3, 2 and report each step. Typing B searches on from the
  // current item regardless of case: blue at 2, then black at 3.
  const KeyCase cases[] = {
      {"F4, Down twice, Enter", {{kF4, 0}, {VK_DOWN, 0}, {VK_DOWN, 0}, {VK_RETURN, 0}},
       {CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}, 3},
      {"Alt+Down, Down, Escape", {{VK_DOWN, VK_MENU}, {VK_DOWN, 0}, {VK_ESCAPE, 0}},
       {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}, 1},
      {"F4, F4 keeps the selection", {{kF4, 0}, {kF4, 0}}, {CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}, 1},
      {"closed arrows", {{VK_DOWN, 0}, {VK_DOWN, 0}, {VK_UP, 0}}, {CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}, 2},
      {"typing finds", {{'B', 0}, {'B', 0}}, {CBN_SELCHANGE, CBN_SELCHANGE}, 3},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND combo = MakeCombo(CBS_DROPDOWNLIST);
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    // Keys go to the focused window. Taking the focus also notifies the parent, which is why the
    // log is cleared after this and not before.
    SetFocus(combo);
    Pump();
    Log().events.clear();
    for (const auto& [vk, held] : c.keys) {
      if (held != 0) {
        Key(vk, {held});
      } else {
        Key(vk);
      }
    }
    EXPECT_EQ(Log().Codes(WM_COMMAND), c.codes);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), c.selection);
    EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE_);
    // The next case creates its box at the same place, so this one has to be gone first.
    DestroyWindow(combo);
    Pump();
  }
}

TEST_F(ComboBoxTest, ClickElsewhereClosesTheListUnpicked) {
  HWND combo = MakeCombo(CBS_DROPDOWNLIST);
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  Click(combo, 20, 8);
  // Moves the highlight in the open list from 0 to 1. Without this the final check for 0 could not
  // tell a cancel from an accept.
  Key(VK_DOWN);
  Log().events.clear();
  // The point is well clear of the box, which starts at 20, 20 and is 160 wide and 150 high with
  // its list.
  Click(m_Parent, 500, 300);
  EXPECT_EQ(Log().Codes(WM_COMMAND), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE_);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
  // A capture left behind by the closed list would keep drawing later mouse input to it.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ComboBoxTest, WantsArrowsAndCharsAndEnterOnlyWhileDropped) {
  HWND combo = MakeCombo(CBS_DROPDOWNLIST);
  MSG enter;
  enter.message = WM_KEYDOWN;
  enter.wParam = VK_RETURN;
  // The lParam carries the key in question. While closed, the box leaves Enter to the dialog and
  // its default button; while dropped, it claims the key with DLGC_WANTMESSAGE so that Enter can
  // accept the item.
  EXPECT_EQ(SendMessageA(combo, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)),
            DLGC_WANTARROWS | DLGC_WANTCHARS);
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE_, 0);
  EXPECT_EQ(SendMessageA(combo, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)),
            DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTMESSAGE);
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE_, 0);
  // Closing by message counts as a cancel, not as an accept.
  EXPECT_EQ(Log().Codes(WM_COMMAND), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(ComboBoxTest, BoxIsOneFieldHighAndTheCreatedHeightGoesToTheList) {
  HWND combo = MakeCombo(CBS_DROPDOWNLIST | CBS_SORT, {"pear", "Apple", "fig"});
  RECT window;
  GetWindowRect(combo, &window);
  const LRESULT field = SendMessageA(combo, CB_GETITEMHEIGHT, WPARAM(-1), 0);
  // The created height of 150 does not apply to the closed box, which is the selection field plus
  // 6 pixels.
  EXPECT_EQ(window.bottom - window.top, field + 6);
  RECT dropped;
  SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.top, window.top);
  // The dropped rectangle covers box and list together, so the 150 is measured from the top of the
  // box.
  EXPECT_EQ(dropped.bottom - dropped.top, 150);
  EXPECT_EQ(SendMessageA(combo, CB_SETDROPPEDWIDTH, 300, 0), 300);
  char text[16] = {};
  // Sorting gives Apple 0, fig 1, pear 2, and the indexes below depend on that. The result is the
  // length without the terminator.
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_STREQ(text, "Apple");
  // A start of -1 searches from the first item. The exact search ignores case but needs the whole
  // string; CB_SELECTSTRING below accepts the prefix "pe" and also selects what it finds.
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("FIG")), 1);
  EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("pe")), 2);
  EXPECT_EQ(Text(combo), "pear");
  // With no edit to write into, setting the text selects the item that matches it, here moving
  // from 2 to 0.
  EXPECT_EQ(SendMessageA(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("apple")), TRUE_);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, 2)), CB_ERR);  // no edit to select in
  // None of the changes made by message above notifies the parent.
  EXPECT_TRUE(Log().Codes(WM_COMMAND).empty());
}

TEST_F(ComboBoxTest, OwnerDrawnBoxMeasuresAndDrawsAsComboBox) {
  // Must be set before the box is created, because WM_MEASUREITEM is sent during creation.
  Log().measureHeight = 18;
  HWND combo = Make(kComboBoxClass, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 20, 20, 160, 150);
  std::vector<UINT> measured;
  for (const Event& e : Log().Of(WM_MEASUREITEM)) {
    EXPECT_EQ(e.measure.CtlType, UINT(ODT_COMBOBOX));
    EXPECT_EQ(e.measure.CtlID, 100u);
    measured.push_back(e.measure.itemID);
  }
  // The id -1 stands for the selection field and 0 for the list's rows. With a fixed height one
  // question serves all rows, and it is asked before the box holds any item.
  EXPECT_EQ(measured, (std::vector<UINT>{UINT(-1), 0}));
  EXPECT_EQ(SendMessageA(combo, CB_GETITEMHEIGHT, WPARAM(-1), 0), 18);
  EXPECT_EQ(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0), 18);
  for (const char* s : {"one", "two", "three"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  Pump();
  Log().events.clear();
  InvalidateRect(combo, nullptr, TRUE_);
  // Paints at once, so the WM_DRAWITEM is in the log before the next line reads it.
  UpdateWindow(combo);
  std::vector<Event> drawn = Log().Of(WM_DRAWITEM);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].draw.CtlType, UINT(ODT_COMBOBOX));
  EXPECT_EQ(drawn[0].draw.itemID, 1u);
  // This flag is how an owner-draw parent tells the selection field from a row of the list.
  EXPECT_NE(drawn[0].draw.itemState & ODS_COMBOBOXEDIT, 0u);
  EXPECT_EQ(drawn[0].draw.hwndItem, combo);
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE_, 0);
  Log().events.clear();
  UpdateWindow(ListOf(combo));
  drawn = Log().Of(WM_DRAWITEM);
  ASSERT_EQ(drawn.size(), 3u);
  // Rows are painted in the list window but announced under the combo's handle and id. Their tops
  // are 0, 18 and 36, and row 1 alone is drawn as selected.
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i].draw.CtlType, UINT(ODT_COMBOBOX));
    EXPECT_EQ(drawn[i].draw.CtlID, 100u);
    EXPECT_EQ(drawn[i].draw.hwndItem, combo);
    EXPECT_EQ(drawn[i].draw.itemID, UINT(i));
    EXPECT_EQ(drawn[i].draw.rcItem.top, LONG(18 * i));
    EXPECT_EQ((drawn[i].draw.itemState & ODS_SELECTED) != 0, i == 1);
  }
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE_, 0);
}

TEST_F(ComboBoxTest, FocusedDropDownListShowsItsSelectionInTheHighlightColour) {
  HWND combo = MakeCombo(CBS_DROPDOWNLIST);
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(PixelAt(combo, 10, 5), GetSysColor(COLOR_WINDOW));
  SetFocus(combo);
  Pump();
  // The sample at x 60 lies to the right of a text as short as "red", so it reads the background
  // and not a letter.
  EXPECT_EQ(PixelAt(combo, 60, 6), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(ComboBoxTest, DropDownEditFollowsTheSelectionAndReportsTyping) {
  // Creating a window of an unregistered class fails, so a null probe tells that there is no edit
  // to test with.
  HWND probe = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, m_Parent, nullptr, nullptr, nullptr);
  if (probe == nullptr) GTEST_SKIP() << "no EDIT class in this build";
  DestroyWindow(probe);
  HWND combo = MakeCombo(CBS_DROPDOWN);
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  ASSERT_NE(info.hwndItem, combo);
  SendMessageA(combo, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(Text(combo), "blue");
  EXPECT_TRUE(Log().Codes(WM_COMMAND).empty());
  SetFocus(combo);
  Pump();
  // The box passes the focus on to its edit, so the keys below arrive there and still move the
  // box's selection from 2 to 3.
  EXPECT_EQ(GetFocus(), info.hwndItem);
  Log().events.clear();
  Key(VK_DOWN);
  EXPECT_EQ(Text(combo), "black");
  EXPECT_EQ(Log().Codes(WM_COMMAND), (std::vector<UINT>{CBN_SELCHANGE}));
  Log().events.clear();
  // 0 to -1 selects the whole text, so the typed "x" replaces "black" instead of being added to
  // it.
  SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  InputText("x");
  Pump();
  const std::vector<UINT> codes = Log().Codes(WM_COMMAND);
  EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_EDITCHANGE), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_EDITUPDATE), codes.end());
  EXPECT_EQ(Text(combo), "x");
  // Typing leaves the box without a current item.
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  // The edit's limit and selection through the box.
  EXPECT_EQ(SendMessageA(combo, CB_LIMITTEXT, 3, 0), TRUE_);
  // The limit is 3 and "x" is already there, so "y" and "z" fit and "w" is refused.
  InputText("yzw");
  Pump();
  EXPECT_EQ(Text(combo), "xyz");
  EXPECT_EQ(SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(1, 2)), TRUE_);
  DWORD start = 0, end = 0;
  // The range comes back both through the two pointers and packed into the result.
  const LRESULT both =
      SendMessageA(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 2u);
  EXPECT_EQ(both, MAKELRESULT(1, 2));
}

TEST_F(ComboBoxTest, SimpleBoxShowsItsListBelowTheEdit) {
  HWND combo = MakeCombo(CBS_SIMPLE);
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  ASSERT_NE(info.hwndItem, combo);
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  // In this style the list is a child of the box and stays visible.
  EXPECT_EQ(GetParent(info.hwndList), combo);
  RECT edit, list;
  GetWindowRect(info.hwndItem, &edit);
  GetWindowRect(info.hwndList, &list);
  EXPECT_GT(list.top, edit.bottom - 1);
  RECT item;
  SendMessageA(info.hwndList, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  // The item's rectangle is in the list's client coordinates, as Click needs with the list's
  // handle. The edit must still have the focus afterwards.
  Click(info.hwndList, 10, (item.top + item.bottom) / 2);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Text(combo), "green");
  EXPECT_EQ(GetFocus(), info.hwndItem);
  const std::vector<UINT> codes = Log().Codes(WM_COMMAND);
  EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_SELCHANGE), codes.end());
  Log().events.clear();
  DoubleClick(info.hwndList, 10, (item.top + item.bottom) / 2);
  EXPECT_EQ(Log().Codes(WM_COMMAND).back(), CBN_DBLCLK);
  // The message is accepted although it changes nothing.
  EXPECT_EQ(SendMessageA(combo, CB_SHOWDROPDOWN, TRUE_, 0), TRUE_);
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE_);  // nothing to drop
}

}  // namespace
}  // namespace listtest
