/*
 * Shows the counters kept in the scanner's counter bank and writes changed ones back. The table
 * kRows drives the dialog: its template, the filling of the edits, the mapping from button to
 * counter and the fields to write all come from it. Each change reads the bank anew, alters the
 * chosen fields in that copy and writes the whole bank. The roller and pad figures are not stored
 * as such but worked out as the total count less a base count.
 */
#include "svctool/service/CountersDlg.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "svctool/data/ServiceData.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;
using wire::ServiceField;

namespace brisko {

namespace {

// The loops reach a row's controls by id whether or not it is shown, so each row needs its
// controls in the template. Button ids must also differ from those of the other buttons below.
struct CounterRow {
  const char* label;
  int edit;
  int upDown;
  int button;
  const char* buttonText;
  ServiceField field;
  // One bit per row, so a set of rows fits one number: 0x04 picks the P02 jam count alone, and
  // kAllRows has every bit set.
  uint32_t mask;
  bool shown;
};

// clang-format off
constexpr CounterRow kRows[] = {
    {"&Total Count :",         1253, 1048, 1052, "Set(&R)", ServiceField::PaperSupply,           0x01, true},
    {"P0&1 Jam Count :",       1140, 1049, 3,    "Set(&U)", ServiceField::JamCountP01,           0x02, true},
    {"P0&2 Jam Count :",       1141, 1050, 4,    "Set(&V)", ServiceField::JamCountP02,           0x04, true},
    {"P0&3 Jam Count :",       1142, 1051, 5,    "Set(&W)", ServiceField::JamCountP03,           0x08, false},
    {"Rep&lacement1 Count :",  1144, 1055, 7,    "Set(&X)", ServiceField::RollerBaseCount,       0x20, false},
    {"Replacement2 C&ount :",  1145, 1056, 8,    "Set(&Y)", ServiceField::PadBaseCount,          0x40, false},
    {"Re&placement3 Count :",  1146, 1057, 9,    "Set(&Z)", ServiceField::ThirdReplacementCount, 0x80, false},
};
// clang-format on

constexpr int kRollerText = 1310;
constexpr int kPadText = 1311;
constexpr int kRollerReset = 10;
constexpr int kPadReset = 1165;
constexpr int kSetAll = 6;
// The same number as IDCANCEL, which is what Windows dialogs send for Esc, so Esc and the button
// share one branch of OnCommand.
constexpr int kClose = 2;
constexpr uint32_t kAllRows = 0xFFFFFFFF;
constexpr int kUpDownMax = 0x7FFFFFFF;

std::string Decimal(uint32_t value) { return std::to_string(value); }

// The replacement counts as the device's firmware counts them: unsigned 32-bit differences.
uint32_t CountSince(const CServiceData& data, ServiceField base) {
  // Unsigned subtraction stays right when the total has wrapped past its base: total 5 less base
  // 4294967290 gives 11.
  return data.GetTotalCount() - data.Page().Get(base);
}

ui::DialogTemplate CountersTemplate() {
  // Rows of 18 units: label, edit with its arrows, set button. The rows the dialog never shows sit
  // under the visible ones, where nothing else is.
  std::vector<ui::DialogItem> items;
  constexpr platform::DWORD kEdit = ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL | ui::ES_NUMBER;
  // UDS_AUTOBUDDY pairs the arrows with the control created just before them, so each up-down must
  // directly follow its edit. UDS_NOTHOUSANDS keeps separators out of the text SetCounters parses.
  constexpr platform::DWORD kArrows =
      ui::UDS_AUTOBUDDY | ui::UDS_SETBUDDYINT | ui::UDS_ALIGNRIGHT | ui::UDS_ARROWKEYS | ui::UDS_NOTHOUSANDS;
  int visible = 0;
  int hidden = 0;
  for (const CounterRow& row : kRows) {
    // Shown and hidden rows count separately: the three shown ones land at 8, 26 and 44, the
    // hidden ones from 150 on.
    const int y = row.shown ? 8 + 18 * visible++ : 150 + 18 * hidden++;
    auto add = [&](ui::DialogItem item) {
      if (!row.shown) {
        // Disabled too, because an invisible control in a Windows dialog still answers its
        // mnemonic while it is enabled.
        item.style = (item.style | ui::WS_DISABLED) & ~static_cast<platform::DWORD>(ui::WS_VISIBLE);
      }
      items.push_back(std::move(item));
    };
    add(Item("STATIC", row.label, ui::IDC_STATIC, 8, y + 2, 82, 10));
    add(Item("EDIT", "", row.edit, 92, y, 70, 13, kEdit));
    add(Item(ui::UPDOWN_CLASSA, "", row.upDown, 162, y, 10, 13, kArrows));
    add(Item("BUTTON", row.buttonText, row.button, 178, y, 50, 14, ui::WS_TABSTOP | ui::BS_PUSHBUTTON));
  }
  // Three shown rows put this at 8 + 54 + 6 = 68 and make the dialog 134 high, so the hidden rows
  // from 150 lie below its edge. A fourth shown row would make it 152 and reach into them.
  const int y = 8 + 18 * visible + 6;
  items.push_back(Item("STATIC", "Roller Count :", ui::IDC_STATIC, 8, y + 2, 82, 10));
  items.push_back(Item("STATIC", "", kRollerText, 92, y + 2, 70, 10, ui::SS_LEFT));
  items.push_back(Item("BUTTON", "Reset(&Q)", kRollerReset, 178, y, 50, 14, ui::WS_TABSTOP | ui::BS_PUSHBUTTON));
  items.push_back(Item("STATIC", "Pad Count :", ui::IDC_STATIC, 8, y + 20, 82, 10));
  items.push_back(Item("STATIC", "", kPadText, 92, y + 20, 70, 10, ui::SS_LEFT));
  items.push_back(Item("BUTTON", "Reset(&T)", kPadReset, 178, y + 18, 50, 14, ui::WS_TABSTOP | ui::BS_PUSHBUTTON));
  items.push_back(Item("BUTTON", "&Set", kSetAll, 118, y + 44, 50, 14, ui::WS_TABSTOP | ui::BS_PUSHBUTTON));
  items.push_back(Item("BUTTON", "&Close", kClose, 178, y + 44, 50, 14, ui::WS_TABSTOP | ui::BS_DEFPUSHBUTTON));
  return ModalDialog("Counter", 236, y + 66, std::move(items));
}

}  // namespace

CCountersDlg::CCountersDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, CountersTemplate());
}

