/*
 * Measures live windows to settle where a dialog opens and how wide its combo lists drop. The two
 * entry points share no state: one works on screen rectangles, the other walks the child windows
 * and measures item texts. Both act once on what they find, so a list must already hold its items
 * and its font when it is measured.
 */
#include "driver/dialogs/DialogFit.h"

#include <algorithm>
#include <string>

#include "platform/ui/Window.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace m470dialogs {

namespace {

bool IsCombo(HWND window) {
  char cls[33] = {};
  GetClassNameA(window, cls, sizeof cls);
  return std::string(cls) == kComboBoxClass;
}

void FitDropList(HWND combo) {
  const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  HDC dc = GetDC(combo);
  if (!dc) return;
  // Text is measured in the combo's own font; a fresh device context would measure with the system
  // font and give wrong widths.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(combo, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (LRESULT i = 0; i < count; ++i) {
    // The length leaves out the terminating null, hence the extra byte in the buffer; empty items
    // and the error value -1 are skipped.
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(i), 0);
    if (length <= 0) continue;
    std::string text(size_t(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), int(length), &size);
    widest = std::max<int>(widest, size.cx);
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(combo, dc);
  // The list's own margins and border, and its scroll bar when it has more items than it shows.
  const int needed = widest + 8 + GetSystemMetrics(SM_CXVSCROLL);
  // Lists only grow: a widest text of 150 with a 17-pixel scroll bar needs 175, and a list already
  // 200 wide keeps its width.
  if (needed > SendMessageA(combo, CB_GETDROPPEDWIDTH, 0, 0)) SendMessageA(combo, CB_SETDROPPEDWIDTH, WPARAM(needed), 0);
}

}  // namespace

void PlaceOnOwner(HWND dialog) {
  RECT own{}, work{};
  GetWindowRect(dialog, &own);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  RECT around = work;
  if (HWND owner = GetWindow(dialog, GW_OWNER); owner && IsWindowVisible(owner)) GetWindowRect(owner, &around);
  const int w = own.right - own.left, h = own.bottom - own.top;
  int x = (around.left + around.right - w) / 2, y = (around.top + around.bottom - h) / 2;
  // The left edge wins when the dialog is too wide: 1200 in a work area from 0 to 1000 gives at
  // most -200, which is raised to 0.
  x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FitDropListsToItems(HWND dialog) {
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM) -> BOOL {
        if (IsCombo(child)) FitDropList(child);
        return TRUE_;
      },
      0);
}

}  // namespace m470dialogs
