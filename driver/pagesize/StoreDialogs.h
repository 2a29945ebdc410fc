#pragma once
// The page-size and preference dialogs of the driver module: their templates and their hooks
// and push functions, registered with the module's resources.

#include "platform/ui/UiTypes.h"

void M470RegisterPageSizeDialog(platform::ui::HINSTANCE module);
void M470RegisterPreferenceDialog(platform::ui::HINSTANCE module);

// Control ids of "PAGESIZEDIALOG".
enum : int {
  kPageSizeName = 1301,
  kPageSizeWidth = 1302,
  kPageSizeLength = 1303,
  kPageSizeUnits = 1304,
  kPageSizeMeasure = 1305,
};
// The name field of "PREFERENCEDIALOG".
inline constexpr int kPreferenceName = 1167;

// The settings sheet's page-size Delete button and its preference row.
enum : int {
  kSheetPageSizeDelete = 1310,
  kSheetPreference = 1311,
  kSheetPreferenceSave = 1312,
  kSheetPreferenceDelete = 1313,
};
