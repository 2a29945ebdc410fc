/*
 * Shows the device's analog readings live on a page inside the monitor dialog. A worker thread
 * reads a block into m_Reading, copies it under m_Lock into m_LastBlock and posts WM_APP; the
 * dialog's own thread then sends that block to the visible page, which sets its bars, texts and
 * lamps. Windows are thus updated on the dialog's thread alone, and m_LastBlock is the data both
 * threads share. The worker has to be stopped and joined before the dialog object goes, which
 * OnDestroy and the destructor both see to.
 */
#include "svctool/monitor/AnalogDlg.h"

#include <cstdio>
#include <system_error>

#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Progress.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/gdi/Gdi.h"
#include "svctool/loc/Localisation.h"
#include "svctool/ui/ToolBitmaps.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// The analog block as the USS page reads it.
constexpr size_t kSonicAt = 7;
constexpr size_t kNoiseAt = 8;
constexpr size_t kPaperSonicAt = 10;
constexpr size_t kFlagsAt = 42;
// Separate bits of the byte at kFlagsAt, each with a lamp of its own: 0x88 lights "Detect" and "By
// Level" and leaves "Detect Paper" dark.
constexpr uint8_t kPaperDetected = 0x04;
constexpr uint8_t kDetectedByLevel = 0x08;
constexpr uint8_t kDetected = 0x80;

// The labels and levels of the "By Level" row, enabled when the page opens.
constexpr int kByLevelLabel = 1293;
constexpr int kSonicLabel = 1294;
constexpr int kNoiseLabel = 1295;
constexpr int kByPhaseLabel = 1296;
constexpr int kPhaseLabel = 1297;

constexpr platform::DWORD kLevelEdit = ui::WS_BORDER | ui::ES_AUTOHSCROLL | ui::ES_READONLY;
constexpr platform::DWORD kBar = ui::WS_BORDER;

// For controls that start grey; the page's OnInitDialog enables them by id, so a control added
// this way needs its id in that list as well.
ui::DialogItem Disabled(ui::DialogItem item) {
  item.style |= ui::WS_DISABLED;
  return item;
}

ui::DialogTemplate USSTemplate() {
  using P = CAnalogUSSExDlg;
  std::vector<ui::DialogItem> items = {
      Item("STATIC", "", P::kDetectLamp, 8, 8, 10, 10, ui::SS_BITMAP),
      Item("STATIC", "Detect", ui::IDC_STATIC, 22, 9, 60, 9),
      Item("STATIC", "", P::kByLevelLamp, 8, 24, 10, 10, ui::SS_BITMAP),
      Disabled(Item("STATIC", "By Level", kByLevelLabel, 22, 25, 60, 9)),
      Disabled(Item("STATIC", "Sonic :", kSonicLabel, 30, 41, 36, 9)),
      Disabled(Item(ui::PROGRESS_CLASSA, "", P::kSonicBar, 70, 40, 132, 10, kBar)),
      Disabled(Item("EDIT", "", P::kSonicEdit, 210, 38, 30, 13, kLevelEdit)),
      Disabled(Item("STATIC", "Noise :", kNoiseLabel, 30, 57, 36, 9)),
      Disabled(Item(ui::PROGRESS_CLASSA, "", P::kNoiseBar, 70, 56, 132, 10, kBar)),
      Disabled(Item("EDIT", "", P::kNoiseEdit, 210, 54, 30, 13, kLevelEdit)),
      HiddenItem("STATIC", "", P::kByPhaseLamp, 8, 74, 10, 10, ui::SS_BITMAP),
      HiddenItem("STATIC", "By Phase", kByPhaseLabel, 22, 75, 60, 9),
      HiddenItem("STATIC", "Phase :", kPhaseLabel, 30, 91, 36, 9),
  };
  // The cells' ids run on from kFirstPhaseCell without a gap, as Show counts through them in the
  // same way.
  for (int i = 0; i < P::kPhaseCells; ++i) {
    items.push_back(HiddenItem("STATIC", "", P::kFirstPhaseCell + i, 70 + i * 9, 89, 6, 9, ui::SS_BITMAP));
  }
  items.push_back(Item("STATIC", "", P::kPaperLamp, 8, 108, 10, 10, ui::SS_BITMAP));
  items.push_back(Item("STATIC", "Detect Paper", ui::IDC_STATIC, 22, 109, 60, 9));
  items.push_back(Item("STATIC", "Sonic :", ui::IDC_STATIC, 30, 125, 36, 9));
  items.push_back(Item(ui::PROGRESS_CLASSA, "", P::kPaperSonicBar, 70, 124, 132, 10, kBar));
  items.push_back(Item("EDIT", "", P::kPaperSonicEdit, 210, 122, 30, 13, kLevelEdit));
  ui::DialogTemplate d;
  // A child without WS_VISIBLE, so the page appears when ShowPage shows it.
  d.style = platform::DWORD{ui::WS_CHILD} | ui::DS_CONTROL | ui::DS_SETFONT | ui::DS_3DLOOK;
  d.rect = {0, 0, 255, 142};
  d.items = std::move(items);
  return d;
}

