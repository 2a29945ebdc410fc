/*
 * Reads and writes single values of device memory, driven by the table kRows. A row ties its four
 * controls to an address text and a value width; the template, the filling of the fields, the
 * matching of clicks and the transfers all work from it. OnCommand finds the row of a clicked
 * button and hands it to Read or Write. The address texts are loaded in OnInitDialog, and typed
 * changes reach them only in OnOK, so closing the dialog another way drops the changes.
 */
#include "svctool/memory/HardwareDlg.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "svctool/app/CommandTable.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/common/ToolLog.h"
#include "svctool/memory/HexText.h"
#include "svctool/memory/MemoryDialogs.h"
#include "svctool/memory/MemoryUi.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr const char* kInvalidParam = "Invalid param";

// Address texts 0 (BYTE 0), 1-5 (WORD 0-4), 6-10 (DWORD 0-4).
constexpr std::array<HardwareRow, 9> kRows = {{
    {1026, 1027, 1028, 1029, 0, 2},
    {1030, 1031, 1032, 1033, 2, 4},
    {1050, 1051, 1052, 1053, 3, 4},
    {1054, 1055, 1056, 1057, 4, 4},
    {1058, 1059, 1060, 1061, 5, 4},
    {1034, 1035, 1036, 1037, 7, 8},
    {1038, 1039, 1040, 1041, 8, 8},
    {1042, 1043, 1044, 1045, 9, 8},
    {1046, 1047, 1048, 1049, 10, 8},
}};

// The position here is the `archive` index of a row, so the order must match kRows. WORD(0) and
// DWORD(0), at 1 and 6, have no row: they are loaded and written back unchanged.
constexpr std::array<const char*, CHardwareDlg::kAddressCount> kKeys = {
    "Address BYTE(0)",  "Address WORD(0)",  "Address WORD(1)",  "Address WORD(2)",
    "Address WORD(3)",  "Address WORD(4)",  "Address DWORD(0)", "Address DWORD(1)",
    "Address DWORD(2)", "Address DWORD(3)", "Address DWORD(4)",
};

constexpr auto Item = TemplateControl;

// Rows 16 units apart inside three group boxes; the buttons on the right.
ui::DialogTemplate Template() {
  ui::DialogTemplate d = ModalTemplate(CHardwareDlg::kCaption, 268, 206);
  // The height is 14 units plus 16 for each row. Four rows make 78, so the box starting at 38 ends
  // at 116, just before the next one at 120.
  const auto group = [&](const char* text, int y, int rows) {
    d.items.push_back(Item("BUTTON", text, ui::IDC_STATIC, 5, y, 200, 14 + rows * 16, ui::BS_GROUPBOX));
  };
  const auto row = [&](const HardwareRow& r, int y, int valueWidth) {
    d.items.push_back(Item("EDIT", "", r.addressEdit, 12, y, 56, 12, ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL));
    d.items.push_back(Item("STATIC", "h", ui::IDC_STATIC, 70, y + 2, 8, 8, 0));
    d.items.push_back(Item("BUTTON", "R", r.readButton, 82, y, 24, 12, ui::WS_TABSTOP));
    d.items.push_back(Item("BUTTON", "W", r.writeButton, 108, y, 24, 12, ui::WS_TABSTOP));
    d.items.push_back(Item("EDIT", "", r.valueEdit, 138, y, valueWidth, 12, ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL));
    d.items.push_back(Item("STATIC", "h", ui::IDC_STATIC, 140 + valueWidth, y + 2, 8, 8, 0));
  };
  group("&BYTE", 4, 1);
  row(kRows[0], 16, 20);
  group("&WORD", 38, 4);
  // This loop and the one for the double words pick rows by position, so kRows must keep the byte
  // row first, then four word rows, then four double word rows.
  for (int i = 1; i <= 4; ++i) row(kRows[i], 50 + (i - 1) * 16, 28);
  group("&DWORD", 120, 4);
  for (int i = 5; i <= 8; ++i) row(kRows[i], 132 + (i - 5) * 16, 44);
  d.items.push_back(Item("BUTTON", "&Memory...", CHardwareDlg::kMemoryButton, 212, 8, 50, 14, ui::WS_TABSTOP));
  d.items.push_back(Item("BUTTON", "OK", ui::IDOK, 212, 28, 50, 14, ui::WS_TABSTOP | ui::BS_DEFPUSHBUTTON));
  d.items.push_back(Item("BUTTON", "&Close", ui::IDCANCEL, 212, 46, 50, 14, ui::WS_TABSTOP));
  return d;
}

}  // namespace

