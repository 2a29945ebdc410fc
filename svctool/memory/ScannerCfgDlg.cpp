/*
 * Edits the scanner's configuration items. The dialog reads the items when it opens, lists their
 * names in the combo box and shows the selected one in one of two child editors laid over the same
 * spot. Item bytes travel between dialog and editors by two messages, load and collect, each sent
 * with a count and a pointer that need to hold only during the call. Set collects the edits into
 * the item's own bytes, writes the item and logs the outcome, while Get reads the item from the
 * scanner again.
 */
#include "svctool/memory/ScannerCfgDlg.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "svctool/app/CommandTable.h"
#include "svctool/common/ToolLog.h"
#include "svctool/memory/HexText.h"
#include "svctool/memory/MemoryUi.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr platform::DWORD kEditStyle = ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL;

// A child without WS_VISIBLE: an editor stays hidden until ShowItem picks it. Both editors pass
// 176 x 52, the size of the frame in the main template.
ui::DialogTemplate ChildTemplate(int cx, int cy) {
  ui::DialogTemplate d;
  d.style = ui::DS_CONTROL | ui::DS_SETFONT | ui::WS_CHILD;
  d.rect = {0, 0, cx, cy};
  return d;
}

// WS_GROUP on "Hex" alone opens a group that "Dec" joins, so checking one clears the other.
void AddRadios(ui::DialogTemplate& d, int y) {
  d.items.push_back(TemplateControl("BUTTON", "Hex", kCfgHexRadio, 4, y, 36, 10,
                                    ui::BS_AUTORADIOBUTTON | ui::WS_GROUP | ui::WS_TABSTOP));
  d.items.push_back(TemplateControl("BUTTON", "Dec", kCfgDecRadio, 44, y, 36, 10, ui::BS_AUTORADIOBUTTON));
}

// Two rows of four byte edits, the base below them.
ui::DialogTemplate ArrayTemplate() {
  ui::DialogTemplate d = ChildTemplate(176, 52);
  // Four edits to a row, 42 units apart, rows 16 apart: edit 5 has column 1 and row 1, so x = 4 +
  // 42 = 46 and y = 4 + 16 = 20.
  for (size_t i = 0; i < CScannerCfgArray::kEdits; ++i) {
    d.items.push_back(TemplateControl("EDIT", "", CScannerCfgArray::kFirstEdit + static_cast<int>(i),
                                      4 + static_cast<int>(i % 4) * 42, 4 + static_cast<int>(i / 4) * 16, 36, 12, kEditStyle));
  }
  AddRadios(d, 38);
  return d;
}

ui::DialogTemplate ValueTemplate() {
  ui::DialogTemplate d = ChildTemplate(176, 52);
  d.items.push_back(TemplateControl("EDIT", "", CScannerCfgValueDlg::kEdit, 4, 4, 96, 12, kEditStyle));
  AddRadios(d, 38);
  return d;
}

// The combo box and the item's line on top, the editors' frame below, the buttons on the right.
ui::DialogTemplate MainTemplate() {
  ui::DialogTemplate d = ModalTemplate("Scanner Configration", 250, 100);
  d.items = {
      TemplateControl("COMBOBOX", "", CScannerCfgDlg::kCombo, 6, 6, 176, 80, ui::CBS_DROPDOWNLIST | ui::WS_VSCROLL | ui::WS_TABSTOP),
      TemplateControl("STATIC", "", CScannerCfgDlg::kText, 6, 24, 238, 10, 0),
      TemplateControl("STATIC", "", CScannerCfgDlg::kFrame, 6, 40, 176, 52, ui::SS_BLACKFRAME),
      TemplateControl("BUTTON", "&Get", CScannerCfgDlg::kGetButton, 192, 40, 52, 14, ui::WS_TABSTOP),
      TemplateControl("BUTTON", "&Set", CScannerCfgDlg::kSetButton, 192, 58, 52, 14, ui::WS_TABSTOP),
      TemplateControl("BUTTON", "&Close", CScannerCfgDlg::kCloseButton, 192, 76, 52, 14, ui::WS_TABSTOP),
  };
  // The index is the frame's place in the list above, so an item inserted before it has to move
  // the index too.
  d.items[2].style &= ~ui::WS_VISIBLE;  // only marks where the editors sit
  return d;
}

std::string ByteText(uint8_t value, bool hex) {
  char text[8];
  std::snprintf(text, sizeof text, hex ? "%02X" : "%u", value);
  return text;
}

}  // namespace

