#pragma once
// The headless script: what a person would do in a modal dialog, done through the real input path
// (Input.h), so the dialog sees the messages a person's mouse and keyboard make.
//
// A script is registered for a dialog by its template name ("IDD_SETUP", "#104" for a number) or
// its caption, or queued for the next modal dialog that has none registered. Each time the dialog's
// modal loop finds the queue empty (the dialog painted, timers not due), the next step runs. A
// dialog whose script ran out while the dialog still stands ends its loop with -1 and the trace line
//   Script [caption] ended without closing the dialog
// so a test fails at its assertion instead of hanging. Every step writes a trace line
//   Script [caption] click 1
// Message boxes and the common dialogs become real dialogs (run by a script) only when a script is
// registered for their caption ("Open", "Save As", "Color" or the title given) and the thread
// showing them has windows; otherwise they answer at once as MessageBox.h and FileDialog.h say.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace platform::ui {

struct ScriptStep;

class DialogScript {
 public:
  DialogScript();
  ~DialogScript();
  DialogScript(const DialogScript&);
  DialogScript& operator=(const DialogScript&);
  DialogScript(DialogScript&&) noexcept;
  DialogScript& operator=(DialogScript&&) noexcept;

  // A left click at the centre of the control with this id (searched in DS_CONTROL children too).
  DialogScript& Click(int id);
  // A left click at a point of the dialog's client area.
  DialogScript& ClickAt(POINT client);
  DialogScript& DoubleClick(int id);
  // Text typed into the focus window, one WM_CHAR per character.
  DialogScript& Type(std::string utf8);
  // A key pressed and released while the modifiers (VK_SHIFT, VK_CONTROL, VK_MENU) are held.
  DialogScript& Key(int vk, std::initializer_list<int> modifiers = {});
  // The item of a list box or combo box with exactly this text: the control gets the focus as Tab
  // would give it, then the keys Home and Down move the selection there.
  DialogScript& Pick(int id, std::string itemText);
  // The left button pressed at one client point, moved, and released at another.
  DialogScript& Drag(POINT fromClient, POINT toClient);
  // Virtual time passes (the process clock must be a VirtualClock): timers come due.
  DialogScript& Wait(uint64_t ms);
  // The dialog rendered into a PNG file.
  DialogScript& Render(std::string pngPath);
  // Code of the test, with the dialog (assertions, reading controls, EndDialog).
  DialogScript& Call(std::function<void(HWND dialog)> step);

  size_t StepCount() const;
  // Runs the step at `index` on the dialog; false when there is none.
  bool RunStep(size_t index, HWND dialog) const;

 private:
  std::vector<std::shared_ptr<const ScriptStep>> m_Steps;
};

// Registered scripts run each time their dialog is shown; a queued one runs once.
void RegisterDialogScript(const std::string& templateOrCaption, DialogScript script);
void QueueDialogScript(DialogScript script);
void ResetDialogScripts();
// Whether a script is registered for the name or caption.
bool HasDialogScript(const std::string& templateName, const std::string& caption);
// Whether any script is registered or queued: a program that cannot show a window asks this before
// it tells a person so, because a script plays the person without one.
bool HasAnyDialogScript();

// For modal loops: the script for a dialog being shown (registered, else the queue's next); null
// when there is none.
std::shared_ptr<const DialogScript> TakeDialogScript(const std::string& templateName, const std::string& caption,
                                                     bool useQueue);

}  // namespace platform::ui
