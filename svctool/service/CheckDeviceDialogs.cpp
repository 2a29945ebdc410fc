/*
 * Runs two modal service dialogs whose templates are built in code and registered by their
 * constructors. The device check fills its module list once, when it opens, and treats the serial
 * number as part of the counter bank: it reads the bank, changes the number, writes the whole bank
 * back and reads it again. The imprinter check polls instead: a timer started in OnInitDialog
 * drives Refresh until OnDestroy stops it. Its lamp bitmaps are registered once for the process,
 * but each dialog object loads and frees its own handles.
 */
#include "svctool/service/CheckDeviceDialogs.h"

#include <algorithm>
#include <mutex>

#include "platform/ui/Resources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/Static.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/ui/ToolModule.h"
#include "wire/ServiceDataPage.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr platform::DWORD kPush = ui::WS_TABSTOP | ui::BS_PUSHBUTTON;
constexpr platform::DWORD kReadOnly = ui::WS_BORDER | ui::ES_AUTOHSCROLL | ui::ES_READONLY;

// ---- Device check ----
constexpr int kModuleList = 1124;
constexpr int kSerialEdit = 1320;
constexpr int kSerialSet = 1321;
// Not IDCANCEL, so OnCommand has to end the dialog itself and hands IDCANCEL over as the result.
constexpr int kClose = 8;
constexpr int kImprinterCheck = 1115;
constexpr int kImprinterFlush = 1144;
constexpr int kCartridge = 1120;
// Flush and discharge are the same scanner call and differ only in this mode: 1 here, 15 in the
// imprinter check.
constexpr uint8_t kFlushMode = 1;
constexpr size_t kSerialKept = 15;

// The imprinter check and cartridge buttons share the position 8, 150, which works only while at
// most one of them is visible.
ui::DialogTemplate CheckDeviceTemplate() {
  return ModalDialog(
      "Check Device", 232, 172,
      {
          Item(ui::WC_LISTVIEWA, "", kModuleList, 8, 8, 216, 104,
               ui::WS_BORDER | ui::WS_TABSTOP | ui::LVS_REPORT | ui::LVS_SINGLESEL | ui::LVS_NOSORTHEADER),
          Item("STATIC", "S&erial Number:", ui::IDC_STATIC, 8, 124, 56, 10),
          Item("EDIT", "", kSerialEdit, 66, 122, 102, 13, ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL),
          Item("BUTTON", "&Set", kSerialSet, 174, 121, 50, 14, kPush),
          HiddenItem("BUTTON", "&Imprinter Check", kImprinterCheck, 8, 150, 60, 14, kPush),
          HiddenItem("BUTTON", "Impirnter Flush", kImprinterFlush, 72, 150, 60, 14, kPush),
          HiddenItem("BUTTON", "&Cartridge", kCartridge, 8, 150, 60, 14, kPush),
          Item("BUTTON", "&Close", kClose, 174, 150, 50, 14, kPush),
      });
}

// The cast is needed because LVCOLUMNA also serves to read text back; inserting a column only
// reads the string. iSubItem ties the column to the sub-item number that AddRow fills.
void AddColumn(ui::HWND list, int index, const std::string& text, int width) {
  ui::LVCOLUMNA column;
  column.mask = ui::LVCF_TEXT | ui::LVCF_WIDTH | ui::LVCF_SUBITEM;
  column.cx = width;
  column.pszText = const_cast<char*>(text.c_str());
  column.iSubItem = index;
  ui::SendMessageA(list, ui::LVM_INSERTCOLUMNA, static_cast<platform::WPARAM>(index),
                   reinterpret_cast<platform::LPARAM>(&column));
}

// Inserting an item can set the text of column 0 only, so the version follows as sub-item 1. It
// goes to the index the list returned, which is where the row really landed.
void AddRow(ui::HWND list, int row, const std::string& name, const std::string& version) {
  ui::LVITEMA item;
  item.mask = ui::LVIF_TEXT;
  item.iItem = row;
  item.pszText = const_cast<char*>(name.c_str());
  const auto index = ui::SendMessageA(list, ui::LVM_INSERTITEMA, 0, reinterpret_cast<platform::LPARAM>(&item));
  ui::LVITEMA sub;
  sub.iSubItem = 1;
  sub.pszText = const_cast<char*>(version.c_str());
  ui::SendMessageA(list, ui::LVM_SETITEMTEXTA, static_cast<platform::WPARAM>(index),
                   reinterpret_cast<platform::LPARAM>(&sub));
}

