/*
 * Runs the three device adjustments as steps for a window that implements CAdjustmentStepHost,
 * which gives the owner window, the step number and the numbered texts. A step calls StartStep
 * before it asks for a text, because the host builds the text from the number StartStep has just
 * raised. RunAllAdjustmentSteps chains the steps with &&, so a step that returns false keeps the
 * later ones from starting.
 */
#include "svctool/ui/AdjustmentSteps.h"

#include "platform/ui/MessageBox.h"
#include "svctool/adjust/PlateAdjustment.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "svctool/ui/WaitDeviceArrival.h"
#include "svctool/ui/WaitDialog.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr uint8_t kRegistSensorAdjustment = 0xAF;

}  // namespace

bool RunRegistSensorAdjustment(CAdjustmentStepHost& host) {
  host.StartStep();
  CWaitDialog wait(host.Window());
  wait.SetMessage(host.NumberedText("RegistSensorAdjustment"), true);
  return wait.RunModal([] {
           GetScanner().VendorCommand(kRegistSensorAdjustment);
           return 0;
         }) == 0;
}

bool RunRegistAdjustmentAuto(CAdjustmentStepHost& host) {
  const int step = host.StartStep();
  CAdjustmentDlg progress(host.Window(), GetScanner());
  progress.m_bSensorCheck = 1;
  progress.m_bRegistAdjust = 1;
  // The step is counted even when numbering is off; 0 then tells the progress dialog that there is
  // no number.
  progress.m_nRunNumber = host.Numbering() ? step : 0;
  return progress.DoModal() == ui::IDOK;
}

bool RunLightAdjustment(CAdjustmentStepHost& host) {
  host.StartStep();
  CWaitDialog wait(host.Window());
  wait.SetMessage(host.NumberedText("Wait!\nA minute to complete for Light Adjustment."), true);
  const int32_t result = wait.RunModal([] {
    constexpr int kFeeder = 0;
    adjust::ScannerLamp lamp;
    return adjust::RunPlateAdjustment(GetScanner(), lamp, &kFeeder);
  });
  if (result != 0) return false;
  CWaitDeviceArrival arrival(host.Window());
  arrival.SetText("Wait!\nA little more.");
  if (arrival.DoModal() != ui::IDOK) return false;
  // The arrival alone is not success: a non-empty text here means the step still fails, after the
  // text has been shown.
  if (const std::string boot = BootLoaderAfterResetText(GetScanner()); !boot.empty()) {
    ui::MessageBoxA(host.Window(), boot.c_str(), CBriskoToolApp::kAppName, ui::MB_OK);
    return false;
  }
  return true;
}

bool RunAllAdjustmentSteps(CAdjustmentStepHost& host) {
  return RunRegistSensorAdjustment(host) && RunRegistAdjustmentAuto(host) && RunLightAdjustment(host);
}

}  // namespace brisko