ui::DialogTemplate AnalogTemplate() {
  return ModalDialog(CAnalogDlg::kCaption, 298, 267,
                     {
                         Item("COMBOBOX", "", CAnalogDlg::kPageList, 7, 7, 120, 60,
                              platform::DWORD{ui::CBS_DROPDOWNLIST} | ui::WS_TABSTOP | ui::WS_VSCROLL),
                         Item("BUTTON", "&Close", CAnalogDlg::kClose, 241, 7, 50, 14,
                              ui::WS_TABSTOP | ui::BS_PUSHBUTTON),
                         HiddenItem("STATIC", "", CAnalogDlg::kPageFrame, 7, 27, 284, 233),
                     });
}

// Clears the handle after deleting it, so a second call on the same handle does nothing.
void FreeBitmap(ui::HBITMAP& bitmap) {
  if (bitmap != nullptr) ui::DeleteObject(bitmap);
  bitmap = nullptr;
}

}  // namespace

// ---- The USS page -------------------------------------------------------------------------------

CAnalogUSSExDlg::CAnalogUSSExDlg() : CToolDialog(kTemplate, nullptr) { AddToolDialog(kTemplate, USSTemplate()); }

CAnalogUSSExDlg::~CAnalogUSSExDlg() {
  for (ui::HBITMAP* bitmap : {&m_LampLit, &m_LampDark, &m_CellLit, &m_CellDark}) FreeBitmap(*bitmap);
}

bool CAnalogUSSExDlg::OnInitDialog() {
  for (const int bar : {kSonicBar, kNoiseBar, kPaperSonicBar}) {
    // The range is that of a byte, so a level serves as the bar's position without scaling.
    ui::SendMessageA(GetDlgItem(bar), ui::PBM_SETRANGE32, 0, 255);
  }
  m_LampLit = LoadToolBitmap(kLampLit);
  m_LampDark = LoadToolBitmap(kLampDark);
  m_CellLit = LoadToolBitmap(kPhaseCellLit);
  m_CellDark = LoadToolBitmap(kPhaseCellDark);
  for (const int id : {kByLevelLabel, kSonicLabel, kSonicBar, kSonicEdit, kNoiseLabel, kNoiseBar, kNoiseEdit}) {
    EnableDlgItem(id, true);
  }
  return true;
}

// Takes a whole block or nothing: Show reads at fixed offsets up to 42 and checks no length
// itself. The message sent before a first block exists carries size 0 and is ignored. The pointer
// belongs to the sender and is used during the call only.
bool CAnalogUSSExDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                ui::INT_PTR& result) {
  if (message != platform::WM_APP) return false;
  if (wParam >= CScanner::kAnalogBlockSize && lParam != 0) Show(reinterpret_cast<const uint8_t*>(lParam));
  result = 0;
  return true;
}

