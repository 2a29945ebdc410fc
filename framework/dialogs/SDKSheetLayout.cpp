// The open sheet's layout and its window-list log.
#include "framework/dialogs/SDKSheetLayout.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "framework/dialogs/SDKPropertySheet.h"
#include "framework/settings/Setscan.h"
#include "platform/folders/Folders.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TabControl.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr size_t kLogRecordSize = 1024;

// A null source window means screen coordinates. The rectangle is mapped as two points, giving the
// child's place in the sheet's client area.
RECT LayoutRectOf(HWND sheet, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A log name is a plain file name: no folder, no way out of the log folder.
bool IsPlainLogName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

std::string EscapeCdata(std::string text) {
  // The terminator of a CDATA section is split over two sections. The replacement is 15 characters
  // long and contains the terminator itself, so the search resumes behind it; resuming at its
  // start would never end.
  for (size_t at = text.find("]]>"); at != std::string::npos; at = text.find("]]>", at + 15)) {
    text.replace(at, 3, "]]]]><![CDATA[>");
  }
  return text;
}

}  // namespace

CSheetLayout& CSheetLayout::Instance() {
  static CSheetLayout layout;
  return layout;
}

CSheetLayout::~CSheetLayout() { CloseLog(); }

// Writes the closing tag that Prepare's opening tag needs. Clearing m_Log makes a second call,
// such as the one from the destructor, do nothing.
void CSheetLayout::CloseLog() {
  if (!m_Log) return;
  std::fputs("\t</windowlist>\n", m_Log);
  std::fclose(m_Log);
  m_Log = nullptr;
}

// Must run before each new sheet: it drops the old measurements and buttons, so that Measure reads
// the new sheet's controls. A missing or unsuitable log name, or a failed open, leaves m_Log null,
// and the sheet works without a log.
void CSheetLayout::Prepare() {
  m_Sheet = nullptr;
  m_Measured = false;
  m_Buttons.clear();
  if (m_Log) {
    std::fclose(m_Log);  // created anew for this sheet
    m_Log = nullptr;
  }
  m_LogPath.clear();
  const std::string name = GetSetscanString("Scanner", "PropertysheetLog", "");
  if (!IsPlainLogName(name)) return;
  folders::EnsureDir(folders::TempDir(), 0700);
  const std::string path = (folders::TempDir() / name).string();
  // With O_NOFOLLOW the open fails if the name is a symbolic link, so the link's target is not
  // truncated. Mode 0600 keeps a new file to its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  m_Log = ::fdopen(fd, "w");
  // The stream takes over the descriptor only when fdopen succeeds; on failure it still has to be
  // closed here.
  if (!m_Log) {
    ::close(fd);
    return;
  }
  m_LogPath = path;
  std::fputs("<?xml version=\"1.0\"?>\n\t<windowlist>\n", m_Log);
  std::fflush(m_Log);
}

void CSheetLayout::Measure(HWND sheet) {
  m_Sheet = sheet;
  // The distances are taken once, before Layout moves anything. Later calls only note the sheet,
  // since measuring controls that were already moved would add the panels' space again.
  if (m_Measured) return;
  HWND tab = GetDlgItem(sheet, IDC_PSTAB);
  HWND ok = GetDlgItem(sheet, IDOK), cancel = GetDlgItem(sheet, IDCANCEL);
  // Without the tab control or the OK button m_Measured stays false, and FitPage and Layout do
  // nothing.
  if (!tab || !ok) return;
  m_Tab = LayoutRectOf(sheet, tab);
  const RECT okRect = LayoutRectOf(sheet, ok);
  // An OK button ending at 200 and a Cancel button starting at 206 give a gap of 6. If Cancel lies
  // to the left of OK the difference is negative and the gap becomes 0.
  if (cancel) m_ButtonGap = std::max<int>(0, LayoutRectOf(sheet, cancel).left - okRect.right);
  RECT client{};
  GetClientRect(sheet, &client);
  m_RowFromBottom = client.bottom - okRect.top;
  m_ButtonHeight = okRect.bottom - okRect.top;
  m_Measured = true;
}

void CSheetLayout::SetButtons(const std::vector<int32_t>& ids) {
  m_Buttons.clear();
  for (int32_t id : ids) {
    // The list ends at a zero id, as the one from GetSheetButtons does, and at most 128 ids are
    // kept.
    if (id == 0 || m_Buttons.size() >= 128) break;
    m_Buttons.push_back(id);
  }
}

