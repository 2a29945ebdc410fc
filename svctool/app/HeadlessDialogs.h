#pragma once
// Commands of the command line that run the tool's dialogs: on the headless window system, every
// message box becomes an output line and takes its default answer, and every progress text a
// dialog shows (ShowProgressText) becomes an output line too. One switch for every such command.

#include <cstdio>
#include <functional>
#include <string>

#include "platform/ui/UiTypes.h"

namespace brisko {

// Runs `body` with the dialogs headless; lines go to `out`. Returns what `body` returns.
int RunDialogsHeadless(const std::function<int()>& body, std::FILE* out);

// Whether the dialogs run for a command line now.
bool DialogsRunHeadless();

// Shows `text` in control `id` of `dialog` and, for a command line, writes it as a line.
void ShowProgressText(platform::ui::HWND dialog, int id, const std::string& text);

}  // namespace brisko
