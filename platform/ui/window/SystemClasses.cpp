// The classes every process has: the dialog class and the standard and common controls. One row
// per class; they are registered at the window system's first use.

#include "platform/ui/window/SystemClasses.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/ControlBase.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/controls/ListCommon.h"
#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/Progress.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/controls/TabControl.h"
#include "platform/ui/controls/Trackbar.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui::window {

// Supplies the built-in window classes as a table in which a row joins a class name to its window
// procedure, style, extra bytes, cursor and background. The table is built on the first call, once
// even if several threads arrive together, and later calls return the same one by reference. A
// field that a row leaves out, such as the atom of the trackbar or the background of a button,
// takes the default from SystemClass. The extra bytes come in three sizes: one for dialogs, one
// shared by the simple controls, and one shared by the list, combo, list view and tab classes.
const std::vector<SystemClass>& SystemClasses() {
  static const std::vector<SystemClass> table = {
      {.name = "#32770",
       .atom = 0x8002,
       .procedure = DefDlgProcA,
       .style = CS_DBLCLKS | CS_SAVEBITS,
       .windowExtra = kDialogWindowExtra,
       .cursor = IDC_ARROW,
       .background = COLOR_3DFACE + 1},
      {.name = "Button",
       .atom = kAtomButton,
       .procedure = ButtonWndProc,
       .style = CS_DBLCLKS | CS_VREDRAW | CS_HREDRAW,
       .windowExtra = controls::kControlExtraBytes,
       .cursor = IDC_ARROW},
      {.name = "Edit",
       .atom = kAtomEdit,
       .procedure = EditWndProc,
       .style = CS_DBLCLKS,
       .windowExtra = controls::kControlExtraBytes,
       .cursor = IDC_IBEAM},
      {.name = "Static",
       .atom = kAtomStatic,
       .procedure = StaticWndProc,
       .style = CS_DBLCLKS,
       .windowExtra = controls::kControlExtraBytes,
       .cursor = IDC_ARROW},
      {.name = "ScrollBar",
       .atom = kAtomScrollBar,
       .procedure = ScrollBarWndProc,
       .style = CS_DBLCLKS | CS_VREDRAW | CS_HREDRAW,
       .windowExtra = controls::kControlExtraBytes,
       .cursor = IDC_ARROW},
      {.name = TRACKBAR_CLASSA,
       .procedure = TrackbarWndProc,
       .style = CS_DBLCLKS | CS_VREDRAW | CS_HREDRAW,
       .windowExtra = controls::kControlExtraBytes,
       .cursor = IDC_ARROW},
      {.name = UPDOWN_CLASSA,
       .procedure = UpDownWndProc,
       .style = CS_DBLCLKS | CS_VREDRAW | CS_HREDRAW,
       .windowExtra = controls::kControlExtraBytes,
       .cursor = IDC_ARROW},
      {.name = PROGRESS_CLASSA,
       .procedure = ProgressWndProc,
       .style = CS_VREDRAW | CS_HREDRAW,
       .windowExtra = controls::kControlExtraBytes,
       .cursor = IDC_ARROW},
      {.name = kListBoxClass,
       .atom = kAtomListBox,
       .procedure = ListBoxWndProc,
       .style = CS_DBLCLKS,
       .windowExtra = lists::kStateBytes,
       .cursor = IDC_ARROW,
       .background = COLOR_WINDOW + 1},
      {.name = kComboBoxClass,
       .atom = kAtomComboBox,
       .procedure = ComboBoxWndProc,
       .style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
       .windowExtra = lists::kStateBytes,
       .cursor = IDC_ARROW,
       .background = COLOR_WINDOW + 1},
      {.name = kComboLBoxClass,
       .atom = 0,
       .procedure = ComboLBoxWndProc,
       .style = CS_DBLCLKS | CS_SAVEBITS,
       .windowExtra = lists::kStateBytes,
       .cursor = IDC_ARROW,
       .background = COLOR_WINDOW + 1},
      {.name = WC_LISTVIEWA,
       .atom = 0,
       .procedure = ListViewWndProc,
       .style = CS_DBLCLKS,
       .windowExtra = lists::kStateBytes,
       .cursor = IDC_ARROW,
       .background = COLOR_WINDOW + 1},
      {.name = WC_TABCONTROLA,
       .atom = 0,
       .procedure = TabControlWndProc,
       .style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
       .windowExtra = lists::kStateBytes,
       .cursor = IDC_ARROW,
       .background = COLOR_BTNFACE + 1},
  };
  // Callers get a const reference to the static table, so it stays valid after the call and nobody
  // can change a row. Backgrounds follow the Win32 convention of a system colour index plus one,
  // which keeps colour 0 apart from having no brush: COLOR_WINDOW is 5 and is stored as 6. A new
  // row must name its fields in the order SystemClass declares them, as C++ requires of designated
  // initializers.
  return table;
}

}  // namespace platform::ui::window
