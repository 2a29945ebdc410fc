/*
 * Lets the user choose a firmware file, has it checked and confirmed, and writes it to the scanner
 * from a worker thread while the dialog shows progress. OnInitDialog does all the asking and
 * starts the worker; the worker never touches a window but posts messages to m_UiQueue, which
 * OnTimer empties on the dialog's thread. The end message stops the polling, and the dialog closes
 * only once the worker has also finished and been joined. m_LoadLock guards the running flag and
 * the result; m_Error is read after the join. With Auto Reset on, the scanner is restarted before
 * the dialog returns its result.
 */
#include "svctool/firmware/FirmLoadDialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/profile/FileUpdate.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Progress.h"
#include "platform/ui/controls/Static.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"
#include "svctool/ui/WaitDeviceArrival.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr int32_t kAdministrator = 5;
constexpr ui::UINT_PTR kTimerId = 0;
constexpr platform::UINT kTimerMs = 100;
constexpr uint64_t kReadingRangeStep = 8192;

// Visible only where the style says so.
ui::DialogItem Item(const char* cls, const char* text, int id, int x, int y, int cx, int cy, platform::DWORD style) {
  return ToolItem(cls, text, id, x, y, cx, cy, style, true);
}

// The template: two phases, each a status line with its byte count at the right and a bar below;
// the Auto Reset box under them (hidden and disabled until the administrator opens the dialog).
ui::DialogTemplate FirmLoadTemplate() {
  ui::DialogTemplate d;
  d.caption = CFirmLoadDialog::kCaption;
  d.style = ui::DS_MODALFRAME | ui::DS_SETFONT | ui::DS_3DLOOK | ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU;
  d.rect = {0, 0, 260, 84};
  const platform::DWORD shown = ui::WS_VISIBLE;
  d.items = {
      Item("STATIC", "Loading Status", kFirmLoadWriteText, 7, 7, 180, 8, shown),
      Item("STATIC", "0 / 0", kFirmLoadWriteCount, 190, 7, 63, 8, shown | ui::SS_RIGHT),
      Item(ui::PROGRESS_CLASSA, "", kFirmLoadWriteBar, 7, 18, 246, 10, shown | ui::WS_BORDER),
      Item("STATIC", "Compare Status", kFirmLoadCompareText, 7, 36, 180, 8, shown),
      Item("STATIC", "0 / 0", kFirmLoadCompareCount, 190, 36, 63, 8, shown | ui::SS_RIGHT),
      Item(ui::PROGRESS_CLASSA, "", kFirmLoadCompareBar, 7, 47, 246, 10, shown | ui::WS_BORDER),
      Item("BUTTON", "&Auto Reset", kFirmLoadAutoReset, 7, 66, 80, 10, ui::BS_AUTOCHECKBOX | ui::WS_TABSTOP | ui::WS_DISABLED),
  };
  return d;
}

// "label|pattern|label|pattern||" as the file dialog's filters.
std::vector<ui::FileFilter> Filters(const std::string& list) {
  std::vector<std::string> parts;
  size_t from = 0;
  // A part counts only when a bar closes it. "A|*.a||" gives "A", "*.a" and an empty part, and the
  // loop below stops at that empty label.
  for (size_t bar; (bar = list.find('|', from)) != std::string::npos; from = bar + 1) parts.push_back(list.substr(from, bar - from));
  std::vector<ui::FileFilter> filters;
  for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) filters.push_back({parts[i], parts[i + 1]});
  return filters;
}

}  // namespace

CFirmLoadDialog::CFirmLoadDialog(ui::HWND owner, CScanner& scanner, int32_t userLevel)
    : CToolDialog(kFirmLoadDialogId, owner), m_Scanner(scanner), m_UserLevel(userLevel) {
  AddToolDialog(kFirmLoadDialogId, FirmLoadTemplate());
}

CFirmLoadDialog::~CFirmLoadDialog() {
  // Destroying a std::thread that is still joinable ends the program, and the worker uses this
  // object's members, so it must finish first.
  if (m_LoadThread.joinable()) m_LoadThread.join();
}

void CFirmLoadDialog::ShowError(const std::string& text, const char* caption) {
  ui::MessageBoxA(m_hWnd, text.c_str(), caption, ui::MB_OK | ui::MB_ICONSTOP);
}

