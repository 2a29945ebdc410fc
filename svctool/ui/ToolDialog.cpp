/*
 * Ties a CToolDialog object to its window. The object's address travels as the creation parameter,
 * DialogProc stores it in the window at WM_INITDIALOG, and later messages find the object there
 * and go to its virtual handlers. m_hWnd is set from that moment until WM_DESTROY, and the control
 * helpers test it, so they can be called on a closed dialog.
 */
#include "svctool/ui/ToolDialog.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "svctool/loc/LocDialog.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

CToolDialog::CToolDialog(int templateId, ui::HWND owner) : m_owner(owner), m_templateId(templateId) {}

CToolDialog::~CToolDialog() = default;

ui::INT_PTR CToolDialog::DoModal() {
  // Read only here, so a dialog that keeps its template's font has to clear the flag before
  // DoModal. Create does not consult it.
  if (!m_LocalFont) {
    return ui::DialogBoxParamA(ToolModule(), ui::MAKEINTRESOURCEA(static_cast<uintptr_t>(m_templateId)), m_owner,
                               &CToolDialog::DialogProc, reinterpret_cast<platform::LPARAM>(this));
  }
  return DoModalWithLocalFont(ToolModule(), m_templateId, m_owner, &CToolDialog::DialogProc,
                              reinterpret_cast<platform::LPARAM>(this));
}

// The window keeps a bare pointer to this object, and the call returns while the window lives on,
// so the object has to outlive the window.
ui::HWND CToolDialog::Create(ui::HWND parent) {
  return ui::CreateDialogParamA(ToolModule(), ui::MAKEINTRESOURCEA(static_cast<uintptr_t>(m_templateId)), parent,
                                &CToolDialog::DialogProc, reinterpret_cast<platform::LPARAM>(this));
}

void CToolDialog::EndDialog(ui::INT_PTR result) {
  if (m_hWnd != nullptr) ui::EndDialog(m_hWnd, result);
}

// Only the id decides; the notification code is ignored. An override has to pass on the ids it
// does not take, or OK and Cancel stop working.
bool CToolDialog::OnCommand(int id, int, ui::HWND) {
  if (id == ui::IDOK) {
    OnOK();
    return true;
  }
  if (id == ui::IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

bool CToolDialog::OnMessage(platform::UINT, platform::WPARAM, platform::LPARAM, ui::INT_PTR&) { return false; }

ui::INT_PTR CToolDialog::DialogProc(ui::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                    platform::LPARAM lParam) {
  if (message == ui::WM_INITDIALOG) {
    auto* self = reinterpret_cast<CToolDialog*>(lParam);
    // The pointer and m_hWnd are stored before the texts are localised and OnInitDialog runs, so
    // that handler can already use the control helpers.
    ui::SetWindowLongPtrA(dialog, ui::DWLP_USER, lParam);
    self->m_hWnd = dialog;
    LocalizeDialog(dialog);
    return self->OnInitDialog() ? 1 : 0;
  }
  auto* self = reinterpret_cast<CToolDialog*>(ui::GetWindowLongPtrA(dialog, ui::DWLP_USER));
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, or after WM_DESTROY find no object and
  // are left to the dialog manager.
  if (self == nullptr) return 0;
  if (message == ui::WM_COMMAND) {
    return self->OnCommand(ui::LOWORD(wParam), ui::HIWORD(wParam), reinterpret_cast<ui::HWND>(lParam)) ? 1 : 0;
  }
  if (message == ui::WM_DESTROY) {
    // OnDestroy runs while m_hWnd is still valid, so it can read the controls; only then is the
    // link cut in both directions.
    self->OnDestroy();
    self->m_hWnd = nullptr;
    ui::SetWindowLongPtrA(dialog, ui::DWLP_USER, 0);
    return 0;
  }
  ui::INT_PTR result = 0;
  // A handler that returns true but leaves `result` at 0 looks unhandled to the dialog manager,
  // which then does its default processing.
  return self->OnMessage(message, wParam, lParam, result) ? result : 0;
}

ui::HWND CToolDialog::GetDlgItem(int id) const { return m_hWnd != nullptr ? ui::GetDlgItem(m_hWnd, id) : nullptr; }

std::string CToolDialog::GetDlgItemText(int id) const {
  const ui::HWND item = GetDlgItem(id);
  if (item == nullptr) return {};
  // One character more than the length, for the terminator GetWindowTextA writes; the resize then
  // cuts to the count copied. "abc" takes a buffer of 4 and ends as 3.
  std::string text(static_cast<size_t>(ui::GetWindowTextLengthA(item)) + 1, '\0');
  text.resize(static_cast<size_t>(ui::GetWindowTextA(item, text.data(), static_cast<int>(text.size()))));
  return text;
}

void CToolDialog::SetDlgItemText(int id, const std::string& text) {
  if (m_hWnd != nullptr) ui::SetDlgItemTextA(m_hWnd, id, text.c_str());
}

bool CToolDialog::IsDlgButtonChecked(int id) const {
  return m_hWnd != nullptr && ui::IsDlgButtonChecked(m_hWnd, id) == ui::BST_CHECKED;
}

void CToolDialog::CheckDlgButton(int id, bool checked) {
  if (m_hWnd != nullptr) ui::CheckDlgButton(m_hWnd, id, checked ? ui::BST_CHECKED : ui::BST_UNCHECKED);
}

void CToolDialog::EnableDlgItem(int id, bool enabled) {
  if (const ui::HWND item = GetDlgItem(id)) ui::EnableWindow(item, enabled ? 1 : 0);
}

void CToolDialog::ShowDlgItem(int id, bool shown) {
  if (const ui::HWND item = GetDlgItem(id)) ui::ShowWindow(item, shown ? ui::SW_SHOW : ui::SW_HIDE);
}

}  // namespace brisko
