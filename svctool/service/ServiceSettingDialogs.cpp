/*
 * Shows values read from the scanner and writes back what the user enters. Each constructor
 * registers a template built in code, OnInitDialog fills the controls from the device, and the Set
 * or OK handler reads the controls and sends them. A CCmdError from the device is caught in the
 * handler that made the call and shown over the dialog. The descriptor dialog is the exception: it
 * makes no device call and keeps its text in a member.
 */
#include "svctool/service/ServiceSettingDialogs.h"

#include <cmath>
#include <cstdio>

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "svctool/common/ToolLog.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr platform::DWORD kPush = ui::WS_TABSTOP | ui::BS_PUSHBUTTON;
constexpr platform::DWORD kDefault = ui::WS_TABSTOP | ui::BS_DEFPUSHBUTTON;
constexpr platform::DWORD kEdit = ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL;

// ---- Serial number ----
constexpr int kSerialEdit = 1280;
constexpr int kSerialSet = 3;
constexpr size_t kSerialKept = 15;

// Set is the default button, so Enter writes the number. Close carries IDCANCEL, so it takes the
// same path as Escape.
ui::DialogTemplate SerialNumberTemplate() {
  return ModalDialog("Serial Number", 220, 84,
                     {
                         Item("STATIC",
                              "Two alphabets and six digits will be registered by our factory like below.  DM000001",
                              ui::IDC_STATIC, 8, 8, 204, 20),
                         Item("EDIT", "", kSerialEdit, 8, 36, 204, 13, kEdit),
                         Item("BUTTON", "&Set", kSerialSet, 104, 60, 50, 14, kDefault),
                         Item("BUTTON", "&Close", ui::IDCANCEL, 162, 60, 50, 14, kPush),
                     });
}

// ---- Sleep mode ----
constexpr int kSleepOn = 1209;
constexpr int kSleepOff = 1210;

// WS_GROUP on the first radio button and again on OK marks where the group starts and ends.
// Checking one radio button then clears the other, and the push buttons stay outside the group.
ui::DialogTemplate SleepModeTemplate() {
  return ModalDialog("Set Sleep Mode", 170, 74,
                     {
                         Item("BUTTON", "Sleep Mode &On", kSleepOn, 16, 10, 120, 12,
                              ui::WS_TABSTOP | ui::WS_GROUP | ui::BS_AUTORADIOBUTTON),
                         Item("BUTTON", "Sleep Mode O&ff", kSleepOff, 16, 28, 120, 12, ui::BS_AUTORADIOBUTTON),
                         Item("BUTTON", "&OK", ui::IDOK, 54, 52, 50, 14, kDefault | ui::WS_GROUP),
                         Item("BUTTON", "&Cancel", ui::IDCANCEL, 112, 52, 50, 14, kPush),
                     });
}

// ---- Maximum document size ----
constexpr int kLongRadio = 1185;
constexpr int kLongText = 1183;
constexpr int kNormalRadio = 1184;
constexpr int kNormalText = 1144;

// The lengths are empty static controls with ids of their own because OnInitDialog fills in their
// text. The radio buttons beside them carry no text.
ui::DialogTemplate MaximumDocumentSizeTemplate() {
  return ModalDialog("Maximum Document Size", 170, 92,
                     {
                         Item("STATIC", "", kLongText, 16, 8, 120, 10),
                         Item("BUTTON", "", kLongRadio, 16, 20, 12, 12,
                              ui::WS_TABSTOP | ui::WS_GROUP | ui::BS_AUTORADIOBUTTON),
                         Item("STATIC", "", kNormalText, 16, 38, 120, 10),
                         Item("BUTTON", "", kNormalRadio, 16, 50, 12, 12, ui::BS_AUTORADIOBUTTON),
                         Item("BUTTON", "OK", ui::IDOK, 54, 70, 50, 14, kDefault | ui::WS_GROUP),
                         Item("BUTTON", "&Cancel", ui::IDCANCEL, 112, 70, 50, 14, kPush),
                     });
}

// Prints micrometres as millimetres with one decimal: 355600 gives "355.6(mm)". The largest 32-bit
// value gives "4294967.3(mm)", which fits the buffer easily.
std::string Millimetres(uint32_t micrometres) {
  char text[32];
  std::snprintf(text, sizeof text, "%0.1f(mm)", micrometres / 1000.0);
  return text;
}

// ---- Registration values ----
constexpr int kFirstEdit = 1275;
constexpr int kSecondEdit = 1167;
constexpr int kRegistSet = 1274;

