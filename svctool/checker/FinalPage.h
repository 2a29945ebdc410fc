#pragma once
// The final page: the firmware revision, the board's part number and the verdict of the whole
// inspection, " OK!" when no check recorded "NG" (a check without a result does not fail it).

#include <string>

#include "svctool/checker/CheckTemplatePage.h"
#include "svctool/checker/TextStatic.h"

class CScanner;

namespace brisko {

class CPspFinalPageDlg : public CCheckTemplatePropertyPage {
 public:
  static constexpr int kTemplate = 1191;
  static constexpr int kVerdict = 1305;

  CPspFinalPageDlg(CResultSet& results, CScanner& scanner);

  int RunHeadless() override;
  // The verdict's text: revision, part number and " OK!" or " NG!"; on a pass the product text
  // goes to the status line.
  std::string Verdict();

 protected:
  bool OnInitDialog() override;

 private:
  CScanner& m_Scanner;
  CTextStatic m_Text;
};

}  // namespace brisko
