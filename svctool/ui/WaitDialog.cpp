/*
 * Runs a blocking operation on a worker thread behind a modal notice and hands its result to the
 * caller. The worker leaves result, error text and an end flag under one lock; the dialog's thread
 * polls the flag by timer, shows the error and closes. The caller's thread then joins the worker,
 * so the operation never outlives the call.
 */
#include "svctool/ui/WaitDialog.h"

#include <exception>

#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Static.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/HeadlessDialogs.h"
#include "svctool/common/ToolLog.h"
#include "svctool/scanner/CmdError.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// Shared by the process, so a new dialog continues the blink phase where the last one stopped.
std::atomic<uint32_t> g_BlinkTicks{0};

}  // namespace

CWaitDialog::CWaitDialog(ui::HWND owner) : CToolDialog(kTemplate, owner) {
  AddToolDialog(kTemplate, ToolDialogTemplate("", 173, 80, kToolNoticeStyle,
                                              {
                                                  ToolItem("STATIC", "", kMessage, 7, 25, 159, 35, ui::SS_CENTER),
                                              }));
}

// Destroying a joinable std::thread terminates the process; this covers a RunModal left by an
// exception.
CWaitDialog::~CWaitDialog() {
  if (m_Worker.joinable()) m_Worker.join();
}

void CWaitDialog::SetMessage(std::string message, bool blink) {
  m_Message = std::move(message);
  m_Blink = blink;
}

uint32_t CWaitDialog::BlinkTicks() { return g_BlinkTicks.load(); }

int32_t CWaitDialog::RunModal(std::function<int32_t()> operation) {
  if (m_Worker.joinable()) return -1;
  {
    std::lock_guard g(m_Lock);
    m_WorkerEnded = false;
    m_Result = -1;
    m_Error.clear();
  }
  try {
    // An exception leaving a thread function would terminate the process, so it is turned into
    // text here. The result is still -1 then, even if that text is empty.
    m_Worker = std::thread([this, op = std::move(operation)] {
      int32_t result = -1;
      std::string error;
      try {
        result = op();
      } catch (const CCmdError& e) {
        error = e.GetErrorText();
      } catch (const std::exception& e) {
        error = e.what();
      }
      std::lock_guard g(m_Lock);
      m_Result = error.empty() ? result : -1;
      m_Error = std::move(error);
      m_WorkerEnded = true;
      m_Ended.notify_all();
    });
  } catch (const std::system_error&) {
    return -1;
  }
  DoModal();
  // Also when the dialog could not be shown: the operation is not left running.
  WaitForWorker();
  m_Worker.join();
  std::lock_guard g(m_Lock);
  return m_Result;
}

void CWaitDialog::WaitForWorker() {
  std::unique_lock g(m_Lock);
  // The predicate covers a worker that ended before the wait began, as well as spurious wakeups.
  m_Ended.wait(g, [this] { return m_WorkerEnded; });
}

bool CWaitDialog::OnInitDialog() {
  ui::SetTimer(m_hWnd, kPollTimer, kPollMs, nullptr);
  if (m_Blink) ui::SetTimer(m_hWnd, kBlinkTimer, kBlinkMs, nullptr);
  ShowProgressText(m_hWnd, kMessage, m_Message);
  return true;
}

bool CWaitDialog::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM,
                            ui::INT_PTR& result) {
  if (message != platform::WM_TIMER) return false;
  if (wParam == kPollTimer) {
    OnPoll();
  } else if (wParam == kBlinkTimer) {
    // Ticks 1, 2 and 3 show the text and tick 4 blanks it: 250 ms of every second.
    const uint32_t tick = ++g_BlinkTicks;
    SetDlgItemText(kMessage, tick % 4 == 0 ? std::string() : m_Message);
  }
  result = 0;
  return true;
}

void CWaitDialog::OnPoll() {
  std::string error;
  {
    std::lock_guard g(m_Lock);
    if (!m_WorkerEnded) return;
    error = m_Error;
  }
  // The message box runs its own message loop, which keeps delivering timers. Left alive, the poll
  // timer would open another box every 100 ms.
  ui::KillTimer(m_hWnd, kPollTimer);
  ui::KillTimer(m_hWnd, kBlinkTimer);
  // The error is shown by the dialog's own thread, owned by the dialog, before it ends.
  if (!error.empty()) {
    WriteToolLog("%s\n", error.c_str());
    ui::MessageBoxA(m_hWnd, error.c_str(), CBriskoToolApp::kAppName, ui::MB_OK | ui::MB_ICONEXCLAMATION);
  }
  EndDialog(0);
}

}  // namespace brisko
