#pragma once
// The adjustment progress dialog (148, "Adjustment"): a long device job runs on a worker thread
// while the dialog shows the newest status text of the scanner's report queue. It ends by itself
// when the worker ends: IDOK, or IDCANCEL after a device error shown in a message box. The caller
// hands it a work function (callback mode) or sets the flags of the steps the dialog runs itself
// (flag mode, `m_pfnWork` null). The user cannot close it while the job runs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "svctool/controls/BitmapDraw.h"
#include "svctool/mecha/Motor.h"
#include "svctool/ui/ToolDialog.h"

class CScanner;

namespace brisko {

class CAdjustmentDlg : public CToolDialog {
 public:
  static constexpr int kTemplate = 148;
  static constexpr int kProgress = 1110;
  static constexpr int kPicture = 2600;
  static constexpr int kPollTimer = 100;
  static constexpr unsigned kPollMs = 100;
  // Put before every progress text when the run number is not 0.
  static constexpr const char* kRunNumberFormat = "No.%d\n\n";
  static constexpr const char* kSensorCheckLabel = "Check Sensor Connected...";
  // The worker's time-out timer lives on the window's thread: it asks for it by these messages.
  static constexpr platform::UINT kStartTimeOut = platform::WM_USER + 6;  // wParam: the time-out in ms
  static constexpr platform::UINT kStopTimeOut = platform::WM_USER + 7;
  static constexpr int kTimeOutTimer = 300;
  static constexpr unsigned kSheetTimeOutMs = 5000;
  static constexpr unsigned kFeedTimeOutMs = 20000;
  static constexpr const char* kNotPaper = "Not Paper";
  static constexpr const char* kCoverOpen = " Cover Open.";
  static constexpr const char* kJam = " Not Paper or Jam Error or Too Short.";
  static constexpr const char* kDFDFault = "DFD Adjustment Fault.";
  static constexpr const char* kDFDNotReached = "NG   %d";
  static constexpr const char* kNotBack =
      "The scanner did not come back after the light adjustment's restart; the counters were not cleared.";

  // Runs on the worker with `m_pWorkArg`; reports progress through the scanner's report queue.
  using WorkFunction = int32_t (*)(void* arg);

  CAdjustmentDlg(platform::ui::HWND owner, CScanner& scanner);
  ~CAdjustmentDlg() override;

  // For a caller that must know the worker is done (the dialog sees it at its next poll).
  void WaitForWorker();

  void* m_pWorkArg = nullptr;
  WorkFunction m_pfnWork = nullptr;
  // Flag mode: the image sensors' connection check, and the same check once more.
  int32_t m_bSensorCheck = 0;
  int32_t m_bSensorCheck2 = 0;
  // Flag mode: the registration; the double feed (before the registration when both are set); the
  // light adjustment by white plate; the service counters cleared.
  int32_t m_bRegistAdjust = 0;
  int32_t m_bDFDAdjust = 0;
  int32_t m_bPlateLightAdjust = 0;
  int32_t m_bClearCounters = 0;
  // Not 0: every progress text starts with "No.<n>" and an empty line.
  int32_t m_nRunNumber = 0;

 protected:
  bool OnInitDialog() override;
  // The dialog ends with its worker, not before: the job's result would be lost and the window
  // would hang on the worker's end.
  void OnOK() override {}
  void OnCancel() override {}
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void Work();
  int32_t RunCallback();
  int32_t RunAdjustments();
  std::string Prefix() const;
  // The double feed's steps: 1 when done, else 0 with the reason kept for the dialog to show.
  int32_t WaitPaperAtSensor();
  int32_t FeedThrough();
  int32_t AdjustDoubleFeed();
  int32_t Fail(std::string text);
  // Restarts the device and connects again once it is back; CCmdError when it does not come
  // back within the arrival wait's limit or comes back in its boot loader.
  void RestartDevice();
  void ResetMotors();
  void StopMotors();
  void OnTimeOut();
  void OnPoll();
  void JoinWorker();

  CScanner& m_Scanner;
  std::thread m_Worker;
  std::mutex m_Lock;
  std::condition_variable m_Ended;
  bool m_WorkerEnded = false;  // guarded by m_Lock
  std::string m_ErrorText;     // guarded by m_Lock; shown by the dialog's thread
  std::atomic<bool> m_Error{false};
  CBitmapDraw m_Picture;
  CMainMotor m_MainMotor;
  CPickMotor m_PickMotor;
  std::atomic<int> m_TimedOut{0};  // set by the window's thread, polled by the worker
};

}  // namespace brisko