// One character other than a digit, a sign or a blank included, makes the whole text 0. Larger
// numbers wrap at 32 bits: "4294967297" gives 1.
uint32_t ParseDecimalLoose(const std::string& text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  uint32_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<uint32_t>(c - '0');
  return value;
}

// ---- The byte editor ----------------------------------------------------------------------------

CScannerCfgArray::CScannerCfgArray(ui::HWND parent) : CToolDialog(kTemplate, parent) {
  AddToolDialog(kTemplate, ArrayTemplate());
}

bool CScannerCfgArray::OnInitDialog() {
  CheckDlgButton(kCfgHexRadio, true);
  return false;
}

// Switching the base refills the edits from m_Bytes, which changes on load and collect and not
// while the user types.
bool CScannerCfgArray::OnCommand(int id, int, ui::HWND) {
  if (id == kCfgHexRadio || id == kCfgDecRadio) {
    ShowBytes();
    return true;
  }
  return false;
}

// Edits past the item's last byte are blanked and disabled, so an item of three bytes leaves five
// of the eight grey. The text is hexadecimal unless "Dec" is checked. While m_Filling is set,
// Collect leaves m_Bytes as it is, so half-filled edits are not read back.
void CScannerCfgArray::ShowBytes() {
  m_Filling = true;
  const bool hex = !IsDlgButtonChecked(kCfgDecRadio);
  for (size_t i = 0; i < kEdits; ++i) {
    const int id = kFirstEdit + static_cast<int>(i);
    if (i >= m_Bytes.size()) {
      EnableDlgItem(id, false);
      SetDlgItemText(id, "");
    } else {
      EnableDlgItem(id, true);
      SetDlgItemText(id, ByteText(m_Bytes[i], hex));
    }
  }
  m_Filling = false;
}

void CScannerCfgArray::Collect(size_t count, uint8_t* buffer) {
  if (!m_Filling) {
    const bool hex = !IsDlgButtonChecked(kCfgDecRadio);
    for (size_t i = 0; i < std::min(m_Bytes.size(), kEdits); ++i) {
      const std::string text = GetDlgItemText(kFirstEdit + static_cast<int>(i));
      // The cast keeps the low byte of what was typed: decimal "300" is stored as 300 - 256 = 44.
      m_Bytes[i] = static_cast<uint8_t>(hex ? ParseHexLoose(text) : ParseDecimalLoose(text));
    }
  }
  // Copies no more than the caller's count and no more than the bytes held, so neither side is
  // overrun. A null buffer just updates m_Bytes.
  if (buffer) std::copy_n(m_Bytes.begin(), std::min(m_Bytes.size(), count), buffer);
}

bool CScannerCfgArray::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                 ui::INT_PTR& result) {
  const auto* bytes = reinterpret_cast<uint8_t*>(lParam);
  if (message == kCfgLoadMessage) {
    // A null pointer counts as no bytes, whatever the count says, and leaves all eight edits
    // disabled.
    m_Bytes.assign(bytes, bytes + (bytes ? wParam : 0));
    ShowBytes();
  } else if (message == kCfgCollectMessage) {
    Collect(wParam, reinterpret_cast<uint8_t*>(lParam));
  } else {
    return false;
  }
  result = 1;
  return true;
}

// ---- The value editor ---------------------------------------------------------------------------

CScannerCfgValueDlg::CScannerCfgValueDlg(ui::HWND parent) : CToolDialog(kTemplate, parent) {
  AddToolDialog(kTemplate, ValueTemplate());
}

bool CScannerCfgValueDlg::OnInitDialog() {
  CheckDlgButton(kCfgHexRadio, true);
  return false;
}

// Each change of the edit goes into m_Value at once, so switching the base keeps what was typed:
// "FF" under Hex is 255, and a click on Dec shows "255". Setting the text raises EN_CHANGE as
// well, and ReadValue then parses it in the base just checked, which gives the same number.
bool CScannerCfgValueDlg::OnCommand(int id, int notifyCode, ui::HWND) {
  if (id == kCfgHexRadio) {
    ShowHex();
    return true;
  }
  if (id == kCfgDecRadio) {
    ShowDec();
    return true;
  }
  if (id == kEdit && notifyCode == ui::EN_CHANGE) {
    ReadValue();
    return true;
  }
  return false;
}

void CScannerCfgValueDlg::ShowHex() { SetDlgItemText(kEdit, FormatHexMinimal(m_Value)); }
void CScannerCfgValueDlg::ShowDec() { SetDlgItemText(kEdit, std::to_string(m_Value)); }

