/*
 * Runs the modal dialog that drives the scanner's mechanical items by hand. RunMotorDialog checks
 * the user level and opens it; button clicks reach Toggle through OnCommand, and moves of the jog
 * bar reach OnJogScroll through OnMessage. The jog motor is driven directly through the scanner,
 * with m_JogRunning as its only state, so the dialog has to stop it itself.
 */
#include "svctool/mecha/MotorDlg.h"

#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/controls/Static.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/CommandTable.h"
#include "svctool/app/UserLevel.h"
#include "svctool/common/ToolLog.h"
#include "svctool/controls/DataScrollBar.h"
#include "svctool/loc/Localisation.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr uint16_t kOpenedBy = 1027;

// The captions of the toggling buttons are the same source texts that OnCommand passes as
// startText. Change both together, or a button reads differently after its first stop.
ui::DialogTemplate MechaTemplate() {
  constexpr platform::DWORD push = ui::WS_TABSTOP | ui::BS_PUSHBUTTON;
  std::vector<ui::DialogItem> items = {
      ToolItem("BUTTON", "Main Motor", ui::IDC_STATIC, 7, 7, 213, 36, ui::BS_GROUPBOX),
      ToolItem("BUTTON", "&Start", CMotorDlg::kMainMotor, 19, 21, 60, 14, push),
      ToolItem("BUTTON", "&Jog Motor", ui::IDC_STATIC, 7, 50, 213, 56, ui::BS_GROUPBOX),
      ToolItem("SCROLLBAR", "", CMotorDlg::kJogBar, 19, 66, 140, 10, ui::SBS_HORZ | ui::WS_TABSTOP),
      ToolItem("STATIC", "", CMotorDlg::kJogSpeed, 167, 67, 40, 8, ui::SS_LEFT),
      ToolItem("BUTTON", "S&top", CMotorDlg::kJogStop, 19, 84, 60, 14, push),
      ToolItem("BUTTON", "&Flapper On", CMotorDlg::kFlapper, 19, 118, 80, 14, push),
      ToolItem("BUTTON", "Shu&tter On", CMotorDlg::kShutter, 19, 138, 80, 14, push),
      ToolItem("BUTTON", "Cl&utch On", CMotorDlg::kClutch, 19, 158, 80, 14, push),
      ToolItem("BUTTON", "&Close", CMotorDlg::kClose, 170, 186, 50, 14, push),
  };
  return ToolDialogTemplate("Mecha", 227, 207, kToolDialogStyle, std::move(items));
}

}  // namespace

CMotorDlg::CMotorDlg(CScanner& scanner, ui::HWND owner)
    : CToolDialog(kTemplate, owner), m_Scanner(scanner), m_MainMotor(scanner), m_Clutch(scanner),
      m_Shutter(scanner), m_Flapper(scanner) {
  // The base class receives only the template's number, so the template is registered under it
  // here, before RunMotorDialog calls DoModal.
  AddToolDialog(kTemplate, MechaTemplate());
}

bool CMotorDlg::OnInitDialog() {
  const ui::HWND bar = GetDlgItem(kJogBar);
  ui::SetScrollRange(bar, ui::SB_CTL, kJogMin, kJogMax, platform::TRUE_);
  // Read after the range is set, so the label starts with the bar's position under that range.
  SetDlgItemText(kJogSpeed, std::to_string(ui::GetScrollPos(bar, ui::SB_CTL)));
  return true;
}

// The caption names what the next click will do: with `running` 0 a click shows stopText and
// starts the item, and the following click shows startText and stops it.
void CMotorDlg::Toggle(CMotor& item, int button, const char* startText, const char* stopText) {
  if (item.running) {
    SetDlgItemText(button, GetLocString(startText));
    item.Stop();
  } else {
    SetDlgItemText(button, GetLocString(stopText));
    item.Start();
  }
}

bool CMotorDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (notifyCode != ui::BN_CLICKED) return CToolDialog::OnCommand(id, notifyCode, control);
  switch (id) {
    case kMainMotor:
      Toggle(m_MainMotor, id, "&Start", "&Stop");
      return true;
    case kFlapper:
      Toggle(m_Flapper, id, "&Flapper On", "&Flapper Off");
      return true;
    case kShutter:
      Toggle(m_Shutter, id, "Shu&tter On", "Shu&tter Off");
      return true;
    case kClutch:
      Toggle(m_Clutch, id, "Cl&utch On", "Cl&utch Off");
      return true;
    case kJogStop:
      StopJog();
      return true;
    default:
      return CToolDialog::OnCommand(id, notifyCode, control);
  }
}

// Closing the dialog must not leave the jog motor turning; after a press of the stop button this
// sends nothing more.
void CMotorDlg::OnDestroy() { StopJog(); }

bool CMotorDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                          ui::INT_PTR& result) {
  if (message != ui::WM_HSCROLL) return false;
  const ui::HWND bar = reinterpret_cast<ui::HWND>(lParam);
  // The message carries the handle of the control that scrolled, and null for a window's own
  // scroll bar; only the jog bar is handled here.
  if (bar == nullptr || bar != GetDlgItem(kJogBar)) return false;
  // The low word is the scroll code and the high word the thumb position, cast to 16 bits with
  // sign so that a negative position survives.
  OnJogScroll(ui::LOWORD(wParam), static_cast<int16_t>(ui::HIWORD(wParam)));
  result = 0;
  return true;
}

// Every completed drag or click restarts the jog motor at the bar's speed; the pause lets the
// motor come to rest before it runs again.
void CMotorDlg::OnJogScroll(int code, int thumb) {
  const ui::HWND bar = GetDlgItem(kJogBar);
  // The label is written before ScrollBarStep handles the code, so it shows the position the bar
  // had when the message arrived.
  SetDlgItemText(kJogSpeed, std::to_string(ui::GetScrollPos(bar, ui::SB_CTL)));
  ScrollBarStep(code, thumb, bar);
  // While the thumb is still being dragged, the motor keeps its earlier state; only the end of the
  // action sends commands.
  if (code != ui::SB_ENDSCROLL) return;
  StopJog();
  // This blocks the calling thread, and the pause is made even when StopJog had nothing to stop.
  platform::GetClock().SleepMs(kJogRestartMs);
  // Set before the command, so a start that the device refuses is still followed by a stop later.
  m_JogRunning = 1;
  try {
    m_Scanner.DriveMotorExFirst(static_cast<uint16_t>(ui::GetScrollPos(bar, ui::SB_CTL)));
  } catch (const CCmdError&) {
  }
}

// Clearing the flag before sending means repeated calls send one stop per start, even if the
// device refuses it.
void CMotorDlg::StopJog() {
  if (!m_JogRunning) return;
  m_JogRunning = 0;
  try {
    m_Scanner.DriveMotorExSecond();
  } catch (const CCmdError&) {
  }
}

ui::INT_PTR RunMotorDialog(ui::HWND owner, CScanner& scanner) {
  const int32_t level = CurrentUserLevel();
  // Checked before the dialog object is built, so a refused level reaches neither the scanner nor
  // the template registration.
  if (!MayRun(level, kMainDialog, kOpenedBy)) {
    // The temporary string lives until the call returns, which keeps the pointer for %s valid.
    WriteToolLog("The %s level may not open dialog %d.\n", std::string(LevelName(level)).c_str(), CMotorDlg::kTemplate);
    return -1;
  }
  CMotorDlg dialog(scanner, owner);
  return dialog.DoModal();
}

}  // namespace brisko
