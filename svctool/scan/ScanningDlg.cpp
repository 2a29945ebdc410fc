/*
 * Runs a test scan job on a worker thread behind a modal dialog. DoModal prepares the texts,
 * OnInitDialog checks the job and starts Work, and Work reports back only through window messages
 * handled in OnMessage. Messages and notes are sent, which holds the worker until the dialog has
 * dealt with them; the job's end is posted, so the worker can finish. The error text is written by
 * the worker before its last post, and the worker is joined before the dialog object goes away.
 */
#include "svctool/scan/ScanningDlg.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "svctool/scanner/CmdError.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace brisko {

namespace ui = platform::ui;

namespace {

constexpr int kErrorEdit = 1264;
constexpr int kResolutionEdit = 1265;
constexpr int kSideText = 1266;
constexpr int kColourText = 1267;
constexpr int kCloseButton = 1165;

// The two end messages are posted and carry no data; the two below are sent, with a pointer in
// lParam.
constexpr platform::UINT kJobDone = platform::WM_USER + 1;
constexpr platform::UINT kJobFailed = platform::WM_USER + 2;
// Sent by the worker: show the message (a TechnicianMessage*) and return when it was answered.
constexpr platform::UINT kShowMessage = platform::WM_USER + 3;
// Sent by the worker: a problem the job goes on after (a std::string*) into the error text.
constexpr platform::UINT kShowNote = platform::WM_USER + 4;

struct TechnicianMessage {
  std::string text;
  std::string caption;
};

ui::DialogItem Item(const char* cls, const char* text, int id, int x, int y, int cx, int cy, platform::DWORD style) {
  return ToolItem(cls, text, id, x, y, cx, cy, style);
}

// 187 x 107 dialog units: the error text fills the top, the colour and side texts and the
// resolution stand beneath it, "&Close" at the bottom right.
ui::DialogTemplate ScanningTemplate() {
  ui::DialogTemplate d;
  d.caption = "Scanning...";
  d.style = ui::DS_MODALFRAME | ui::DS_SETFONT | ui::DS_3DLOOK | ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU;
  d.rect = {0, 0, 187, 107};
  d.items = {
      Item("EDIT", "", kErrorEdit, 7, 7, 173, 40,
           ui::WS_BORDER | ui::ES_MULTILINE | ui::ES_READONLY | ui::ES_AUTOVSCROLL | ui::WS_VSCROLL),
      Item("STATIC", "", kColourText, 7, 54, 80, 10, ui::SS_LEFT),
      Item("STATIC", "", kSideText, 100, 54, 80, 10, ui::SS_LEFT),
      Item("STATIC", "Resolution", -1, 7, 70, 50, 10, ui::SS_LEFT),
      Item("EDIT", "", kResolutionEdit, 60, 68, 40, 12, ui::WS_BORDER | ui::ES_READONLY),
      Item("BUTTON", "&Close", kCloseButton, 130, 86, 50, 14, ui::WS_TABSTOP | ui::BS_PUSHBUTTON),
  };
  return d;
}

}  // namespace

CScanningDlg::CScanningDlg(CScanner& scanner, ui::HWND owner) : CToolDialog(kScanningDialog, owner), m_scanner(scanner) {
  AddToolDialog(kScanningDialog, ScanningTemplate());
}

// Destroying a std::thread that is still joinable terminates the program.
CScanningDlg::~CScanningDlg() {
  if (m_worker.joinable()) m_worker.join();
}

ui::INT_PTR CScanningDlg::DoModal() {
  m_colourText = gray != 0 ? "Gray" : "Color";
  m_sideText = simplex != 0 ? "Simplex" : "Duplex";
  m_error.clear();
  const ui::INT_PTR result = CToolDialog::DoModal();
  // The done message can close the dialog while the worker is still leaving Work, so it is waited
  // for before the caller goes on.
  if (m_worker.joinable()) m_worker.join();
  return result;
}

