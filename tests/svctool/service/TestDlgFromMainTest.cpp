// The main dialog's "Test(&y)" opens the test dialog over it for the administrator.

#include "svctool/app/AccessLevel.h"
#include "svctool/app/UserLevel.h"
#include "svctool/service/TestDlg.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "tests/svctool/ui/ToolWindowsTest.h"

namespace toolwindows {
namespace {

// Follows one click from the main window into the test dialog and back, checking that the main
// window owns the inner one and that a command works there. The user level is process-wide state,
// so it is set before the main dialog is built and put back to 0 afterwards.
class TestDialogFromMain : public ToolWindows {
 protected:
  void TearDown() override {
    brisko::SetCurrentUserLevel(0);
    ToolWindows::TearDown();
  }
};

TEST_F(TestDialogFromMain, TestYOpensTheTestDialogOverTheMainDialog) {
  StartDevice();
  Connect(brisko::kLevelAdministrator);
  brisko::SetCurrentUserLevel(brisko::kLevelAdministrator);
  HWND main = nullptr;
  HWND owner = nullptr;
  std::string tested;
  // Registered under the inner dialog's title, apart from the queue that serves the main dialog.
  // The inner dialog is modal, so this script finishes before the main one goes on to its closing
  // click.
  RegisterDialogScript("Test", DialogScript()
                                   .Call([&](HWND d) { owner = GetWindow(d, GW_OWNER); })
                                   .Click(brisko::CTestDlg::kTestUnitReady)
                                   .Call([&](HWND d) {
                                     tested = GetWindowTextString(GetDlgItem(d, brisko::CTestDlg::kTestUnitReadyText));
                                   })
                                   .Click(brisko::CTestDlg::kClose));
  brisko::CBriskoToolDlg dialog(brisko::kLevelAdministrator);
  QueueDialogScript(DialogScript().Call([&](HWND d) { main = d; }).Click(1020).Click(8));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_NE(main, nullptr);
  EXPECT_EQ(owner, main);
  EXPECT_EQ(tested, "OK");
}

}  // namespace
}  // namespace toolwindows
