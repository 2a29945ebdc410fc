/*
 * Restarts a scanner and keeps a modal notice up until it can be reached again. Once the restart
 * and the close have worked, everything runs on window messages: the arrival notices and the first
 * delay share one timer, its expiry posts a private message, and the handler of that message tries
 * to connect. A successful connection, the limit timer or the button ends the dialog, whichever
 * comes first. A free function words the case of a scanner that returned in its boot loader.
 */
#include "svctool/ui/WaitDeviceArrival.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"
#include "svctool/app/HeadlessDialogs.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

CWaitDeviceArrival::CWaitDeviceArrival(ui::HWND owner, CScanner* scanner)
    : CToolDialog(kTemplate, owner), m_Scanner(scanner) {
  // The button has its own id (1136) instead of IDCANCEL, because OnCancel is empty: Escape does
  // nothing while the button still works through OnCommand.
  AddToolDialog(kTemplate, ToolDialogTemplate("", 240, 122, kToolNoticeStyle,
                                              {
                                                  ToolItem("STATIC", "", kIcon, 10, 10, 21, 20, ui::SS_ICON),
                                                  ToolItem("STATIC", "", kText, 38, 7, 194, 90, ui::SS_LEFT),
                                                  ToolItem("BUTTON", "Cancel", kGiveUp, 182, 102, 50, 14,
                                                           ui::BS_PUSHBUTTON | ui::WS_TABSTOP),
                                              }));
}

CWaitDeviceArrival::~CWaitDeviceArrival() = default;

CScanner& CWaitDeviceArrival::Scanner() { return m_Scanner != nullptr ? *m_Scanner : GetScanner(); }

// Each line is looked up by its English text, so a changed wording here also changes the lookup
// key. The lines are joined by a newline, with none at the end.
std::string CWaitDeviceArrival::AttentionText() {
  static constexpr const char* kLines[] = {
      "<Attention>",
      "Do not turn off your computer and scanner or do not disconnect cable.",
      "If you turn off your computer and scanner or disconnect cable while upgrading, the scanner will not work "
      "properly and you may need to call a service person for replacing parts.",
      "Do not run any applications.",
      "When you use a laptop computer, the power source should be taken via AC adapter, not via battery.",
      "Avoid going into stand-by mode during upgrading.",
  };
  std::string text;
  for (const char* line : kLines) {
    if (!text.empty()) text += '\n';
    text += GetLocString(line);
  }
  return text;
}

bool CWaitDeviceArrival::OnInitDialog() {
  ui::SendMessageA(GetDlgItem(kIcon), ui::STM_SETICON, reinterpret_cast<platform::WPARAM>(ui::LoadIconA(nullptr, ui::IDI_WARNING)), 0);
  ShowProgressText(m_hWnd, kText, m_Text.empty() ? AttentionText() : m_Text);
  // The order matters: the restart command needs the open connection, so Close comes second. When
  // either throws, the dialog ends before a timer or a notification exists.
  try {
    Scanner().Reselect();
    Scanner().Close();
  } catch (const CCmdError& error) {
    WriteToolLog("The device did not restart: %s\n", error.GetErrorText().c_str());
    EndDialog(ui::IDCANCEL);
    return true;
  }
  ui::SetTimer(m_hWnd, kReconnectTimer, kFirstAttemptMs, nullptr);
  ui::SetTimer(m_hWnd, kLimitTimer, kLimitMs, nullptr);
  RegisterArrivalNotification();
  return true;
}

void CWaitDeviceArrival::RegisterArrivalNotification() {
  ui::DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = ui::DBT_DEVTYP_DEVICEINTERFACE;
  // Limits the notices to still-image interfaces. If the registration fails, the handle stays null
  // and the 12 s attempt still takes place.
  filter.dbcc_classguid = ui::kStillImageInterfaceClass;
  m_Notification = ui::RegisterDeviceNotificationA(m_hWnd, &filter, ui::DEVICE_NOTIFY_WINDOW_HANDLE);
}

bool CWaitDeviceArrival::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == kGiveUp) {
    WriteToolLog("The wait for the device was cancelled.\n");
    EndDialog(ui::IDCANCEL);
    return true;
  }
  return CToolDialog::OnCommand(id, notifyCode, control);
}

// Clearing the handle keeps a second call from unregistering it twice.
void CWaitDeviceArrival::OnDestroy() {
  if (m_Notification != nullptr) ui::UnregisterDeviceNotification(m_Notification);
  m_Notification = nullptr;
}

bool CWaitDeviceArrival::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                   ui::INT_PTR& result) {
  if (message == ui::WM_DEVICECHANGE) {
    result = OnDeviceChange(static_cast<platform::UINT>(wParam), lParam) ? 1 : 0;
    return true;
  }
  if (message == kReconnectMessage) {
    OnReconnect();
    return true;
  }
  // A window timer repeats until killed, so it is killed first to give one attempt per arming. The
  // attempt itself runs from the posted message, after this handler has returned.
  if (message == platform::WM_TIMER && wParam == kReconnectTimer) {
    ui::KillTimer(m_hWnd, kReconnectTimer);
    ui::PostMessageA(m_hWnd, kReconnectMessage, 0, 0);
    return true;
  }
  if (message == platform::WM_TIMER && wParam == kLimitTimer) {
    ui::KillTimer(m_hWnd, kLimitTimer);
    WriteToolLog("The device did not come back within %u s.\n", kLimitMs / 1000);
    EndDialog(ui::IDCANCEL);
    return true;
  }
  return false;
}

bool CWaitDeviceArrival::OnDeviceChange(platform::UINT eventType, platform::LPARAM) {
  if (eventType == ui::DBT_DEVICEARRIVAL && m_Mode != 0 && m_Mode != 1) {
    ui::KillTimer(m_hWnd, kReconnectTimer);
    // Arming the same timer id starts the delay anew, so a burst of notices gives one attempt. An
    // arrival 10 s after the start moves the attempt from 12 s to 14 s; another at 11 s moves it
    // to 15 s.
    ui::SetTimer(m_hWnd, kReconnectTimer, kAfterArrivalMs, nullptr);
  }
  return true;
}

std::string BootLoaderAfterResetText(const CScanner& scanner) {
  if (!scanner.IsBootMode()) return {};
  std::string revision = scanner.GetFirmwareRevision();
  for (char& c : revision) {
    // Keeps the message printable. Bytes from 0x80 up are caught whether char is signed (negative,
    // below 0x20) or unsigned (above 0x7E).
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return "The scanner came back in its boot loader (revision " + revision +
         ") after its reset: its firmware does not run. Load the firmware again.";
}

void CWaitDeviceArrival::OnReconnect() {
  int connected = 0;
  try {
    connected = Scanner().Connect(0);
  } catch (const CCmdError& error) {
    // Not ready yet: the next arrival notice tries again.
    WriteToolLog("Reconnecting: %s\n", error.GetErrorText().c_str());
  }
  // After a failed attempt the dialog stays open with no reconnect timer running; the limit timer
  // still bounds the wait.
  if (connected != 0) EndDialog(ui::IDOK);
}

}  // namespace brisko
