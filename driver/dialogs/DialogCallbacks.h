#pragma once
// The settings dialogs' callbacks, registered under their export names.

#include <cstdint>

class OxaDriverC;

void M470RegisterDialogCallbacks();
// The kind a dialog registers with (0 for those the list leaves out or does not know).
int32_t DialogKindOf(const char* name);
// Clears the partial-set flag; true when the present settings cannot be scanned (never on this
// scanner).
bool CheckScanSettingsOnExit(OxaDriverC& driver);