// The edits do not use ES_NUMBER, because it would keep the user from typing the minus sign of a
// negative value.
ui::DialogTemplate RegistDataTemplate() {
  return ModalDialog("BriskoTool", 170, 64,
                     {
                         Item("EDIT", "", kFirstEdit, 16, 10, 60, 13, kEdit),
                         Item("EDIT", "", kSecondEdit, 94, 10, 60, 13, kEdit),
                         Item("BUTTON", "&Set", kRegistSet, 54, 40, 50, 14, kDefault),
                         Item("BUTTON", "&Close", ui::IDCANCEL, 112, 40, 50, 14, kPush),
                     });
}

// ---- Imprinter registration ----
constexpr int kLeadingEdit = 1126;
constexpr int kTrailEdit = 1127;
constexpr int kImprinterSet = 1132;
constexpr int kImprinterClose = 8;
constexpr int kImprinterTest = 1136;
// One device unit is 25.4 / 1200 mm, about 0.021 mm, so a tenth of a millimetre covers between
// four and five units. Several unit values therefore share one displayed text.
constexpr double kMillimetresPerInch = 25.4;
constexpr double kUnitsPerInch = 1200.0;

ui::DialogTemplate ImprinterResistTemplate() {
  return ModalDialog("Imprinter Regist", 200, 82,
                     {
                         Item("STATIC", "From &Leading Edge :", ui::IDC_STATIC, 8, 10, 84, 10),
                         Item("EDIT", "", kLeadingEdit, 96, 8, 60, 13, kEdit),
                         Item("STATIC", "mm", ui::IDC_STATIC, 162, 10, 20, 10),
                         Item("STATIC", "From &Trail Edge :", ui::IDC_STATIC, 8, 30, 84, 10),
                         Item("EDIT", "", kTrailEdit, 96, 28, 60, 13, kEdit),
                         Item("STATIC", "mm", ui::IDC_STATIC, 162, 30, 20, 10),
                         HiddenItem("BUTTON", "| <- T&est -> |", kImprinterTest, 8, 58, 70, 14, kPush),
                         Item("BUTTON", "&Set", kImprinterSet, 84, 58, 50, 14, kDefault),
                         Item("BUTTON", "&Close", kImprinterClose, 142, 58, 50, 14, kPush),
                     });
}

// The comparison with 0.0 also holds for negative zero, which UnitsToMillimetres returns for a
// small negative value such as -1 unit. Without it the field would read "-0.0".
std::string OneDecimal(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%0.1f", value == 0.0 ? 0.0 : value);
  return text;
}

// ---- Temporary descriptor id ----
constexpr int kDescriptorEdit = 1166;
constexpr int kDescriptorMax = 8;

ui::DialogTemplate TempDescriptorIDTemplate() {
  return ModalDialog("Temp Descriptor ID", 170, 58,
                     {
                         Item("STATIC", "Temp Descriptor ID :", ui::IDC_STATIC, 8, 10, 80, 10),
                         Item("EDIT", "", kDescriptorEdit, 90, 8, 70, 13, kEdit),
                         Item("BUTTON", "OK", ui::IDOK, 54, 36, 50, 14, kDefault),
                         Item("BUTTON", "Cancel", ui::IDCANCEL, 112, 36, 50, 14, kPush),
                     });
}

}  // namespace

// ---- Serial number ------------------------------------------------------------------------------

CSerialNumberDlg::CSerialNumberDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, SerialNumberTemplate());
}

// If the read fails, the edit stays empty and the dialog stays open, so a number can still be
// typed and set.
bool CSerialNumberDlg::OnInitDialog() {
  try {
    m_SerialNumber = m_Scanner.GetSerialNumber();
    SetDlgItemText(kSerialEdit, m_SerialNumber);
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
  return true;
}

bool CSerialNumberDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id != kSerialSet) return CServiceDialog::OnCommand(id, notifyCode, control);
  // At most 15 characters: the 16th byte stays 0, so the field always ends.
  const std::string serial = GetDlgItemText(kSerialEdit).substr(0, kSerialKept);
  try {
    m_Scanner.SetSerialNumber(serial);
    // Reached when the device has taken the number. After a refusal the member keeps its earlier
    // value while the edit keeps the typed text.
    m_SerialNumber = serial;
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
  return true;
}

// ---- Sleep mode ---------------------------------------------------------------------------------

CSetSleepModeDlg::CSetSleepModeDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, SleepModeTemplate());
}

