#include "svctool/ui/PasswordDialog.h"

#include <sodium.h>

#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// An access code is short; the edit takes no more than the log-in would compare.
constexpr int kPasswordMax = 64;

}  // namespace

CPasswordDialog::CPasswordDialog(ui::HWND owner) : CToolDialog(kTemplate, owner) {
  AddToolDialog(kTemplate,
                ToolDialogTemplate("Password", 160, 52, kToolDialogStyle,
                                   {
                                       ToolItem("EDIT", "", kEdit, 7, 8, 146, 12,
                                                ui::ES_PASSWORD | ui::ES_AUTOHSCROLL | ui::WS_BORDER | ui::WS_TABSTOP),
                                       ToolItem("BUTTON", "OK", ui::IDOK, 48, 30, 50, 14, ui::BS_DEFPUSHBUTTON | ui::WS_TABSTOP),
                                       ToolItem("BUTTON", "Cancel", ui::IDCANCEL, 103, 30, 50, 14, ui::BS_PUSHBUTTON | ui::WS_TABSTOP),
                                   }));
}

CPasswordDialog::~CPasswordDialog() { sodium_memzero(m_Password.data(), m_Password.size()); }

bool CPasswordDialog::OnInitDialog() {
  ui::SendMessageA(GetDlgItem(kEdit), ui::EM_LIMITTEXT, kPasswordMax, 0);
  return true;
}

void CPasswordDialog::OnOK() {
  sodium_memzero(m_Password.data(), m_Password.size());
  m_Password = GetDlgItemText(kEdit);
  // The code does not stay in the window's text.
  SetDlgItemText(kEdit, "");
  CToolDialog::OnOK();
}

ui::INT_PTR CPasswordDialog::GetPassword(std::string& password) {
  const ui::INT_PTR result = DoModal();
  if (result == ui::IDOK) password = m_Password;
  sodium_memzero(m_Password.data(), m_Password.size());
  m_Password.clear();
  return result;
}

}  // namespace brisko
