/*
 * Provides the one module handle under which the tool's resources are registered, and adds dialog
 * templates to it.
 */
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

ui::HINSTANCE ToolModule() {
  static ui::HINSTANCE module = [] {
    ui::HINSTANCE found = ui::GetModuleHandleA("BriskoTool");
    return found != nullptr ? found : ui::RegisterModule("BriskoTool");
  }();
  return module;
}

void AddToolDialog(int id, const ui::DialogTemplate& dialog) {
  static std::mutex lock;
  const std::lock_guard<std::mutex> held(lock);
  const char* name = ui::MAKEINTRESOURCEA(static_cast<uintptr_t>(id));
  // The lock spans both the search and the adding, so two threads cannot both find the number
  // free. The first template under a number stays.
  if (ui::FindDialogTemplate(ToolModule(), name) == nullptr) ui::AddDialogTemplate(ToolModule(), name, dialog);
}

}  // namespace brisko