bool CSetSleepModeDlg::OnInitDialog() {
  // A sleep time that cannot be read preselects nothing: neither choice is the device's.
  try {
    // Any time other than 0 counts as on, even one that differs from GetSleepModeOnValue().
    // Closing the dialog with On checked writes GetSleepModeOnValue() in its place.
    CheckDlgButton(m_Scanner.GetSleepModeTime() != 0 ? kSleepOn : kSleepOff, true);
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
  return true;
}

bool CSetSleepModeDlg::WriteChoice() {
  const bool on = IsDlgButtonChecked(kSleepOn);
  // With neither button checked, as after a failed read, nothing is sent and the result is true,
  // so OK still closes the dialog.
  if (!on && !IsDlgButtonChecked(kSleepOff)) return true;
  try {
    m_Scanner.SetSleepModeTime(on ? CScanner::GetSleepModeOnValue() : 0);
    return true;
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
    return false;
  }
}

void CSetSleepModeDlg::OnOK() {
  // A refusal keeps the dialog open with the choice still checked, so the user can try again or
  // leave with Cancel.
  if (WriteChoice()) EndDialog(ui::IDOK);
}

// Cancel writes the choice too, as the tool always did; a refusal is shown before it closes.
void CSetSleepModeDlg::OnCancel() {
  // The result is dropped on purpose: if a refusal kept the dialog open here too, a device that
  // stops answering would leave the user no way out.
  WriteChoice();
  EndDialog(ui::IDCANCEL);
}

// ---- Maximum document size ----------------------------------------------------------------------

CSetMaximumDocumentSizeDlg::CSetMaximumDocumentSizeDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, MaximumDocumentSizeTemplate());
}

bool CSetMaximumDocumentSizeDlg::OnInitDialog() {
  // Both lengths come from static functions, not from the device, so the labels are filled in even
  // when the read below fails. OnOK sends these same two members.
  m_Long = CScanner::GetLongDocumentLength();
  m_Normal = CScanner::GetNormalDocumentLength();
  SetDlgItemText(kLongText, Millimetres(m_Long));
  SetDlgItemText(kNormalText, Millimetres(m_Normal));
  try {
    m_Current = m_Scanner.GetMaxDocumentLength();
    // A current length that matches neither value is shown as normal, and OK then writes the
    // normal length over it.
    CheckDlgButton(m_Current == m_Long ? kLongRadio : kNormalRadio, true);
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
  return true;
}

void CSetMaximumDocumentSizeDlg::OnOK() {
  const bool isLong = IsDlgButtonChecked(kLongRadio);
  // Neither button is checked when the read failed and the user chose nothing. The dialog then
  // closes without writing.
  if (isLong || IsDlgButtonChecked(kNormalRadio)) {
    try {
      m_Scanner.SetMaxDocumentLength(isLong ? m_Long : m_Normal);
    } catch (const CCmdError& error) {
      ShowDeviceError(error);
      // Returning here skips EndDialog, so a refused length leaves the dialog open.
      return;
    }
  }
  EndDialog(ui::IDOK);
}

// ---- Registration values ------------------------------------------------------------------------

CRegistDataDlg::CRegistDataDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, RegistDataTemplate());
}

bool CRegistDataDlg::OnInitDialog() {
  ShowValues();
  return true;
}

void CRegistDataDlg::ShowValues() {
  try {
    const std::array<uint16_t, 2> values = m_Scanner.GetResistData();
    // The device's 16 bits are taken as signed: 0xFFFF is shown as -1 and 0x8000 as -32768. This
    // is the same range OnCommand accepts.
    m_First = static_cast<int16_t>(values[0]);
    m_Second = static_cast<int16_t>(values[1]);
    SetDlgItemText(kFirstEdit, std::to_string(m_First));
    SetDlgItemText(kSecondEdit, std::to_string(m_Second));
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

bool CRegistDataDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id != kRegistSet) return CServiceDialog::OnCommand(id, notifyCode, control);
  // 16 bits go to the device: what does not fit is refused, not cut.
  const auto first = ParseSigned(GetDlgItemText(kFirstEdit), INT16_MIN, INT16_MAX);
  const auto second = ParseSigned(GetDlgItemText(kSecondEdit), INT16_MIN, INT16_MAX);
  // Both values must parse before anything is sent, because the device takes them as a pair in one
  // call.
  if (!first || !second) {
    ShowEntryError("Enter whole numbers from -32768 to 32767.");
    return true;
  }
  try {
    // The casts keep the bit pattern: -1 goes out as 65535, which ShowValues turns back into -1.
    m_Scanner.SetResistData(static_cast<uint16_t>(*first), static_cast<uint16_t>(*second));
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
  // Runs after a refusal as well, so the edits go back to what the device holds and do not keep
  // values it did not take.
  ShowValues();
  return true;
}

// ---- Imprinter registration ---------------------------------------------------------------------

CImprinterResistDlg::CImprinterResistDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, ImprinterResistTemplate());
}

// Rounds the magnitude and puts the sign back afterwards, so that negative values mirror positive
// ones. For 60 units, mm is 1.27; 127 + 5 is 132, a tenth of that is 13.2, the floor is 13 and the
// result is 1.3. For -60 units it is -1.3.
double CImprinterResistDlg::UnitsToMillimetres(int32_t units) {
  const double mm = units * kMillimetresPerInch / kUnitsPerInch;
  const double tenths = std::floor((std::fabs(mm) * 100 + 5) / 10) / 10;
  return mm < 0 ? -tenths : tenths;
}

