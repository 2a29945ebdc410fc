#pragma once
// The test scan dialog: runs one test scan job on a worker while it shows what is being done, and
// ends by itself when the job succeeded; after a failure it shows the error and waits for "&Close".
// The worker never shows a box or touches a control: it asks the dialog (a message sent to it), and
// the dialog shows the technician's messages and the error.

#include <cstdint>
#include <string>
#include <thread>

#include "svctool/scan/TestScanJob.h"
#include "svctool/ui/ToolDialog.h"

class CScanner;

namespace brisko {

inline constexpr int kScanningDialog = 196;

class CScanningDlg : public CToolDialog {
 public:
  CScanningDlg(CScanner& scanner, platform::ui::HWND owner);
  ~CScanningDlg() override;

  // The job's mode, folder and bitmap; the resolution and the flags below are the dialog's.
  TestScanJob job;
  int32_t resolution = 100;
  int32_t simplex = 0;  // 1: front only
  int32_t gray = 0;     // 1: gray, 0: colour

  // Sets the colour and side texts from the flags, then runs the dialog: IDOK when the job
  // succeeded, IDCANCEL when "&Close" ended it after a failure.
  platform::ui::INT_PTR DoModal();
  // The error the job ended with; empty after a success.
  const std::string& Error() const { return m_error; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnOK() override {}
  void OnCancel() override {}
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void Work();
  void Failed(const std::string& text);

  CScanner& m_scanner;
  std::thread m_worker;
  std::string m_error;
  std::string m_colourText;
  std::string m_sideText;
};

// The dialog on `scanner` for `job`, run modally over `owner`.
platform::ui::INT_PTR RunScanningDialog(platform::ui::HWND owner, CScanner& scanner, const TestScanJob& job,
                                        int32_t resolution, int32_t simplex, int32_t gray);

}  // namespace brisko
