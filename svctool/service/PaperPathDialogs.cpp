/*
 * Runs three modal dialogs that read calibration values from the scanner, let the operator edit
 * them and write them back. Each opener goes through Open, which checks the user's level before it
 * builds the dialog and blocks in DoModal. The double-feed dialog also has a reader thread that
 * fetches channel readings; a timer on the window's thread displays them, and a mutex, a counter
 * and a semaphore pass one reading at a time between the two. The thread has to be joined before
 * the dialog object goes away. The other two dialogs talk to the scanner directly from their
 * message handlers.
 */
#include "svctool/service/PaperPathDialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/UpDown.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/CommandTable.h"
#include "svctool/app/UserLevel.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/common/ToolLog.h"
#include "svctool/memory/HexText.h"
#include "svctool/ui/ToolModule.h"
#include "wire/Bytes.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr platform::DWORD kPush = ui::WS_TABSTOP | ui::BS_PUSHBUTTON;
constexpr platform::DWORD kDefault = ui::WS_TABSTOP | ui::BS_DEFPUSHBUTTON;
constexpr platform::DWORD kEdit = ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL;
constexpr platform::DWORD kReadOnly = kEdit | ui::ES_READONLY;

// ---- Double-feed detection ----
constexpr const char* kDFDCaption = "Double Feed Detection";
constexpr int kThicknessEdit = 1269;
constexpr int kCoefficientEdit = 1167;
constexpr int kDAInitEdit = 1271;
constexpr int kLightEdit = 1274;
constexpr int kChannel2Edit = 1273;
constexpr int kChannel3Edit = 1272;
constexpr int kDecRadio = 1267;
constexpr int kHexRadio = 1268;
constexpr int kDFDSet = 3;
constexpr int kReferenceThicknessEdit = 1277;
constexpr int kReferenceADEdit = 1168;
constexpr int kCurrentADEdit = 1169;
constexpr int kCalResult = 1276;
constexpr int kCal = 1165;
constexpr int kMotorCheck = 1179;
constexpr int kMotorSpin = 1279;
// OnMessage compares this id, so other timers on the window still reach the base class.
constexpr ui::UINT_PTR kADTimer = 100;
// Indexes into the 16 bytes that ReadADValues returns, one byte per channel.
constexpr size_t kReceiverChannel = 2;
constexpr size_t kDoubleFeedChannel = 3;
// Despite the names, these three are byte offsets into the block. Each points at a 16-bit
// big-endian value, so the coefficient takes bytes 2 and 3 and the divisor bytes 4 and 5.
constexpr size_t kDAInitWord = 0;
constexpr size_t kCoefficientWord = 2;
constexpr size_t kDivisorWord = 4;

ui::DialogTemplate DoubleFeedTemplate() {
  // Auto radio buttons clear the others in their group. WS_GROUP on Dec opens the group and
  // WS_GROUP on Set ends it, so a control placed between them would join the group.
  const platform::DWORD radio = ui::WS_TABSTOP | ui::BS_AUTORADIOBUTTON;
  return ModalDialog(kDFDCaption, 372, 300,
                     {
                         Item("STATIC", "Document Thickness (um)", ui::IDC_STATIC, 12, 14, 96, 10),
                         Item("EDIT", "", kThicknessEdit, 112, 12, 60, 13, kEdit),
                         Item("STATIC", "Document Coefficient", ui::IDC_STATIC, 12, 36, 96, 10),
                         Item("EDIT", "", kCoefficientEdit, 112, 34, 60, 13, kEdit),
                         Item("STATIC", "DA Init Convertor", ui::IDC_STATIC, 12, 58, 96, 10),
                         Item("EDIT", "", kDAInitEdit, 112, 56, 60, 13, kEdit),
                         Item("STATIC", "Light", ui::IDC_STATIC, 12, 80, 96, 10),
                         Item("EDIT", "", kLightEdit, 112, 78, 60, 13, kEdit),
                         Item("STATIC", "2ch", ui::IDC_STATIC, 12, 102, 96, 10),
                         Item("EDIT", "", kChannel2Edit, 112, 100, 60, 13, kReadOnly),
                         Item("STATIC", "3ch", ui::IDC_STATIC, 12, 124, 96, 10),
                         Item("EDIT", "", kChannel3Edit, 112, 122, 60, 13, kReadOnly),
                         Item("BUTTON", "Dec", kDecRadio, 12, 150, 40, 12, radio | ui::WS_GROUP),
                         Item("BUTTON", "HEX", kHexRadio, 60, 150, 40, 12, radio),
                         Item("BUTTON", "&Set", kDFDSet, 112, 170, 60, 14, kDefault | ui::WS_GROUP),
                         Item("STATIC", "Kamisama", ui::IDC_STATIC, 196, 14, 96, 10),
                         Item("EDIT", "", kReferenceThicknessEdit, 296, 12, 60, 13, kEdit),
                         Item("STATIC", "Kamisama no AD value", ui::IDC_STATIC, 196, 36, 96, 10),
                         Item("EDIT", "", kReferenceADEdit, 296, 34, 60, 13, kEdit),
                         Item("STATIC", "Current AD value", ui::IDC_STATIC, 196, 58, 96, 10),
                         Item("EDIT", "", kCurrentADEdit, 296, 56, 60, 13, kEdit),
                         Item("STATIC", "", kCalResult, 196, 82, 164, 10),
                         Item("BUTTON", "Cal", kCal, 296, 100, 60, 14, kPush),
                         HiddenItem("BUTTON", "&Motor", kMotorCheck, 196, 150, 60, 12,
                                    ui::WS_TABSTOP | ui::BS_AUTOCHECKBOX | ui::WS_DISABLED),
                         HiddenItem("msctls_updown32", "", kMotorSpin, 260, 150, 10, 14, ui::WS_DISABLED),
                         Item("BUTTON", "&Close", ui::IDCANCEL, 300, 276, 60, 14, kPush),
                     });
}

