#pragma once
// The waiting dialog (158): runs one device operation on a worker thread while it shows a message
// (blinking: blank during every fourth 250 ms tick) and ends itself when the worker has ended. The
// user cannot close it (Enter and Escape do nothing).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "svctool/ui/ToolDialog.h"

namespace brisko {

class CWaitDialog : public CToolDialog {
 public:
  static constexpr int kTemplate = 158;
  static constexpr int kMessage = 1134;
  static constexpr int kPollTimer = 100;
  static constexpr int kBlinkTimer = 101;
  static constexpr unsigned kPollMs = 100;
  static constexpr unsigned kBlinkMs = 250;

  explicit CWaitDialog(platform::ui::HWND owner = nullptr);
  ~CWaitDialog() override;

  void SetMessage(std::string message, bool blink);
  // Runs `operation` on the worker while the dialog shows; its result, or -1 when the worker
  // cannot start or the operation failed (its error is shown in a message box first).
  int32_t RunModal(std::function<int32_t()> operation);

  // For a caller that must know the worker is done (the dialog sees it at its next poll).
  void WaitForWorker();

  // The blink ticks of every waiting dialog of the process.
  static uint32_t BlinkTicks();

  std::string m_Message;
  bool m_Blink = false;

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void OnPoll();
  std::thread m_Worker;
  std::mutex m_Lock;
  std::condition_variable m_Ended;
  bool m_WorkerEnded = false;  // guarded by m_Lock
  int32_t m_Result = -1;       // written by the worker before m_WorkerEnded
  std::string m_Error;         // the operation's error text, shown by the dialog's thread
};

}  // namespace brisko
