/*
 * Shows a running average of the device's AD channels. A timer drives Poll, which appends one
 * reading of 16 bytes to m_History, drops the oldest beyond the chosen count and redraws the texts
 * that changed. The count comes from the profile, follows the edit and its spin control while the
 * dialog is open, and is written back when the window is destroyed. The adjustment mode is tracked
 * in m_DFDAdjust, which changes after the device has accepted a switch and decides whether closing
 * must switch the mode off.
 */
#include "svctool/monitor/ADConDlg.h"

#include <cstdio>

#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/controls/UpDown.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr int kFirstHex = 1090;
constexpr int kFirstDec = 1106;
// The decimal column skips 1118, the "DFD Adj" button.
constexpr int kDecBeforeGap = 12;
constexpr int kRowHeight = 11;
constexpr int kFirstRow = 18;
constexpr const char* kCountEntry = "Chata Count";

ui::DialogTemplate MonitorTemplate() {
  std::vector<ui::DialogItem> items;
  items.push_back(Item("STATIC", "Hex :", ui::IDC_STATIC, 58, 6, 30, 9));
  items.push_back(Item("STATIC", "Dec :", ui::IDC_STATIC, 94, 6, 30, 9));
  for (int c = 0; c < CADConDlg::kChannels; ++c) {
    const int y = kFirstRow + c * kRowHeight;
    const std::string label = "Channel" + std::to_string(c) + " :";
    items.push_back(Item("STATIC", label.c_str(), ui::IDC_STATIC, 8, y, 46, 9));
    items.push_back(Item("STATIC", "", CADConDlg::HexStatic(c), 58, y, 30, 9));
    items.push_back(Item("STATIC", "", CADConDlg::DecStatic(c), 94, y, 30, 9));
  }
  items.push_back(Item("STATIC", "&Average :", ui::IDC_STATIC, 138, 18, 56, 9));
  items.push_back(Item("EDIT", "", CADConDlg::kCountEdit, 138, 29, 44, 13,
                       ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL | ui::ES_NUMBER));
  // UDS_AUTOBUDDY takes the control created just before as its buddy, so the count edit has to
  // stay directly ahead of the spin.
  items.push_back(Item("msctls_updown32", "", CADConDlg::kCountSpin, 182, 29, 10, 13,
                       ui::UDS_SETBUDDYINT | ui::UDS_ALIGNRIGHT | ui::UDS_AUTOBUDDY | ui::UDS_ARROWKEYS |
                           ui::UDS_NOTHOUSANDS));
  // BS_CHECKBOX without the automatic style: a click does not change the check, ToggleDFDAdjust
  // does so once the device agreed.
  items.push_back(Item("BUTTON", "DFD Adj", CADConDlg::kDFDAdjust, 138, 52, 56, 14,
                       ui::WS_TABSTOP | ui::BS_CHECKBOX | ui::BS_PUSHLIKE));
  items.push_back(Item("BUTTON", "&Close", CADConDlg::kClose, 138, 202, 56, 14, ui::WS_TABSTOP | ui::BS_PUSHBUTTON));
  return ModalDialog(CADConDlg::kCaption, 202, 224, std::move(items));
}

// A count as the edit may hold it: 1 to 30 in decimal digits; nothing for any other text.
std::optional<int32_t> ParseCount(const std::string& text) {
  const std::optional<uint32_t> value = ParseUnsigned(text);
  if (!value || *value < uint32_t(CADConDlg::kMinCount) || *value > uint32_t(CADConDlg::kMaxCount)) return std::nullopt;
  return static_cast<int32_t>(*value);
}

}  // namespace

CADConDlg::CADConDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, MonitorTemplate());
  // One reading more than the largest count, because Poll appends before it trims: 31 * 16 = 496
  // bytes, so polling does not reallocate.
  m_History.reserve(static_cast<size_t>((kMaxCount + 1) * kChannels));
}

int CADConDlg::HexStatic(int channel) { return kFirstHex + channel; }

// Channel 11 has id 1106 + 11 = 1117; channel 12 steps over the button to 1119.
int CADConDlg::DecStatic(int channel) {
  return channel < kDecBeforeGap ? kFirstDec + channel : kFirstDec + channel + 1;
}

// Readings lie one after another, so a channel's values are 16 bytes apart. Adding half the
// divisor rounds to the nearest: the values 1, 2 and 2 sum to 5, and (5 + 1) / 3 = 2. An empty
// history gives 0 instead of dividing by zero.
uint8_t CADConDlg::Average(const std::vector<uint8_t>& history, int channel) {
  const size_t readings = history.size() / kChannels;
  if (readings == 0) return 0;
  uint32_t sum = 0;
  for (size_t r = 0; r < readings; ++r) sum += history[r * kChannels + static_cast<size_t>(channel)];
  return static_cast<uint8_t>((sum + readings / 2) / readings);
}

