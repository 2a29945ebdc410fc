/*
 * Shows a block of device memory as hexadecimal text in a resizable window. OnInitDialog restores
 * the size and the last address, records the client area, sets the font and runs the first Load;
 * after that, Load runs on the button or through OnOK. Load goes from the typed text through the
 * parser and the scanner to the view. Resize works from the change against the recorded client
 * area, so that record has to be up to date before a size message is acted on.
 */
#include "svctool/memory/DumpDialog.h"

#include <cstdio>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "svctool/app/CommandTable.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/memory/HexText.h"
#include "svctool/memory/MemoryDialogs.h"
#include "svctool/memory/MemoryFile.h"
#include "svctool/memory/MemoryUi.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

constexpr int kFontPoints = 14;

// The address and buttons along the top, the view below them over the whole width.
ui::DialogTemplate Template() {
  ui::DialogTemplate d = ModalTemplate("Memory Dump", 330, 204);
  // The thick frame lets the user drag the border, which brings the WM_SIZE messages that
  // OnMessage passes to Resize.
  d.style |= ui::WS_THICKFRAME;
  d.items = {
      TemplateControl("STATIC", "&Address :", ui::IDC_STATIC, 6, 8, 36, 8, 0),
      TemplateControl("EDIT", "", CDumpDialog::kAddressEdit, 44, 6, 64, 12, ui::WS_BORDER | ui::WS_TABSTOP | ui::ES_AUTOHSCROLL),
      TemplateControl("STATIC", "h", ui::IDC_STATIC, 110, 8, 8, 8, 0),
      TemplateControl("BUTTON", "&Load", CDumpDialog::kLoadButton, 128, 5, 50, 14, ui::WS_TABSTOP),
      TemplateControl("BUTTON", "&Save", CDumpDialog::kSaveButton, 182, 5, 50, 14, ui::WS_TABSTOP),
      TemplateControl("BUTTON", "&Close", CDumpDialog::kCloseButton, 236, 5, 50, 14, ui::WS_TABSTOP),
      TemplateControl("EDIT", "", CDumpDialog::kView, 6, 24, 318, 174,
                      ui::WS_BORDER | ui::WS_VSCROLL | ui::ES_MULTILINE | ui::ES_READONLY | ui::ES_AUTOVSCROLL),
  };
  return d;
}

// The product is formed in 64 bits so that it cannot overflow, and adding half the divisor rounds
// to the nearest for positive values: 14 * 96 / 72 is 18.67 and gives 19.
int MulDiv(int a, int b, int c) { return static_cast<int>((static_cast<int64_t>(a) * b + c / 2) / c); }

}  // namespace

CDumpDialog::CDumpDialog(ui::HWND owner, CScanner& scanner) : CToolDialog(kTemplate, owner), m_Scanner(scanner) {
  AddToolDialog(kTemplate, Template());
}

CDumpDialog::~CDumpDialog() {
  // This object owns the font. OnDestroy has taken it out of the view by the time a closed dialog
  // is destructed.
  if (m_Font) ui::DeleteObject(m_Font);
}

bool CDumpDialog::OnInitDialog() {
  GetProfileArchiveLong(m_Size, kSection, "Dump Memory Size", kDefaultSize);
  GetProfileArchiveString(m_StartAddress, kSection, "Start Address", "");
  SetDlgItemText(kAddressEdit, m_StartAddress.Value());
  ui::RECT client{};
  ui::GetClientRect(m_hWnd, &client);
  // The starting point for Resize. While the width is still 0, OnMessage ignores size messages, so
  // those arriving before this step move nothing.
  m_ClientWidth = client.right - client.left;
  m_ClientHeight = client.bottom - client.top;
  const ui::HDC dc = ui::GetDC(m_hWnd);
  // A negative height asks for the character height without the internal leading: 14 points at 96
  // dots per inch give -19. Without a device context, 96 is assumed.
  const int height = -MulDiv(kFontPoints, dc ? ui::GetDeviceCaps(dc, ui::LOGPIXELSY) : 96, 72);
  if (dc) ui::ReleaseDC(m_hWnd, dc);
  m_Font = ui::CreateFontA(height, 0, 0, 0, 400, 0, 0, 0, ui::DEFAULT_CHARSET, 0, 0, 0, ui::FIXED_PITCH, "FixedSys");
  if (m_Font) ui::SendMessageA(GetDlgItem(kView), ui::WM_SETFONT, reinterpret_cast<platform::WPARAM>(m_Font), 0);
  Load();
  return true;
}