// ---- Feed sensor ----
constexpr int kFeedSensorEdit = 1212;
constexpr int kFeedSensorSet = 2;  // also Escape's
// This is the value of IDOK, and the button is the default one, so Enter closes the dialog without
// sending the entry.
constexpr int kFeedSensorClose = 1;
constexpr uint32_t kFeedSensorMax = 255;

ui::DialogTemplate FeedSensorTemplate() {
  return ModalDialog("Feed Sensor Adjustment", 169, 102,
                     {
                         Item("STATIC", "Current Initial Value", ui::IDC_STATIC, 12, 14, 80, 10),
                         Item("EDIT", "", kFeedSensorEdit, 96, 12, 60, 13, kEdit),
                         HiddenItem("STATIC", "Feed Sensor Ref Data", 1167, 12, 36, 80, 10),
                         HiddenItem("STATIC", "Chata", 1168, 96, 36, 60, 10),
                         HiddenItem("msctls_updown32", "", 1224, 156, 12, 10, 13),
                         Item("BUTTON", "&Set", kFeedSensorSet, 38, 78, 56, 14, kPush),
                         Item("BUTTON", "&Close", kFeedSensorClose, 100, 78, 56, 14, kDefault),
                     });
}

// ---- Manual registration ----
constexpr int kTopEdit = 1337;
// The same number is used by the double-feed coefficient edit and by a hidden label of the feed
// sensor dialog. Ids need to be unique only within one dialog.
constexpr int kBottomEdit = 1167;
constexpr int kTopSpin = 1334;
constexpr int kBottomSpin = 1335;
constexpr int kRegistSet = 1336;
// Much wider than the offset limit. The spin controls serve only as arrows; the offsets themselves
// are kept in m_Top and m_Bottom.
constexpr int32_t kSpinRange = 65535;
constexpr int32_t kStep = 100;           // micrometres
// Must stay a multiple of kStep, so that stepping lands exactly on the limit and does not pass it.
constexpr int32_t kOffsetLimit = 5000;   // micrometres either way
constexpr double kMicrometresPerInch = 25400.0;
constexpr double kDotsPerInch = 600.0;

ui::DialogTemplate ManualRegistTemplate() {
  ui::DialogTemplate d = ModalDialog("Manual Registration Adjustment", 192, 68,
                                     {
                                         Item("STATIC", "&Top       :", ui::IDC_STATIC, 10, 12, 40, 10),
                                         Item("EDIT", "", kTopEdit, 52, 10, 50, 13, kReadOnly),
                                         Item("msctls_updown32", "", kTopSpin, 102, 10, 10, 13),
                                         Item("STATIC", "mm", ui::IDC_STATIC, 116, 12, 16, 10),
                                         Item("STATIC", "&Bottom  :", ui::IDC_STATIC, 10, 32, 40, 10),
                                         Item("EDIT", "", kBottomEdit, 52, 30, 50, 13, kReadOnly),
                                         Item("msctls_updown32", "", kBottomSpin, 102, 30, 10, 13),
                                         Item("STATIC", "mm", ui::IDC_STATIC, 116, 32, 16, 10),
                                         Item("BUTTON", "&Set", kRegistSet, 136, 10, 50, 14, kPush),
                                         Item("BUTTON", "&OK", ui::IDOK, 136, 46, 50, 14, kDefault),
                                     });
  // ModalDialog leaves the font at the template's default; this dialog sets its own.
  d.fontFace = "MS Shell Dlg";
  d.pointSize = 8;
  return d;
}

