#pragma once
// The firmware page: each module the device lists is compared with the version the settings file
// expects of it ("????" when it names none); the page passes when every module matches, also when
// the device lists none.

#include <string>

#include "svctool/checker/CheckTemplatePage.h"

class CScanner;

namespace brisko {

class CPspFirmwareVersionCheckDlg : public CCheckTemplatePropertyPage {
 public:
  static constexpr int kTemplate = 1190;
  static constexpr const char* kSubModule = "DFD SUB";
  static constexpr const char* kUnknownVersion = "????";

  CPspFirmwareVersionCheckDlg(CResultSet& results, CScanner& scanner);

  std::string GetCheckName() const override { return "Firmware Version Check"; }
  bool IsAutoAdvance() const override { return true; }
  int RunHeadless() override;
  // Whether the double-feed detector's sub-module is judged (the checker level never judges it).
  void SetIncludeSubModule(bool include) { m_IncludeSubModule = include; }

 protected:
  bool OnSetActive() override;

 private:
  // Reads, logs and judges the modules; records the page result and shows the list. True when
  // every module matched.
  bool JudgeModules();

  CScanner& m_Scanner;
  bool m_IncludeSubModule = true;
};

}  // namespace brisko
