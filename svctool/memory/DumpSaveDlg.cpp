/*
 * Writes the device memory between two typed addresses into a file the user picks. Save does the
 * whole job in order: it parses and sorts the addresses, asks for the file, lets SaveMemory do the
 * transfer, and only then stores the folder and the addresses and closes with IDOK. Invalid input,
 * a cancelled file dialog or a failed transfer returns earlier, leaving the dialog open and the
 * profile as it was.
 */
#include "svctool/memory/DumpSaveDlg.h"

#include <cstdio>
#include <utility>

#include "platform/folders/Folders.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/loc/Localisation.h"
#include "svctool/memory/HexText.h"
#include "svctool/memory/MemoryFile.h"
#include "svctool/memory/MemoryUi.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr const char* kFilter = "Dat File(*.DAT)|*.Dat|All Files(*.*)|*.*||";

// Two labelled address fields, the buttons below them.
ui::DialogTemplate Template() {
  ui::DialogTemplate d = ModalTemplate(CDumpSaveDlg::kCaption, 172, 70);
  const platform::DWORD edit = ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL;
  d.items = {
      TemplateControl("STATIC", "Start Address :", ui::IDC_STATIC, 8, 9, 56, 8, 0),
      TemplateControl("EDIT", "", CDumpSaveDlg::kStartEdit, 68, 7, 80, 12, edit),
      TemplateControl("STATIC", "h", ui::IDC_STATIC, 151, 9, 8, 8, 0),
      TemplateControl("STATIC", "End Address :", ui::IDC_STATIC, 8, 27, 56, 8, 0),
      TemplateControl("EDIT", "", CDumpSaveDlg::kEndEdit, 68, 25, 80, 12, edit),
      TemplateControl("STATIC", "h", ui::IDC_STATIC, 151, 27, 8, 8, 0),
      TemplateControl("BUTTON", "&Save", CDumpSaveDlg::kSaveButton, 32, 48, 50, 14, ui::WS_TABSTOP | ui::BS_DEFPUSHBUTTON),
      TemplateControl("BUTTON", "Cancel", ui::IDCANCEL, 90, 48, 50, 14, ui::WS_TABSTOP),
  };
  return d;
}

// "a|b|c|d||" as label and pattern pairs.
std::vector<ui::FileFilter> Filters(const std::string& list) {
  // Each round takes one label and one pattern, each ended by a bar. In kFilter this gives two
  // pairs; the search then starts on the closing bar, finds an empty label and stops. A label
  // whose pattern has no closing bar is dropped.
  std::vector<ui::FileFilter> filters;
  size_t at = 0;
  while (at < list.size()) {
    const size_t bar = list.find('|', at);
    if (bar == std::string::npos || bar == at) break;
    const size_t next = list.find('|', bar + 1);
    if (next == std::string::npos) break;
    filters.push_back({list.substr(at, bar - at), list.substr(bar + 1, next - bar - 1)});
    at = next + 1;
  }
  return filters;
}

}  // namespace

CDumpSaveDlg::CDumpSaveDlg(ui::HWND owner, CScanner& scanner) : CToolDialog(kTemplate, owner), m_Scanner(scanner) {
  AddToolDialog(kTemplate, Template());
}

bool CDumpSaveDlg::OnInitDialog() {
  GetProfileArchiveString(m_Start, kCaption, "StartAddress", "");
  GetProfileArchiveString(m_End, kCaption, "EndAddress", "");
  SetDlgItemText(kStartEdit, m_Start.Value());
  SetDlgItemText(kEndEdit, m_End.Value());
  return true;
}

bool CDumpSaveDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == kSaveButton) {
    Save();
    return true;
  }
  return CToolDialog::OnCommand(id, notifyCode, control);
}

void CDumpSaveDlg::Save() {
  std::optional<uint32_t> start = ParseHexText(GetDlgItemText(kStartEdit));
  std::optional<uint32_t> end = ParseHexText(GetDlgItemText(kEndEdit));
  if (!start || !end) {
    ShowToolMessage(m_hWnd, "Invalid param");
    return;
  }
  // The addresses may be typed in either order. Sorting them keeps the unsigned difference below
  // from wrapping: 2000 and 1000 save the range from 1000 up to 2000.
  if (*end < *start) std::swap(start, end);
  COxaArchiveString folder;
  // The spelling of the key is part of the stored profile; under another spelling, a folder saved
  // earlier would not be found.
  GetProfileArchiveString(folder, kCaption, "InitalDir", "");
  ui::FileDialogRequest request;
  request.owner = m_hWnd;
  // Without a folder of the user's, the private temporary folder: a shared one could hold a planted link.
  request.initialDir = folder.Value().empty() ? platform::folders::TempDir().string() : folder.Value();
  // Built after the swap, so the name always carries the lower address first.
  request.fileName = DumpFileName(*start, *end);
  request.defaultExt = "DAT";
  request.filters = Filters(GetLocString(kFilter));
  const ui::FileDialogResult chosen = ui::GetSaveFileNameA(request);
  if (!chosen || chosen.paths.empty()) return;
  const std::string& path = chosen.paths.front();
  // The end is exclusive, so the difference is the byte count: 1000 to 1100 hexadecimal saves 100
  // hexadecimal bytes, the last one at 10FF.
  const MemorySaveResult result = SaveMemory(m_Scanner, path, *start, *end - *start);
  if (!result.saved) {
    ShowToolMessage(m_hWnd, result.error);
    return;
  }
  // The folder keeps its closing slash: "/data/dumps/a.dat" stores "/data/dumps/". For a file
  // directly under the root, or a path without a slash, the folder stays as it was loaded.
  if (const size_t slash = path.rfind('/'); slash != std::string::npos && slash != 0) {
    folder.SetValue(path.substr(0, slash + 1));
  }
  char text[16];
  // The sorted values are stored as eight digits, whatever was typed: "0x1f00h" comes back as
  // "00001F00" the next time.
  std::snprintf(text, sizeof text, "%08X", *start);
  m_Start.SetValue(text);
  std::snprintf(text, sizeof text, "%08X", *end);
  m_End.SetValue(text);
  WriteProfileArchiveString(folder);
  WriteProfileArchiveString(m_Start);
  WriteProfileArchiveString(m_End);
  EndDialog(ui::IDOK);
}

}  // namespace brisko
