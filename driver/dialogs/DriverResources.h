#pragma once
// The driver module's resources: its dialog templates, its icon "MAINICON" and its message texts,
// registered under the module once.

#include <cstdint>

#include "platform/ui/UiTypes.h"

void M470RegisterResources(platform::ui::HINSTANCE module);
// The module's message text with that number, or null.
const char* M470StringResource(uint32_t id);

// Control ids of the driver's dialogs.
enum : int {
  kConfigureDeviceCombo = 1001,
  kAboutProduct = 1242,
  kAboutServicePack = 1243,
  kAboutRevision = 1110,
  kAboutTotalCount = 1113,
  kAboutCertification = 1274,
  kAboutNotice = 1276,
};
