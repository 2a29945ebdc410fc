/*
 * Reads the device's module list, compares the versions with those in the settings file and
 * records one result for the page. JudgeModules does all the work in a single call without a
 * worker; OnSetActive runs it on each visit to the page, and RunHeadless runs it after clearing
 * the page's earlier results.
 */
#include "svctool/checker/FirmwareCheckPage.h"

#include <vector>

#include "platform/ui/MessageBox.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/UserLevel.h"
#include "svctool/checker/CheckerTemplates.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"

namespace ui = platform::ui;

namespace brisko {

CPspFirmwareVersionCheckDlg::CPspFirmwareVersionCheckDlg(CResultSet& results, CScanner& scanner)
    : CCheckTemplatePropertyPage(kTemplate, results), m_Scanner(scanner) {
  AddCheckPageTemplate({kTemplate, "Firmware Version Check", false, false});
}

bool CPspFirmwareVersionCheckDlg::OnSetActive() {
  CCheckTemplatePropertyPage::OnSetActive();
  // The judgement is not returned, so a mismatch still lets the page open and show its list.
  JudgeModules();
  return true;
}

bool CPspFirmwareVersionCheckDlg::JudgeModules() {
  struct Module {
    std::string name;
    std::string version;
  };
  std::vector<Module> modules;
  // A device that could not be asked has not shown its versions: the modules read so far are
  // judged, and the page fails.
  std::string failure;
  try {
    for (uint32_t index = 0; index < CScanner::kModuleListMax; ++index) {
      Module module;
      // A return of 0 marks the end of the list; the entry just begun is dropped.
      if (m_Scanner.ReadModuleVersion(index, module.name, module.version) == 0) break;
      WriteToolLog("DeviceName = %s\n", module.name.c_str());
      WriteToolLog("Version = %s\n", module.version.c_str());
      modules.push_back(std::move(module));
    }
  } catch (const CCmdError& error) {
    failure = error.GetErrorText();
    if (m_hWnd != nullptr) ui::MessageBoxA(m_hWnd, failure.c_str(), nullptr, ui::MB_OK);
  }
  const bool judgeSubModule = m_IncludeSubModule && CurrentUserLevel() != kLevelChecker;
  std::string text = GetLocString("Firmware Version Check") + "\r\n";
  bool passed = failure.empty();
  for (const Module& module : modules) {
    // A skipped sub-module is left out of both the shown list and the verdict, though it has been
    // logged above.
    if (module.name == kSubModule && !judgeSubModule) continue;
    const bool same = module.version == GetIniString(module.name.c_str(), kUnknownVersion);
    // One mismatch keeps the verdict failed, but the loop goes on so that the text lists every
    // judged module.
    passed = passed && same;
    text += module.name + " = " + module.version + (same ? " ............. OK!" : " ########NG########") + "\r\n";
  }
  // Without a window nobody could close a box: the status line tells it.
  if (!failure.empty() && m_hWnd == nullptr) text += failure + "\r\n";
  if (passed) {
    SetResultOK();
  } else {
    SetResultNG();
  }
  CCheckProcStatusManager(this).ShowText(text);
  return passed;
}

int CPspFirmwareVersionCheckDlg::RunHeadless() {
  ClearOwnResults();
  return JudgeModules() ? 0 : -1;
}

}  // namespace brisko
