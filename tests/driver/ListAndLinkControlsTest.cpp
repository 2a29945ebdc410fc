// The list box, the check list, the hot link, the static push function and the custom colour over
// the model driver's tags, worked by headless scripts through the real input path. No dialog of the
// driver uses them; the test dialogs bind them to the catalogue's tags and to test tags of the
// kinds the controls are made for.
#include <string>
#include <vector>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKHotLinkC.h"
#include "framework/dialogs/SDKListBoxC.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/controls/ListView.h"
#include "tests/driver/DriverDialogFixture.h"
#include "tests/driver/ControlTestDriver.h"

namespace listtest {

using namespace platform;
using namespace platform::ui;
using dlgtest::Control;

constexpr int kFirst = 101;
constexpr int kOther = 102;
constexpr DWORD kTab = WS_TABSTOP;

// Drives the controls inside dialogs: a test adds a dialog, runs a script against it and compares
// tags and windows. The helpers below read the inner platform window, found through Inner, or the
// control object behind a dialog id.
class ListControls : public dlgtest::DriverDialogFixture<dlgtest::ControlsDriver> {
 protected:
  std::string Text(const char* name) { return Tag(name)->GetText(0, 0); }
  static std::vector<std::string> ListItems(HWND list) {
    std::vector<std::string> items;
    const auto count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int k = 0; k < count; ++k) {
      char text[64] = {};
      SendMessageA(list, LB_GETTEXT, WPARAM(k), reinterpret_cast<LPARAM>(text));
      items.emplace_back(text);
    }
    return items;
  }
  static SDKCheckListC* CheckListIn(HWND dialog, int id) {
    // The cast yields null when the id belongs to another kind of control, so the ids passed here
    // must belong to a check list.
    return dynamic_cast<SDKCheckListC*>(SDKControlOf(GetDlgItem(dialog, id)));
  }
  static std::vector<std::string> CheckItems(HWND dialog, int id) {
    std::vector<std::string> names;
    for (const SDKCheckListC::Item* item : CheckListIn(dialog, id)->Items()) names.push_back(item->text);
    return names;
  }
  // A point of check-list item k in the dialog: on its check box, or on its text.
  static POINT ItemPoint(HWND dialog, int id, int k, bool onCheck) {
    HWND list = Inner(dialog, id);
    RECT r{};
    // LVM_GETITEMRECT reads the wanted part of the item from left before it overwrites the
    // rectangle.
    r.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, WPARAM(k), reinterpret_cast<LPARAM>(&r));
    // 6 units in from the left lands on the check box, 40 on the text; the middle of the height
    // keeps clear of the neighbouring items.
    POINT p{onCheck ? r.left + 6 : r.left + 40, (r.top + r.bottom) / 2};
    // The rectangle is in list coordinates, while ClickAtDialog expects the dialog's.
    MapWindowPoints(list, dialog, &p, 1);
    return p;
  }
  // A left click at a point of the dialog's client area, through the input path.
  static void ClickAtDialog(HWND dialog, POINT p) {
    // The input path takes screen points, hence the conversion; press and release come at one
    // point, so no drag arises.
    ClientToScreen(dialog, &p);
    InputMouseButton(p, MouseButton::Left, true);
    InputMouseButton(p, MouseButton::Left, false);
  }
  static int Selected(HWND dialog, int id) {
    // Starting from -1 searches from the first item; the answer is -1 when nothing is selected.
    return static_cast<int>(SendMessageA(Inner(dialog, id), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  }
};

// ---- List box ----

TEST_F(ListControls, ListBoxFiltersKeepTheEndsAndNeverPassAZero) {
  struct Case {
    const char* text;
    std::vector<std::string> listed;
  };
  // A suffix %n keeps the choices that are multiples of n, and a prefix %n% those that divide n:
  // 5, 10, 20 and 40 go into 40. The first and last choice stay regardless, as 50 does under %100,
  // and n = 0 leaves just those two.
  const Case cases[] = {
      {.text = "TestDpi%100", .listed = {"50", "100", "200", "300", "400", "500", "600"}},
      {.text = "TestDpi", .listed = {"50", "100", "150", "200", "250", "300", "350", "400", "450", "500", "550", "600"}},
      {.text = "%40%TestLevel", .listed = {"-5", "5", "10", "20", "40", "45"}},
      {.text = "TestLevel%0", .listed = {"-5", "45"}},
      {.text = "%0%TestLevel", .listed = {"-5", "45"}},
  };
  for (const Case& c : cases) {
    const std::string name = "LISTFILTER" + std::to_string(&c - cases);
    AddDialog(name, {Control("SDKListBox", c.text, kFirst, 10, 10, 80, 80, kTab)});
    std::vector<std::string> listed;
    // The items are read while the dialog is up, because its windows are gone once OK has closed
    // it.
    Run(name, DialogScript().Call([&](HWND d) { listed = ListItems(Inner(d, kFirst)); }).Click(IDOK));
    EXPECT_EQ(listed, c.listed) << c.text;
  }
}

TEST_F(ListControls, ListBoxSelectionSetsTheTagAndNewChoicesOfTheSameCountRebuildIt) {
  AddDialog("LISTSELECT", {Control("SDKListBox", "TestDpi", kFirst, 10, 10, 80, 80, kTab)});
  std::vector<std::string> rebuilt;
  std::string picked;
  // Home picks 50, then two steps down pass 100 and reach 150, each move going through the
  // keyboard path.
  Run("LISTSELECT", DialogScript()
                        .Call([](HWND d) { SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Inner(d, kFirst)), 1); })
                        .Key(VK_HOME)
                        .Key(VK_DOWN)
                        .Key(VK_DOWN)
                        .Call([&](HWND) { picked = Text("TestDpi"); })
                        .Call([this, &rebuilt](HWND d) {
                          // From 50 to 600 and from 100 to 650 in steps of 50 are both twelve
                          // choices, so comparing counts alone would miss the change.
                          m_Driver->m_Dpi.m_Choices = tagtest::LongChoices::Range(100, 650, 50, 100);
                          m_Driver->UpdateDialogs(1);
                          rebuilt = ListItems(Inner(d, kFirst));
                        })
                        .Click(IDOK));
  EXPECT_EQ(picked, "150");
  ASSERT_EQ(rebuilt.size(), 12u);
  EXPECT_EQ(rebuilt.front(), "100");
  EXPECT_EQ(rebuilt.back(), "650");
}

