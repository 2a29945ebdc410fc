/*
 * Lets tool dialogs serve as property pages and runs them as a wizard. A page's record carries the
 * page object to PageProc, which unwraps it for the common DialogProc; activation notices then
 * come back through OnMessage as virtual calls. The sheet stores no window handle but finds it as
 * the parent of a page that has a window, so SetActivePage and Cancel do nothing until one exists.
 */
#include "svctool/ui/ToolPropertySheet.h"

#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

CToolPropertyPage::CToolPropertyPage(int templateId) : CToolDialog(templateId, nullptr) {}

ui::HWND CToolPropertyPage::GetParentSheet() const { return m_hWnd != nullptr ? ui::GetParent(m_hWnd) : nullptr; }

ui::PROPSHEETPAGEA CToolPropertyPage::Record() {
  ui::PROPSHEETPAGEA record;
  record.hInstance = ToolModule();
  record.pszTemplate = ui::MAKEINTRESOURCEA(static_cast<uintptr_t>(TemplateId()));
  record.pfnDlgProc = &CToolPropertyPage::PageProc;
  record.lParam = reinterpret_cast<platform::LPARAM>(this);
  return record;
}

bool CToolPropertyPage::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                  ui::INT_PTR& result) {
  if (message == ui::WM_NOTIFY && lParam != 0) {
    const auto* header = reinterpret_cast<const ui::NMHDR*>(lParam);
    ui::LRESULT answer = 0;
    if (header->code == ui::PSN_SETACTIVE) {
      answer = OnSetActive() ? 0 : -1;
    } else if (header->code == ui::PSN_KILLACTIVE) {
      answer = OnKillActive() ? 0 : 1;
    } else {
      // Other notices, such as those of the wizard buttons, go on unanswered: an override that
      // wants to refuse one has to set DWLP_MSGRESULT itself.
      return OnPageMessage(message, wParam, lParam, result);
    }
    // The sheet reads its answer from DWLP_MSGRESULT; the procedure's return value of 1 only says
    // the message was handled. For PSN_SETACTIVE -1 refuses, for PSN_KILLACTIVE 1 keeps the page.
    ui::SetWindowLongPtrA(m_hWnd, ui::DWLP_MSGRESULT, answer);
    result = 1;
    return true;
  }
  return OnPageMessage(message, wParam, lParam, result);
}

// The sheet hands a page its record at WM_INITDIALOG; the page object is the record's parameter.
ui::INT_PTR CToolPropertyPage::PageProc(ui::HWND page, platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam) {
  if (message == ui::WM_INITDIALOG) {
    const auto* record = reinterpret_cast<const ui::PROPSHEETPAGEA*>(lParam);
    return DialogProc(page, message, wParam, record != nullptr ? record->lParam : 0);
  }
  // No unwrapping is needed here, as DialogProc now takes the object from the window.
  return DialogProc(page, message, wParam, lParam);
}

CToolPropertySheet::CToolPropertySheet(std::string title, ui::HWND owner) : m_Title(std::move(title)), m_Owner(owner) {}

// Only the address is kept, so the page has to outlive the sheet's run. DoWizard builds its
// records before showing anything, so a page added during the run does not appear in it.
void CToolPropertySheet::AddPage(CToolPropertyPage& page) {
  page.m_Sheet = this;
  m_Pages.push_back(&page);
}

int CToolPropertySheet::IndexOf(const CToolPropertyPage& page) const {
  for (size_t i = 0; i < m_Pages.size(); ++i) {
    if (m_Pages[i] == &page) return static_cast<int>(i);
  }
  return -1;
}

ui::HWND CToolPropertySheet::Window() const {
  for (const CToolPropertyPage* page : m_Pages) {
    if (const ui::HWND sheet = page->GetParentSheet()) return sheet;
  }
  return nullptr;
}

void CToolPropertySheet::SetActivePage(int index) {
  if (const ui::HWND sheet = Window(); sheet != nullptr && index >= 0 && index < PageCount()) {
    ui::PropSheet_SetCurSel(sheet, nullptr, index);
  }
}

void CToolPropertySheet::Cancel() {
  // Posted, not sent, so a page's handler that calls this finishes before the sheet acts on it.
  if (const ui::HWND sheet = Window()) ui::PostMessageA(sheet, ui::PSM_PRESSBUTTON, ui::PSBTN_CANCEL, 0);
}

ui::INT_PTR CToolPropertySheet::DoWizard() {
  if (m_Pages.empty()) return -1;
  std::vector<ui::PROPSHEETPAGEA> records;
  records.reserve(m_Pages.size());
  for (CToolPropertyPage* page : m_Pages) records.push_back(page->Record());
  ui::PROPSHEETHEADERA header;
  header.dwFlags = ui::PSH_WIZARD | ui::PSH_PROPSHEETPAGE;
  header.hwndParent = m_Owner;
  header.hInstance = ToolModule();
  header.pszCaption = m_Title.c_str();
  header.nPages = static_cast<platform::UINT>(records.size());
  // The header points into `records` and m_Title without owning them; both stay alive because
  // PropertySheetA returns only when the wizard has closed.
  header.ppsp = records.data();
  return ui::PropertySheetA(&header);
}

}  // namespace brisko