void CAnalogUSSExDlg::Show(const uint8_t* block) {
  ShowLevel(kSonicBar, kSonicEdit, block[kSonicAt]);
  ShowLevel(kNoiseBar, kNoiseEdit, block[kNoiseAt]);
  ShowLevel(kPaperSonicBar, kPaperSonicEdit, block[kPaperSonicAt]);
  const uint8_t flags = block[kFlagsAt];
  ShowImage(kPaperLamp, (flags & kPaperDetected) != 0 ? m_LampLit : m_LampDark);
  ShowImage(kByLevelLamp, (flags & kDetectedByLevel) != 0 ? m_LampLit : m_LampDark);
  ShowImage(kDetectLamp, (flags & kDetected) != 0 ? m_LampLit : m_LampDark);
  // No bit of the block is read for the phase row: its lamp and cells are drawn dark each time.
  ShowImage(kByPhaseLamp, m_LampDark);
  for (int i = 0; i < kPhaseCells; ++i) ShowImage(kFirstPhaseCell + i, m_CellDark);
}

void CAnalogUSSExDlg::ShowLevel(int bar, int edit, uint8_t value) {
  ui::SendMessageA(GetDlgItem(bar), ui::PBM_SETPOS, value, 0);
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  // Sets the text just when it differs, which avoids a repaint with every block.
  if (GetDlgItemText(edit) != text) SetDlgItemText(edit, text);
}

// One lit and one dark bitmap serve several controls at once, so the previous image that
// STM_SETIMAGE returns must not be deleted here; the page's destructor frees them.
void CAnalogUSSExDlg::ShowImage(int id, ui::HBITMAP bitmap) {
  ui::SendMessageA(GetDlgItem(id), ui::STM_SETIMAGE, ui::IMAGE_BITMAP, reinterpret_cast<platform::LPARAM>(bitmap));
}

// ---- The monitor --------------------------------------------------------------------------------

CAnalogDlg::CAnalogDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner) {
  AddToolDialog(kTemplate, AnalogTemplate());
  // m_LastBlock is touched under m_Lock; m_Reading is the worker's own buffer and needs no lock
  // once the thread runs.
  m_LastBlock.reserve(CScanner::kAnalogBlockSize);
  m_Reading.reserve(CScanner::kAnalogBlockSize);
}

// Covers a dialog destroyed without OnDestroy having run: destroying a std::thread that is still
// joinable ends the program.
CAnalogDlg::~CAnalogDlg() { StopWorker(); }

// The worker starts last, when the page exists and is shown, so its first message finds a page to
// go to.
bool CAnalogDlg::OnInitDialog() {
  AddPage(std::make_unique<CAnalogUSSExDlg>(), CAnalogUSSExDlg::kName);
  ui::SendMessageA(GetDlgItem(kPageList), ui::CB_SETCURSEL, 0, 0);
  ShowPage(0);
  try {
    m_Worker = std::thread(&CAnalogDlg::Work, this, m_hWnd);
  } catch (const std::system_error&) {
    // No worker: the page stays as it opened.
  }
  return true;
}

// The page is kept even if its window could not be created, so that the index in the combo box and
// the one in m_Pages stay the same.
void CAnalogDlg::AddPage(std::unique_ptr<CToolDialog> page, const char* name) {
  const std::string shown = GetLocString(name);
  ui::SendMessageA(GetDlgItem(kPageList), ui::CB_ADDSTRING, 0, reinterpret_cast<platform::LPARAM>(shown.c_str()));
  const ui::HWND window = page->Create(m_hWnd);
  if (window != nullptr) {
    ui::RECT frame;
    ui::GetWindowRect(GetDlgItem(kPageFrame), &frame);
    ui::POINT topLeft{frame.left, frame.top};
    // The frame's corner comes in screen coordinates, while a child is placed in its parent's
    // client coordinates.
    ui::ScreenToClient(m_hWnd, &topLeft);
    ui::SetWindowPos(window, nullptr, topLeft.x, topLeft.y, 0, 0, ui::SWP_NOSIZE | ui::SWP_NOZORDER);
  }
  m_Pages.push_back(std::move(page));
}

