/*
 * Opens the monitor and check dialogs modally, each behind a question to the command table. An
 * entry names the dialog and button it is reached from, and MayRunHere decides on that pair before
 * a dialog object is built. Four entries share the Open template, whose dialogs also take the
 * current user level; the other two build theirs directly because those constructors take just the
 * owner and the scanner.
 */
#include "svctool/monitor/MonitorDialogs.h"

#include "platform/ui/MessageBox.h"
#include "svctool/app/CommandTable.h"
#include "svctool/app/UserLevel.h"
#include "svctool/memory/MemoryUi.h"
#include "svctool/monitor/ADConDlg.h"
#include "svctool/monitor/AnalogDlg.h"
#include "svctool/monitor/DCONCheckDlg.h"
#include "svctool/monitor/DalvoSettingDlg.h"
#include "svctool/monitor/MoniSnsDlg.h"

namespace ui = platform::ui;

namespace brisko {

namespace {
constexpr uint16_t kMonitorButton = 1002;
constexpr uint16_t kTestScanButton = 1127;
constexpr uint16_t kDconCheckButton = 1003;
constexpr uint16_t kADConButton = 1026;

// A dialog of the logged-in user's over `owner`, opened by command `id` of dialog `window`.
template <class Dialog>
ui::INT_PTR Open(uint16_t window, uint16_t id, ui::HWND owner, CScanner& scanner) {
  if (!MayRunHere(owner, window, id)) return ui::IDCANCEL;
  Dialog dialog(scanner, CurrentUserLevel(), owner);
  return dialog.DoModal();
}
}  // namespace

ui::INT_PTR RunMoniSnsDialog(ui::HWND owner, CScanner& scanner) {
  if (!MayRunHere(owner, kMainDialog, kMonitorButton)) return ui::IDCANCEL;
  return CMoniSnsDlg(owner, scanner).DoModal();
}

ui::INT_PTR RunDalvoSettingDialog(ui::HWND owner, CScanner& scanner) {
  if (!MayRunHere(owner, kMainDialog, kTestScanButton)) return ui::IDCANCEL;
  return CDalvoSettingDlg(owner, scanner).DoModal();
}

ui::INT_PTR RunDconCheckDialog(ui::HWND owner, CScanner& scanner) {
  return Open<CDCONCheckDlg>(kMainDialog, kDconCheckButton, owner, scanner);
}

ui::INT_PTR RunADConDialog(ui::HWND owner, CScanner& scanner) {
  return Open<CADConDlg>(kMainDialog, kADConButton, owner, scanner);
}

// The same dialog class as RunADConDialog, but checked under the DCON check's own button, so
// permission for one route does not grant the other.
ui::INT_PTR RunDconADConDialog(ui::HWND owner, CScanner& scanner) {
  return Open<CADConDlg>(kDconCheckDialog, CDCONCheckDlg::kADCon, owner, scanner);
}

ui::INT_PTR RunAnalogDialog(ui::HWND owner, CScanner& scanner) {
  return Open<CAnalogDlg>(kDconCheckDialog, CDCONCheckDlg::kUSS, owner, scanner);
}

}  // namespace brisko