CHardwareDlg::CHardwareDlg(ui::HWND owner, CScanner& scanner) : CToolDialog(kTemplate, owner), m_Scanner(scanner) {
  AddToolDialog(kTemplate, Template());
}

const std::array<HardwareRow, 9>& CHardwareDlg::Rows() { return kRows; }
const std::array<const char*, CHardwareDlg::kAddressCount>& CHardwareDlg::AddressKeys() { return kKeys; }

bool CHardwareDlg::OnInitDialog() {
  // This call pairs each text with its section and key; the write in OnOK passes the text alone.
  // All eleven therefore have to go through here, including the two without a row.
  for (size_t i = 0; i < kAddressCount; ++i) GetProfileArchiveString(m_Addresses[i], kCaption, kKeys[i], "");
  for (const HardwareRow& row : kRows) SetDlgItemText(row.addressEdit, m_Addresses[row.archive].Value());
  return true;
}

bool CHardwareDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  // Button ids are unique across the rows, so the first match decides. Ids that belong to no row
  // and are not the memory button go to the base class.
  for (const HardwareRow& row : kRows) {
    if (id == row.readButton) {
      Read(row);
      return true;
    }
    if (id == row.writeButton) {
      Write(row);
      return true;
    }
  }
  if (id == kMemoryButton) {
    RunDumpDialog(m_hWnd, m_Scanner);
    return true;
  }
  return CToolDialog::OnCommand(id, notifyCode, control);
}

void CHardwareDlg::Read(const HardwareRow& row) {
  // The strict parser takes digits only: "0x1000" or "1000h", which the dump dialog accepts,
  // brings the message here.
  const std::optional<uint32_t> address = ParseHexStrict(GetDlgItemText(row.addressEdit));
  if (!address) {
    ShowToolMessage(m_hWnd, kInvalidParam);
    return;
  }
  try {
    uint32_t value = 0;
    switch (row.digits) {
      case 2: value = m_Scanner.ReadMemoryByte(*address); break;
      case 4: value = m_Scanner.ReadMemoryWord(*address); break;
      default: value = m_Scanner.ReadMemoryDWord(*address); break;
    }
    // Padded to the width of the row, so a word of 1F is shown as "001F". After a failed read the
    // field keeps its former text.
    SetDlgItemText(row.valueEdit, FormatHexFixed(value, row.digits));
  } catch (const CCmdError& error) {
    ShowToolMessage(m_hWnd, error.GetErrorText());
  }
}

void CHardwareDlg::Write(const HardwareRow& row) {
  // Asked on every click and before the fields are looked at, with the id of the row's own write
  // button. A refused user therefore causes neither parsing nor device traffic.
  if (!MayRunHere(m_hWnd, kHardwareDialog, static_cast<uint16_t>(row.writeButton))) return;
  const std::optional<uint32_t> address = ParseHexStrict(GetDlgItemText(row.addressEdit));
  const std::optional<uint32_t> value = ParseHexStrict(GetDlgItemText(row.valueEdit));
  if (!address || !value) {
    ShowToolMessage(m_hWnd, kInvalidParam);
    return;
  }
  // Masked to the width of the row, just as the casts below cut the value, so the log shows what
  // is sent: 1234 typed in the byte row is written and logged as 34.
  const std::string shown = FormatHexFixed(*value, row.digits);
  try {
    switch (row.digits) {
      case 2: m_Scanner.WriteMemoryByte(*address, static_cast<uint8_t>(*value)); break;
      case 4: m_Scanner.WriteMemoryWord(*address, static_cast<uint16_t>(*value)); break;
      default: m_Scanner.WriteMemoryDWord(*address, *value); break;
    }
    WriteToolLog("Device memory written: address %08X, value %s.\n", *address, shown.c_str());
  } catch (const CCmdError& error) {
    // A failed attempt is logged as well, and before the message box, so the entry does not wait
    // for the user to answer it.
    WriteToolLog("Device memory write failed: address %08X, value %s: %s\n", *address, shown.c_str(),
                 error.GetErrorText().c_str());
    ShowToolMessage(m_hWnd, error.GetErrorText());
  }
}

void CHardwareDlg::OnOK() {
  // The texts are stored as typed, without parsing; an invalid address is reported only when its
  // row is read or written.
  for (const HardwareRow& row : kRows) m_Addresses[row.archive].SetValue(GetDlgItemText(row.addressEdit));
  for (const COxaArchiveString& address : m_Addresses) WriteProfileArchiveString(address);
  EndDialog(ui::IDOK);
}

}  // namespace brisko
