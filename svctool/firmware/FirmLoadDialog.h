#pragma once
// The firmware download dialog ("Firm Load", 146): the technician picks an S-record file; the file
// is checked whole and the download confirmed (file, size, target blocks) before the device is
// restarted into its boot loader. A load thread then writes and reads back every block while a
// 100 ms timer shows the progress of both phases. The dialog ends with IDOK after a download that
// was written and compared (a box says so, with the revision after Auto Reset), with IDCANCEL when one failed (the error shown), and with IDOK when
// nothing was sent (no file chosen, the download not confirmed). With Auto Reset a good download
// is followed by the device's restart into the new firmware before the dialog ends; a device that
// does not come back ends it with IDCANCEL.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "svctool/common/OxaArchive.h"
#include "svctool/data/MessageQueue.h"
#include "svctool/firmware/FirmwareLoad.h"
#include "svctool/ui/ToolDialog.h"

class CScanner;

namespace brisko {

enum FirmLoadControl : int {
  kFirmLoadDialogId = 146,
  kFirmLoadAutoReset = 1002,
  kFirmLoadWriteBar = 1041,
  kFirmLoadWriteCount = 1042,
  kFirmLoadWriteText = 1043,
  kFirmLoadCompareText = 1044,
  kFirmLoadCompareCount = 1045,
  kFirmLoadCompareBar = 1046,
};

class CFirmLoadDialog : public CToolDialog {
 public:
  // The dialog's caption, also the profile section of "AutoReset" and "LastFile".
  static constexpr const char* kCaption = "Firm Load";

  // `userLevel`: the administrator (5) may choose Auto Reset.
  CFirmLoadDialog(platform::ui::HWND owner, CScanner& scanner, int32_t userLevel);
  ~CFirmLoadDialog() override;

  // Blocks until a started load has ended (at once when none was started).
  void WaitLoadEnded();
  // The error that stopped the download, when one did.
  const CCmdError* GetError() const { return m_Error.get(); }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnOK() override;
  void OnCancel() override;
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void StartLoadThread();
  int LoadThread();
  void OnTimer();
  // Auto Reset: WaitDeviceReset on the dialog's scanner; false, after saying so, when the device
  // did not come back.
  bool ResetIntoNewFirmware();
  // Says the download is done and, after Auto Reset, names the revision the device now runs.
  void ShowDone(bool reset);
  void ShowError(const std::string& text, const char* caption);

  CScanner& m_Scanner;
  int32_t m_UserLevel;
  CFirmLoadJob m_Job;
  COxaArchiveLong m_AutoReset;
  COxaArchiveString m_LastFile;

  CMessageQueue m_UiQueue;
  std::thread m_LoadThread;
  std::mutex m_LoadLock;
  std::condition_variable m_LoadEnded;
  bool m_LoadRunning = false;
  int m_LoadResult = 0;
  std::unique_ptr<CCmdError> m_Error;  // written by the load thread before it ends

  bool m_Polling = false;
  int32_t m_Range = 0;
  int32_t m_WriteCount = 0;
  int32_t m_CompareCount = 0;
};

}  // namespace brisko

namespace brisko {

// The device reset (FF C7) and waited for until the tool is connected to it again (the arrival wait,
// 1186), then reserved: it powers up into what its flash holds. CCmdError when it did not come back.
void WaitDeviceReset(platform::ui::HWND owner, CScanner& scanner);

}  // namespace brisko

// The main dialog's entry: runs the dialog on the scanner; the dialog's result. Without the user's
// level the Auto Reset box stays hidden.
platform::ui::INT_PTR RunFirmLoadDialog(platform::ui::HWND owner, CScanner& scanner);
platform::ui::INT_PTR RunFirmLoadDialog(platform::ui::HWND owner, CScanner& scanner, int32_t userLevel);
