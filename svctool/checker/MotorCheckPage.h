#pragma once
// The motor page: the feed motor runs while the operator is asked whether it moves; Yes passes and
// moves on, No fails and the page stays for Retry, Skip or Retry All.

#include <functional>
#include <string>

#include "svctool/checker/CheckTemplatePage.h"

class CScanner;

namespace brisko {

class CPspMotorCheckDlg : public CCheckTemplatePropertyPage {
 public:
  static constexpr int kTemplate = 1188;
  static constexpr platform::ui::UINT_PTR kTimer = 100;
  static constexpr platform::UINT kTimerMs = 1000;
  static constexpr uint16_t kFeedSpeed = 600;
  static constexpr const char* kCaption = "Motor Check";
  static constexpr const char* kQuestion = "Feed motor moving?";

  // The operator's answer (IDYES, IDNO) to the localised question and caption.
  using Question = std::function<int(platform::ui::HWND owner, const std::string& text, const std::string& caption)>;

  CPspMotorCheckDlg(CResultSet& results, CScanner& scanner);

  std::string GetCheckName() const override { return "Motor Check"; }
  int RunHeadless() override;
  // Where there is no window, the command line asks.
  void SetQuestion(Question question) { m_Question = std::move(question); }

 protected:
  bool OnSetActive() override;
  bool OnKillActive() override;
  bool OnPageMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                     platform::ui::INT_PTR& result) override;

 private:
  // The motor run and the question; true when the operator saw it move.
  bool RunMotorCheck();

  CScanner& m_Scanner;
  Question m_Question;
  bool m_InTimer = false;
};

}  // namespace brisko
