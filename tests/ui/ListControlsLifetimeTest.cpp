// A parent may destroy a list control from the notification the control is sending: the control's
// code still running after the notification works on live state and its later calls fail quietly.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/TabControl.h"
#include "tests/ui/ListControlsTestSupport.h"

namespace listtest {
namespace {

// Has the parent destroy a control while that control is still inside sending a notification, for
// list boxes, combo boxes, a tab control and a list view. Each case fills a control, arms the
// parent with one notification code, then performs the input that triggers it. Passing means the
// window is gone and the code was logged exactly once. The fixture's input helpers are made public
// because the case lambdas call them from outside the class.
class ListControlsLifetimeTest : public ListControlFixture {
 public:
  using ListControlFixture::Click;
  using ListControlFixture::Key;
  using ListControlFixture::Pump;
};

TEST_F(ListControlsLifetimeTest, ParentDestroysTheControlFromItsNotification) {
  struct Case {
    const char* name;
    const char* className;
    DWORD style;
    UINT destroyOn;
    std::function<void(HWND)> fill;
    std::function<void(ListControlsLifetimeTest&, HWND)> act;
  };
  // The message is captured by value, since the returned function outlives this call.
  const auto addStrings = [](UINT message) {
    return [message](HWND w) {
      for (const char* s : {"one", "two", "three"}) SendMessageA(w, message, 0, reinterpret_cast<LPARAM>(s));
    };
  };
  const auto press = [](int vk) {
    return [vk](ListControlsLifetimeTest& t, HWND w) {
      SetFocus(w);
      t.Pump();
      t.Key(vk);
    };
  };
  const Case cases[] = {
      {"list box, key", kListBoxClass, LBS_NOTIFY, LBN_SELCHANGE, addStrings(LB_ADDSTRING), press(VK_DOWN)},
      {"list box, click", kListBoxClass, LBS_NOTIFY | LBS_EXTENDEDSEL, LBN_SELCHANGE, addStrings(LB_ADDSTRING),
       [](ListControlsLifetimeTest& t, HWND w) { t.Click(w, 10, 5); }},
      {"combo box, pick", kComboBoxClass, CBS_DROPDOWNLIST, CBN_SELENDOK, addStrings(CB_ADDSTRING),
       [](ListControlsLifetimeTest& t, HWND w) {
         SetFocus(w);
         // VK_F1 + 3 is F4, which opens the list; Down then moves in it and Enter picks, which
         // sends CBN_SELENDOK.
         t.Key(VK_F1 + 3);
         t.Key(VK_DOWN);
         t.Key(VK_RETURN);
       }},
      {"combo box, closed arrow", kComboBoxClass, CBS_DROPDOWN, CBN_SELCHANGE, addStrings(CB_ADDSTRING),
       press(VK_DOWN)},
      {"tab control, key", WC_TABCONTROLA, 0, TCN_SELCHANGE,
       [](HWND w) {
         for (const char* s : {"one", "two"}) {
           TCITEMA item;
           item.mask = TCIF_TEXT;
           item.pszText = const_cast<char*>(s);
           // An index past the end appends, so 9 keeps the tabs in the order given. The list view
           // rows below use the same trick.
           SendMessageA(w, TCM_INSERTITEM, 9, reinterpret_cast<LPARAM>(&item));
         }
       },
       press(VK_RIGHT)},
      {"list view, key", WC_LISTVIEWA, LVS_REPORT, LVN_ITEMCHANGED,
       [](HWND w) {
         LVCOLUMNA column;
         column.mask = LVCF_WIDTH;
         column.cx = 100;
         SendMessageA(w, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
         for (const char* s : {"one", "two"}) {
           LVITEMA item;
           item.mask = LVIF_TEXT;
           item.iItem = 9;
           item.pszText = const_cast<char*>(s);
           SendMessageA(w, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
         }
       },
       press(VK_DOWN)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND control = Make(c.className, c.style, 10, 10, 200, 100);
    ASSERT_NE(control, nullptr);
    c.fill(control);
    Log().events.clear();
    // Armed only after filling, so nothing sent while items are added can destroy the control too
    // early.
    Log().destroyOn = c.destroyOn;
    c.act(*this, control);
    Pump();
    EXPECT_FALSE(IsWindow(control));
    const std::vector<UINT> codes =
        Log().Codes(c.destroyOn == LVN_ITEMCHANGED || c.destroyOn == TCN_SELCHANGE ? WM_NOTIFY : WM_COMMAND);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), c.destroyOn), 1);
    // Disarmed so that the next case can create and fill its control undisturbed.
    Log().destroyOn = 0;
  }
}

}  // namespace
}  // namespace listtest