bool CScanningDlg::OnInitDialog() {
  SetDlgItemText(kColourText, m_colourText);
  SetDlgItemText(kSideText, m_sideText);
  SetDlgItemText(kResolutionEdit, std::to_string(resolution));
  // Close stays disabled while the job runs. As OnOK and OnCancel do nothing, the user cannot end
  // the dialog while the worker still sends messages to its window.
  EnableDlgItem(kCloseButton, false);
  std::string problem;
  // The check sees the dialog's resolution in a copy; `job` itself is not changed.
  TestScanJob checked = job;
  checked.resolution = resolution;
  if (!CheckTestScanJob(checked, problem)) {
    // No worker is started. The dialog stays open with the problem shown and Close enabled.
    Failed(problem);
    return true;
  }
  try {
    m_worker = std::thread(&CScanningDlg::Work, this);
  } catch (const std::system_error&) {
    // No thread could be started: 3 differs from both IDOK (1) and IDCANCEL (2).
    EndDialog(3);
  }
  return true;
}

// Runs on the worker thread, with a copy of the job that takes its resolution and flags from the
// dialog.
void CScanningDlg::Work() {
  TestScanJob running = job;
  running.resolution = resolution;
  running.simplex = simplex;
  running.gray = gray;
  const ui::HWND dialog = m_hWnd;
  running.message = [dialog](const std::string& text, const std::string& caption) {
    // A local is enough, since SendMessageA returns only after the dialog's thread has handled the
    // message and is done with the pointer.
    TechnicianMessage message{text, caption};
    ui::SendMessageA(dialog, kShowMessage, 0, reinterpret_cast<platform::LPARAM>(&message));
  };
  running.note = [dialog](const std::string& text) {
    std::string shown = text;
    ui::SendMessageA(dialog, kShowNote, 0, reinterpret_cast<platform::LPARAM>(&shown));
  };
  std::string error;
  // An exception leaving a thread's function would terminate the program, so failures become text
  // for the dialog.
  try {
    RunTestScanJob(m_scanner, running);
  } catch (const CCmdError& e) {
    error = e.GetErrorText();
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (error.empty()) {
    ui::PostMessageA(dialog, kJobDone, 0, 0);
  } else {
    // Handed over before the dialog can read it: the post orders it.
    m_error = error;
    ui::PostMessageA(dialog, kJobFailed, 0, 0);
  }
}

// Must run on the dialog's thread, as it touches controls. It is used both for a refused job and
// for one that failed while running.
void CScanningDlg::Failed(const std::string& text) {
  // `text` may be m_error itself, as after kJobFailed; assigning a string to itself leaves it
  // unchanged.
  m_error = text;
  SetDlgItemText(kErrorEdit, text);
  EnableDlgItem(kCloseButton, true);
}

bool CScanningDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == kCloseButton) {
    EndDialog(ui::IDCANCEL);
    return true;
  }
  return CToolDialog::OnCommand(id, notifyCode, control);
}

bool CScanningDlg::OnMessage(platform::UINT message, platform::WPARAM, platform::LPARAM lParam,
                             ui::INT_PTR& result) {
  switch (message) {
    case kShowMessage: {
      const auto* shown = reinterpret_cast<const TechnicianMessage*>(lParam);
      // The box is shown from the dialog's thread, and the worker waits in its send until it is
      // answered.
      ui::MessageBoxA(m_hWnd, shown->text.c_str(), shown->caption.c_str(), ui::MB_OK);
      result = 0;
      return true;
    }
    case kShowNote:
      SetDlgItemText(kErrorEdit, *reinterpret_cast<const std::string*>(lParam));
      result = 0;
      return true;
    case kJobDone:
      EndDialog(ui::IDOK);
      result = 0;
      return true;
    case kJobFailed:
      // The post was the worker's last step, so this wait is short, and the worker is gone before
      // Close is enabled.
      if (m_worker.joinable()) m_worker.join();
      Failed(m_error);
      result = 0;
      return true;
    default:
      return false;
  }
}

// Blocks until the dialog ends and returns its code. The scanner is held by reference and must
// outlive the call; the job is copied.
ui::INT_PTR RunScanningDialog(ui::HWND owner, CScanner& scanner, const TestScanJob& job, int32_t resolution,
                              int32_t simplex, int32_t gray) {
  CScanningDlg dialog(scanner, owner);
  dialog.job = job;
  dialog.resolution = resolution;
  dialog.simplex = simplex;
  dialog.gray = gray;
  return dialog.DoModal();
}

}  // namespace brisko