// Rounds the magnitude to the nearest unit: 2.5 mm is 118.11 units and gives 118, which
// UnitsToMillimetres shows as 2.5 again. The caller must make sure the result fits, since
// converting an out-of-range double to an integer is undefined; SetValues does so with its fits
// check.
int32_t CImprinterResistDlg::MillimetresToUnits(double mm) {
  const double units = std::floor(std::fabs(mm) * kUnitsPerInch / kMillimetresPerInch + 0.5);
  return static_cast<int32_t>(mm < 0 ? -units : units);
}

bool CImprinterResistDlg::OnInitDialog() {
  ShowValues();
  return true;
}

void CImprinterResistDlg::ShowValues() {
  try {
    // The trail edge comes first in the device's pair and the leading edge second. SetValues sends
    // them in the same order, so a change to one must be made to both.
    const std::array<int16_t, 2> values = m_Scanner.GetImprinterResistData();
    SetDlgItemText(kLeadingEdit, OneDecimal(UnitsToMillimetres(values[1])));
    SetDlgItemText(kTrailEdit, OneDecimal(UnitsToMillimetres(values[0])));
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
  // The modify flags are cleared whether or not the read succeeded, so that SetValues counts as a
  // change just what the user types from here on.
  ui::SendMessageA(GetDlgItem(kLeadingEdit), ui::EM_SETMODIFY, 0, 0);
  ui::SendMessageA(GetDlgItem(kTrailEdit), ui::EM_SETMODIFY, 0, 0);
}

bool CImprinterResistDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == kImprinterSet) {
    SetValues();
    return true;
  }
  // The resource's close button closes, as Escape does.
  if (id == kImprinterClose) {
    EndDialog(ui::IDCANCEL);
    return true;
  }
  // The test scan button is never shown; nothing runs it.
  if (id == kImprinterTest) return true;
  return CServiceDialog::OnCommand(id, notifyCode, control);
}

void CImprinterResistDlg::SetValues() {
  // Without a change nothing is written, because the text is coarser than the device's value. A
  // stored 100 units is shown as 2.1, and writing 2.1 back would store 99. If either edit has
  // changed, both are parsed and sent, since the device takes the pair in one call.
  const bool modified = ui::SendMessageA(GetDlgItem(kLeadingEdit), ui::EM_GETMODIFY, 0, 0) != 0 ||
                        ui::SendMessageA(GetDlgItem(kTrailEdit), ui::EM_GETMODIFY, 0, 0) != 0;
  if (!modified) return;
  const std::optional<double> leading = ParseDecimal(GetDlgItemText(kLeadingEdit));
  const std::optional<double> trail = ParseDecimal(GetDlgItemText(kTrailEdit));
  const auto fits = [](const std::optional<double>& mm) {
    // Tests the same rounding MillimetresToUnits does, so the result stays within 32767 units of
    // zero and fits 16 bits. The limit is just under 693.58 mm in either direction. An entry that
    // did not parse fails first, before its value is used.
    return mm && std::fabs(*mm) * kUnitsPerInch / kMillimetresPerInch + 0.5 < 32768.0;
  };
  if (!fits(leading) || !fits(trail)) {
    ShowEntryError("Enter the distances in millimetres, for example 2.5 or -1.0.");
    return;
  }
  try {
    m_Scanner.SetImprinterResistData(static_cast<int16_t>(MillimetresToUnits(*trail)),
                                     static_cast<int16_t>(MillimetresToUnits(*leading)));
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
    // Returns before the values are read back, so the typed text and the modify flags survive a
    // refusal and Set can be pressed again.
    return;
  }
  // Shows what the device now holds, rounded to one decimal: an entry of 2.53 is stored as 120
  // units and comes back as 2.5. This also clears the modify flags for the next Set.
  ShowValues();
}

// ---- Temporary descriptor id --------------------------------------------------------------------

CTempDescriptorIDDlg::CTempDescriptorIDDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, TempDescriptorIDTemplate());
}

bool CTempDescriptorIDDlg::OnInitDialog() {
  // The limit applies to what the user types or pastes, not to text set by the program. OnOK
  // therefore cuts the text to the same length itself.
  ui::SendMessageA(GetDlgItem(kDescriptorEdit), ui::EM_LIMITTEXT, kDescriptorMax, 0);
  SetDlgItemText(kDescriptorEdit, m_DescriptorId);
  return true;
}

void CTempDescriptorIDDlg::OnOK() {
  // Cancel does not come through here, so the member then keeps the text it had before. An empty
  // edit is accepted and gives an empty id.
  m_DescriptorId = GetDlgItemText(kDescriptorEdit).substr(0, kDescriptorMax);
  EndDialog(ui::IDOK);
}

}  // namespace brisko