void CScannerCfgValueDlg::ReadValue() {
  const std::string text = GetDlgItemText(kEdit);
  m_Value = IsDlgButtonChecked(kCfgDecRadio) ? ParseDecimalLoose(text) : ParseHexLoose(text);
}

bool CScannerCfgValueDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                    ui::INT_PTR& result) {
  auto* bytes = reinterpret_cast<uint8_t*>(lParam);
  if (message == kCfgLoadMessage) {
    uint32_t value = 0;
    // The first byte is the highest: 01 02 becomes 1 * 256 + 2 = 258. With more than four bytes
    // the earlier ones are shifted out and the last four remain.
    for (size_t i = 0; bytes && i < wParam; ++i) value = value << 8 | bytes[i];
    m_Value = value;
    if (IsDlgButtonChecked(kCfgDecRadio)) {
      ShowDec();
    } else {
      ShowHex();
    }
  } else if (message == kCfgCollectMessage) {
    // Takes the number from the edit itself, so the buffer matches the text on screen.
    ReadValue();
    uint32_t value = m_Value;
    // Fills from the last byte backwards, the reverse of the load: 258 into three bytes gives 00
    // 01 02. High bits that do not fit in the count are dropped.
    for (size_t i = wParam; bytes && i > 0; --i) {
      bytes[i - 1] = static_cast<uint8_t>(value);
      value >>= 8;
    }
  } else {
    return false;
  }
  result = 1;
  return true;
}

// ---- The dialog ---------------------------------------------------------------------------------

CScannerCfgDlg::CScannerCfgDlg(ui::HWND owner, CScanner& scanner)
    : CToolDialog(kTemplate, owner), m_Scanner(scanner), m_ByteEditor(nullptr), m_ValueEditor(nullptr) {
  AddToolDialog(kTemplate, MainTemplate());
}

bool CScannerCfgDlg::OnInitDialog() {
  try {
    // If the list cannot be had, the dialog still opens, with an empty combo box; Selected then
    // returns null, and Get and Set do nothing.
    m_Scanner.GetConfigItems(m_Items);
  } catch (const CCmdError&) {
    m_Items.RemoveAll();
  }
  ui::RECT frame{};
  ui::GetWindowRect(GetDlgItem(kFrame), &frame);
  // Turns the frame's rectangle from screen into client coordinates, which SetWindowPos expects
  // for a child. The 2 stands for its two corners.
  ui::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<ui::POINT*>(&frame), 2);
  m_Editors = {&m_ByteEditor, &m_ValueEditor};
  for (CToolDialog* editor : m_Editors) {
    if (const ui::HWND window = editor->Create(m_hWnd)) {
      ui::SetWindowPos(window, nullptr, frame.left, frame.top, 0, 0, ui::SWP_NOSIZE | ui::SWP_NOZORDER);
    }
  }
  m_Current = &m_ByteEditor;
  for (size_t i = 0; i < m_Items.GetCount(); ++i) {
    CScannerCfgItem& item = m_Items.At(i);
    ui::SendDlgItemMessageA(m_hWnd, kCombo, ui::CB_ADDSTRING, 0, reinterpret_cast<platform::LPARAM>(item.Name().c_str()));
    // A failed read is reported and the loop goes on, so the other items are still listed and
    // read.
    try {
      item.Read(m_Scanner);
    } catch (const CCmdError& error) {
      ShowToolMessage(m_hWnd, error.GetErrorText());
    }
  }
  // CB_SETCURSEL sends no selection notification, so the first item has to be shown by hand. It
  // was read in the loop above, hence no second read.
  ui::SendDlgItemMessageA(m_hWnd, kCombo, ui::CB_SETCURSEL, 0, 0);
  ShowItem(false);
  return true;
}

// Finds the item by the text of the selected line, not by its index. CB_ERR is negative, so having
// no selection or no text length ends in null, which callers must check.
CScannerCfgItem* CScannerCfgDlg::Selected() {
  const ui::HWND combo = GetDlgItem(kCombo);
  const auto index = ui::SendMessageA(combo, ui::CB_GETCURSEL, 0, 0);
  if (index < 0) return nullptr;
  const auto length = ui::SendMessageA(combo, ui::CB_GETLBTEXTLEN, static_cast<platform::WPARAM>(index), 0);
  if (length < 0) return nullptr;
  // CB_GETLBTEXT also writes a terminating zero, which the length leaves out: one more byte for
  // the call, cut off again before the name is compared.
  std::string name(static_cast<size_t>(length) + 1, '\0');
  ui::SendMessageA(combo, ui::CB_GETLBTEXT, static_cast<platform::WPARAM>(index), reinterpret_cast<platform::LPARAM>(name.data()));
  name.resize(static_cast<size_t>(length));
  return m_Items.Find(name);
}