void CDumpDialog::Load() {
  const std::string text = GetDlgItemText(kAddressEdit);
  const std::optional<uint32_t> address = ParseHexText(text);
  if (!address) {
    // Text that is no address just empties the view, without a message, so the Load from
    // OnInitDialog stays quiet when no address has been stored yet.
    SetDlgItemText(kView, "");
    return;
  }
  const int32_t size = m_Size.Value();
  // The size comes from the profile and can be any number. It is checked while still signed,
  // because a negative value would become a huge one in the cast below.
  if (size < 0 || size > kMaxSize) {
    SetDlgItemText(kView, "");
    char message[96];
    std::snprintf(message, sizeof message, "Dump Memory Size must lie from 0 to %d.", kMaxSize);
    ShowToolMessage(m_hWnd, message);
    return;
  }
  try {
    const std::vector<uint8_t> bytes = m_Scanner.ReadMemory(*address, static_cast<uint32_t>(size));
    SetDlgItemText(kView, FormatDumpText(bytes));
    // Kept only after a successful read, and as typed, so "0x1000h" keeps its prefix and suffix.
    m_StartAddress.SetValue(text);
  } catch (const CCmdError&) {
    // The view keeps what it showed.
  }
}

bool CDumpDialog::OnCommand(int id, int notifyCode, ui::HWND control) {
  switch (id) {
    case kLoadButton:
      Load();
      return true;
    case kSaveButton:
      // Only the window and the scanner are handed over; the range to save is typed in that dialog
      // and does not follow the address shown here.
      RunDumpSaveDialog(m_hWnd, m_Scanner);
      return true;
    case kCloseButton:
      EndDialog(ui::IDCANCEL);
      return true;
    default:
      return CToolDialog::OnCommand(id, notifyCode, control);
  }
}

bool CDumpDialog::OnMessage(platform::UINT message, platform::WPARAM, platform::LPARAM lParam, ui::INT_PTR&) {
  if (message == ui::WM_SIZE && m_ClientWidth > 0) {
    Resize(ui::LOWORD(lParam), ui::HIWORD(lParam));
  }
  return false;
}

void CDumpDialog::Resize(int width, int height) {
  const ui::HWND view = GetDlgItem(kView);
  if (!view) return;
  ui::RECT box{};
  ui::GetWindowRect(view, &box);
  // GetWindowRect answers in screen coordinates, but MoveWindow places a child in its parent's
  // client area. The rectangle is converted as two points, its opposite corners.
  ui::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<ui::POINT*>(&box), 2);
  // The view takes the change of the client area, which keeps its margins: a client going from 500
  // to 560 wide turns a view of 480 into 540.
  const int viewWidth = std::max(0, static_cast<int>(box.right - box.left) + width - m_ClientWidth);
  const int viewHeight = std::max(0, static_cast<int>(box.bottom - box.top) + height - m_ClientHeight);
  ui::MoveWindow(view, box.left, box.top, viewWidth, viewHeight, 1);
  // The next size message is measured from here; with the old values the same change would be
  // added again.
  m_ClientWidth = width;
  m_ClientHeight = height;
}

void CDumpDialog::OnDestroy() {
  // Gives the view its default font back, so that it no longer refers to m_Font when the
  // destructor deletes it.
  if (const ui::HWND view = GetDlgItem(kView)) ui::SendMessageA(view, ui::WM_SETFONT, 0, 0);
}

}  // namespace brisko
