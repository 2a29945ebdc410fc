#pragma once
// The mechanics dialog ("Mecha"): the main motor, the jog motor at the speed of its scroll bar,
// and the flapper, shutter and clutch, each switched by its button.

#include <cstdint>

#include "svctool/mecha/Motor.h"
#include "svctool/ui/ToolDialog.h"

namespace brisko {

class CMotorDlg : public CToolDialog {
 public:
  static constexpr int kTemplate = 147;
  static constexpr int kMainMotor = 1020;
  static constexpr int kJogBar = 1107;
  static constexpr int kJogStop = 1108;
  static constexpr int kJogSpeed = 1109;
  static constexpr int kFlapper = 1112;
  static constexpr int kShutter = 1113;
  static constexpr int kClutch = 1114;
  static constexpr int kClose = 2;
  static constexpr int kJogMin = 400;
  static constexpr int kJogMax = 2000;
  static constexpr int kJogRestartMs = 300;

  CMotorDlg(CScanner& scanner, platform::ui::HWND owner = nullptr);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  // The button's item toggled, its text naming what the next click does.
  void Toggle(CMotor& item, int button, const char* startText, const char* stopText);
  void OnJogScroll(int code, int thumb);
  void StopJog();

  CScanner& m_Scanner;
  CMainMotor m_MainMotor;
  CClutch m_Clutch;
  CShutter m_Shutter;
  CFlapper m_Flapper;
  int m_JogRunning = 0;
};

// The dialog over `owner` when the command table lets the logged-in user open it; -1 otherwise.
platform::ui::INT_PTR RunMotorDialog(platform::ui::HWND owner, CScanner& scanner);

}  // namespace brisko
