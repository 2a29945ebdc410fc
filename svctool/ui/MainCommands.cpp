// The main dialog's functions: one row per button whose function this build has. A button without
// a row is refused (logged) when it is pressed; whoever builds a function adds its row here.

#include "platform/ui/MessageBox.h"
#include "svctool/adjust/PlateAdjustment.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/UserLevel.h"
#include "svctool/checker/CheckTemplatePage.h"
#include "svctool/checker/CheckerWizard.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/firmware/FirmLoadDialog.h"
#include "svctool/mecha/MotorDlg.h"
#include "svctool/memory/MemoryDialogs.h"
#include "svctool/monitor/MonitorDialogs.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/service/PaperPathDialogs.h"
#include "svctool/service/ServiceDialogs.h"
#include "svctool/ui/AboutDlg.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "svctool/ui/AdjustmentSteps.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "svctool/ui/WaitDialog.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

bool Close(CBriskoToolDlg& dialog) {
  dialog.EndDialog(ui::IDCANCEL);
  return true;
}

bool About(CBriskoToolDlg& dialog) {
  CAboutDlg about(dialog.Window());
  about.DoModal();
  return true;
}

bool RegistSensorAdjustment(CBriskoToolDlg& dialog) { return RunRegistSensorAdjustment(dialog); }

bool LightAdjustment(CBriskoToolDlg& dialog) { return RunLightAdjustment(dialog); }

// The same with the operator, who puts the plate in and takes it out when asked.
bool LightAdjustmentByPlate(CBriskoToolDlg& dialog) {
  CWaitDialog wait(dialog.Window());
  return wait.RunModal([] {
           constexpr int kPrompts = 1;
           adjust::ScannerLamp lamp;
           return adjust::RunPlateAdjustment(GetScanner(), lamp, &kPrompts);
         }) == 0;
}

bool RegistAdjustmentAuto(CBriskoToolDlg& dialog) { return RunRegistAdjustmentAuto(dialog); }

// The three adjustments numbered No.1 to No.3; the first that fails ends the sequence (its failure
// was shown where it happened).
bool AllAdjustment(CBriskoToolDlg& dialog) {
  const RunNumbering numbering(dialog);
  if (!RunAllAdjustmentSteps(dialog)) return false;
  dialog.UpdateDeviceInfo();
  // The administrator sees the device line; a service technician is told.
  if (dialog.Level() == kLevelService) {
    ui::MessageBoxA(dialog.Window(), GetLocString("Completed").c_str(), CBriskoToolApp::kAppName, ui::MB_OK);
  }
  return true;
}

// The device initialises itself, then its counters are cleared. A failure of either is only
// logged: the device line is read again either way.
bool Initialize(CBriskoToolDlg&) {
  try {
    GetScanner().Initialize();
    GetScanner().ClearCounters();
  } catch (const CCmdError& error) {
    WriteToolLog("Initialize: %s\n", error.GetErrorText().c_str());
  }
  return true;
}

bool ClearCounters(CBriskoToolDlg& dialog) {
  CWaitDialog wait(dialog.Window());
  wait.RunModal([] {
    try {
      GetScanner().ClearCounters();
    } catch (const CCmdError& error) {
      WriteToolLog("Clear: %s\n", error.GetErrorText().c_str());
    }
    return 0;
  });
  return true;
}

// The progress dialog runs it; a device error was shown there.
bool DocumentSensorAdjustment(CBriskoToolDlg& dialog) {
  CAdjustmentDlg progress(dialog.Window(), GetScanner());
  progress.m_pfnWork = [](void*) -> int32_t {
    GetScanner().DocumentSensorAdjustment();
    return 1;
  };
  progress.DoModal();
  return true;
}

// A dialog of another part of the tool over the main dialog; each checks its own row again.
template <ui::INT_PTR (*Open)(ui::HWND, CScanner&)>
bool Opens(CBriskoToolDlg& dialog) {
  return Open(dialog.Window(), GetScanner()) >= 0;
}

bool FirmLoad(CBriskoToolDlg& dialog) {
  return RunFirmLoadDialog(dialog.Window(), GetScanner(), CurrentUserLevel()) >= 0;
}

// The inspection's wizard over the main dialog, on the settings file beside the program.
bool BoardCheck(CBriskoToolDlg& dialog) {
  RunBoardCheck(dialog.Window(), GetScanner(), CheckerSettingsFile());
  return true;
}

constexpr MainCommand kCommands[] = {
    {8, &Close},
    {1143, &About},
    {1292, &RegistSensorAdjustment},
    {1028, &RegistAdjustmentAuto},
    {1029, &AllAdjustment},
    {1025, &FirmLoad},
    {1031, &Opens<RunCheckDeviceDialog>},
    {1138, &Opens<RunCountersDialog>},
    {1024, &Opens<RunHardwareDialog>},
    {1249, &Opens<RunScannerCfgDialog>},
    {1002, &Opens<RunMoniSnsDialog>},
    {1127, &Opens<RunDalvoSettingDialog>},
    {1032, &Opens<RunImprinterResistDialog>},
    {10, &Opens<RunSetSleepModeDialog>},
    {1250, &Opens<RunSerialNumberDialog>},
    {1185, &Opens<RunSetMaximumDocumentSizeDialog>},
    {9, &Initialize},
    {1137, &ClearCounters},
    {1033, &Opens<RunManualRegistAdjustDialog>},
    {1030, &DocumentSensorAdjustment},
    {1027, &Opens<RunMotorDialog>},
    {1289, &LightAdjustment},
    {1290, &LightAdjustmentByPlate},
    {1003, &Opens<RunDconCheckDialog>},
    {1026, &Opens<RunADConDialog>},
    {1020, &Opens<RunTestDialog>},
    {1291, &BoardCheck},
};

}  // namespace

std::span<const MainCommand> MainCommands() { return kCommands; }

}  // namespace brisko
