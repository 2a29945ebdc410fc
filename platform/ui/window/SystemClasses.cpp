// The classes every process has: the dialog class and the standard and common controls. One row
// per class; they are registered at the window system's first use.

#include "platform/ui/window/SystemClasses.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

// The dialog manager supplies the dialog class's procedure when it is part of the library.
[[gnu::weak]] LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::ui

namespace platform::ui::window {

namespace {

LRESULT DialogClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (&DefDlgProcA != nullptr) return DefDlgProcA(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

const std::vector<SystemClass>& SystemClasses() {
  static const std::vector<SystemClass> table = {
      {.name = "#32770", .atom = 0x8002, .procedure = DialogClassProc, .style = CS_DBLCLKS | CS_SAVEBITS,
       .windowExtra = kDialogWindowExtra, .cursor = IDC_ARROW, .background = COLOR_3DFACE + 1},
  };
  return table;
}

}  // namespace platform::ui::window
