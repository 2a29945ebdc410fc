#include "svctool/monitor/MonitorDialogs.h"

#include "platform/ui/MessageBox.h"
#include "svctool/app/CommandTable.h"
#include "svctool/memory/MemoryUi.h"
#include "svctool/monitor/DalvoSettingDlg.h"
#include "svctool/monitor/MoniSnsDlg.h"

namespace ui = platform::ui;

namespace brisko {

namespace {
constexpr uint16_t kMonitorButton = 1002;
constexpr uint16_t kTestScanButton = 1127;
}  // namespace

ui::INT_PTR RunMoniSnsDialog(ui::HWND owner, CScanner& scanner) {
  if (!MayRunHere(owner, kMainDialog, kMonitorButton)) return ui::IDCANCEL;
  return CMoniSnsDlg(owner, scanner).DoModal();
}

ui::INT_PTR RunDalvoSettingDialog(ui::HWND owner, CScanner& scanner) {
  if (!MayRunHere(owner, kMainDialog, kTestScanButton)) return ui::IDCANCEL;
  return CDalvoSettingDlg(owner, scanner).DoModal();
}

}  // namespace brisko
