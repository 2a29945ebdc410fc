#pragma once
// The arrival wait (1186): restarts the device (FF C7), lets go of it, and waits until it has left
// and come back and the tool has connected again (IDOK). The first attempt comes 12 s after the
// restart, or 4 s after the last arrival notice of a still-image device; further attempts follow
// new notices only. IDCANCEL when the restart fails, when "Cancel" is pressed, and when the device
// has not come back within a minute.

#include <string>

#include "platform/ui/DeviceNotify.h"
#include "svctool/ui/ToolDialog.h"

class CScanner;

namespace brisko {

class CWaitDeviceArrival : public CToolDialog {
 public:
  static constexpr int kTemplate = 1186;
  static constexpr int kText = 1134;
  static constexpr int kIcon = 1135;
  static constexpr int kGiveUp = 1136;  // "Cancel": the way out when the device does not come back
  static constexpr int kReconnectTimer = 100;
  static constexpr int kLimitTimer = 101;
  static constexpr unsigned kFirstAttemptMs = 12000;
  static constexpr unsigned kAfterArrivalMs = 4000;
  static constexpr unsigned kLimitMs = 60000;
  static constexpr platform::UINT kReconnectMessage = platform::WM_USER + 4;
  static constexpr int kResetMode = 2;

  // `scanner`: the one to reset and connect again; null: the application's.
  explicit CWaitDeviceArrival(platform::ui::HWND owner = nullptr, CScanner* scanner = nullptr);
  ~CWaitDeviceArrival() override;

  // The notice; empty: the standard attention text.
  void SetText(std::string text) { m_Text = std::move(text); }
  static std::string AttentionText();

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

  virtual bool OnDeviceChange(platform::UINT eventType, platform::LPARAM data);
  virtual void OnReconnect();

 private:
  void RegisterArrivalNotification();
  CScanner& Scanner();
  CScanner* m_Scanner;
  int m_Mode = kResetMode;
  std::string m_Text;
  platform::ui::HDEVNOTIFY m_Notification = nullptr;
};

// After a reset the device should run its firmware; one that came back in its boot loader (its
// image torn or written over) cannot scan. The text that says so; empty while the firmware runs.
std::string BootLoaderAfterResetText(const CScanner& scanner);

}  // namespace brisko