// Only ever enlarges the tab control, so it ends up fitting the largest page seen. With a tab of
// 400 by 300, a page that needs 450 by 280 makes it 450 by 300.
void CSheetLayout::FitPage(HWND page) {
  HWND tab = m_Sheet && m_Measured ? GetDlgItem(m_Sheet, IDC_PSTAB) : nullptr;
  if (!tab || !page) return;
  RECT r{};
  GetWindowRect(page, &r);
  RECT wanted{0, 0, r.right - r.left, r.bottom - r.top};
  // TRUE asks for the reverse conversion: from the page area to the tab control's full rectangle,
  // including the tabs and borders.
  SendMessageA(tab, TCM_ADJUSTRECT, TRUE_, reinterpret_cast<LPARAM>(&wanted));
  const int width = wanted.right - wanted.left, height = wanted.bottom - wanted.top;
  if (width <= m_Tab.right - m_Tab.left && height <= m_Tab.bottom - m_Tab.top) return;
  m_Tab.right = m_Tab.left + std::max<int>(width, m_Tab.right - m_Tab.left);
  m_Tab.bottom = m_Tab.top + std::max<int>(height, m_Tab.bottom - m_Tab.top);
  Layout();
}

// Places everything from the measured rectangle m_Tab, not from where the tab control is now, so
// repeated calls do not add up. The order matters: each group starts where the one before it
// ended, and the sheet's size follows from the last.
void CSheetLayout::Layout() {
  if (!m_Sheet || !m_Measured) return;
  HWND tab = GetDlgItem(m_Sheet, IDC_PSTAB);
  const int tabWidth = m_Tab.right - m_Tab.left, tabHeight = m_Tab.bottom - m_Tab.top;
  auto panel = [&](int id) -> HWND {
    HWND w = GetDlgItem(m_Sheet, id);
    return w && IsWindowVisible(w) ? w : nullptr;
  };
  auto sizeOf = [](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  // Top panels stacked, then left panels side by side as high as the tab control.
  int y = 0;
  // Each side has ten ids, and the loop ends at the first id without a control, so a side's ids
  // must have no gaps. A hidden panel is passed over and takes no room. Heights of 40 and 30 leave
  // y at 41 and then 72.
  for (int id = 11; id < 21 && GetDlgItem(m_Sheet, id); ++id) {
    if (HWND w = panel(id)) {
      MoveWindow(w, 0, y, sizeOf(w).cx, sizeOf(w).cy, TRUE_);
      y += sizeOf(w).cy + 1;
    }
  }
  const int top = y + m_Tab.top;
  int x = 0;
  for (int id = 21; id < 31 && GetDlgItem(m_Sheet, id); ++id) {
    if (HWND w = panel(id)) {
      MoveWindow(w, x, top, sizeOf(w).cx, tabHeight, TRUE_);
      x += sizeOf(w).cx + 1;
    }
  }
  const int left = x + m_Tab.left;
  if (tab) {
    // The tab's old place is read before it moves, because the page is then shifted by the same
    // distance and keeps its position inside the tab control.
    const RECT before = LayoutRectOf(m_Sheet, tab);
    MoveWindow(tab, left, top, tabWidth, tabHeight, TRUE_);
    if (HWND page = PropSheet_GetCurrentPageHwnd(m_Sheet)) {
      const RECT p = LayoutRectOf(m_Sheet, page);
      MoveWindow(page, p.left + left - before.left, p.top + top - before.top, p.right - p.left, p.bottom - p.top, TRUE_);
    }
  }
  int right = left + tabWidth;
  for (int id = 31; id < 41 && GetDlgItem(m_Sheet, id); ++id) {
    if (HWND w = panel(id)) {
      // The tab's left margin is repeated before each right panel, and once more at the sheet's
      // right edge.
      right += m_Tab.left;
      MoveWindow(w, right, top, sizeOf(w).cx, tabHeight, TRUE_);
      right += sizeOf(w).cx;
    }
  }
  int bottom = top + tabHeight;
  for (int id = 41; id < 51 && GetDlgItem(m_Sheet, id); ++id) {
    if (HWND w = panel(id)) {
      MoveWindow(w, 0, bottom + 1, sizeOf(w).cx, sizeOf(w).cy, TRUE_);
      bottom += sizeOf(w).cy + 1;
    }
  }
  const int clientWidth = right + m_Tab.left;
  const int clientHeight = bottom + m_RowFromBottom - (m_Tab.bottom - m_Tab.top - tabHeight);
  // With the panels ending at 400, a row distance of 40 and a gap of 6, the client height is 446.
  // The button row is later placed at 446 - 40 = 406, which leaves the gap above it.
  RECT frame{0, 0, clientWidth, bottom + m_RowFromBottom + m_ButtonGap};
  (void)clientHeight;
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongA(m_Sheet, GWL_STYLE)), FALSE_, DWORD(GetWindowLongA(m_Sheet, GWL_EXSTYLE)));
  RECT now{};
  GetWindowRect(m_Sheet, &now);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  MoveWindow(m_Sheet, std::max<int>(0, now.left), std::max<int>(0, now.top), w, h, TRUE_);
  // Top and bottom panels as wide as the sheet.
  RECT client{};
  // Read again after the resize, because the panel widths and the button row depend on the new
  // client area.
  GetClientRect(m_Sheet, &client);
  for (int id : {11, 12, 13, 14, 15, 41, 42, 43, 44, 45}) {
    if (HWND p = panel(id)) {
      const RECT r = LayoutRectOf(m_Sheet, p);
      MoveWindow(p, r.left, r.top, client.right, r.bottom - r.top, TRUE_);
    }
  }
  // The button row: before the divider from the tab's left edge, after it from its right edge.
  const int rowTop = client.bottom - m_RowFromBottom;
  // Without a divider the search gives the end of the list: all buttons are then placed from the
  // left and the second block is skipped.
  const auto divider = std::find(m_Buttons.begin(), m_Buttons.end(), kSDKSheetDividerId);
  int bx = left;
  HWND previous = nullptr;
  for (auto it = m_Buttons.begin(); it != divider; ++it) {
    if (HWND b = GetDlgItem(m_Sheet, *it)) {
      const SIZE s = sizeOf(b);
      MoveWindow(b, bx, rowTop, s.cx, m_ButtonHeight, TRUE_);
      bx += s.cx + m_ButtonGap;
    }
  }
  if (divider != m_Buttons.end()) {
    int ex = left + tabWidth;
    // Runs backwards, so that the last button ends at the tab's right edge. With that edge at 500,
    // widths of 75 and a gap of 6, the last button starts at 425 and the one before it at 344.
    for (auto it = m_Buttons.end(); it != divider + 1;) {
      --it;
      if (HWND b = GetDlgItem(m_Sheet, *it)) {
        const SIZE s = sizeOf(b);
        ex -= s.cx;
        MoveWindow(b, ex, rowTop, s.cx, m_ButtonHeight, TRUE_);
        ex -= m_ButtonGap;
      }
    }
  }
  // Tab order follows the list.
  for (int32_t id : m_Buttons) {
    HWND b = GetDlgItem(m_Sheet, id);
    if (!b) continue;
    // Dialogs tab through controls in z-order, so each button is put directly behind the previous
    // one found.
    if (previous) SetWindowPos(b, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = b;
  }
  WriteWindowList();
}

