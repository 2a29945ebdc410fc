/*
 * Builds the about box's layout in code and registers it when the dialog is constructed; the icon
 * and the version are filled in once the window exists, since both need live controls.
 */
#include "svctool/ui/AboutDlg.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"
#include "svctool/common/FileVersion.h"
#include "svctool/common/ModulePath.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

CAboutDlg::CAboutDlg(ui::HWND owner) : CToolDialog(kTemplate, owner) {
  // Registered under the same number the base class received, so the layout is in place before the
  // box can be shown.
  AddToolDialog(kTemplate,
                ToolDialogTemplate("470Tool", 200, 62, kToolDialogStyle,
                                   {
                                       ToolItem("STATIC", "", kIcon, 11, 14, 21, 20, ui::SS_ICON),
                                       ToolItem("STATIC", "Service Tool for TX470/M470", kName, 40, 10, 153, 8, ui::SS_LEFT),
                                       ToolItem("STATIC", "Copyright (C) Tarvo Electronics Inc. 2026", kMaker, 40, 24, 153, 8,
                                                ui::SS_LEFT),
                                       ToolItem("BUTTON", "OK", ui::IDOK, 143, 41, 50, 14,
                                                ui::BS_DEFPUSHBUTTON | ui::WS_TABSTOP | ui::WS_GROUP),
                                   }));
}

// Appends to the text the name control already holds, so a second run on the same window would add
// the version twice.
bool CAboutDlg::OnInitDialog() {
  // The SS_ICON control starts without an image; STM_SETICON takes the icon handle in wParam.
  ui::SendMessageA(GetDlgItem(kIcon), ui::STM_SETICON, reinterpret_cast<platform::WPARAM>(ToolIcon()), 0);
  // The localised name, a blank, and the version (nothing after the blank without a version block).
  SetDlgItemText(kName, GetDlgItemText(kName) + " " + GetFileVersionString(GetModuleFilePath()));
  // True leaves the first focus to the dialog manager; OK is the one item given WS_TABSTOP here.
  return true;
}

}  // namespace brisko