// ---- Imprinter check ----
constexpr int kVersionEdit = 1116;
constexpr int kHeadEdit = 1118;
constexpr int kPowerEdit = 1119;
constexpr int kHeadLamp = 1282;
constexpr int kPowerLamp = 1283;
constexpr int kDischarge = 1117;
constexpr uint8_t kDischargeMode = 15;
constexpr int kGreyLamp = kGreyLampBitmap;
constexpr int kRedLamp = kRedLampBitmap;
constexpr int kLampSize = 16;

ui::DialogTemplate CheckImprinterTemplate() {
  return ModalDialog("Check Imprinter", 190, 100,
                     {
                         HiddenItem("STATIC", "Version :", ui::IDC_STATIC, 8, 10, 54, 10),
                         Item("EDIT", "", kVersionEdit, 64, 8, 90, 13, kReadOnly),
                         Item("STATIC", "Detect Head :", ui::IDC_STATIC, 8, 30, 54, 10),
                         Item("EDIT", "", kHeadEdit, 64, 28, 90, 13, kReadOnly),
                         Item("STATIC", "", kHeadLamp, 162, 28, 10, 10, ui::SS_BITMAP),
                         Item("STATIC", "16V :", ui::IDC_STATIC, 8, 50, 54, 10),
                         Item("EDIT", "", kPowerEdit, 64, 48, 90, 13, kReadOnly),
                         Item("STATIC", "", kPowerLamp, 162, 48, 10, 10, ui::SS_BITMAP),
                         HiddenItem("BUTTON", "&Cartridge", kCartridge, 8, 78, 54, 14, kPush),
                         Item("BUTTON", "&Discharge", kDischarge, 74, 78, 50, 14, kPush),
                         Item("BUTTON", "&Close", kClose, 132, 78, 50, 14, kPush),
                     });
}

// A round lamp of one colour on the dialog's face.
ui::ImageResource Lamp(uint32_t colour) {
  ui::ImageResource image;
  image.width = kLampSize;
  image.height = kLampSize;
  // Pixels outside the rim keep this fill, so the square bitmap blends into the dialog.
  image.pixels.assign(kLampSize * kLampSize, 0xFFD4D0C8);
  for (int y = 0; y < kLampSize; ++y) {
    for (int x = 0; x < kLampSize; ++x) {
      // Distances are doubled so that the centre, which lies between pixels 7 and 8, needs no
      // fractions. In row 7, x = 2 gives dx = -11, dy = -1 and r2 = 122, inside 169, so it gets
      // the lamp colour; x = 1 gives 170, the dark rim; x = 0 gives 226, beyond 225, and stays
      // background.
      const int dx = 2 * x + 1 - kLampSize;
      const int dy = 2 * y + 1 - kLampSize;
      const int r2 = dx * dx + dy * dy;
      if (r2 <= 13 * 13) image.pixels[static_cast<size_t>(y * kLampSize + x)] = colour;
      else if (r2 <= 15 * 15) image.pixels[static_cast<size_t>(y * kLampSize + x)] = 0xFF404040;
    }
  }
  return image;
}

// The result is a number packed into a pointer, not text, and must not be read as a string.
const char* LampName(int id) { return ui::MAKEINTRESOURCEA(static_cast<uintptr_t>(id)); }

}  // namespace

// The bitmaps belong to the module, not to a dialog, so one registration serves every later
// dialog. If it throws, call_once leaves the flag unset and the next call tries again.
void AddLamps() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::AddBitmap(ToolModule(), LampName(kGreyLamp), Lamp(0xFF909090));
    ui::AddBitmap(ToolModule(), LampName(kRedLamp), Lamp(0xFFE02020));
  });
}

