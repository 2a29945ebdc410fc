#pragma once
// The dialog manager's own state of each dialog window, and what its parts share.

#include <atomic>
#include <memory>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/controls/Static.h"

namespace platform::ui {

// The dialog class (a row of the window system's class table).
inline constexpr const char* kDialogClassName = "#32770";

struct DialogState {
  HFONT font = nullptr;
  bool ownsFont = false;
  int baseX = 0;  // the font's base units: average character width and height
  int baseY = 0;
  int defId = 0;  // DM_SETDEFID's id; 0 when none was set
  HWND savedFocus = nullptr;
  bool modal = false;
  bool disabledOwner = false;  // the modal loop disabled the owner and gives it back
  std::atomic<bool> ended = false;  // EndDialog may come from another thread's code
  std::atomic<INT_PTR> result = 0;
  std::string templateName;  // the name a script is registered under ("#n" for a number)
  // Keys the dialog itself takes before its controls see them (a property sheet's page keys):
  // true when the key was the dialog's.
  bool (*ownKeys)(HWND dialog, const MSG& msg) = nullptr;
};

// The state of a dialog made by the dialog manager; null for any other window. The state stays
// alive while a caller holds it, even when the dialog is destroyed meanwhile.
std::shared_ptr<DialogState> FindDialogState(HWND dialog);
void AttachDialogState(HWND dialog, std::shared_ptr<DialogState> state);
void DetachDialogState(HWND dialog);

// The base units of a font (null: the system font): average width of the letters and height.
void FontBaseUnits(HFONT font, int* x, int* y);

// Moves the focus to a control as the dialog manager does: an edit's text is selected, and the
// default push button follows the focus.
void SetDialogFocus(HWND dialog, HWND control);
// Keeps the push buttons' default style in step with the focus.
void FixDefaultButton(HWND dialog, HWND focus);

// The window of a dialog that handles a message for `window`: the nearest dialog ancestor that is
// not a DS_CONTROL child.
HWND TopDialogOf(HWND dialog);

// The name under which scripts find a template: its text, or "#n" for a number.
std::string TemplateKey(const char* name);

// Makes the dialog and its controls and sends WM_INITDIALOG. Hidden unless `show` and the template
// says WS_VISIBLE (a modal loop shows it itself).
HWND CreateDialogFromTemplate(HINSTANCE module, const DialogTemplate& dialog, const std::string& name, HWND owner,
                              DLGPROC proc, LPARAM param, bool show);

// Runs a modal loop on a dialog already created (hidden): shows it, disables the owner, reads the
// queue until EndDialog, and destroys the dialog. Property sheets and message boxes share it;
// a message box takes only a script registered for it, never a queued one.
INT_PTR RunModalDialog(HWND dialog, HWND owner, bool takeQueuedScript = true);

// Whether a person (or a script standing in for one) can answer a toolkit dialog shown now on this
// thread: the thread has windows, and they are on a real display or a script is registered for it.
bool PersonCanAnswer(const std::string& templateName, const std::string& caption);

// The control of an id among the dialog's descendants (DS_CONTROL children included).
HWND FindDialogControl(HWND dialog, int id);

}  // namespace platform::ui
