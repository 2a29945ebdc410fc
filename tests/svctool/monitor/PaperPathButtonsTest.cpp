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

// The sensors are checked and a sheet is read for the registration, without a run number.
TEST_F(PaperPathButtons, TheAutomaticRegistrationChecksTheSensorsAndReadsASheet) {
  std::vector<std::string> progress;
  RegisterDialogScript("Adjustment", DialogScript()
                                         .Call([&](HWND d) {
                                           auto* dialog = reinterpret_cast<brisko::CToolDialog*>(GetWindowLongPtrA(d, DWLP_USER));
                                           auto& adjustment = dynamic_cast<brisko::CAdjustmentDlg&>(*dialog);
                                           progress.push_back(std::to_string(adjustment.m_nRunNumber));
                                           adjustment.WaitForWorker();
                                         })
                                         .Wait(brisko::CAdjustmentDlg::kPollMs));
  Scanner().SetResistData(5, 6);
  Device().LoadSheet(m470sim::scan::Sheet{});
  Device().ClearReceived();
  EXPECT_EQ(Press(brisko::kLevelAdministrator, 1028), IDCANCEL);
  EXPECT_EQ(progress, std::vector<std::string>{"0"});
  EXPECT_TRUE(Logged("Check Sensor Connected..."));
  EXPECT_TRUE(MessageBoxLines().empty());
  size_t scans = 0;
  for (const auto& c : Device().Received()) scans += !c.cdb.empty() && c.cdb[0] == 0x1B;
  EXPECT_GE(scans, 3u) << "two for the sensor check, one sheet";
  EXPECT_NE(Device().Registration(false), (std::array<uint16_t, 2>{5, 6}));
}

TEST_F(PaperPathButtons, TheManualRegistrationIsOpenedByNobody) {
  EXPECT_EQ(Press(brisko::kLevelAdministrator, 1033), IDCANCEL);
  EXPECT_TRUE(Logged("The administrator level may not run \"Re&gistration Adjustment(Manual)\"; refused."));
}

}  // namespace
}  // namespace monitortest