int g_DoubleClicks = 0;
// Counts a call only when a window comes with it, so the test also proves that a handle was
// passed.
extern "C" int32_t ListDoubleClicked(SDKDriverBaseC*, HWND window) {
  if (window) ++g_DoubleClicks;
  return 0;
}

TEST_F(ListControls, ADoubleClickCallsTheNamedFunction) {
  // Registered under the stdcall-decorated form, an underscore in front and @8 for eight argument
  // bytes, while the dialog text uses the plain name; the lookup has to bridge the two.
  SDKRegisterNamedHook("_ListDoubleClicked@8", ListDoubleClicked);
  AddDialog("LISTDOUBLE", {Control("SDKListBox", "TestDpi,ListDoubleClicked", kFirst, 10, 10, 80, 80, kTab),
                           Control("SDKListBox", "TestDpi,NoSuchFunction", kOther, 100, 10, 80, 80, kTab)});
  g_DoubleClicks = 0;
  Run("LISTDOUBLE", DialogScript().DoubleClick(kFirst).DoubleClick(kOther).Click(IDOK));
  SDKRegisterNamedHook("_ListDoubleClicked@8", nullptr);
  // One call comes from the first list; the unknown name of the second makes its double click call
  // nothing.
  EXPECT_EQ(g_DoubleClicks, 1);
}

// ---- Check list ----

TEST_F(ListControls, CheckListShowsTheNamedVisibleTagsWithTheirChecks) {
  Tag("OxaDeskew")->SetLong(0, 1);
  AddDialog("CHECKLIST", {Control("SDKCheckList", "TestOptions", kFirst, 10, 10, 120, 60, kTab)});
  Run("CHECKLIST", DialogScript()
                       .Call([](HWND d) {
                         // The order matters: the later tests address these items by index 0, 1
                         // and 2.
                         const std::vector<std::string> names = {"OxaDeskew", "TestSingle", "TestOff"};
                         EXPECT_EQ(CheckItems(d, kFirst), names);
                         SDKCheckListC* list = CheckListIn(d, kFirst);
                         EXPECT_NE(list->StateImages(), nullptr) << "the runtime's check pictures";
                         const auto items = list->Items();
                         EXPECT_EQ(SDKCheckListC::CheckImage(items[0]->tag), 1) << "available, checked";
                         EXPECT_EQ(SDKCheckListC::CheckImage(items[1]->tag), 5) << "one choice: fixed, checked";
                         EXPECT_EQ(SDKCheckListC::CheckImage(items[2]->tag), 2) << "unavailable";
                         EXPECT_EQ(Selected(d, kFirst), 0) << "the bound tag's item";
                       })
                       .Click(IDOK));
}

