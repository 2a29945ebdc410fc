#pragma once
// The answer of a driver dialog that nobody can show: headless without a script for its template
// (platform/ui/Script.h), or a property sheet. A run answers with a test's result, else as a
// person would who closes it with Cancel (ZIZ_ERR_CANCEL). While a test's answer is set, every
// driver dialog takes it instead of showing. Every run writes the trace line
//   Dialog [NAME] flags 0x20 -> 0

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/WindowHandle.h"

class SDKDriverBaseC;

struct SDKDialogRun {
  SDKDriverBaseC* driver = nullptr;
  platform::ui::HWND owner = nullptr;
  std::string name;    // the dialog resource: "CONFIGUREDIALOG", "ABOUTDIALOG" ...
  uint32_t flags = 0;  // the driver's dialog flags while it runs
};

// The result of the modal run: 0 for OK, ZIZ_ERR_CANCEL for Cancel, or another code.
int32_t SDKRunModalDialog(const SDKDialogRun& run);

// Returns the dialog's result, or nullopt for the default (cancel). The script may set tags
// through run.driver, as a person would in the dialog.
using SDKDialogScript = std::function<std::optional<int32_t>(const SDKDialogRun&)>;
void SDKSetDialogScript(SDKDialogScript script);
void SDKResetDialogScript();
bool SDKHasDialogRunnerScript();
