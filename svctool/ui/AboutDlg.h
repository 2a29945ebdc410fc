#pragma once
// The about box (100): the tool's name and the program file's version.

#include "svctool/ui/ToolDialog.h"

namespace brisko {

class CAboutDlg : public CToolDialog {
 public:
  static constexpr int kTemplate = 100;
  static constexpr int kIcon = 1110;
  static constexpr int kName = 1111;
  static constexpr int kMaker = 1112;

  explicit CAboutDlg(platform::ui::HWND owner = nullptr);

 protected:
  bool OnInitDialog() override;
};

}  // namespace brisko