// ---- Device check -------------------------------------------------------------------------------

CCheckDeviceDlg::CCheckDeviceDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, CheckDeviceTemplate());
}

bool CCheckDeviceDlg::OnInitDialog() {
  const ui::HWND list = GetDlgItem(kModuleList);
  ui::SendMessageA(list, ui::LVM_SETEXTENDEDLISTVIEWSTYLE, ui::LVS_EX_GRIDLINES, ui::LVS_EX_GRIDLINES);
  ui::RECT client{};
  ui::GetClientRect(list, &client);
  const int width = client.right - client.left;
  AddColumn(list, 0, GetLocString("Device"), width / 2);
  // The second column takes the remainder, so an odd width is still filled: 301 splits into 150
  // and 151.
  AddColumn(list, 1, GetLocString("Version"), width - width / 2);

  // Modules are asked for by rising index until the scanner returns 0; kModuleListMax bounds the
  // loop if that never comes. Name and version are pushed as a pair, so one index fits both
  // vectors, as the row loop below needs.
  for (uint32_t index = 0; index < CScanner::kModuleListMax; ++index) {
    std::string name;
    std::string version;
    if (m_Scanner.GetModuleVersion(index, name, version) == 0) break;
    // Logged before the moves below, which leave both strings with unspecified content.
    WriteToolLog("DeviceName = %s\n", name.c_str());
    WriteToolLog("Version = %s\n", version.c_str());
    m_ModuleNames.push_back(std::move(name));
    m_ModuleVersions.push_back(std::move(version));
  }
  for (size_t row = 0; row < m_ModuleNames.size(); ++row) {
    AddRow(list, static_cast<int>(row), m_ModuleNames[row], m_ModuleVersions[row]);
  }
  ShowSerialNumber();
  return true;
}

// Also used after a write, so the edit then shows what the device stored. If the read fails, the
// edit keeps its text.
void CCheckDeviceDlg::ShowSerialNumber() {
  try {
    const wire::ServiceDataPage page(m_Scanner.ReadServiceDataBank(wire::ServiceDataPage::kBankCounters));
    SetDlgItemText(kSerialEdit, page.SerialNumber());
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
  }
}

// Only whole banks are written, so the bank is read afresh and everything but the serial number
// goes back as the device just gave it. Of 20 typed characters the first 15 are stored.
void CCheckDeviceDlg::SetSerialNumber() {
  try {
    wire::ServiceDataPage page(m_Scanner.ReadServiceDataBank(wire::ServiceDataPage::kBankCounters));
    // At most 15 characters: the 16th byte stays 0.
    page.SetSerialNumber(GetDlgItemText(kSerialEdit).substr(0, kSerialKept));
    m_Scanner.WriteServiceDataBank(wire::ServiceDataPage::kBankCounters, page.Bytes());
  } catch (const CCmdError& error) {
    ShowDeviceError(error);
    // Skips the read-back, so the typed text stays in the edit for another try.
    return;
  }
  ShowSerialNumber();
}

bool CCheckDeviceDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id != kSerialSet && id != kClose && id != kImprinterCheck && id != kImprinterFlush && id != kCartridge) {
    return CServiceDialog::OnCommand(id, notifyCode, control);
  }
  // A refused command still counts as handled, so the base class does not get it.
  if (!MayRunCommand(id)) return true;
  switch (id) {
    case kSerialSet:
      SetSerialNumber();
      break;
    case kClose:
      EndDialog(ui::IDCANCEL);
      break;
    case kImprinterCheck: {
      // DoModal returns only when the imprinter check has closed; its destructor then frees the
      // lamps at the end of this block.
      CCheckImprinterDlg imprinter(m_Scanner, m_Level, m_hWnd);
      imprinter.DoModal();
      break;
    }
    case kImprinterFlush:
      try {
        m_Scanner.ImprinterDischarge(kFlushMode);
      } catch (const CCmdError& error) {
        ShowDeviceError(error);
      }
      break;
    // Only kCartridge gets here, because the test at the top has already passed on all foreign
    // ids.
    default:
      // Moving the cartridge needs a test scan's set-up this tool does not make.
      WriteToolLog("The imprinter cartridge cannot be moved from here.\n");
      break;
  }
  return true;
}

