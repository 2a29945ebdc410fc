#pragma once
// The device check: the firmware's modules with their versions, and the serial number read and
// set. Its imprinter buttons are never shown; one of them opens the imprinter check, which polls
// the imprinter's status and discharges its head.

#include <string>
#include <vector>

#include "platform/ui/gdi/Gdi.h"
#include "svctool/service/ServiceDialog.h"

namespace brisko {

// The tool's lamps in its module: 186 grey (out), 187 red (lit), 16 x 16.
inline constexpr int kGreyLampBitmap = 186;
inline constexpr int kRedLampBitmap = 187;
void AddLamps();

class CCheckDeviceDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 151;
  CCheckDeviceDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);

  std::vector<std::string> m_ModuleNames;
  std::vector<std::string> m_ModuleVersions;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  // Enter (in the serial number's edit or anywhere) does not close the dialog.
  void OnOK() override {}

 private:
  void ShowSerialNumber();
  void SetSerialNumber();
};

class CCheckImprinterDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 152;
  static constexpr unsigned kRefreshTimer = 100;
  static constexpr unsigned kRefreshMs = 100;
  CCheckImprinterDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);
  ~CCheckImprinterDlg() override;

  // Reads the status and shows what changed; a device error leaves everything as it was.
  void Refresh();
  CScanner::ImprinterStatus m_Shown;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;
  void OnDestroy() override;

 private:
  void FreeLamps();
  platform::ui::HBITMAP m_Red[2] = {};
  platform::ui::HBITMAP m_Grey[2] = {};
};

}  // namespace brisko