TEST_F(ListControls, CheckBoxesToggleOnlyAvailableTagsOfSeveralChoices) {
  Tag("OxaDeskew")->SetLong(0, 0);
  AddDialog("CHECKTOGGLE", {Control("SDKCheckList", "TestOptions", kFirst, 10, 10, 120, 60, kTab)});
  std::vector<std::string> seen;
  Run("CHECKTOGGLE", kSDKDialogKeepsTags,
      DialogScript()
          .Call([&](HWND d) { ClickAtDialog(d, ItemPoint(d, kFirst, 0, true)); })
          .Call([&](HWND) { seen.push_back(Text("OxaDeskew")); })
          .Call([&](HWND d) { ClickAtDialog(d, ItemPoint(d, kFirst, 1, true)); })
          .Call([&](HWND) { seen.push_back(Text("TestSingle")); })
          .Call([&](HWND d) { ClickAtDialog(d, ItemPoint(d, kFirst, 2, true)); })
          .Call([&](HWND) { seen.push_back(Text("TestOff")); })
          .Call([](HWND d) { SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Inner(d, kFirst)), 1); })
          .Key(VK_SPACE)
          .Call([&](HWND) { seen.push_back(Text("OxaDeskew")); })
          .Click(IDOK));
  // Only the first tag flips, 0 to 1. TestSingle stays at its one choice and TestOff is
  // unavailable. Space then takes OxaDeskew back to 0, so the clicks on the other boxes did not
  // move the keyboard to another item.
  const std::vector<std::string> expected = {"1", "1", "0", "0"};
  EXPECT_EQ(seen, expected);
}

// Clicking the text, not the check box, is what selects. The unavailable item must leave both the
// tag and the highlighted row at TestSingle, index 1.
TEST_F(ListControls, SelectingAnItemSetsTheBoundTagAndAnUnavailableOneSnapsBack) {
  AddDialog("CHECKSELECT", {Control("SDKCheckList", "TestOptions", kFirst, 10, 10, 120, 60, kTab)});
  std::string afterSingle, afterOff;
  // -1 is also the answer for no selection, so the expected 1 can only come from the script.
  int selectedAfterOff = -1;
  Run("CHECKSELECT", kSDKDialogKeepsTags,
      DialogScript()
          .Call([&](HWND d) { ClickAtDialog(d, ItemPoint(d, kFirst, 1, false)); })
          .Call([&](HWND) { afterSingle = Text("TestOptions"); })
          .Call([&](HWND d) { ClickAtDialog(d, ItemPoint(d, kFirst, 2, false)); })
          .Call([&](HWND d) {
            afterOff = Text("TestOptions");
            selectedAfterOff = Selected(d, kFirst);
          })
          .Click(IDOK));
  EXPECT_EQ(afterSingle, "TestSingle");
  EXPECT_EQ(afterOff, "TestSingle");
  EXPECT_EQ(selectedAfterOff, 1);
}

TEST_F(ListControls, TypingInAnEditIsStoredBeforeACheckListItemIsTaken) {
  AddDialog("CHECKTYPED", {Control("SDKEdit", "XResolution", kOther, 10, 80, 80, 12, kTab),
                           Control("SDKCheckList", "TestOptions", kFirst, 10, 10, 120, 60, kTab)});
  std::string resolution;
  // The edit still has the focus and its typed text when the mouse goes down on the list, so
  // taking the item must first store the 300.
  Run("CHECKTYPED", kSDKDialogKeepsTags,
      DialogScript()
          .Call([](HWND d) { SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Inner(d, kOther)), 1); })
          .Type("300")
          .Call([&](HWND d) { ClickAtDialog(d, ItemPoint(d, kFirst, 1, false)); })
          .Call([&](HWND) { resolution = Text("XResolution"); })
          .Click(IDOK));
  EXPECT_EQ(resolution, "300");
  EXPECT_EQ(Text("TestOptions"), "TestSingle");
}

// ---- Hot link, static push function, custom colour ----

TEST_F(ListControls, AHotLinkOpensItsTargetOncePerClickThroughTheLauncherOnly) {
  // The text splits into tag and target at the comma; the target keeps its question mark and space
  // all the way to the launcher.
  AddDialog("HOTLINK", {Control("SDKHotLink", "TestLink,https://tarvo.example/support?q=a b", kFirst, 10, 10, 120, 12, 0),
                        Control("SDKHotLink", "TestLink,javascript:alert(1)", kOther, 10, 30, 120, 12, 0)});
  std::string shown, refreshed;
  Run("HOTLINK", DialogScript()
                     .Click(kFirst)
                     .Wait(1000)  // a click, not a double click
                     .Click(kFirst)
                     .Click(kOther)
                     .Call([&](HWND d) {
                       // The caption is the tag's text, not the address, and follows the tag after
                       // UpdateDialogs.
                       shown = GetWindowTextString(Inner(d, kFirst));
                       Tag("TestLink")->SetAscii("Tarvo service");
                       m_Driver->UpdateDialogs(1);
                       refreshed = GetWindowTextString(Inner(d, kFirst));
                     })
                     .Click(IDOK));
  EXPECT_EQ(shown, "Tarvo support");
  EXPECT_EQ(refreshed, "Tarvo service");
  int opened = 0, refused = 0;
  // Whole lines are compared, so a shortened or escaped target would not count. The refused line
  // shows the script target reaching the launcher and being turned down there.
  for (const std::string& line : Trace()) {
    if (line == "ShellExecute open [https://tarvo.example/support?q=a b] -> not shown") ++opened;
    if (line == "ShellExecute open [javascript:alert(1)] -> refused") ++refused;
  }
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(refused, 1);
}