// With `read` the item is fetched from the scanner first. If that fails, the error is shown and
// the bytes the item holds are displayed all the same.
void CScannerCfgDlg::ShowItem(bool read) {
  CScannerCfgItem* item = Selected();
  if (!item) return;
  try {
    if (read) item->Read(m_Scanner);
  } catch (const CCmdError& error) {
    ShowToolMessage(m_hWnd, error.GetErrorText());
  }
  // An item of another editor kind leaves the visible editor and m_Current unchanged.
  if (item->Editor() == CScannerCfgItem::kByteEditor || item->Editor() == CScannerCfgItem::kValueEditor) {
    const bool bytes = item->Editor() == CScannerCfgItem::kByteEditor;
    for (CToolDialog* editor : m_Editors) {
      // True for exactly one editor. For a value item `bytes` is false: the byte editor gives true
      // == false and is hidden, the value editor false == false and is shown.
      const bool shown = (editor == &m_ByteEditor) == bytes;
      if (editor->m_hWnd) {
        ui::ShowWindow(editor->m_hWnd, shown ? ui::SW_SHOW : ui::SW_HIDE);
        ui::EnableWindow(editor->m_hWnd, shown ? 1 : 0);
      }
      if (shown) m_Current = editor;
    }
  }
  std::vector<uint8_t>& data = item->Bytes();
  if (m_Current && m_Current->m_hWnd) {
    ui::SendMessageA(m_Current->m_hWnd, kCfgLoadMessage, data.size(), reinterpret_cast<platform::LPARAM>(data.data()));
  }
  std::string text = item->Name() + " : ";
  // Room for two digits, the blank and the terminating zero.
  char digits[4];
  for (const uint8_t b : data) {
    std::snprintf(digits, sizeof digits, "%02X ", b);
    text += digits;
  }
  SetDlgItemText(kText, text);
}

// Runs for the Set button and for whatever else ends in OnCancel. The access check comes before
// the collect, so a refused user's input never reaches the item's bytes.
void CScannerCfgDlg::OnSet() {
  CScannerCfgItem* item = Selected();
  if (!item) return;
  if (!MayRunHere(m_hWnd, kScannerCfgDialog, static_cast<uint16_t>(kSetButton))) return;
  std::vector<uint8_t>& data = item->Bytes();
  if (m_Current && m_Current->m_hWnd) {
    // The editor writes straight into the item's bytes. Their number is fixed by the item, so an
    // edit cannot lengthen or shorten it.
    ui::SendMessageA(m_Current->m_hWnd, kCfgCollectMessage, data.size(), reinterpret_cast<platform::LPARAM>(data.data()));
  }
  std::string bytes;
  char digits[4];
  for (const uint8_t b : data) {
    std::snprintf(digits, sizeof digits, "%02X ", b);
    bytes += digits;
  }
  try {
    item->Write(m_Scanner);
    WriteToolLog("Configuration written: \"%s\" (FF %02X): %s\n", item->Name().c_str(), item->WriteSub(), bytes.c_str());
  } catch (const CCmdError& error) {
    WriteToolLog("Configuration write failed: \"%s\" (FF %02X): %s\n", item->Name().c_str(), item->WriteSub(),
                 error.GetErrorText().c_str());
    ShowToolMessage(m_hWnd, error.GetErrorText());
  }
  // Redraws the editor and the line from the item's bytes, after a failed write too, without
  // asking the scanner. This brings typed text into its standard form, such as "a" into "0A" in
  // the byte editor.
  ShowItem(false);
}

// Set has no branch here: its id goes to the base class, whose cancel handling reaches OnSet
// through OnCancel.
bool CScannerCfgDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == kCombo) {
    // A change by the keyboard as well as a pick: else the editor would show one item while Set
    // writes its bytes into another.
    if (notifyCode == ui::CBN_SELENDOK || notifyCode == ui::CBN_SELCHANGE) ShowItem(false);
    return true;
  }
  if (id == kGetButton) {
    ShowItem(true);
    return true;
  }
  if (id == kCloseButton) {
    // Ends the dialog directly, because OnCancel would write the item instead of closing.
    EndDialog(ui::IDCANCEL);
    return true;
  }
  return CToolDialog::OnCommand(id, notifyCode, control);
}

}  // namespace brisko