// One decimal loses nothing here, because the offsets are whole multiples of 100 micrometres: 1200
// gives "1.2".
std::string Millimetres(int32_t micrometres) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.1f", micrometres / 1000.0);
  return text;
}

// Permission is looked up under the window and command that lead to the dialog, not under the
// dialog's own template number. A refusal is logged and returns -1 before a dialog object exists.
// The dialog lives on this stack frame, which is enough because DoModal returns only when it has
// ended.
template <class Dialog>
ui::INT_PTR Open(uint16_t window, uint16_t id, ui::HWND owner, CScanner& scanner) {
  const int32_t level = CurrentUserLevel();
  if (!MayRun(level, window, id)) {
    WriteToolLog("The %s level may not open dialog %d.\n", std::string(LevelName(level)).c_str(), Dialog::kTemplate);
    return -1;
  }
  Dialog dialog(scanner, level, owner);
  return dialog.DoModal();
}

}  // namespace

// ---- Double-feed detection -----------------------------------------------------------------------

CInfraredDFDDlg::CInfraredDFDDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  // The base class is given just the template's number, so the template itself has to be
  // registered before DoModal runs.
  AddToolDialog(kTemplate, DoubleFeedTemplate());
}

// Destroying a std::thread that is still joinable ends the program, so the reader is stopped here
// too, in case OnDestroy has not done it.
CInfraredDFDDlg::~CInfraredDFDDlg() { StopReader(); }