// Ignores the page already shown and an index outside the list, including the -1 that CB_GETCURSEL
// gives without a selection. A negative m_PageShown means no page is shown yet, so there is none
// to hide.
void CAnalogDlg::ShowPage(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_Pages.size() || index == m_PageShown) return;
  const ui::HWND page = m_Pages[static_cast<size_t>(index)]->m_hWnd;
  if (page != nullptr) {
    ui::EnableWindow(page, 1);
    ui::ShowWindow(page, ui::SW_SHOW);
  }
  if (m_PageShown >= 0) {
    if (const ui::HWND before = m_Pages[static_cast<size_t>(m_PageShown)]->m_hWnd) {
      ui::EnableWindow(before, 0);
      ui::ShowWindow(before, ui::SW_HIDE);
    }
  }
  m_PageShown = index;
}

bool CAnalogDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == kPageList) {
    if (notifyCode == ui::CBN_SELCHANGE) {
      ShowPage(static_cast<int>(ui::SendMessageA(GetDlgItem(kPageList), ui::CB_GETCURSEL, 0, 0)));
    }
    return true;
  }
  if (id == kClose && notifyCode == ui::BN_CLICKED) {
    OnCancel();
    return true;
  }
  return CServiceDialog::OnCommand(id, notifyCode, control);
}

// Runs on the worker thread. The wait on m_Stop is both the pause between readings and the way
// out: a timeout means read again, a set event ends the loop at once instead of after the pause.
void CAnalogDlg::Work(ui::HWND dialog) {
  while (m_Stop.Wait(kReadMs) == platform::WAIT_TIMEOUT) {
    try {
      m_Scanner.ReadAnalogData(m_Reading);
    } catch (const CCmdError&) {
      // A failed read posts nothing, so the page keeps the last good block; the next attempt
      // follows after the usual pause.
      continue;
    }
    {
      // The lock covers the copy and not the device read, so a slow device does not hold up the
      // dialog's thread here.
      std::lock_guard lock(m_Lock);
      m_LastBlock.assign(m_Reading.begin(), m_Reading.end());
    }
    // Posted, not sent: StopWorker makes the dialog's thread wait for this one, and a sent message
    // would wait for the dialog's thread in turn, so neither would go on. The message carries no
    // data; whoever handles it takes the newest block.
    ui::PostMessageA(dialog, platform::WM_APP, 0, 0);
    ++m_BlocksRead;
  }
}

bool CAnalogDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                           ui::INT_PTR& result) {
  if (message != platform::WM_APP) return CServiceDialog::OnMessage(message, wParam, lParam, result);
  if (m_PageShown >= 0) {
    // Held until the page has drawn, since the page reads m_LastBlock through the bare pointer and
    // the worker could otherwise overwrite it. The page runs inside this call on the same thread,
    // so it must not take m_Lock itself.
    std::lock_guard lock(m_Lock);
    ui::SendMessageA(m_Pages[static_cast<size_t>(m_PageShown)]->m_hWnd, platform::WM_APP, m_LastBlock.size(),
                     reinterpret_cast<platform::LPARAM>(m_LastBlock.data()));
  }
  result = 0;
  return true;
}

// The event has to be set before the join, or the loop would never end. The join lasts until a
// read in progress returns. Afterwards the thread is no longer joinable, so the second call, from
// the destructor, returns at once, as does one where no worker started.
void CAnalogDlg::StopWorker() {
  if (!m_Worker.joinable()) return;
  m_Stop.Set();
  m_Worker.join();
}

// Stops the worker while the dialog's window is being destroyed, so it does not go on posting to a
// handle that is no longer valid.
void CAnalogDlg::OnDestroy() { StopWorker(); }

}  // namespace brisko
