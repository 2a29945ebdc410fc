#include "svctool/ui/AdjustmentDlg.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>

#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Static.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/HeadlessDialogs.h"
#include "svctool/common/ToolLog.h"
#include "svctool/data/Message.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/CmdError.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// Type 0: the sheet path cleared before the steps.
constexpr uint8_t kPathClear = 0;

ui::DialogTemplate AdjustmentTemplate() {
  using D = CAdjustmentDlg;
  return ToolDialogTemplate("Adjustment", 187, 85, kToolDialogStyle,
                            {
                                ToolItem("STATIC", "", D::kProgress, 7, 39, 173, 28, ui::SS_LEFT),
                                ToolItem("STATIC", "", D::kPicture, 7, 18, 173, 60, ui::SS_LEFT),
                            });
}

}  // namespace

CAdjustmentDlg::CAdjustmentDlg(ui::HWND owner, CScanner& scanner) : CToolDialog(kTemplate, owner), m_Scanner(scanner) {
  AddToolDialog(kTemplate, AdjustmentTemplate());
}

CAdjustmentDlg::~CAdjustmentDlg() { JoinWorker(); }

void CAdjustmentDlg::JoinWorker() {
  if (m_Worker.joinable()) m_Worker.join();
}

void CAdjustmentDlg::WaitForWorker() {
  std::unique_lock g(m_Lock);
  m_Ended.wait(g, [this] { return m_WorkerEnded; });
}

bool CAdjustmentDlg::OnInitDialog() {
  {
    std::lock_guard g(m_Lock);
    m_WorkerEnded = false;
    m_ErrorText.clear();
  }
  m_Error = false;
  try {
    m_Worker = std::thread([this] { Work(); });
  } catch (const std::system_error& e) {
    WriteToolLog("The adjustment could not start: %s\n", e.what());
    m_Error = true;
    EndDialog(ui::IDCANCEL);
    return true;
  }
  ui::SetTimer(m_hWnd, kPollTimer, kPollMs, nullptr);
  m_Picture.SubclassDlgItem(kPicture, m_hWnd);
  ShowDlgItem(kPicture, false);
  return true;
}

void CAdjustmentDlg::OnDestroy() { JoinWorker(); }

void CAdjustmentDlg::Work() {
  // The job's own result is not the dialog's: that says whether an error ended the job.
  if (m_pfnWork != nullptr) {
    RunCallback();
  } else {
    RunAdjustments();
  }
  std::lock_guard g(m_Lock);
  m_WorkerEnded = true;
  m_Ended.notify_all();
}

int32_t CAdjustmentDlg::RunCallback() {
  std::string error;
  try {
    return m_pfnWork(m_pWorkArg);
  } catch (const CCmdError& e) {
    error = GetLocString(e.GetErrorText().c_str());
  } catch (const std::exception& e) {
    // Not the device's error, but a job that stopped all the same: said, not swallowed.
    error = e.what();
  }
  std::lock_guard g(m_Lock);
  m_ErrorText = std::move(error);
  m_Error = true;
  return 0;
}

int32_t CAdjustmentDlg::RunAdjustments() {
  std::string error;
  try {
    m_Scanner.ObjectPosition(kPathClear);
    // The label goes through the report queue like every other text, so that only the dialog's
    // thread writes to its controls (the poll puts the run number before it).
    for (const int32_t check : {m_bSensorCheck, m_bSensorCheck2}) {
      if (check == 0) continue;
      m_Scanner.ReportStatus(GetLocString(kSensorCheckLabel));
      m_Scanner.SensorConnectCheck();
    }
    return 1;
  } catch (const CCmdError& e) {
    error = e.GetErrorText();
  } catch (const std::exception& e) {
    error = e.what();
  }
  std::lock_guard g(m_Lock);
  m_ErrorText = std::move(error);
  m_Error = true;
  return 0;
}

std::string CAdjustmentDlg::Prefix() const {
  if (m_nRunNumber == 0) return {};
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, kRunNumberFormat, m_nRunNumber);
  return prefix;
}

bool CAdjustmentDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM, ui::INT_PTR& result) {
  if (message != platform::WM_TIMER || wParam != kPollTimer) return false;
  OnPoll();
  result = 0;
  return true;
}

void CAdjustmentDlg::OnPoll() {
  bool ended = false;
  std::string error;
  {
    std::lock_guard g(m_Lock);
    ended = m_WorkerEnded;
    error = m_ErrorText;
  }
  if (ended) {
    ui::KillTimer(m_hWnd, kPollTimer);
    // What the job reported last and was not shown would be the next dialog's first text.
    while (m_Scanner.GetNextImageMessage()) {
    }
    if (m_Error) {
      WriteToolLog("%s\n", error.c_str());
      ui::MessageBoxA(m_hWnd, error.c_str(), CBriskoToolApp::kAppName, ui::MB_OK);
    }
    EndDialog(m_Error ? ui::IDCANCEL : ui::IDOK);
    return;
  }
  std::unique_ptr<CMessage> last;
  while (std::unique_ptr<CMessage> next = m_Scanner.GetNextImageMessage()) last = std::move(next);
  if (last && last->GetType() == kMsgString) {
    ShowProgressText(m_hWnd, kProgress, Prefix() + static_cast<const CMessageString&>(*last).GetText());
  }
}

}  // namespace brisko
