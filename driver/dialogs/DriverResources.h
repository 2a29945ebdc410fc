#pragma once
// The driver module's resources: its dialog templates, its icon "MAINICON" and its message texts,
// registered under the module once.

#include <cstdint>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

void M470RegisterResources(platform::ui::HINSTANCE module);
// The module's message text with that number, or null.
const char* M470StringResource(uint32_t id);

// A dialog template written as data: rectangles in dialog units.
struct M470ItemRow {
  const char* cls;
  const char* text;
  int id;
  int x, y, cx, cy;
  platform::DWORD style;
};
struct M470DialogRow {
  const char* name;
  const char* caption;
  int cx, cy;
  std::vector<M470ItemRow> items;
};
// The frame of the module's own dialogs.
inline constexpr platform::DWORD kM470DialogStyle =
    platform::DWORD(platform::ui::DS_MODALFRAME) | platform::ui::DS_SETFONT | platform::ui::DS_3DLOOK |
    platform::ui::DS_CENTER | platform::ui::WS_POPUP | platform::ui::WS_CAPTION | platform::ui::WS_SYSMENU;
// The template of a row; every item is a visible child.
platform::ui::DialogTemplate M470MakeTemplate(const M470DialogRow& row, platform::DWORD style);
// The settings sheet's pages and the dialogs their push buttons open.
void M470RegisterSettingsSheet(platform::ui::HINSTANCE module);
// The other sheets' pages and the extended dialogs.
void M470RegisterMoreSheets(platform::ui::HINSTANCE module);
// The sheet's page hooks, found by name.
void M470RegisterSettingsSheetHooks();
// The colour-effect dialog of the image-processing page.
void M470RegisterFilterDialog(platform::ui::HINSTANCE module);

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

// Control ids of the scan-area dialogs.
enum : int {
  kAreaPreview = 1000,
  kAreaXPosition = 1001,
  kAreaYPosition = 1002,
  kAreaWidth = 1003,
  kAreaLength = 1004,
  kAreaUnits = 1005,
  kAreaPageSize = 1006,
  kAreaCountFront = 1007,
  kAreaCountBack = 1008,
  kAreaPreviewButton = 1009,
  kAreaWindow = 1011,
  kAreaSnap = 1012,
};

// Control ids of the settings sheet and its push dialogs; the numbered ones are those the
// dialog callbacks look for.
enum : int {
  kSheetMode = 1101,
  kSheetResolution = 1102,
  kSheetScanType = 1103,
  kSheetCustomSize = 1104,
  kSheetTimer = 1105,
  kSheetBrightness = 1106,
  kSheetContrast = 1107,
  kSheetEdgeEmphasis = 1108,
  kSheetBlankSkip = 1109,
  kSheetBlankSkipSetting = 1111,
  kSheetPageType = 1112,
  kSheetPageTypeSetting = 1114,
  kSheetBleedThrough = 1115,
  kSheetDeleteHole = 1116,
  kSheetDeskew = 1117,
  kSheetUltrasonic = 1118,
  kSheetScanWait = 1119,
  kSheetBlankSkipSlider = 1120,
  kSheetScanWaitSlider = 1121,
  kSheetPageTypeThreshold = 1122,
  kSheetPageTypeAmount = 1123,
  kSheetBleedThroughEnable = 1124,
  kSheetBleedThroughLevel = 1125,
  kSheetOptionControl = 1070,
  kSheetGammaFrame = 1234,
  kSheetGammaButton = 1126,
  kSheetAreaButton = 1243,
  kSheetSliderLabelMiddle = 1253,
  kSheetSliderLabelLeft = 1255,
  kSheetSliderLabelRight = 1256,
  kSheetPageSize = 1282,
  kSheetAdjustment = 1098,
  kSheetUtility = 1099,
  kSheetHelpFunc = 1097,
  kSheetMoreButton = 1096,
};

// Control ids of the colour-effect dialog "FILTERDIALOGEX" and of its button on the sheet.
enum : int {
  kFilterEffectFront = 1130,
  kFilterSettingFront = 1131,
  kFilterEffectBack = 1132,
  kFilterSettingBack = 1133,
  kSheetColorEffect = 1134,
};

// The batch-separation dialog "EXTENDEDBATCHSEPDIALOG" an application asks for (TwainBatchsepDlg):
// its feeding and batch-separation boxes.
enum : int {
  kBatchSepFeeding = 1140,
  kBatchSepPartition = 1141,
};
// The batch-separation dialog's template and its start callback.
void M470RegisterBatchSepDialog(platform::ui::HINSTANCE module);
