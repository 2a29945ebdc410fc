/*
 * Asks for an access code in one of two ways. GetPassword closes on OK and hands the code to the
 * caller; AskUntilTaken gives each code to a PasswordCheck and stays open until one yields a level
 * or the user cancels. A wrong code can start a timed wait: StartWait disables the input, a timer
 * refreshes the seconds left, and EndWait reports back to the check. The typed code is overwritten
 * as soon as it is no longer needed.
 */
#include "svctool/ui/PasswordDialog.h"

#include <sodium.h>

#include "platform/time/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "svctool/loc/Localisation.h"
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
                ToolDialogTemplate("Password", 160, 62, kToolDialogStyle,
                                   {
                                       ToolItem("EDIT", "", kEdit, 7, 8, 146, 12,
                                                ui::ES_PASSWORD | ui::ES_AUTOHSCROLL | ui::WS_BORDER | ui::WS_TABSTOP),
                                       ToolItem("STATIC", "", kAnswer, 7, 24, 146, 10, 0),
                                       ToolItem("BUTTON", "OK", ui::IDOK, 48, 40, 50, 14, ui::BS_DEFPUSHBUTTON | ui::WS_TABSTOP),
                                       ToolItem("BUTTON", "Cancel", ui::IDCANCEL, 103, 40, 50, 14, ui::BS_PUSHBUTTON | ui::WS_TABSTOP),
                                   }));
}

// sodium_memzero is used because a plain fill just before the memory is released may be optimised
// away.
CPasswordDialog::~CPasswordDialog() { sodium_memzero(m_Password.data(), m_Password.size()); }

bool CPasswordDialog::OnInitDialog() {
  ui::SendMessageA(GetDlgItem(kEdit), ui::EM_LIMITTEXT, kPasswordMax, 0);
  return true;
}

void CPasswordDialog::OnOK() {
  // No code is taken while a wrong one's wait runs.
  if (Waiting()) return;
  sodium_memzero(m_Password.data(), m_Password.size());
  m_Password = GetDlgItemText(kEdit);
  // The code does not stay in the window's text.
  SetDlgItemText(kEdit, "");
  // Without a check the dialog was opened by GetPassword, which still needs m_Password and wipes
  // it after copying.
  if (m_Check == nullptr) {
    CToolDialog::OnOK();
    return;
  }
  const CodeVerdict verdict = m_Check->Check(m_Password);
  // The wipe must come before clear(), since afterwards size() is 0 and nothing would be
  // overwritten.
  sodium_memzero(m_Password.data(), m_Password.size());
  m_Password.clear();
  // A level wins over a wait, and a wait over a refusal. A verdict with none of them leaves the
  // dialog open with an empty field.
  if (verdict.level != 0) {
    m_Level = verdict.level;
    CToolDialog::OnOK();
  } else if (verdict.waitMs > 0) {
    StartWait(verdict.waitMs);
  } else if (!verdict.refusal.empty()) {
    // Locked out: nothing typed here is checked any more; Cancel ends the log-in.
    SetDlgItemText(kAnswer, verdict.refusal + ".");
    // No timer is started on this path, so nothing enables the input again.
    TakeInput(false);
    FocusOn(ui::IDCANCEL);
  }
}

void CPasswordDialog::OnCancel() {
  EndWait();
  CToolDialog::OnCancel();
}

void CPasswordDialog::OnDestroy() { EndWait(); }

void CPasswordDialog::FocusOn(int id) {
  // The last argument, 1, says that the first is a window handle. Unlike a bare SetFocus, this
  // message also moves the default button's border.
  ui::SendMessageA(m_hWnd, ui::WM_NEXTDLGCTL, reinterpret_cast<platform::WPARAM>(GetDlgItem(id)), 1);
}

void CPasswordDialog::TakeInput(bool enabled) {
  EnableDlgItem(kEdit, enabled);
  EnableDlgItem(ui::IDOK, enabled);
}

void CPasswordDialog::StartWait(int64_t waitMs) {
  // The end is kept as a point in time, so late or lost timer ticks do not lengthen the wait.
  m_WaitEndMs = platform::GetClock().NowMs() + static_cast<uint64_t>(waitMs);
  TakeInput(false);
  ShowWait();
  ui::SetTimer(m_hWnd, kWaitTimer, kWaitStepMs, nullptr);
}

void CPasswordDialog::ShowWait() {
  const uint64_t now = platform::GetClock().NowMs();
  // The values are unsigned: without the comparison, a time past the end would give a huge number
  // and not 0.
  const uint64_t leftMs = m_WaitEndMs > now ? m_WaitEndMs - now : 0;
  // Rounded up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 1 ms still shows 1.
  const std::string seconds = std::to_string((leftMs + 999) / 1000);
  SetDlgItemText(kAnswer, GetLocString("Wrong access code. Wait") + " " + seconds + " s.");
}

// The wait is over (or the user gave up): the turn goes back, and another code may be typed.
void CPasswordDialog::EndWait() {
  // OnCancel and OnDestroy both come here whether or not a wait is running; without one, the check
  // must not be told that a wait has ended.
  if (!Waiting()) return;
  m_WaitEndMs = 0;
  if (m_hWnd != nullptr) ui::KillTimer(m_hWnd, kWaitTimer);
  if (m_Check != nullptr) m_Check->Waited();
}

bool CPasswordDialog::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM, ui::INT_PTR& result) {
  if (message != platform::WM_TIMER || wParam != kWaitTimer) return false;
  result = 0;
  // A timer message already in the queue can still arrive after KillTimer; it is swallowed here.
  if (!Waiting()) return true;
  if (platform::GetClock().NowMs() < m_WaitEndMs) {
    ShowWait();
    return true;
  }
  // The check hears that the wait is over before the input is enabled, so the next code cannot
  // reach it first.
  EndWait();
  SetDlgItemText(kAnswer, GetLocString("Wrong access code. Enter it again."));
  TakeInput(true);
  FocusOn(kEdit);
  return true;
}

ui::INT_PTR CPasswordDialog::GetPassword(std::string& password) {
  const ui::INT_PTR result = DoModal();
  // On Cancel the caller's string is left as it was.
  if (result == ui::IDOK) password = m_Password;
  sodium_memzero(m_Password.data(), m_Password.size());
  m_Password.clear();
  return result;
}

// The check is only borrowed and must live until this call returns. The result is the level
// granted, or 0 when the user cancelled.
int32_t CPasswordDialog::AskUntilTaken(PasswordCheck& check) {
  m_Check = &check;
  // Reset so that a second use of the same object cannot return the level of the first.
  m_Level = 0;
  const ui::INT_PTR result = DoModal();
  m_Check = nullptr;
  return result == ui::IDOK ? m_Level : 0;
}

}  // namespace brisko
