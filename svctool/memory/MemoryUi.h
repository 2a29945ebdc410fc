#pragma once
// What the memory and configuration dialogs share: the command table asked before a command runs,
// and the tool's message box.

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiTypes.h"

namespace brisko {

// Whether the logged-in user may run the command; when not, says so in a message box and in the
// tool log.
bool MayRunHere(platform::ui::HWND owner, uint16_t window, uint16_t id);

// A visible child control of a template as a resource script line gives it: class, text, id, x, y,
// width, height (dialog units), style.
platform::ui::DialogItem TemplateControl(const char* cls, const char* text, int id, int x, int y, int cx, int cy,
                                         platform::DWORD style);
// A template of a modal dialog with a caption and a system menu, cx x cy dialog units.
platform::ui::DialogTemplate ModalTemplate(const char* caption, int cx, int cy);

// A message box with the tool's caption and an OK button.
void ShowToolMessage(platform::ui::HWND owner, const std::string& text);

}  // namespace brisko