bool CADConDlg::OnInitDialog() {
  const int32_t stored = GetProfileArchiveLong(m_ChataCount, m_Section, kCountEntry, kMinCount);
  // A count the profile holds outside the edit's range is corrected, and the correction kept.
  if (stored < kMinCount) m_ChataCount.SetValue(kMinCount);
  if (stored > kMaxCount) m_ChataCount.SetValue(kMaxCount);
  // The range is set before the position, because the control forces a position into the range it
  // has at that moment.
  ui::SendMessageA(GetDlgItem(kCountSpin), ui::UDM_SETRANGE32, kMinCount, kMaxCount);
  ui::SendMessageA(GetDlgItem(kCountSpin), ui::UDM_SETPOS32, 0, m_ChataCount.Value());
  SetDlgItemText(kCountEdit, std::to_string(m_ChataCount.Value()));
  ui::SetTimer(m_hWnd, kPollTimer, kPollMs, nullptr);
  return true;
}

bool CADConDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == kCountEdit) {
    // EN_UPDATE comes before the edit redraws, so a bad count is replaced there; EN_CHANGE follows
    // and takes over the good one.
    if (notifyCode == ui::EN_UPDATE) OnCountUpdate();
    if (notifyCode == ui::EN_CHANGE) OnCountChange();
    return true;
  }
  if (id == kDFDAdjust && notifyCode == ui::BN_CLICKED) {
    ToggleDFDAdjust();
    return true;
  }
  if (id == kClose && notifyCode == ui::BN_CLICKED) {
    OnCancel();
    return true;
  }
  return CServiceDialog::OnCommand(id, notifyCode, control);
}

bool CADConDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                          ui::INT_PTR& result) {
  if (message == platform::WM_TIMER && wParam == kPollTimer) {
    Poll();
    result = 0;
    return true;
  }
  // The spin writes its position into the edit without an edit notification.
  if (message == ui::WM_VSCROLL && reinterpret_cast<ui::HWND>(lParam) == GetDlgItem(kCountSpin) &&
      ui::LOWORD(wParam) == ui::SB_THUMBPOSITION) {
    OnCountChange();
    result = 0;
    return true;
  }
  return CServiceDialog::OnMessage(message, wParam, lParam, result);
}

// A failed read adds nothing, so the average covers successful readings alone.
void CADConDlg::Poll() {
  std::array<uint8_t, kChannels> reading{};
  try {
    reading = m_Scanner.ReadADValues();
  } catch (const CCmdError&) {
    return;
  }
  m_History.insert(m_History.end(), reading.begin(), reading.end());
  const size_t keep = static_cast<size_t>(m_ChataCount.Value()) * kChannels;
  // Cuts from the front, where the oldest readings are. When the count drops from 10 to 3, the
  // next poll holds 11 readings and removes 8 at once.
  if (m_History.size() > keep) m_History.erase(m_History.begin(), m_History.end() - static_cast<std::ptrdiff_t>(keep));
  Display();
}

void CADConDlg::Display() {
  if (m_History.size() < static_cast<size_t>(kChannels)) return;
  for (int c = 0; c < kChannels; ++c) {
    const uint8_t average = Average(m_History, c);
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", average);
    SetIfChanged(HexStatic(c), text);
    std::snprintf(text, sizeof text, "%03d", average);
    SetIfChanged(DecStatic(c), text);
  }
}

// Poll comes ten times a second; leaving equal text alone spares the statics a repaint each time.
void CADConDlg::SetIfChanged(int id, const char* text) {
  if (GetDlgItemText(id) != text) SetDlgItemText(id, text);
}

// Acts on text the user modified. Anything but 1 to 30, an emptied edit included, is replaced by
// the last good count: with 3 in the edit, typing a 1 makes "31" and puts "3" back. Setting the
// text raises EN_UPDATE again, but the count restored is valid, so it ends there.
void CADConDlg::OnCountUpdate() {
  if (ui::SendMessageA(GetDlgItem(kCountEdit), ui::EM_GETMODIFY, 0, 0) == 0) return;
  if (!ParseCount(GetDlgItemText(kCountEdit))) SetDlgItemText(kCountEdit, std::to_string(m_ChataCount.Value()));
}

void CADConDlg::OnCountChange() {
  if (const std::optional<int32_t> count = ParseCount(GetDlgItemText(kCountEdit))) m_ChataCount.SetValue(*count);
}

// The device is asked first. If it fails, the button and m_DFDAdjust both keep the state the
// device was last known to have.
void CADConDlg::ToggleDFDAdjust() {
  const bool on = m_DFDAdjust == 0;
  try {
    m_Scanner.SetDFDAdjustMode(on);
  } catch (const CCmdError&) {
    return;
  }
  CheckDlgButton(kDFDAdjust, on);
  m_DFDAdjust = on ? 1 : 0;
}

// The timer stops first, so no further poll is due while closing. An error in switching the mode
// off is swallowed, since the window is going away regardless.
void CADConDlg::OnDestroy() {
  ui::KillTimer(m_hWnd, kPollTimer);
  WriteProfileArchiveLong(m_ChataCount);
  if (m_DFDAdjust == 0) return;
  try {
    m_Scanner.SetDFDAdjustMode(false);
  } catch (const CCmdError&) {
  }
  m_DFDAdjust = 0;
}

}  // namespace brisko
