#pragma once
// The scanner's property sheet as the system shows it: the device's page library from the install
// tree (by its absolute path, never a search), its pages for the device through EnumStiPropPages,
// and the window system's property sheet with OK, Cancel and Apply.

#include <string>

#include "host/sti/Sti.h"

namespace propsheet {

// PropertySheetA's answer (1 after OK or Apply, 0 when cancelled), or -1 with *why when the
// library, its export or its pages are missing.
int ShowDeviceProperties(const StiDeviceInformation& device, std::string* why);

// The caption of the sheet: "<friendly name> Properties".
std::string SheetCaption(const StiDeviceInformation& device);

}  // namespace propsheet