// Each early way out calls EndDialog and returns. IDOK there means the user chose not to go on,
// IDCANCEL that the file was refused; in both cases no worker has been started.
bool CFirmLoadDialog::OnInitDialog() {
  GetProfileArchiveLong(m_AutoReset, kCaption, "AutoReset", 0);
  GetProfileArchiveString(m_LastFile, kCaption, "LastFile", "");
  // The level decides only whether the box can be seen and changed. The saved Auto Reset value
  // takes effect at any level.
  if (m_UserLevel == kAdministrator) {
    ShowDlgItem(kFirmLoadAutoReset, true);
    EnableDlgItem(kFirmLoadAutoReset, true);
  }

  ui::FileDialogRequest request;
  request.owner = m_hWnd;
  request.filters = Filters(GetLocString("MOT File(*.MOT)|*.mot|All Files(*.*)|*.*||"));
  request.defaultExt = "MOT";
  request.fileName = m_LastFile.Value();
  request.mustExist = true;
  const ui::FileDialogResult chosen = ui::GetOpenFileNameA(request);
  if (!chosen || chosen.paths.empty()) {
    EndDialog(ui::IDOK);  // nothing was sent
    return true;
  }
  const std::string path = chosen.paths.front();
  // Stored before the file is checked, so a refused file is still the one offered next time.
  m_LastFile.SetValue(path);
  WriteProfileArchiveString(m_LastFile);

  // The whole file is checked before anything goes to the device.
  const int fd = platform::OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    ui::MessageBoxA(m_hWnd, "Failure Loading", "Dervo", ui::MB_OK | ui::MB_ICONSTOP);
    EndDialog(ui::IDCANCEL);
    return true;
  }
  // This opening is only a test with its own short message; Prepare is given the path and reports
  // its faults in detail.
  close(fd);
  try {
    m_Job.Prepare(path, m_Scanner.GetMainFlashMap(), m_Scanner.GetSubFlashMap());
  } catch (const CCmdError& error) {
    WriteToolLog("Firmware file refused: %s\n", error.GetErrorText().c_str());
    ShowError(error.GetErrorText(), GetLocString(kCaption).c_str());
    EndDialog(ui::IDCANCEL);
    return true;
  }
  char size[64];
  std::snprintf(size, sizeof size, "%llu", static_cast<unsigned long long>(m_Job.FileBytes()));
  const std::string question = GetLocString("File:") + " " + path + "\n" + GetLocString("Size:") + " " + size + " " +
                               GetLocString("bytes") + "\n" + GetLocString("Blocks:") + "\n" + m_Job.DescribeTargets() +
                               "\n" + GetLocString("Write this firmware into the scanner?");
  if (ui::MessageBoxA(m_hWnd, question.c_str(), GetLocString(kCaption).c_str(), ui::MB_YESNO | ui::MB_ICONQUESTION) !=
      ui::IDYES) {
    EndDialog(ui::IDOK);  // not confirmed: nothing was sent
    return true;
  }
  WriteToolLog("Firmware download of %s.\n", path.c_str());
  StartLoadThread();
  // The worker may already have posted a status, but it is shown only when a timer message is
  // handled, after this function, so clearing the line here cannot wipe it out.
  SetDlgItemText(kFirmLoadWriteText, "");
  if (m_AutoReset.Value() != 0) CheckDlgButton(kFirmLoadAutoReset, true);
  return true;
}

void CFirmLoadDialog::StartLoadThread() {
  // The flags and counters are set before the thread exists. Set afterwards, m_LoadRunning could
  // overwrite the false of a worker that failed at once, and the dialog would wait for good.
  m_Polling = true;
  m_WriteCount = 0;
  m_CompareCount = 0;
  {
    std::lock_guard g(m_LoadLock);
    m_LoadRunning = true;
  }
  m_LoadThread = std::thread([this] {
    const int result = LoadThread();
    // Result and flag change under one lock, so whoever sees the flag false also finds the final
    // result.
    std::lock_guard g(m_LoadLock);
    m_LoadResult = result;
    m_LoadRunning = false;
    m_LoadEnded.notify_all();
  });
  ui::SetTimer(m_hWnd, kTimerId, kTimerMs, nullptr);
}

