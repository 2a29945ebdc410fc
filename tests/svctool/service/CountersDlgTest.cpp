// The counters dialog on the simulated M-470: what each button writes, the replacement resets,
// and a device that cannot be read.

#include <gtest/gtest.h>

#include "platform/time/Clock.h"
#include "svctool/service/CountersDlg.h"
#include "svctool/service/ServiceDialogs.h"
#include "tests/svctool/service/ServiceDialogTest.h"

namespace servicetest {
namespace {

using wire::ServiceField;

// The first three are edits the tests type into; the roller and pad controls are only read.
constexpr int kTotalEdit = 1253;
constexpr int kP01Edit = 1140;
constexpr int kP02Edit = 1141;
constexpr int kRollerText = 1310;
constexpr int kPadText = 1311;

class CountersDialog : public ServiceDialogTest {
 protected:
  // A worn device: every counter of the dialog has its own value.
  void SetUp() override {
    ServiceDialogTest::SetUp();
    Connect();
    // The page is read, changed and written back whole, so fields not named here stay as the
    // device has them. The total is held twice, in PaperSupply and in TotalCountCopy, and both get
    // 5000.
    wire::ServiceDataPage page = Bank(0);
    page.Set(ServiceField::PaperSupply, 5000);
    page.Set(ServiceField::TotalCountCopy, 5000);
    page.Set(ServiceField::JamCountP01, 11);
    page.Set(ServiceField::JamCountP02, 22);
    page.Set(ServiceField::RollerBaseCount, 1000);
    page.Set(ServiceField::PadBaseCount, 2000);
    WriteBank(0, page);
  }
  // The dialog is built directly with its level, past the entry function and its check of the
  // current user. That lets a test give it a level the entry function would not open it for.
  INT_PTR Run(DialogScript script, int32_t level = brisko::kLevelService) {
    QueueDialogScript(std::move(script));
    brisko::CCountersDlg dialog(m_Scanner, level);
    return dialog.DoModal();
  }
};

TEST_F(CountersDialog, EachSetButtonWritesItsRowsAndLeavesTheRestOfThePageAsRead) {
  struct Case {
    const char* name;
    int button;
    std::vector<std::pair<int, std::string>> typed;
    // The fields that must differ afterwards; all other bytes of the page must be as before.
    std::vector<std::pair<ServiceField, uint32_t>> changed;
  };
  // The first two cases type into both rows, so a button that wrote a row not its own would be
  // noticed. In the last one 99999999999 is above 4294967295 and the total stays 5000, while the
  // typed 0 is a real value and is written, unlike an empty edit.
  const Case cases[] = {
      {"Set(&R) writes the total and its copy", 1052, {{kTotalEdit, "12345"}, {kP01Edit, "99"}},
       {{ServiceField::PaperSupply, 12345}, {ServiceField::TotalCountCopy, 12345}}},
      {"Set(&U) writes the first jam count", 3, {{kTotalEdit, "12345"}, {kP01Edit, "99"}},
       {{ServiceField::JamCountP01, 99}}},
      {"&Set keeps a counter whose edit is empty", 6, {{kP01Edit, ""}, {kP02Edit, "7"}},
       {{ServiceField::JamCountP02, 7}}},
      {"&Set keeps a counter whose number does not fit 32 bits", 6, {{kTotalEdit, "99999999999"}, {kP01Edit, "0"}},
       {{ServiceField::JamCountP01, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wire::ServiceDataPage before = Bank(0);
    DialogScript script;
    for (const auto& [edit, text] : c.typed) Enter(script, edit, text);
    script.Click(c.button).Click(2);
    EXPECT_EQ(Run(std::move(script)), 2);
    // The expected page is the old one with the listed fields replaced. Comparing all its bytes
    // also catches a write to a field no case mentions.
    wire::ServiceDataPage expected = before;
    for (const auto& [field, value] : c.changed) expected.Set(field, value);
    EXPECT_EQ(Bank(0).Bytes(), expected.Bytes());
    // Puts the worn device back, since the next case counts on the same starting values.
    WriteBank(0, before);
  }
}

TEST_F(CountersDialog, AResetMakesTheTotalTheReplacementBaseAndShowsZero) {
  // shownZero is the text the reset must bring to 0, keptText the other part's text, which must
  // not move.
  struct Case {
    int button;
    ServiceField base;
    ServiceField time;
    int shownZero;
    int keptText;
    const char* kept;
  };
  // The texts show the total less the base: 5000 - 1000 = 4000 for the roller and 5000 - 2000 =
  // 3000 for the pad. A reset moves its own base to 5000, so its text becomes 5000 - 5000 = 0 and
  // the other one stays.
  const Case cases[] = {
      {10, ServiceField::RollerBaseCount, ServiceField::RollerResetTime, kRollerText, kPadText, "3000"},
      {1165, ServiceField::PadBaseCount, ServiceField::PadResetTime, kPadText, kRollerText, "4000"}};
  // The reset's time is the process clock's.
  platform::VirtualClock clock(1'000'000, 1'700'000'000);
  // The clock is replaced for this scope so that the stored reset time is an exact number. The
  // guard is declared after the clock it uses and is therefore destroyed before it.
  platform::ScopedClock scoped(clock);
  for (const Case& c : cases) {
    const wire::ServiceDataPage before = Bank(0);
    std::string opened, zero, kept;
    EXPECT_EQ(Run(DialogScript()
                      .Call([&](HWND d) { opened = Text(d, c.shownZero); })
                      .Click(c.button)
                      .Call([&](HWND d) {
                        zero = Text(d, c.shownZero);
                        kept = Text(d, c.keptText);
                      })
                      .Click(2)),
              2);
    // Makes sure the 0 read later comes from the reset and was not there from the start.
    EXPECT_NE(opened, "0");
    EXPECT_EQ(zero, "0");
    EXPECT_EQ(kept, c.kept);
    wire::ServiceDataPage expected = before;
    expected.Set(c.base, 5000);
    expected.Set(c.time, 1'700'000'000);
    EXPECT_EQ(Bank(0).Bytes(), expected.Bytes());
    // Needed by the second case: it expects the roller at 4000, which holds only while the
    // roller's base is 1000 again.
    WriteBank(0, before);
  }
}

TEST_F(CountersDialog, ACountStepsWithItsArrowsAndStaysANumberTheSetButtonTakes) {
  DialogScript script;
  Enter(script, kTotalEdit, "999999");
  // Two steps up and one down give 999999 + 2 - 1 = 1000000. The value crosses a million because
  // an up-down control by default writes separators into such a number, and text with separators
  // would not match.
  script.Key(VK_UP).Key(VK_UP).Key(VK_DOWN);
  std::string shown;
  script.Call([&](HWND d) { shown = Text(d, kTotalEdit); }).Click(1052).Click(2);
  EXPECT_EQ(Run(std::move(script)), 2);
  EXPECT_EQ(shown, "1000000") << "no thousands separator";
  EXPECT_EQ(Bank(0).Get(ServiceField::PaperSupply), 1000000u);
  EXPECT_EQ(Bank(0).Get(ServiceField::TotalCountCopy), 1000000u);
}

TEST_F(CountersDialog, ADeviceErrorIsShownAndNoCountIsMadeUp) {
  // Not ready before the dialog opens, so that its first read already fails.
  Device().SetReady(false);
  const std::string error = ErrorTextOfARead();
  std::vector<std::string> shown;
  EXPECT_EQ(Run(DialogScript()
                    .Call([&](HWND d) {
                      for (int id : {kTotalEdit, kP01Edit, kP02Edit, kRollerText, kPadText}) shown.push_back(Text(d, id));
                    })
                    .Click(1052)
                    .Click(10)
                    .Click(2)),
            2);
  EXPECT_EQ(shown, std::vector<std::string>(5, "")) << "an unread counter is not 0";
  const std::string line = "MessageBox [BriskoTool] " + error + " -> IDOK";
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>(3, line)) << "the opening, the set and the reset";
  Device().SetReady(true);
  // The device answers again before the page is looked at. The roller's base is still 1000: the
  // reset that failed did not store a base.
  EXPECT_EQ(Bank(0).Get(ServiceField::RollerBaseCount), 1000u);
}

TEST_F(CountersDialog, OnlyALevelTheTableAllowsOpensItOrRunsItsButtons) {
  // The entry function asks the table for the main dialog's button.
  brisko::SetCurrentUserLevel(brisko::kLevelChecker);
  // No script is queued here because no dialog may open; -1 is the entry function's refusal.
  EXPECT_EQ(brisko::RunCountersDialog(nullptr, m_Scanner), -1);
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  QueueDialogScript(DialogScript().Click(2));
  EXPECT_EQ(brisko::RunCountersDialog(nullptr, m_Scanner), 2);
  // A dialog made for a level the table does not know runs none of its buttons.
  const wire::ServiceDataPage before = Bank(0);
  DialogScript script;
  Enter(script, kTotalEdit, "1");
  // The closing button would not run at this level either, so the script ends the dialog itself.
  // Clicking 2 instead would leave it open.
  script.Click(1052).Click(10).Call([](HWND d) { EndDialog(d, 2); });
  EXPECT_EQ(Run(std::move(script), brisko::kLevelFactory), 2);
  EXPECT_EQ(Bank(0).Bytes(), before.Bytes());
}

}  // namespace
}  // namespace servicetest
