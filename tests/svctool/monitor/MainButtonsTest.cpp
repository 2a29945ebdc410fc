// The main dialog's "CM&OS Monitor..." and "&Test Scan " open the monitor and the test-image
// settings for the administrator; the service level is refused them whatever sends the command.

#include <gtest/gtest.h>

#include <algorithm>

#include "svctool/ui/BriskoToolDlg.h"
#include "tests/svctool/monitor/MonitorTest.h"

namespace monitortest {
namespace {

// Opens the main dialog at a given user level, sends it both commands as messages and counts in
// the trace how often each opened dialog was closed by its script. Sending the messages directly
// bypasses the state of the buttons, so the check behind the command itself is what gets tested.
class MainButtons : public MonitorTest {
 protected:
  size_t ScriptSteps(const std::string& caption) {
    const std::vector<std::string> lines = Trace();
    // "click 2" is the trace of clicking IDCANCEL, the one step of the registered scripts, so each
    // opening counts once.
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.starts_with("Script [" + caption + "] click 2");
    }));
  }
  INT_PTR RunMain(int32_t level) {
    brisko::CBriskoToolDlg main(level);
    QueueDialogScript(DialogScript()
                          .Call([](HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), 0); })
                          .Call([](HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(1127, BN_CLICKED), 0); })
                          .Click(8));
    return main.DoModal();
  }
};

TEST_F(MainButtons, OpenTheMonitorAndTheTestImageSettingsForTheAdministratorOnly) {
  RegisterDialogScript("CMOS Monitor", DialogScript().Click(IDCANCEL));
  RegisterDialogScript("Dalvo Setting", DialogScript().Click(IDCANCEL));
  EXPECT_EQ(RunMain(brisko::kLevelAdministrator), IDCANCEL);
  EXPECT_EQ(ScriptSteps("CMOS Monitor"), 1u);
  EXPECT_EQ(ScriptSteps("Dalvo Setting"), 1u);

  // The trace still holds the administrator's run, so an unchanged count of 1 means that nothing
  // opened this time.
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  EXPECT_EQ(RunMain(brisko::kLevelService), IDCANCEL);
  EXPECT_EQ(ScriptSteps("CMOS Monitor"), 1u) << "not opened again";
  EXPECT_EQ(ScriptSteps("Dalvo Setting"), 1u);
  EXPECT_TRUE(Logged("The service level may not run \"CM&OS Monitor...\"; refused."));
  EXPECT_TRUE(Logged("The service level may not run \"&Test Scan \"; refused."));
}

}  // namespace
}  // namespace monitortest