void CSheetLayout::WriteWindow(HWND window, const std::string& title, const std::string& cls, int level,
                               const RECT& r) {
  char record[kLogRecordSize];
  const int n = std::snprintf(
      record, sizeof record,
      "\t\t\t<window>\n\t\t\t\t<handle>%08x</handle>\n\t\t\t\t<title><![CDATA[%s]]></title>\n\t\t\t\t<class><![CDATA[%s]]></class>\n"
      "\t\t\t\t<level>%d</level>\n\t\t\t\t<left>%d</left>\n\t\t\t\t<top>%d</top>\n\t\t\t\t<right>%d</right>\n"
      "\t\t\t\t<bottom>%d</bottom>\n\t\t\t</window>\n",
      static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)), EscapeCdata(title).c_str(), EscapeCdata(cls).c_str(),
      level, r.left, r.top, r.right, r.bottom);
  // snprintf returns the length the whole record would have had, which can exceed the buffer: for
  // 1500 only the 1023 characters actually stored are written.
  if (n > 0) std::fwrite(record, 1, std::min<size_t>(size_t(n), sizeof record - 1), m_Log);
}

// Writes the children of `parent` in z-order, each followed by its own children; the recursion
// ends at windows without any.
void CSheetLayout::WriteTree(HWND parent, int level) {
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    RECT r{};
    GetWindowRect(w, &r);
    WriteWindow(w, GetWindowTextString(w), cls, level, r);
    // The display area and the tabs are not windows, so the walk would not meet them. They get
    // records of their own, mapped to screen coordinates like the window rectangles.
    if (std::string(cls) == WC_TABCONTROLA) {
      RECT display{};
      GetClientRect(w, &display);
      SendMessageA(w, TCM_ADJUSTRECT, FALSE_, reinterpret_cast<LPARAM>(&display));
      MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&display), 2);
      WriteWindow(w, "AdjustRect - TRUE", cls, 3, display);
      const int count = int(SendMessageA(w, TCM_GETITEMCOUNT, 0, 0));
      for (int k = 0; k < count; ++k) {
        RECT item{};
        SendMessageA(w, TCM_GETITEMRECT, WPARAM(k), reinterpret_cast<LPARAM>(&item));
        MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&item), 2);
        char title[32];
        std::snprintf(title, sizeof title, "Tab %d", k);
        WriteWindow(w, title, cls, 3, item);
      }
    }
    WriteTree(w, level + 1);
  }
}

// Each Layout appends one block, so the log shows how the sheet changed. The flush puts the block
// in the file while the sheet is still open.
void CSheetLayout::WriteWindowList() {
  if (!m_Log) return;
  std::fputs("\t\t<windows>\n", m_Log);
  char cls[64] = {};
  GetClassNameA(m_Sheet, cls, sizeof cls);
  RECT r{};
  GetWindowRect(m_Sheet, &r);
  WriteWindow(m_Sheet, GetWindowTextString(m_Sheet), cls, 0, r);
  WriteTree(m_Sheet, 0);
  std::fputs("\t\t</windows>\n", m_Log);
  std::fflush(m_Log);
}