bool CInfraredDFDDlg::OnInitDialog() {
  // If the read below fails, the block stays zero, and so do the values decoded from it.
  m_Block.fill(0);
  try {
    m_Block = m_Scanner.ReadDFDData();
    m_EmitterLevel = m_Scanner.GetDFDCalByte();
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
  // These three come from the tool's saved profile, not from the scanner, and start at 0.
  // OnDestroy saves them through the same archive objects.
  m_ReferenceThickness = GetProfileArchiveLong(m_CalThickness, kDFDCaption, "DFD Cal Thickness", 0);
  m_ReferenceAD = GetProfileArchiveLong(m_CalAD, kDFDCaption, "DFD Cal AD", 0);
  m_CurrentAD = GetProfileArchiveLong(m_CalGauge, kDFDCaption, "DFD Cal GAUGE", 0);
  m_DAInit = wire::LoadBE16(&m_Block[kDAInitWord]);
  m_Coefficient = wire::LoadBE16(&m_Block[kCoefficientWord]);
  m_Divisor = wire::LoadBE16(&m_Block[kDivisorWord]);
  // A device that never had a divisor written has no thickness to show.
  m_Thickness = m_Divisor != 0 ? m_Coefficient / m_Divisor : 0;
  // Has to be set before ShowValues, because Format picks the number base from it, and has to
  // agree with the radio button checked below.
  m_Base = 1;
  CheckDlgButton(kHexRadio, true);
  ShowValues();
  m_Stop = false;
  // The thread takes a reading, publishes it, then sleeps on m_Wake until the timer has copied it.
  // The scanner is therefore polled no faster than the display consumes readings. The lambda uses
  // this object, so the object must outlive the thread.
  m_Reader = std::thread([this] {
    while (true) {
      std::array<uint8_t, 16> values{};
      // An exception that leaves a thread function ends the whole program, so a device error has
      // to be caught inside the loop.
      try {
        values = m_Scanner.ReadADValues();
      } catch (const CCmdError&) {
        // Shown as zeros; the next reading tries again.
      }
      {
        // The lock covers the copy but not the device read, so a slow scanner does not hold up the
        // timer handler.
        std::lock_guard g(m_ReaderLock);
        m_ADBuffer = values;
      }
      // Raised after the buffer is filled, because the timer takes a count above zero to mean that
      // a complete reading is waiting.
      ++m_ReadingsReady;
      m_Wake.acquire();
      if (m_Stop) return;
    }
  });
  ui::SetTimer(m_hWnd, kADTimer, CInfraredDFDDlg::kADTimerMs, nullptr);
  Calculate();
  return true;
}

std::string CInfraredDFDDlg::Format(int32_t value) const {
  return m_Base == 1 ? FormatHexMinimal(static_cast<uint32_t>(value)) : std::to_string(value);
}

// Reads the text in the base now selected, so the same digits give different values: "10" is 10 in
// decimal and 16 in hexadecimal.
int32_t CInfraredDFDDlg::Parse(int id) const {
  const std::string text = GetDlgItemText(id);
  if (m_Base == 1) return static_cast<int32_t>(ParseHexLoose(text));
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

void CInfraredDFDDlg::ShowValues() {
  // Without a divisor the thickness is unknown, so the field is left blank instead of showing 0.
  SetDlgItemText(kThicknessEdit, m_Divisor != 0 ? Format(m_Thickness) : std::string());
  SetDlgItemText(kCoefficientEdit, Format(m_Coefficient));
  SetDlgItemText(kDAInitEdit, Format(m_DAInit));
  SetDlgItemText(kLightEdit, Format(m_EmitterLevel));
  SetDlgItemText(kReferenceThicknessEdit, Format(m_ReferenceThickness));
  SetDlgItemText(kReferenceADEdit, Format(m_ReferenceAD));
  SetDlgItemText(kCurrentADEdit, Format(m_CurrentAD));
}

bool CInfraredDFDDlg::ParseValues() {
  m_DAInit = Parse(kDAInitEdit);
  m_Coefficient = Parse(kCoefficientEdit);
  const int32_t thickness = Parse(kThicknessEdit);
  // Checked before the division below. In decimal mode an empty field also ends up here, since
  // strtol returns 0 for it.
  if (thickness == 0) {
    ui::MessageBoxA(m_hWnd, "Illegal Value", "470Tool", ui::MB_OK);
    return false;
  }
  m_Thickness = thickness;
  // The device block holds the coefficient and this quotient, not the thickness. Integer division
  // drops the remainder: coefficient 1000 with thickness 300 stores 3, and the next opening shows
  // 1000 / 3 = 333.
  m_Divisor = m_Coefficient / m_Thickness;
  const int32_t level = Parse(kLightEdit);
  // The comparison has to come before the assignment, which would otherwise make it false every
  // time.
  m_EmitterChanged = level != m_EmitterLevel;
  m_EmitterLevel = level;
  m_ReferenceThickness = Parse(kReferenceThicknessEdit);
  m_ReferenceAD = Parse(kReferenceADEdit);
  m_CurrentAD = Parse(kCurrentADEdit);
  return true;
}

// Only three values are patched into the block that was read at the start; its other bytes go back
// unchanged. The emitter level travels in a separate command, sent after the block and only if it
// changed.
void CInfraredDFDDlg::Write() {
  std::lock_guard g(m_WriteLock);
  wire::StoreBE16(&m_Block[kDAInitWord], static_cast<uint16_t>(m_DAInit));
  wire::StoreBE16(&m_Block[kCoefficientWord], static_cast<uint16_t>(m_Coefficient));
  wire::StoreBE16(&m_Block[kDivisorWord], static_cast<uint16_t>(m_Divisor));
  try {
    m_Scanner.WriteDFDData(m_Block);
    if (m_EmitterChanged) m_Scanner.SetDFDCalByte(static_cast<uint8_t>(m_EmitterLevel));
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

void CInfraredDFDDlg::Calculate() {
  // Unsigned arithmetic wraps on overflow, where signed overflow would be undefined behaviour.
  const uint32_t product = static_cast<uint32_t>(m_ReferenceThickness) * static_cast<uint32_t>(m_ReferenceAD);
  // Scales the reference thickness by the ratio of the reference reading to the current one: 100 *
  // 80 / 50 gives 160.0. A current reading of 0 gives 0.0 instead of a division by zero.
  const float t = m_CurrentAD != 0 ? static_cast<float>(product) / static_cast<float>(m_CurrentAD) : 0.0f;
  char text[96];
  std::snprintf(text, sizeof text, "%d * %d / %d = %0.1f[um]", m_ReferenceThickness, m_ReferenceAD, m_CurrentAD,
                static_cast<double>(t));
  SetDlgItemText(kCalResult, text);
}

bool CInfraredDFDDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  switch (id) {
    case kDFDSet:
      if (ParseValues()) Write();
      return true;
    case kCal:
      // Cal takes over the edits and recomputes the result line; unlike Set, it sends nothing to
      // the scanner.
      ParseValues();
      Calculate();
      return true;
    case kDecRadio:
    case kHexRadio:
      m_Base = id == kHexRadio ? 1 : 0;
      // Redraws from the working values, so text typed since the last Set or Cal is dropped. The
      // two channel fields change base at their next reading.
      ShowValues();
      return true;
    default:
      return CServiceDialog::OnCommand(id, notifyCode, control);
  }
}

bool CInfraredDFDDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                ui::INT_PTR& result) {
  if (message != platform::WM_TIMER || wParam != kADTimer) {
    return CServiceDialog::OnMessage(message, wParam, lParam, result);
  }
  if (m_ReadingsReady > 0) {
    std::array<uint8_t, 16> values;
    {
      std::lock_guard g(m_ReaderLock);
      // Copied out before the release below, since the reader may overwrite the buffer as soon as
      // it wakes.
      values = m_ADBuffer;
    }
    m_Wake.release();
    m_AD2 = values[kReceiverChannel];
    m_AD3 = values[kDoubleFeedChannel];
    SetDlgItemText(kChannel2Edit, Format(m_AD2));
    SetDlgItemText(kChannel3Edit, Format(m_AD3));
    --m_ReadingsReady;
  }
  result = 0;
  return true;
}

void CInfraredDFDDlg::StopReader() {
  // Both OnDestroy and the destructor call this; the second call finds no thread to join and
  // returns.
  if (!m_Reader.joinable()) return;
  // Set before the release, because the thread tests the flag only after it wakes. Without the
  // release, join would wait forever on a sleeping reader. A device read in progress is allowed to
  // finish first.
  m_Stop = true;
  m_Wake.release();
  m_Reader.join();
}

void CInfraredDFDDlg::OnDestroy() {
  StopReader();
  ui::KillTimer(m_hWnd, kADTimer);
  // Saves the values last taken over by Set or Cal, not text that was typed and left.
  m_CalThickness.SetValue(m_ReferenceThickness);
  m_CalAD.SetValue(m_ReferenceAD);
  m_CalGauge.SetValue(m_CurrentAD);
  WriteProfileArchiveLong(m_CalThickness);
  WriteProfileArchiveLong(m_CalAD);
  WriteProfileArchiveLong(m_CalGauge);
}

// ---- Feed sensor -------------------------------------------------------------------------------

CFeedSensorAdjustmentDlg::CFeedSensorAdjustmentDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, FeedSensorTemplate());
}