int CFirmLoadDialog::LoadThread() {
  // Rounds the byte count up to whole steps of 8192 for the range of both bars: 10000 bytes become
  // 16384, and an exact multiple stays as it is.
  const uint64_t reading = (m_Job.DataBytes() + kReadingRangeStep - 1) / kReadingRangeStep * kReadingRangeStep;
  // Posted ahead of all else, so the bars have their range before the first progress arrives. The
  // message carries a 32-bit value, hence the cap.
  m_UiQueue.Post(std::make_unique<CMessageLong>(kFirmLoadTotal, static_cast<int32_t>(std::min<uint64_t>(reading, INT32_MAX))));
  bool downloading = false;
  try {
    if (!m_Scanner.IsBootMode()) m_UiQueue.Post(std::make_unique<CMessageString>("Change Boot Mode...", kFirmLoadWriteStatus));
    m_Job.EnterBootLoader(m_Scanner);
    downloading = true;
    m_Job.Download(m_Scanner, &m_UiQueue);
    return 1;
  } catch (const CCmdError& error) {
    WriteToolLog("Firmware download failed: %s\n", error.GetErrorText().c_str());
    // The exception object ends with this handler, so a copy is kept for the dialog's thread to
    // show.
    m_Error = std::make_unique<CCmdError>(error);
    // Download reports its own end; a failure before it did not start ends the job here.
    if (!downloading) m_UiQueue.Post(std::make_unique<CMessageEnd>());
    return 0;
  }
}

// The condition is tested under the lock before waiting, so an end that came earlier is not
// missed. The thread may still need joining afterwards.
void CFirmLoadDialog::WaitLoadEnded() {
  std::unique_lock lock(m_LoadLock);
  m_LoadEnded.wait(lock, [this] { return !m_LoadRunning; });
}

// Runs in two stages: while m_Polling is set it empties the queue, and once the end message has
// come it waits, tick by tick, for the worker to finish.
void CFirmLoadDialog::OnTimer() {
  if (m_Polling) {
    // The old counts are kept so that a text is rewritten at most once per tick, and only if its
    // number moved.
    const int32_t written = m_WriteCount;
    const int32_t compared = m_CompareCount;
    while (std::unique_ptr<CMessage> message = m_UiQueue.Get(false)) {
      if (message->GetType() == kMsgLong) {
        const auto& value = static_cast<const CMessageLong&>(*message);
        if (value.GetId() == kFirmLoadWritten) {
          // The messages carry the bytes added since the last one, not a total, so each must be
          // counted exactly once.
          m_WriteCount += value.GetValue();
          ui::SendMessageA(GetDlgItem(kFirmLoadWriteBar), ui::PBM_SETPOS, static_cast<platform::WPARAM>(m_WriteCount), 0);
        } else if (value.GetId() == kFirmLoadCompared) {
          m_CompareCount += value.GetValue();
          ui::SendMessageA(GetDlgItem(kFirmLoadCompareBar), ui::PBM_SETPOS, static_cast<platform::WPARAM>(m_CompareCount), 0);
        } else if (value.GetId() == kFirmLoadTotal) {
          m_Range = value.GetValue();
          for (const int bar : {kFirmLoadWriteBar, kFirmLoadCompareBar}) {
            ui::SendMessageA(GetDlgItem(bar), ui::PBM_SETRANGE32, 0, static_cast<platform::LPARAM>(m_Range));
          }
        }
      } else if (message->GetType() == kMsgEnd) {
        m_Polling = false;
      } else if (message->GetType() == kMsgString) {
        const auto& text = static_cast<const CMessageString&>(*message);
        SetDlgItemText(text.GetId() == kFirmLoadCompareStatus ? kFirmLoadCompareText : kFirmLoadWriteText,
                       GetLocString(text.GetText().c_str()));
      }
    }
    char count[48];
    if (m_WriteCount != written) {
      std::snprintf(count, sizeof count, "%d / %d", m_WriteCount, m_Range);
      SetDlgItemText(kFirmLoadWriteCount, count);
    }
    if (m_CompareCount != compared) {
      std::snprintf(count, sizeof count, "%d / %d", m_CompareCount, m_Range);
      SetDlgItemText(kFirmLoadCompareCount, count);
    }
  }
  // Both conditions matter: the end message may come while the worker is still returning, and
  // without a joinable thread there is nothing left to conclude.
  if (m_Polling || !m_LoadThread.joinable()) return;
  {
    std::lock_guard g(m_LoadLock);
    // Leaves the join to a later tick rather than blocking the window; the timer is still running.
    if (m_LoadRunning) return;
  }
  // Stopped before any message box opens, because a box runs its own message loop and would keep
  // delivering timer ticks to this dialog.
  ui::KillTimer(m_hWnd, kTimerId);
  m_LoadThread.join();
  if (m_LoadResult != 0) {
    // The restart runs before the dialog ends, so that its result says whether the device is back.
    const bool reset = m_AutoReset.Value() != 0;
    // With Auto Reset off no restart is tried and the download alone counts as success. If the
    // restart fails the result is IDCANCEL, although the firmware has been written.
    const bool back = !reset || ResetIntoNewFirmware();
    if (back) ShowDone(reset);
    EndDialog(back ? ui::IDOK : ui::IDCANCEL);
    return;
  }
  if (m_Error) ShowError(GetLocString(m_Error->GetErrorText().c_str()), GetLocString(kCaption).c_str());
  EndDialog(ui::IDCANCEL);
}

