/*
 * Asks for a rescan while no device can be connected. ConnectDevice alternates between the
 * caller's connect function and this modal dialog; OnRescan closes the dialog with IDOK after a
 * successful refresh, which sends the loop to its next try.
 */
#include "svctool/ui/ConfigDialog.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"
#include "svctool/common/ToolLog.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

CConfig::CConfig(std::vector<std::string> deviceNames, ui::HWND owner)
    : CToolDialog(kTemplate, owner), m_DeviceNames(std::move(deviceNames)) {
  AddToolDialog(kTemplate, ToolDialogTemplate("Config", 150, 52, kToolDialogStyle,
                                              {
                                                  ToolItem("STATIC", "No Devices Found.", kNotice, 7, 9, 136, 10, ui::SS_CENTER),
                                                  ToolItem("BUTTON", "&Rescan", kRescan, 50, 30, 50, 14,
                                                           ui::BS_PUSHBUTTON | ui::WS_TABSTOP),
                                              }));
}

int CConfig::ConnectDevice(const std::function<bool()>& connect) {
  for (;;) {
    // The first try comes before the dialog, so the user sees nothing when a device is already
    // there.
    if (connect()) return 1;
    // Any result but IDOK means the user gave up and ends the loop.
    if (DoModal() != ui::IDOK) return 0;
  }
}

bool CConfig::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == kRescan) {
    OnRescan();
    return true;
  }
  return CToolDialog::OnCommand(id, notifyCode, control);
}

void CConfig::OnRescan() {
  try {
    GetScanner().Refresh();
  } catch (const CCmdError& error) {
    WriteToolLog("Rescan: %s\n", error.GetErrorText().c_str());
    // The dialog stays open after a failed refresh, so the user can press the button again.
    return;
  }
  EndDialog(ui::IDOK);
}

}  // namespace brisko