bool CFeedSensorAdjustmentDlg::OnInitDialog() {
  ShowValue();
  return true;
}

// Shows what the scanner reports, or 0 when the read fails; no message appears.
void CFeedSensorAdjustmentDlg::ShowValue() {
  uint16_t value = 0;
  try {
    value = m_Scanner.GetFeedSensorValue();
  } catch (const CCmdError&) {
  }
  SetDlgItemText(kFeedSensorEdit, std::to_string(value));
}

bool CFeedSensorAdjustmentDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == kFeedSensorClose) {
    EndDialog(kFeedSensorClose);
    return true;
  }
  if (id != kFeedSensorSet) return CServiceDialog::OnCommand(id, notifyCode, control);
  const std::optional<uint32_t> value = ParseUnsigned(GetDlgItemText(kFeedSensorEdit));
  if (!value) {
    ShowEntryError("Enter a whole number.");
    return true;
  }
  try {
    // Limited before the cast: 300 is sent as 255, while a bare cast would turn 65536 into 0.
    m_Scanner.SetFeedSensorValue(static_cast<uint16_t>(std::min(*value, kFeedSensorMax)));
  } catch (const CCmdError&) {
  }
  // Reads the value back, so the field shows what the scanner now holds and not what was typed.
  ShowValue();
  return true;
}

// ---- Manual registration -----------------------------------------------------------------------

CManualRegistAdjustDialog::CManualRegistAdjustDialog(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, ManualRegistTemplate());
}