bool CFirmLoadDialog::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM, ui::INT_PTR& result) {
  // Timer ids other than the dialog's own are left unhandled.
  if (message == platform::WM_TIMER && wParam == kTimerId) {
    OnTimer();
    result = 0;
    return true;
  }
  return false;
}

bool CFirmLoadDialog::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == kFirmLoadAutoReset && notifyCode == ui::BN_CLICKED) {
    // Kept in memory for now and saved in OnDestroy. OnTimer reads it after the download, so a
    // change made while the download runs still counts.
    m_AutoReset.SetValue(IsDlgButtonChecked(kFirmLoadAutoReset) ? 1 : 0);
    return true;
  }
  return CToolDialog::OnCommand(id, notifyCode, control);
}

// Neither Enter nor Escape ends the dialog while a download runs.
void CFirmLoadDialog::OnOK() {
  // The thread is joinable from its start until OnTimer joins it, which also covers the moments
  // after the worker has returned.
  if (!m_LoadThread.joinable()) CToolDialog::OnOK();
}

void CFirmLoadDialog::OnCancel() {
  if (!m_LoadThread.joinable()) CToolDialog::OnCancel();
}

// The same lines as the command line's after a good download.
void CFirmLoadDialog::ShowDone(bool reset) {
  std::string text = GetLocString("Write data completed.") + "\n" + GetLocString("Compare data completed.") + "\n";
  if (reset) {
    std::string revision = m_Scanner.GetFirmwareRevision();
    // The device's bytes, shown as text.
    for (char& c : revision) {
      // Where char is signed, bytes from 0x80 up are negative and fall under the first test; where
      // it is unsigned, the second catches them.
      if (c < 0x20 || c > 0x7E) c = '?';
    }
    text += GetLocString("Revision:") + " " + revision;
  } else {
    text += GetLocString("The scanner runs its boot loader until it is switched off and on.");
  }
  WriteToolLog("Firmware download done.\n");
  ui::MessageBoxA(m_hWnd, text.c_str(), GetLocString(kCaption).c_str(), ui::MB_OK | ui::MB_ICONINFORMATION);
}

// Turns the exception into a message box and a false, so that OnTimer can still end the dialog
// with a result.
bool CFirmLoadDialog::ResetIntoNewFirmware() {
  try {
    WaitDeviceReset(m_hWnd, m_Scanner);
    return true;
  } catch (const CCmdError& error) {
    WriteToolLog("Auto Reset: %s\n", error.GetErrorText().c_str());
    ShowError(GetLocString(error.GetErrorText().c_str()), GetLocString(kCaption).c_str());
    return false;
  }
}

void CFirmLoadDialog::OnDestroy() {
  // Runs however the dialog ends, and writes to the profile only if the value was changed.
  if (m_AutoReset.IsChanged()) WriteProfileArchiveLong(m_AutoReset);
}

// Waits in a dialog of its own until the scanner is back, then makes sure it did not come up in
// its boot loader, and only then reserves it. Either failure is thrown as a CCmdError, so a normal
// return means the scanner is ready with its firmware running.
void WaitDeviceReset(ui::HWND owner, CScanner& scanner) {
  CWaitDeviceArrival wait(owner, &scanner);
  if (wait.DoModal() != ui::IDOK) {
    throw CCmdError(
        "The scanner did not come back after the reset. Switch it off and on again: it then runs the new firmware.");
  }
  // An empty text means the boot loader is not running; otherwise the text itself is the error to
  // show.
  if (const std::string boot = BootLoaderAfterResetText(scanner); !boot.empty()) {
    WriteToolLog("%s\n", boot.c_str());
    throw CCmdError(boot);
  }
  scanner.ReserveUnit();
  WriteToolLog("The scanner is back with firmware %s.\n", scanner.GetFirmwareRevision().c_str());
}

}  // namespace brisko

platform::ui::INT_PTR RunFirmLoadDialog(platform::ui::HWND owner, CScanner& scanner) {
  // Level 0 is not the administrator's, so the Auto Reset box stays hidden and disabled.
  return RunFirmLoadDialog(owner, scanner, 0);
}

platform::ui::INT_PTR RunFirmLoadDialog(platform::ui::HWND owner, CScanner& scanner, int32_t userLevel) {
  brisko::CFirmLoadDialog dialog(owner, scanner, userLevel);
  return dialog.DoModal();
}