int g_PushCalls = 0;
extern "C" int32_t StaticPushed(SDKDriverBaseC*, HWND window) {
  if (window) ++g_PushCalls;
  return 0;
}

TEST_F(ListControls, AStaticPushFunctionCallsItsFunctionAndWithoutATagStaysEnabled) {
  SDKRegisterNamedHook("StaticPushed", StaticPushed);
  // The text holds function, label and an optional tag: the first control has no tag to ask and
  // stays enabled, the second follows TestOff.
  AddDialog("STATICPUSH", {Control("SDKStaticPushFunc", "StaticPushed,&Run it", kFirst, 10, 10, 80, 12, kTab),
                           Control("SDKStaticPushFunc", "StaticPushed,Deskew,TestOff", kOther, 10, 30, 80, 12, kTab)});
  g_PushCalls = 0;
  bool enabled = false, lockedByTag = true;
  std::string label;
  Run("STATICPUSH", DialogScript()
                        .Click(kFirst)
                        .Call([&](HWND d) {
                          enabled = IsWindowEnabled(GetDlgItem(d, kFirst)) != FALSE_;
                          lockedByTag = IsWindowEnabled(GetDlgItem(d, kOther)) == FALSE_;
                          label = GetWindowTextString(Inner(d, kFirst));
                        })
                        .Call([](HWND d) { SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, kFirst)), 1); })
                        .Key(VK_RETURN)
                        .Call([](HWND d) { EXPECT_TRUE(IsWindowVisible(d)) << "Enter ran the function, not OK"; })
                        .Click(IDOK));
  SDKRegisterNamedHook("StaticPushed", nullptr);
  // One call from the click, one from Enter.
  EXPECT_EQ(g_PushCalls, 2);
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(lockedByTag) << "an unavailable tag disables it";
  EXPECT_EQ(label, "&Run it");
}

TEST_F(ListControls, ACustomColourShowsTheTagsColourAndStoresTheChosenOne) {
  Tag("TestColour")->SetLong(0, 2);
  // COLORREF is laid out as 0x00BBGGRR, so 0x00FF00 is green and 0x0000FF is red, which reads as
  // 255 when stored in the tag.
  EXPECT_EQ(SDKCustomColorC::ColorOf(2), 0x00FF00u);
  AddDialog("COLOUR", {Control("SDKCustomColor", "TestColour", kFirst, 10, 10, 30, 20, kTab)});
  std::vector<COLORREF> initial;
  // Called for a colour dialog that has no queued answer, it notes the colour the dialog opens
  // with; the filled inner optional is the user's choice.
  SetColorDialogScript([&](const CHOOSECOLORA& choose) -> std::optional<std::optional<COLORREF>> {
    initial.push_back(choose.rgbResult);
    return std::optional<COLORREF>(initial.size() == 1 ? COLORREF(0x0000FF) : COLORREF(0x123456));
  });
  std::vector<int32_t> values;
  // Click, Space, click: three openings. The last takes the queued empty answer, which stands for
  // Cancel, and so adds nothing to initial and keeps 0x123456.
  Run("COLOUR", kSDKDialogKeepsTags,
      DialogScript()
          .Click(kFirst)
          .Call([&](HWND) { values.push_back(Tag("TestColour")->GetLong(0)); })
          .Key(VK_SPACE)
          .Call([&](HWND) { values.push_back(Tag("TestColour")->GetLong(0)); })
          .Call([&](HWND) { QueueColorDialogAnswer(std::nullopt); })
          .Click(kFirst)
          .Call([&](HWND) { values.push_back(Tag("TestColour")->GetLong(0)); })
          .Click(IDOK));
  // The script holds a reference to initial, so it must be gone before this function returns.
  ResetColorDialogScript();
  const std::vector<COLORREF> expectedInitial = {0x00FF00, 0x0000FF};
  EXPECT_EQ(initial, expectedInitial) << "green from value 2; then the red stored as 255";
  const std::vector<int32_t> expected = {255, 0x123456, 0x123456};
  EXPECT_EQ(values, expected) << "a cancelled dialog changes nothing";
  EXPECT_EQ(SDKCustomColorC::ColorOf(255), 0x0000FFu) << "255 shows red as value 1 does";
}

}  // namespace listtest
