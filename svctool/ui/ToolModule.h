#pragma once
// The tool's module: every dialog template and string of the tool is held under it, as the
// program's resources are held under its module on Windows. A dialog adds its template once,
// the first time it is opened, so a dialog library needs no central list.

#include <mutex>

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace brisko {

// The module "BriskoTool", registered on the first call.
platform::ui::HINSTANCE ToolModule();

// Adds `dialog` under number `id` unless the module holds it already.
void AddToolDialog(int id, const platform::ui::DialogTemplate& dialog);

}  // namespace brisko
