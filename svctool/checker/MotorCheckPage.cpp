#include "svctool/checker/MotorCheckPage.h"

#include "platform/ui/MessageBox.h"
#include "svctool/checker/CheckerTemplates.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// The message is local to this page: it adds nothing to the base.
class CMotorCheckStatusMessanger : public CCheckProcStatusManager {
 public:
  using CCheckProcStatusManager::CCheckProcStatusManager;
};

}  // namespace

CPspMotorCheckDlg::CPspMotorCheckDlg(CResultSet& results, CScanner& scanner)
    : CCheckTemplatePropertyPage(kTemplate, results), m_Scanner(scanner),
      m_Question([](ui::HWND owner, const std::string& text, const std::string& caption) {
        return ui::MessageBoxA(owner, text.c_str(), caption.c_str(), ui::MB_YESNO);
      }) {
  AddCheckPageTemplate({kTemplate, "Motor Check", true, false});
}

bool CPspMotorCheckDlg::OnSetActive() {
  CCheckTemplatePropertyPage::OnSetActive();
  ui::SetTimer(m_hWnd, kTimer, kTimerMs, nullptr);
  return true;
}

// A page left before its timer came asks nothing: the operator is elsewhere by then.
bool CPspMotorCheckDlg::OnKillActive() {
  ui::KillTimer(m_hWnd, kTimer);
  return CCheckTemplatePropertyPage::OnKillActive();
}

bool CPspMotorCheckDlg::OnPageMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                      ui::INT_PTR& result) {
  if (message != platform::WM_TIMER || wParam != kTimer) {
    return CCheckTemplatePropertyPage::OnPageMessage(message, wParam, lParam, result);
  }
  // The question's box runs a loop of its own, in which the timer could come again.
  if (m_InTimer) return true;
  m_InTimer = true;
  ui::KillTimer(m_hWnd, kTimer);
  if (RunMotorCheck()) GoToNextPage();
  m_InTimer = false;
  result = 0;
  return true;
}

bool CPspMotorCheckDlg::RunMotorCheck() {
  CMotorCheckStatusMessanger status(this);
  status.ShowLines({"Feed motor check."});
  int answer = ui::IDNO;
  try {
    m_Scanner.DriveMainMotor(kFeedSpeed, CScanner::MotorMode(false, true));
    answer = m_Question(m_hWnd, GetLocString(kQuestion), GetLocString(kCaption));
    m_Scanner.StopMainMotor();
  } catch (const CCmdError& error) {
    // Without a window (the command line) nobody could close a box: the status line tells it.
    if (m_hWnd == nullptr) {
      status.ShowText(GetLocString(kCaption) + "\r\n" + error.GetErrorText());
    } else {
      ui::MessageBoxA(m_hWnd, error.GetErrorText().c_str(), nullptr, ui::MB_OK);
    }
    SetResultNG();
    return false;
  }
  WaitSettleTime();
  if (answer == ui::IDYES) {
    SetResultOK();
    return true;
  }
  SetResultNG();
  return false;
}

int CPspMotorCheckDlg::RunHeadless() {
  ClearOwnResults();
  return RunMotorCheck() ? 0 : -1;
}

}  // namespace brisko
