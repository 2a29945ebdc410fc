/*
 * Builds one verdict text from the firmware revision, the part number and the shared results, and
 * shows it in the page's static control or, without a window, on the status line.
 */
#include "svctool/checker/FinalPage.h"

#include "platform/ui/controls/Static.h"
#include "svctool/checker/CheckerTemplates.h"
#include "svctool/data/ServiceData.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

CPspFinalPageDlg::CPspFinalPageDlg(CResultSet& results, CScanner& scanner)
    : CCheckTemplatePropertyPage(kTemplate, results), m_Scanner(scanner) {
  AddCheckPageTemplate({kTemplate, "Final", false, false},
                       {ToolItem("STATIC", "", kVerdict, 150, 50, 231, 126, ui::SS_LEFT)});
}

std::string CPspFinalPageDlg::Verdict() {
  std::string text = "Ver. " + m_Scanner.GetFirmwareRevision() + "\n" + GetBoardPartNumber("", m_Scanner.GetProductText());
  if (AllChecksPassed()) {
    CCheckProcStatusManager(this).ShowText(m_Scanner.GetProductText());
    text += " OK!";
  } else {
    text += " NG!";
  }
  return text;
}

bool CPspFinalPageDlg::OnInitDialog() {
  CCheckTemplatePropertyPage::OnInitDialog();
  m_Text.SubclassDlgItem(kVerdict, m_hWnd);
  m_Text.SetText(Verdict());
  return true;
}

// Verdict runs first because on a pass it puts the product text on the status line, which the
// verdict then follows; the return value comes from the same test.
int CPspFinalPageDlg::RunHeadless() {
  const std::string verdict = Verdict();
  ShowStatusText(verdict);
  return AllChecksPassed() ? 0 : -1;
}

}  // namespace brisko
