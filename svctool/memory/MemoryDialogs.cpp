/*
 * Opens the four dialogs modally, each after MayRunHere has allowed it. The hardware dialog opens
 * the dump, and the dump its save dialog, through these functions, so every step down is checked
 * again.
 */
#include "svctool/memory/MemoryDialogs.h"

#include "platform/ui/MessageBox.h"
#include "svctool/app/CommandTable.h"
#include "svctool/memory/DumpDialog.h"
#include "svctool/memory/DumpSaveDlg.h"
#include "svctool/memory/HardwareDlg.h"
#include "svctool/memory/MemoryUi.h"
#include "svctool/memory/ScannerCfgDlg.h"

namespace ui = platform::ui;

namespace brisko {

ui::INT_PTR RunHardwareDialog(ui::HWND owner, CScanner& scanner) {
  if (!MayRunHere(owner, kMainDialog, 1024)) return ui::IDCANCEL;
  return CHardwareDlg(owner, scanner).DoModal();
}

ui::INT_PTR RunDumpDialog(ui::HWND owner, CScanner& scanner) {
  // The check names the dialog and button the user comes from, not the dialog about to open.
  if (!MayRunHere(owner, kHardwareDialog, CHardwareDlg::kMemoryButton)) return ui::IDCANCEL;
  return CDumpDialog(owner, scanner).DoModal();
}

ui::INT_PTR RunDumpSaveDialog(ui::HWND owner, CScanner& scanner) {
  if (!MayRunHere(owner, kDumpDialog, CDumpDialog::kSaveButton)) return ui::IDCANCEL;
  return CDumpSaveDlg(owner, scanner).DoModal();
}

ui::INT_PTR RunScannerCfgDialog(ui::HWND owner, CScanner& scanner) {
  if (!MayRunHere(owner, kMainDialog, 1249)) return ui::IDCANCEL;
  return CScannerCfgDlg(owner, scanner).DoModal();
}

}  // namespace brisko
