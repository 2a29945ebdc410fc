// The main dialog's paper path buttons: "Docu&ment Sensor Adjustment" runs the adjustment in the
// progress dialog for the administrator; "Re&gistration Adjustment(Manual)" is shown to nobody and
// opens nothing.

#include <gtest/gtest.h>

#include "simulator/Device.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "svctool/ui/WaitDialog.h"
#include "tests/simulator/VerbOption.h"
#include "tests/svctool/firmware/FirmwareFiles.h"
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
                                           DialogBehind<brisko::CAdjustmentDlg>(d).WaitForWorker();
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

// "R&egist sensor adjustment..." asks the device to adjust its registration sensor, FF 00 AF
// without data, in the waiting dialog, at every level.
TEST_F(PaperPathButtons, TheRegistrationSensorAdjustmentSendsTheDevicesOwnAdjustment) {
  std::vector<std::string> texts;
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  Device().ClearReceived();
  brisko::CBriskoToolDlg main(brisko::kLevelService);
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          QueueDialogScript(DialogScript()
                                                .Call([&](HWND w) {
                                                  texts.push_back(GetWindowTextString(
                                                      GetDlgItem(w, brisko::CWaitDialog::kMessage)));
                                                  auto* dialog = reinterpret_cast<brisko::CToolDialog*>(
                                                      GetWindowLongPtrA(w, DWLP_USER));
                                                  dynamic_cast<brisko::CWaitDialog&>(*dialog).WaitForWorker();
                                                })
                                                .Wait(brisko::CWaitDialog::kPollMs));
                          SendMessageA(d, WM_COMMAND, MAKEWPARAM(1292, BN_CLICKED), 0);
                        })
                        .Click(8));
  EXPECT_EQ(main.DoModal(), IDCANCEL);
  EXPECT_EQ(texts, std::vector<std::string>{"RegistSensorAdjustment"});
  size_t sent = 0;
  for (const auto& c : Device().Received()) {
    if (c.cdb.size() == 10 && c.cdb[0] == 0xFF && c.cdb[2] == 0xAF) {
      ++sent;
      EXPECT_TRUE(c.dataOut.empty());
    }
  }
  EXPECT_EQ(sent, 1u);
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{});
}

// "&Light Adjustment..." feeds the white plate, writes the curve it measured into the flash, then
// restarts the device and connects again; "&Light Adjustment by Plate..." is the administrator's.
TEST_F(PaperPathButtons, TheLightAdjustmentWritesTheCurveAndTheDeviceRestartsWithIt) {
  ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--load", "white-plate"));
  const uint32_t stampBefore = Device().SensorState().curveStamp;
  size_t waits = 0;
  bool resetSeen = false;
  // The waiting dialog and the arrival wait have no caption: their scripts are queued, in the
  // order they open, as the button is pressed.
  const DialogScript wait = DialogScript()
                                .Call([&](HWND d) {
                                  ++waits;
                                  // The download waits for the device to come back into its boot loader.
                                  FinishWorkerOnTheClock<brisko::CWaitDialog>(d);
                                })
                                .Wait(brisko::CWaitDialog::kPollMs);
  const DialogScript arrival = DialogScript()
                                   .Call([&](HWND) { resetSeen = !Device().Plugged(); })
                                   .Wait(3000)   // the device arrives
                                   .Wait(4000);  // and is connected four seconds later
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  brisko::CBriskoToolDlg main(brisko::kLevelService);
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          QueueDialogScript(wait);
                          QueueDialogScript(arrival);
                          SendMessageA(d, WM_COMMAND, MAKEWPARAM(1289, BN_CLICKED), 0);
                        })
                        .Click(8));
  EXPECT_EQ(main.DoModal(), IDCANCEL);
  EXPECT_EQ(waits, 1u);
  EXPECT_TRUE(resetSeen) << "the device restarts to take the curve";
  EXPECT_TRUE(Device().Plugged());
  EXPECT_NE(Device().SensorState().curveStamp, stampBefore) << "a new curve in the flash";
  EXPECT_FALSE(Device().PlateInPath()) << "the plate was ejected";

  EXPECT_EQ(Press(brisko::kLevelService, 1290), IDCANCEL);
  EXPECT_EQ(waits, 1u);
  EXPECT_TRUE(Logged("The service level may not run \"&Light Adjustment by Plate...\"; refused."));
}

// The sensors are checked and a sheet is read for the registration, without a run number.
TEST_F(PaperPathButtons, TheAutomaticRegistrationChecksTheSensorsAndReadsASheet) {
  std::vector<std::string> progress;
  RegisterDialogScript("Adjustment", DialogScript()
                                         .Call([&](HWND d) {
                                           auto& adjustment = DialogBehind<brisko::CAdjustmentDlg>(d);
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

// "&All Adjustment" at the service level: the registration sensor (No.1), the automatic
// registration on a sheet (No.2) and the light adjustment by the white plate behind it (No.3),
// then "Completed".
TEST_F(PaperPathButtons, AllAdjustmentRunsItsThreeNumberedStepsAndSaysCompleted) {
  const auto waitFor = [](HWND d) {
    FinishWorkerOnTheClock<brisko::CWaitDialog>(d);
  };
  std::vector<std::string> texts;
  const auto waitStep = [&](HWND d) {
    texts.push_back(Text(d, brisko::CWaitDialog::kMessage));
    waitFor(d);
  };
  std::vector<int32_t> runNumbers;
  RegisterDialogScript("Adjustment", DialogScript()
                                         .Call([&](HWND d) {
                                           auto& adjustment = DialogBehind<brisko::CAdjustmentDlg>(d);
                                           runNumbers.push_back(adjustment.m_nRunNumber);
                                           adjustment.WaitForWorker();
                                         })
                                         .Wait(brisko::CAdjustmentDlg::kPollMs));
  Device().LoadSheet(m470sim::scan::Sheet{});
  ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--load", "white-plate"));
  const uint32_t stampBefore = Device().SensorState().curveStamp;
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  brisko::CBriskoToolDlg main(brisko::kLevelService);
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          QueueDialogScript(DialogScript().Call(waitStep).Wait(brisko::CWaitDialog::kPollMs));
                          QueueDialogScript(DialogScript().Call(waitStep).Wait(brisko::CWaitDialog::kPollMs));
                          QueueDialogScript(DialogScript().Wait(3000).Wait(4000));
                          SendMessageA(d, WM_COMMAND, MAKEWPARAM(brisko::CBriskoToolDlg::kAllAdjustment, BN_CLICKED), 0);
                        })
                        .Click(8));
  EXPECT_EQ(main.DoModal(), IDCANCEL);
  EXPECT_EQ(runNumbers, std::vector<int32_t>{2});
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("No.1", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1].rfind("No.3", 0), 0u) << texts[1];
  EXPECT_NE(Device().SensorState().curveStamp, stampBefore) << "the light adjustment wrote its curve";
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{"MessageBox [470Tool] Completed -> IDOK"});
}

TEST_F(PaperPathButtons, TheManualRegistrationIsOpenedByNobody) {
  EXPECT_EQ(Press(brisko::kLevelAdministrator, 1033), IDCANCEL);
  EXPECT_TRUE(Logged("The administrator level may not run \"Re&gistration Adjustment(Manual)\"; refused."));
}

}  // namespace
}  // namespace monitortest
