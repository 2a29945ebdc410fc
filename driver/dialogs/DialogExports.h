#pragma once
// The functions the framework's push buttons and the host call by name besides the dialog
// callbacks: help, the scanner adjustment program, rescan, the scanner utility.

#include <cstdint>

#include "platform/ui/UiTypes.h"

class OxaDriverC;

void M470RegisterDialogExports();
void M470RegisterMaintenanceExport();
void M470RegisterAboutStart();
// Stops watching the driver's adjustment program (the program runs on); nothing when none is watched.
// A driver that ends or goes calls it first, so the watch never reaches a driver that is gone.
void EndMaintenanceWatch(OxaDriverC& driver);
// The help context of a dialog kind; 0 for a kind without a topic.
uint32_t HelpContextOf(int32_t kind);
// The Help button of a maker's dialog: the topic of the context's dialog kind in the scan panel's
// help file (nothing without a panel); -1 without a context.
struct DialogHelpContextC {
  OxaDriverC* driver;
  int32_t kind;
};
int32_t DialogHelpCall(platform::ui::HWND window, void* context);
// Help for the sheet's current page.
void ShowPageHelp(OxaDriverC& driver, platform::ui::HWND sheet);
