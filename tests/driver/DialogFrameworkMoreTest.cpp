// The dialog framework with the model driver as it ships: the timer's poll runs the driver's own
// panel read, and a combo box follows its font.
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "driver/core/DriverMembersC.h"
#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKControls.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/gdi/Gdi.h"
#include "tests/support/TestSysroot.h"
#include "tests/driver/DriverDialogFixture.h"
#include "tests/ui/DialogTestSupport.h"

namespace dialogmore {

using namespace platform;
using namespace platform::ui;
using dlgtest::Control;

constexpr int kFirst = 101;
constexpr int kOther = 102;
constexpr DWORD kTab = WS_TABSTOP;

// The model driver, noting on which thread the driver believed its panel read ran.
class WatchedDriver : public BrskDriverC {
 public:
  void ScanReadPanel() override {
    m_ReadAsWorkingThread.push_back(GetScanThreadId() == std::this_thread::get_id());
    BrskDriverC::ScanReadPanel();
  }
  std::vector<bool> m_ReadAsWorkingThread;
};

class DialogFrameworkMore : public dlgtest::DriverDialogFixture<WatchedDriver> {
 protected:
  // What the panel library's settings change leaves behind in the driver.
  void PanelAppliesAChange() { m_Driver->Members()->m_Panel.m_PanelChanged.store(true); }
};

// ---- Timer ----

TEST_F(DialogFrameworkMore, TheTimerRefreshesTheDialogOnlyAfterThePanelChangedSomething) {
  AddDialog("PANELPOLL", {Control("SDKTimer", "1000", kFirst, 0, 0, 1, 1, 0),
                          Control("SDKStatic", "Units", kOther, 10, 10, 180, 8, 0)});
  std::vector<std::string> shown;
  const auto note = [&](HWND d) { shown.push_back(GetWindowTextString(Inner(d, kOther))); };
  Run("PANELPOLL", DialogScript()
                       .Call(note)
                       // A value that changes without telling the dialogs: only a refresh shows it.
                       .Call([this](HWND) { Tag("Units")->SetText("Pixels", 0); })
                       .Wait(1000).Call(note)  // a poll that found nothing new
                       .Wait(1000).Call(note)
                       .Call([this](HWND) { PanelAppliesAChange(); })
                       .Wait(1000).Call(note)  // the poll after the panel's change refreshes
                       .Call([this](HWND) { Tag("Units")->SetText("Inches", 0); })
                       .Wait(1000).Call(note)  // and takes the change: the next one does not
                       .Click(IDCANCEL));
  EXPECT_EQ(shown, (std::vector<std::string>{"Inches", "Inches", "Inches", "Pixels", "Pixels"}));
  EXPECT_FALSE(m_Driver->Members()->m_Panel.m_PanelChanged.load());
  EXPECT_EQ(m_Driver->m_ReadAsWorkingThread.size(), 4u);
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(DialogFrameworkMore, TheTimersPollRunsAsTheDriversWorkingThreadAndGivesItBack) {
  AddDialog("WORKTHREAD", {Control("SDKTimer", "1000", kFirst, 0, 0, 1, 1, 0)});
  std::vector<bool> workingAfter;
  Run("WORKTHREAD", DialogScript()
                        .Wait(1000)
                        .Call([&](HWND) { workingAfter.push_back(m_Driver->GetScanThreadId() != std::thread::id{}); })
                        .Wait(1000)
                        .Call([&](HWND) { workingAfter.push_back(m_Driver->GetScanThreadId() != std::thread::id{}); })
                        .Click(IDCANCEL));
  EXPECT_EQ(m_Driver->m_ReadAsWorkingThread, (std::vector<bool>{true, true}));
  EXPECT_EQ(workingAfter, (std::vector<bool>{false, false}));
}

TEST_F(DialogFrameworkMore, TwoDriversTimersKeepTheirOwnPace) {
  // A second driver in the process whose dialog polls slowly (DisableTimer set) while this driver's
  // dialog stands: this driver's poll keeps its second, the other's its ten.
  WatchedDriver other;
  {
    SDKTagBusyScopeC busy(&other);
    for (int32_t k = 0; k < other.GetTagCount(); ++k) other.GetTagEntry(k).m_Tag->InitValues();
    other.ResetAllTags();
  }
  other.NumberTags();
  other.GetTagByName("DisableTimer")->SetLong(0, 1);
  AddDialog("OWNPACE", {Control("SDKTimer", "1000", kFirst, 0, 0, 1, 1, 0)});
  AddDialogTemplate(other.GetResourceModule(), "OTHERPACE",
                    dlgtest::Dialog("Other", 200, 120,
                                    {Control("SDKTimer", "1000", kFirst, 0, 0, 1, 1, 0),
                                     Control("BUTTON", "Cancel", IDCANCEL, 145, 100, 50, 14, kTab)}));
  std::vector<size_t> polls;
  const auto note = [&](HWND) { polls.push_back(m_Driver->m_ReadAsWorkingThread.size()); };
  RegisterDialogScript("OTHERPACE", DialogScript().Wait(1000).Click(IDCANCEL));
  Run("OWNPACE", DialogScript()
                     .Wait(1000).Call(note)
                     .Call([&](HWND) { other.DoDialog(nullptr, "OTHERPACE", 0); })
                     .Wait(1000).Call(note)
                     .Wait(1000).Call(note)
                     .Click(IDCANCEL));
  EXPECT_TRUE(other.m_ReadAsWorkingThread.empty());
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_EQ(polls[1], polls[0] + 2) << "a poll in the other dialog's second and one in the next";
  EXPECT_EQ(polls[2], polls[1] + 1);
}

TEST_F(DialogFrameworkMore, AScanStartsReadDoesNotTakeAChangeFromTheDialogs) {
  PanelAppliesAChange();
  m_Driver->ScanReadPanel();  // no dialog asked: the change stays for the next dialog poll
  EXPECT_TRUE(m_Driver->Members()->m_Panel.m_PanelChanged.load());
}

// ---- Combo box ----

TEST_F(DialogFrameworkMore, AComboBoxFollowsItsBoxWhenTheFontChanges) {
  AddDialog("COMBOFONT", {Control("SDKComboBox", "Units", kFirst, 10, 10, 80, 80, kTab)});
  struct Heights {
    int outer;
    int inner;
  };
  const auto heights = [](HWND d) {
    RECT outer{};
    RECT inner{};
    GetWindowRect(GetDlgItem(d, kFirst), &outer);
    GetWindowRect(Inner(d, kFirst), &inner);
    return Heights{.outer = outer.bottom - outer.top, .inner = inner.bottom - inner.top};
  };
  HFONT big = CreateFontA(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
  std::vector<Heights> seen;
  Run("COMBOFONT", DialogScript()
                       .Call([&](HWND d) { seen.push_back(heights(d)); })
                       .Call([&](HWND d) {
                         SendMessageA(GetDlgItem(d, kFirst), WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE_);
                         seen.push_back(heights(d));
                       })
                       .Click(IDOK));
  DeleteObject(big);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].outer, seen[0].inner);
  EXPECT_GT(seen[1].inner, seen[0].inner) << "the larger font makes the box's field taller";
  EXPECT_EQ(seen[1].outer, seen[1].inner);
}

}  // namespace dialogmore
