#pragma once
// The log-in's password dialog (140): one masked edit (1019), a line that answers a wrong code
// (1020), OK and Cancel. Run with a check, it stays open after a wrong code: the line says so and
// counts down the wait on the process clock, during which no code is taken, and then asks again.

#include <cstdint>
#include <string>

#include "svctool/app/LogIn.h"
#include "svctool/ui/ToolDialog.h"

namespace brisko {

class CPasswordDialog : public CToolDialog {
 public:
  static constexpr int kTemplate = 140;
  static constexpr int kEdit = 1019;
  static constexpr int kAnswer = 1020;
  static constexpr platform::ui::UINT_PTR kWaitTimer = 1;
  static constexpr platform::UINT kWaitStepMs = 1000;

  explicit CPasswordDialog(platform::ui::HWND owner = nullptr);
  ~CPasswordDialog() override;

  // Runs the dialog; on IDOK the entered text goes to `password`. The modal result.
  platform::ui::INT_PTR GetPassword(std::string& password);
  // Runs the dialog until `check` takes a code (its level) or the user cancels (0).
  int32_t AskUntilTaken(PasswordCheck& check);

  // Whether a wrong code's wait is being served.
  bool Waiting() const { return m_WaitEndMs != 0; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void StartWait(int64_t waitMs);
  void ShowWait();
  void EndWait();
  void TakeInput(bool enabled);
  void FocusOn(int id);

  std::string m_Password;
  PasswordCheck* m_Check = nullptr;
  int32_t m_Level = 0;
  uint64_t m_WaitEndMs = 0;  // 0: no wait
};

}  // namespace brisko