bool CCountersDlg::OnInitDialog() {
  for (const CounterRow& row : kRows) {
    // Without this the arrows would keep the control's default range, which spans only 0 to 100.
    ui::SendMessageA(GetDlgItem(row.upDown), ui::UDM_SETRANGE32, 0, kUpDownMax);
  }
  // A device that cannot be read shows its error and no numbers: an empty edit is not a count.
  try {
    const CServiceData data(m_Scanner.ReadServiceDataBank(wire::ServiceDataPage::kBankCounters));
    for (const CounterRow& row : kRows) SetDlgItemText(row.edit, Decimal(data.Page().Get(row.field)));
    ShowReplacementCounts(data);
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
  for (const CounterRow& row : kRows) ui::SendMessageA(GetDlgItem(row.edit), ui::EM_SETMODIFY, 0, 0);
  return true;
}

bool CCountersDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  // Stays 0 unless the id is a set button, which is how the code below tells setting from
  // resetting and closing.
  uint32_t mask = 0;
  for (const CounterRow& row : kRows) {
    if (row.button == id) mask = row.mask;
  }
  if (id == kSetAll) mask = kAllRows;
  if (mask == 0 && id != kRollerReset && id != kPadReset && id != kClose) {
    return CServiceDialog::OnCommand(id, notifyCode, control);
  }
  // Other notifications and refused clicks end here as handled.
  if (notifyCode != ui::BN_CLICKED || !MayRunCommand(id)) return true;
  if (mask != 0) {
    SetCounters(mask);
  } else if (id == kClose) {
    EndDialog(kClose);
  } else {
    ResetCount(id == kRollerReset);
  }
  return true;
}

// Rows outside the mask, and edits from which ParseUnsigned gets no value, leave their field as it
// was just read.
void CCountersDlg::SetCounters(uint32_t mask) {
  try {
    CServiceData data(m_Scanner.ReadServiceDataBank(wire::ServiceDataPage::kBankCounters));
    for (const CounterRow& row : kRows) {
      if ((row.mask & mask) == 0) continue;
      const std::optional<uint32_t> value = ParseUnsigned(GetDlgItemText(row.edit));
      if (!value) continue;
      data.Page().Set(row.field, *value);
      // The bank holds the total twice, so both fields are set together to keep them equal.
      if (row.field == ServiceField::PaperSupply) data.Page().Set(ServiceField::TotalCountCopy, *value);
    }
    m_Scanner.WriteServiceDataBank(wire::ServiceDataPage::kBankCounters, data.Page().Bytes());
    // Reached only if the write succeeded. A new total shifts both figures: with a base of 1000,
    // going from 1200 to 1500 turns 200 into 500.
    ShowReplacementCounts(data);
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

// True resets the roller count, false the pad count. Reading the bank first lets the other fields
// go back with the device's present values.
void CCountersDlg::ResetCount(bool roller) {
  try {
    CServiceData data(m_Scanner.ReadServiceDataBank(wire::ServiceDataPage::kBankCounters));
    if (roller) {
      data.ResetRollerCount();
    } else {
      data.ResetPadCount();
    }
    m_Scanner.WriteServiceDataBank(wire::ServiceDataPage::kBankCounters, data.Page().Bytes());
    ShowReplacementCounts(data);
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

// Works on the caller's copy of the bank and does not ask the device again.
void CCountersDlg::ShowReplacementCounts(const CServiceData& data) {
  SetDlgItemText(kRollerText, Decimal(CountSince(data, ServiceField::RollerBaseCount)));
  SetDlgItemText(kPadText, Decimal(CountSince(data, ServiceField::PadBaseCount)));
}

}  // namespace brisko
