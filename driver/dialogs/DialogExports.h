#pragma once
// The functions the framework's push buttons and the host call by name besides the dialog
// callbacks: help, the scanner adjustment program, rescan, the scanner utility.

#include <cstdint>

#include "platform/ui/UiTypes.h"

class OxaDriverC;

void M470RegisterDialogExports();
void M470RegisterMaintenanceExport();
void M470RegisterAboutStart();
// The help context of a dialog kind; 0 for a kind without a topic.
uint32_t HelpContextOf(int32_t kind);
// Help for the sheet's current page.
void ShowPageHelp(OxaDriverC& driver, platform::ui::HWND sheet);