// ---- Imprinter check ----------------------------------------------------------------------------

CCheckImprinterDlg::CCheckImprinterDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, CheckImprinterTemplate());
  // Has to come before OnInitDialog, which loads these bitmaps by number.
  AddLamps();
}

CCheckImprinterDlg::~CCheckImprinterDlg() { FreeLamps(); }

// Handles are cleared once deleted, so a second call deletes nothing. If OnInitDialog never ran,
// they are still null and are skipped.
void CCheckImprinterDlg::FreeLamps() {
  for (ui::HBITMAP* lamps : {m_Red, m_Grey}) {
    for (int i = 0; i < 2; ++i) {
      if (lamps[i] != nullptr) ui::DeleteObject(lamps[i]);
      lamps[i] = nullptr;
    }
  }
}

bool CCheckImprinterDlg::OnInitDialog() {
  for (int i = 0; i < 2; ++i) {
    // Index 0 serves the head lamp and index 1 the power lamp, so the two controls never share a
    // handle.
    m_Red[i] = ui::LoadBitmapA(ToolModule(), LampName(kRedLamp));
    m_Grey[i] = ui::LoadBitmapA(ToolModule(), LampName(kGreyLamp));
  }
  // Needs the handles loaded above, and shows a first status without waiting for the timer.
  Refresh();
  // With no callback the ticks arrive as WM_TIMER in OnMessage. Both constants are 100, but one is
  // the timer's id and the other its interval in milliseconds.
  ui::SetTimer(m_hWnd, kRefreshTimer, kRefreshMs, nullptr);
  return true;
}

void CCheckImprinterDlg::Refresh() {
  CScanner::ImprinterStatus status;
  try {
    status = m_Scanner.GetImprinterStatus();
  } catch (const CCmdError&) {
    // Silent, because this runs ten times a second and a message would come back with each tick.
    return;
  }
  if (!(status == m_Shown)) {
    SetDlgItemText(kHeadEdit, GetLocString(status.head ? "Detected" : "Not Detected"));
    SetDlgItemText(kPowerEdit, GetLocString(status.power ? "ON" : "OFF"));
    m_Shown = status;
  }
  // The message returns the image it replaces. That handle still belongs to m_Red or m_Grey and
  // will be shown again, so it must not be deleted here.
  ui::SendMessageA(GetDlgItem(kHeadLamp), ui::STM_SETIMAGE, ui::IMAGE_BITMAP,
                   reinterpret_cast<platform::LPARAM>(status.head ? m_Red[0] : m_Grey[0]));
  ui::SendMessageA(GetDlgItem(kPowerLamp), ui::STM_SETIMAGE, ui::IMAGE_BITMAP,
                   reinterpret_cast<platform::LPARAM>(status.power ? m_Red[1] : m_Grey[1]));
}

bool CCheckImprinterDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  switch (id) {
    case kDischarge:
      // The discharge is seen on the imprinter, not in the dialog: a refusal is only logged.
      try {
        m_Scanner.ImprinterDischarge(kDischargeMode);
      } catch (const CCmdError& error) {
        WriteToolLog("Imprinter discharge: %s\n", error.GetErrorText().c_str());
      }
      return true;
    case kClose:
      EndDialog(ui::IDCANCEL);
      return true;
    case kCartridge:
      return true;
    default:
      return CServiceDialog::OnCommand(id, notifyCode, control);
  }
}

bool CCheckImprinterDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM,
                                   ui::INT_PTR& result) {
  // Other messages, and timers with another id, are left to the normal handling.
  if (message != platform::WM_TIMER || wParam != kRefreshTimer) return false;
  Refresh();
  result = 0;
  return true;
}

// Stops the ticks while the window handle is still valid; the bitmaps stay until the destructor.
void CCheckImprinterDlg::OnDestroy() { ui::KillTimer(m_hWnd, kRefreshTimer); }

}  // namespace brisko
