// The main dialog's paper path buttons: "Docu&ment Sensor Adjustment" runs the adjustment in the
// progress dialog for the administrator; "Re&gistration Adjustment(Manual)" is shown to nobody and
// opens nothing.

#include <gtest/gtest.h>

#include "svctool/ui/AdjustmentDlg.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "tests/svctool/monitor/MonitorTest.h"

namespace monitortest {
namespace {

class PaperPathButtons : public MonitorTest {
 protected:
  INT_PTR Press(int32_t level, int id) {
    brisko::CBriskoToolDlg main(level);
    QueueDialogScript(DialogScript()
                          .Call([id](HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); })
                          .Click(8));
    return main.DoModal();
  }
};

TEST_F(PaperPathButtons, TheDocumentSensorAdjustmentRunsInTheProgressDialogForTheAdministratorOnly) {
  size_t progressDialogs = 0;
  RegisterDialogScript("Adjustment", DialogScript()
                                         .Call([&](HWND d) {
                                           ++progressDialogs;
                                           auto* dialog = reinterpret_cast<brisko::CToolDialog*>(GetWindowLongPtrA(d, DWLP_USER));
                                           dynamic_cast<brisko::CAdjustmentDlg&>(*dialog).WaitForWorker();
                                         })
                                         .Wait(brisko::CAdjustmentDlg::kPollMs));
  Scanner().SetDFDCalByte(155);  // the document sensor reads 100
  Scanner().SetFeedSensorValue(0);
  EXPECT_EQ(Press(brisko::kLevelAdministrator, 1030), IDCANCEL);
  EXPECT_EQ(progressDialogs, 1u);
  EXPECT_EQ(Device().FeedSensorReference(), 110);

  Scanner().SetFeedSensorValue(0);
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  EXPECT_EQ(Press(brisko::kLevelService, 1030), IDCANCEL);
  EXPECT_EQ(progressDialogs, 1u);
  EXPECT_EQ(Device().FeedSensorReference(), 0);
  EXPECT_TRUE(Logged("The service level may not run \"Docu&ment Sensor Adjustment\"; refused."));
}

TEST_F(PaperPathButtons, TheManualRegistrationIsOpenedByNobody) {
  EXPECT_EQ(Press(brisko::kLevelAdministrator, 1033), IDCANCEL);
  EXPECT_TRUE(Logged("The administrator level may not run \"Re&gistration Adjustment(Manual)\"; refused."));
}

}  // namespace
}  // namespace monitortest
