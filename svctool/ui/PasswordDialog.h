#pragma once
// The log-in's password dialog (140): one masked edit (1019), OK and Cancel.

#include <string>

#include "svctool/ui/ToolDialog.h"

namespace brisko {

class CPasswordDialog : public CToolDialog {
 public:
  static constexpr int kTemplate = 140;
  static constexpr int kEdit = 1019;

  explicit CPasswordDialog(platform::ui::HWND owner = nullptr);
  ~CPasswordDialog() override;

  // Runs the dialog; on IDOK the entered text goes to `password`. The modal result.
  platform::ui::INT_PTR GetPassword(std::string& password);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string m_Password;
};

}  // namespace brisko