int32_t CManualRegistAdjustDialog::DotsToMicrometres(int32_t dots) {
  // Truncates toward zero twice, to a whole micrometre and then to a whole step: 3 dots are 127
  // micrometres, shown as 100, and -3 dots give -100.
  const auto micrometres = static_cast<int32_t>(std::trunc(dots / kDotsPerInch * kMicrometresPerInch));
  return micrometres / kStep * kStep;
}

int32_t CManualRegistAdjustDialog::MicrometresToDots(int32_t micrometres) {
  // Half a step is added away from zero before truncating, so that a shown value survives the
  // round trip. 100 becomes 150, which is 3.54 dots and is sent as 3; reading 3 back gives 100
  // again. With 2 dots it would read back as 0. Zero is left alone, since 50 micrometres would
  // already make one dot.
  const int32_t half = kStep / 2;
  const int32_t rounded = micrometres > 0 ? micrometres + half : micrometres < 0 ? micrometres - half : 0;
  return static_cast<int32_t>(std::trunc(rounded / kMicrometresPerInch * kDotsPerInch));
}

bool CManualRegistAdjustDialog::OnInitDialog() {
  for (int spin : {kTopSpin, kBottomSpin}) {
    ui::SendMessageA(GetDlgItem(spin), ui::UDM_SETRANGE32, static_cast<platform::WPARAM>(-kSpinRange), kSpinRange);
    ui::SendMessageA(GetDlgItem(spin), ui::UDM_SETPOS32, 0, 0);
  }
  try {
    const std::array<uint16_t, 2> dots = m_Scanner.GetResistData();
    // The scanner's pair has bottom first, then top, and Set sends it in the same order. The words
    // are unsigned, so the cast restores the sign: 65533 is -3 dots.
    m_Bottom = DotsToMicrometres(static_cast<int16_t>(dots[0]));
    m_Top = DotsToMicrometres(static_cast<int16_t>(dots[1]));
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
  ShowValues();
  return true;
}

void CManualRegistAdjustDialog::ShowValues() {
  SetDlgItemText(kTopEdit, Millimetres(m_Top));
  SetDlgItemText(kBottomEdit, Millimetres(m_Bottom));
}

bool CManualRegistAdjustDialog::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id != kRegistSet) return CServiceDialog::OnCommand(id, notifyCode, control);
  try {
    m_Scanner.SetResistData(static_cast<uint16_t>(MicrometresToDots(m_Bottom)),
                            static_cast<uint16_t>(MicrometresToDots(m_Top)));
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
  return true;
}

bool CManualRegistAdjustDialog::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                          ui::INT_PTR& result) {
  if (message != ui::WM_NOTIFY) return CServiceDialog::OnMessage(message, wParam, lParam, result);
  const auto* header = reinterpret_cast<const ui::NMHDR*>(lParam);
  // The code is checked before lParam is read as NMUPDOWN, since other notifications carry
  // different structures behind the same header.
  if (header == nullptr || header->code != ui::UDN_DELTAPOS ||
      (header->idFrom != kTopSpin && header->idFrom != kBottomSpin)) {
    return CServiceDialog::OnMessage(message, wParam, lParam, result);
  }
  const auto* step = reinterpret_cast<const ui::NMUPDOWN*>(lParam);
  int32_t& value = header->idFrom == kTopSpin ? m_Top : m_Bottom;
  // Just the sign of iDelta counts, so a faster spin still moves one step per notification. An
  // offset read from the scanner beyond the limit can be moved back but not further out.
  if (step->iDelta < 0 && value > -kOffsetLimit) value -= kStep;
  if (step->iDelta > 0 && value < kOffsetLimit) value += kStep;
  ShowValues();
  // Zero lets the spin control change its own position as well.
  result = 0;
  return true;
}

// ---- Openers -----------------------------------------------------------------------------------

ui::INT_PTR RunInfraredDFDDialog(ui::HWND owner, CScanner& scanner) {
  // The level needs the right to command 1900 of the window named here; the two openers below work
  // the same way with their own pairs.
  return Open<CInfraredDFDDlg>(kDconCheckDialog, 1900, owner, scanner);
}

ui::INT_PTR RunFeedSensorAdjustmentDialog(ui::HWND owner, CScanner& scanner) {
  return Open<CFeedSensorAdjustmentDlg>(kDconCheckDialog, 1401, owner, scanner);
}

ui::INT_PTR RunManualRegistAdjustDialog(ui::HWND owner, CScanner& scanner) {
  return Open<CManualRegistAdjustDialog>(kMainDialog, 1033, owner, scanner);
}

}  // namespace brisko
