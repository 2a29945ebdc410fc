/*
 * Puts one access check in front of every service dialog. Each entry function names a dialog class
 * and the button that opens it, and one template does the rest. It reads the user's level, asks
 * the command table, and then either logs the refusal or builds the dialog on the stack and runs
 * it modally. The dialog object is gone when the call returns.
 */
#include "svctool/service/ServiceDialogs.h"

#include <string>

#include "svctool/app/AccessLevel.h"
#include "svctool/app/CommandTable.h"
#include "svctool/app/UserLevel.h"
#include "svctool/common/ToolLog.h"
#include "svctool/service/CheckDeviceDialogs.h"
#include "svctool/service/CountersDlg.h"
#include "svctool/service/ServiceSettingDialogs.h"
#include "svctool/service/TestDlg.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

struct Opener {
  uint16_t window;
  uint16_t id;
};

template <class Dialog>
ui::INT_PTR Run(Opener opener, ui::HWND owner, CScanner& scanner) {
  // Read once, so the level that passed the check is also the one the dialog keeps for its own
  // command checks.
  const int32_t level = CurrentUserLevel();
  if (!MayRun(level, opener.window, opener.id)) {
    WriteToolLog("The %s level may not open dialog %d.\n", std::string(LevelName(level)).c_str(), Dialog::kTemplate);
    return -1;
  }
  Dialog dialog(scanner, level, owner);
  return dialog.DoModal();
}

}  // namespace

ui::INT_PTR RunCountersDialog(ui::HWND owner, CScanner& scanner) {
  return Run<CCountersDlg>({kMainDialog, 1138}, owner, scanner);
}

ui::INT_PTR RunCheckDeviceDialog(ui::HWND owner, CScanner& scanner) {
  return Run<CCheckDeviceDlg>({kMainDialog, 1031}, owner, scanner);
}

ui::INT_PTR RunSerialNumberDialog(ui::HWND owner, CScanner& scanner) {
  return Run<CSerialNumberDlg>({kMainDialog, 1250}, owner, scanner);
}

ui::INT_PTR RunSetSleepModeDialog(ui::HWND owner, CScanner& scanner) {
  return Run<CSetSleepModeDlg>({kMainDialog, 10}, owner, scanner);
}

ui::INT_PTR RunSetMaximumDocumentSizeDialog(ui::HWND owner, CScanner& scanner) {
  return Run<CSetMaximumDocumentSizeDlg>({kMainDialog, 1185}, owner, scanner);
}

ui::INT_PTR RunImprinterResistDialog(ui::HWND owner, CScanner& scanner) {
  return Run<CImprinterResistDlg>({kMainDialog, 1032}, owner, scanner);
}

ui::INT_PTR RunTestDialog(ui::HWND owner, CScanner& scanner) {
  return Run<CTestDlg>({kMainDialog, 1020}, owner, scanner);
}

// The level is checked again here, although CTestDlg::OnCommand has already checked its own button
// before it calls.
ui::INT_PTR RunRegistDataDialog(ui::HWND owner, CScanner& scanner) {
  return Run<CRegistDataDlg>({kTestDialog, 13}, owner, scanner);
}

ui::INT_PTR RunTempDescriptorIDDialog(ui::HWND owner, CScanner& scanner) {
  return Run<CTempDescriptorIDDlg>({kTestDialog, 12}, owner, scanner);
}

}  // namespace brisko
