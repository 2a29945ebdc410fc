#pragma once
// The table of the classes every process has (SystemClasses.cpp): a row per class, registered at
// the window system's first use. Control files add their rows there.

#include <vector>

#include "platform/ui/Window.h"

namespace platform::ui::window {

struct SystemClass {
  const char* name = nullptr;
  ATOM atom = 0;  // 0x80-0x85 for the standard controls, 0 for one of the common controls' own
  WNDPROC procedure = nullptr;
  UINT style = 0;
  int windowExtra = 0;
  const char* cursor = nullptr;  // IDC_*, or null for none
  int background = 0;            // COLOR_* + 1, 0 for none
};

// The dialog class's window extra bytes: DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER, and the dialog
// manager's own words after them.
inline constexpr int kDialogWindowExtra = 64;

const std::vector<SystemClass>& SystemClasses();

}  // namespace platform::ui::window
