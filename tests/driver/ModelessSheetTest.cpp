// The driver's settings sheet opened modelessly, as an application asks for it with message 293:
// the sheet stays while the application runs its own message loop; OK and Apply keep the values
// chosen, Cancel takes back what followed, the application's callbacks hear of both.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Input.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/PropertySheet.h"
#include "tests/driver/DriverDialogFixture.h"

namespace modelesstest {
namespace {

using namespace platform;
using namespace platform::ui;
using dlgtest::Control;

constexpr uint32_t kExtendedSettings = 293;
// The ids serve twice: they go into the page templates below and later find the controls through
// GetDlgItem, so template and lookup must keep the same number.
constexpr int kDeskew = 101;
constexpr int kMoreSheet = 102;  // opens a modal sheet of one page
constexpr int kUnits = 103;

// What the application's callbacks saw.
struct Heard {
  int oks = 0;
  int cancels = 0;
  // What OnSheetOk gives back to the driver. A case sets it to -1 to end the sheet although
  // closeOnOk is 0.
  int32_t okAnswer = 0;
  // Read inside the cancel callback itself, so a test can tell whether the values were already
  // taken back when the application was told.
  std::string deskewAtCancel;
};
// Global because the callbacks are plain C functions that receive only the request and cannot
// reach the fixture.
Heard g_Heard;
// Borrowed from the fixture's m_Driver for OnSheetCancel. It is valid only while that driver
// lives, and TearDown clears it.
SDKDriverBaseC* g_Driver = nullptr;

extern "C" int32_t OnSheetOk(SDKModelessDlgRequest*) {
  ++g_Heard.oks;
  return g_Heard.okAnswer;
}
extern "C" int32_t OnSheetCancel(SDKModelessDlgRequest*) {
  ++g_Heard.cancels;
  g_Heard.deskewAtCancel = g_Driver->GetTagByName("OxaDeskew")->GetText(0, 0);
  return 0;
}
// A nonzero answer refuses to let the page go, which blocks OK.
extern "C" int32_t RefusingExit(SDKDriverBaseC*, HWND) { return 1; }

// Each test opens the sheet through Open, drives it with simulated mouse clicks and reads the
// result from the driver's tags. The driver writes the sheet's window into m_Request and clears it
// when the sheet is gone, so m_Request.window is how both the helpers and the tests follow the
// sheet's life.
class ModelessSheet : public dlgtest::DriverDialogFixture<BrskDriverC> {
 protected:
  void SetUp() override {
    DriverDialogFixture::SetUp();
    // The record outlives a test, so counts from the previous one must go before any callback can
    // run.
    g_Heard = Heard{};
    g_Driver = m_Driver.get();
    SDKResetSheetStartPage();
    // The pages the driver names for this sheet, in the module's resources.
    AddPage("TAB_TWAIN_BASIC_SETTING", "Basic,basic_topic",
            {Control("SDKCheckBox", "OxaDeskew,1,Deskew", kDeskew, 10, 10, 80, 12, WS_TABSTOP),
             Control("SDKPushProperties", "SUBPAGE,&More,,Sub sheet", kMoreSheet, 10, 30, 60, 14, WS_TABSTOP)});
    // The page's name is the one written in the text of the kMoreSheet control above; the two must
    // match for the button to find its sheet.
    AddPage("SUBPAGE", "Units",
            {Control("SDKPushButton", "Units,Centimeters,Metric", kUnits, 10, 10, 80, 14, WS_TABSTOP)});
    for (const char* name :
         {"TAB_BRIGHTNESS_SETTING", "TAB_TWAIN_IMAGEPROCESSING_SETTING", "TAB_TWAIN_OTHERS_SETTING"}) {
      AddPage(name, "Page", {Control("STATIC", "Nothing here", 200, 10, 10, 80, 12, 0)});
    }
    // Starting from "0" makes one click on the check box give "1".
    Tag("OxaDeskew")->SetText("0", 0);
    m_Request.onOk = OnSheetOk;
    m_Request.onCancel = OnSheetCancel;
  }
  void TearDown() override {
    // The hook is registered by name, outside the fixture, so the refusing one would otherwise
    // still stand in the next test.
    SDKRegisterNamedHook("TAB_TWAIN_BASIC_SETTING_exit", nullptr);
    // A test that stopped halfway may leave its sheet open. It has to go while the driver still
    // exists, before the base class tears down.
    if (m_Request.window && IsWindow(m_Request.window)) DestroyWindow(m_Request.window);
    g_Driver = nullptr;
    DriverDialogFixture::TearDown();
  }
  void AddPage(const char* name, const char* caption, std::vector<DialogItem> items) {
    DialogTemplate page = dlgtest::Dialog(caption, 200, 80, std::move(items));
    page.style = DWORD(DS_SETFONT) | WS_CHILD | WS_CAPTION;
    AddDialogTemplate(m_Module, name, page);
  }
  // The driver gets the address of m_Request, not a copy, and writes to it again when the sheet
  // closes, so the request must outlive the sheet.
  int32_t Open() {
    return m_Driver->HandleMessage(nullptr, kExtendedSettings, 0, reinterpret_cast<intptr_t>(&m_Request));
  }
  HWND Sheet() const { return m_Request.window; }
  bool SheetShown() const {
    return m_Request.window && IsWindow(m_Request.window) && IsWindowVisible(m_Request.window);
  }
  // The application's loop: the sheet's keys first, everything else dispatched.
  void Pump() {
    MSG msg;
    // PeekMessageA returns false on an empty queue, so Pump comes back to the test where
    // GetMessage would wait.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A nonzero answer means the sheet has already handled the message, and dispatching it again
      // would handle it twice. The window is looked up anew for each message because the one
      // before may have closed the sheet.
      if (Sheet() && IsWindow(Sheet()) &&
          SendMessageA(Sheet(), PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg))) {
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // A person's click at the middle of a window.
  void ClickOn(HWND window) {
    // In a helper this leaves only ClickOn; the calling test goes on with the failure recorded.
    ASSERT_NE(window, nullptr);
    RECT r{};
    GetWindowRect(window, &r);
    const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    InputMouseButton(at, MouseButton::Left, true);
    InputMouseButton(at, MouseButton::Left, false);
    Pump();
  }
  void ClickDeskew() {
    // Only the current page is searched for the check box, so its page, index 0, is brought up
    // first.
    PropSheet_SetCurSel(Sheet(), nullptr, 0);
    ClickOn(GetDlgItem(PropSheet_GetCurrentPageHwnd(Sheet()), kDeskew));
  }
  // OK and Cancel are children of the sheet's frame, not of a page.
  void ClickButton(int id) { ClickOn(GetDlgItem(Sheet(), id)); }
  std::string Deskew() { return Tag("OxaDeskew")->GetText(0, 0); }

  SDKModelessDlgRequest m_Request{};
};

TEST_F(ModelessSheet, OkKeepsTheValuesAndTheSheetStaysUnlessTheRequestClosesIt) {
  struct Case {
    const char* what;
    int32_t closeOnOk;
    int32_t okAnswer;
    bool staysAfterOk;
    const char* deskewAfterOk;
  };
  const Case cases[] = {
      {.what = "the sheet stays", .closeOnOk = 0, .okAnswer = 0, .staysAfterOk = true, .deskewAfterOk = "1"},
      {.what = "close on OK", .closeOnOk = 1, .okAnswer = 0, .staysAfterOk = false, .deskewAfterOk = "1"},
      {.what = "the callback ends it", .closeOnOk = 0, .okAnswer = -1, .staysAfterOk = false, .deskewAfterOk = "1"},
  };
  for (const Case& c : cases) {
    // The case before left "1", from which the click would lead to "0".
    Tag("OxaDeskew")->SetText("0", 0);
    g_Heard = Heard{};
    g_Heard.okAnswer = c.okAnswer;
    m_Request.closeOnOk = c.closeOnOk;
    ASSERT_EQ(Open(), 0) << c.what;
    ASSERT_TRUE(SheetShown()) << c.what << ": the sheet stands when the message returns";
    ClickDeskew();
    EXPECT_EQ(Deskew(), "1") << c.what;
    // OK is pressed on the second page, so the check below can tell a sheet that stays put from
    // one that returns to its first page.
    PropSheet_SetCurSel(Sheet(), nullptr, 1);
    ClickButton(IDOK);
    EXPECT_EQ(g_Heard.oks, 1) << c.what;
    EXPECT_EQ(SheetShown(), c.staysAfterOk) << c.what;
    EXPECT_EQ(Deskew(), c.deskewAfterOk) << c.what;
    if (c.staysAfterOk) {
      EXPECT_EQ(SDKSheetPageTopic(PropSheet_GetCurrentPageHwnd(Sheet())), "TAB_BRIGHTNESS_SETTING")
          << c.what << ": the sheet stays on the page the user is on";
      // The application closes the window itself, which counts neither as OK nor as Cancel: the
      // values stay and no cancel is heard.
      DestroyWindow(Sheet());
      Pump();
    }
    EXPECT_EQ(m_Request.window, nullptr) << c.what;
    EXPECT_EQ(Deskew(), c.deskewAfterOk) << c.what << ": a sheet closed by its application keeps its values";
    EXPECT_EQ(m_Driver->GetControlClassUses(), 0) << c.what;
    EXPECT_EQ(g_Heard.cancels, 0) << c.what;
  }
}

// The value runs 0, click 1, OK, click 0, Cancel 1. Cancel returns to the state of the last OK,
// not to the "0" the sheet was opened with.
TEST_F(ModelessSheet, CancelTakesBackOnlyWhatFollowedTheLastOk) {
  ASSERT_EQ(Open(), 0);
  ClickDeskew();
  ClickButton(IDOK);
  ASSERT_TRUE(SheetShown());
  ClickDeskew();
  EXPECT_EQ(Deskew(), "0");
  ClickButton(IDCANCEL);
  EXPECT_FALSE(SheetShown());
  EXPECT_EQ(m_Request.window, nullptr);
  EXPECT_EQ(g_Heard.oks, 1);
  EXPECT_EQ(g_Heard.cancels, 1);
  EXPECT_EQ(g_Heard.deskewAtCancel, "1") << "the callback sees the values taken back";
  EXPECT_EQ(Deskew(), "1");
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
}

TEST_F(ModelessSheet, APageExitHookThatRefusesKeepsTheSheetUntilShiftOverridesIt) {
  SDKRegisterNamedHook("TAB_TWAIN_BASIC_SETTING_exit", RefusingExit);
  // With this set an accepted OK would close the sheet, so a sheet still shown proves the refusal.
  m_Request.closeOnOk = 1;
  ASSERT_EQ(Open(), 0);
  ClickDeskew();
  ClickButton(IDOK);
  EXPECT_TRUE(SheetShown());
  EXPECT_EQ(g_Heard.oks, 0) << "a refused OK keeps nothing and tells nothing";
  // Shift must be down while the click is handled, and is released afterwards so that it does not
  // affect later input.
  PressKey(VK_SHIFT);
  ClickButton(IDOK);
  ReleaseAllKeys();
  EXPECT_FALSE(SheetShown());
  EXPECT_EQ(g_Heard.oks, 1);
  EXPECT_EQ(Deskew(), "1");
}

TEST_F(ModelessSheet, AnotherSheetOrTheDriversEndClosesTheOpenOneKeepingItsValues) {
  struct Case {
    const char* what;
    std::function<void()> close;
  };
  const Case cases[] = {
      {.what = "a second sheet",
       .close =
           [this] {
             // This request lives only inside the lambda, so its sheet is destroyed before the
             // lambda returns.
             SDKModelessDlgRequest second{};
             ASSERT_EQ(m_Driver->HandleMessage(nullptr, kExtendedSettings, 0, reinterpret_cast<intptr_t>(&second)), 0);
             EXPECT_NE(second.window, nullptr);
             DestroyWindow(second.window);
           }},
      {.what = "the driver's end", .close = [this] { m_Driver->CloseModelessDialog(); }},
  };
  for (const Case& c : cases) {
    Tag("OxaDeskew")->SetText("0", 0);
    ASSERT_EQ(Open(), 0) << c.what;
    ClickDeskew();
    c.close();
    Pump();
    EXPECT_EQ(m_Request.window, nullptr) << c.what;
    EXPECT_EQ(Deskew(), "1") << c.what;
    EXPECT_EQ(m_Driver->GetControlClassUses(), 0) << c.what;
  }
}

TEST_F(ModelessSheet, ASheetOpenedFromItsPageLeavesItOpenAndItsCancelTakesBackBoth) {
  Tag("Units")->SetText("Inches", 0);
  std::string unitsInSub;
  // The script is registered before the click, because the modal sheet runs inside ClickOn and has
  // to be answered before that call returns.
  RegisterDialogScript(
      "Sub sheet",
      DialogScript().Click(kUnits).Call([&](HWND) { unitsInSub = Tag("Units")->GetText(0, 0); }).Click(IDOK));
  ASSERT_EQ(Open(), 0);
  ClickDeskew();
  ClickOn(GetDlgItem(PropSheet_GetCurrentPageHwnd(Sheet()), kMoreSheet));
  EXPECT_EQ(unitsInSub, "Centimeters");
  ASSERT_TRUE(SheetShown()) << "the modal sheet leaves the modeless one open";
  EXPECT_EQ(std::string(Tag("Units")->GetText(0, 0)), "Centimeters");
  // The sub sheet was confirmed with OK, yet the outer Cancel still takes its Units back to
  // "Inches" along with the deskew value.
  ClickButton(IDCANCEL);
  EXPECT_FALSE(SheetShown());
  EXPECT_EQ(std::string(Tag("Units")->GetText(0, 0)), "Inches");
  EXPECT_EQ(Deskew(), "0");
  EXPECT_EQ(m_Driver->GetControlClassUses(), 0);
}

TEST_F(ModelessSheet, TheDriverGoingTakesTheSheetWithIt) {
  ASSERT_EQ(Open(), 0);
  ClickDeskew();
  m_Driver.reset();
  // The request belongs to the test and outlives the driver, so it must not keep the handle of a
  // window that is gone.
  EXPECT_EQ(m_Request.window, nullptr);
}

}  // namespace
}  // namespace modelesstest
