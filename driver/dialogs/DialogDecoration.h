#pragma once
// The driver's finish of the windows its dialog framework builds: framework controls carry their
// inner control's text, etched lines are thick enough to see, edits meet their arrows, each
// framework slider gives way to a standard trackbar with ticks that follows the tag, the tab sheet
// is laid out around its page with this driver's button captions, and status pictures sit on
// their controls.

#include <cstdint>

#include "platform/ui/UiTypes.h"

class OxaDriverC;

namespace m470dialogs {

using platform::ui::HWND;

// Every direct child: framework controls get their inner control's text, 1-pixel etched lines grow
// to 2, edits are fitted to their arrows.
void DecorateDialogChildren(HWND dialog);
// Fits an "SDKEdit" to its up-down arrows and applies its ",<Limit:n" text limit; true when done.
bool FitEditUpDown(HWND child);

// Replaces every framework slider under the dialog by a standard trackbar.
void DecorateSliders(OxaDriverC& driver, HWND dialog);
// The standard trackbar of a framework slider: range, ticks and position from its tag.
void SyncSlider(HWND slider);
struct SliderRange {
  int32_t maximum = 0;
  int32_t minimum = 0;
  int32_t step = 0;
};
// The range of the slider's tag; throws -4433 for a control without a tag.
SliderRange GetSliderRange(HWND slider);
// The standard trackbar made for a framework slider, or null.
HWND SliderTrackbar(HWND slider);

// The sheet around its tab page: the tab control wide enough for the page's children.
void LayoutTabPage(HWND page);
// OK ("Scan" in TWAIN mode unless the dialog runs without scanning), Cancel, Default and Help.
void DecorateSheetButtons(OxaDriverC& driver, HWND sheet);
// Button 6 follows Cancel in the tab order.
void PlaceDefaultButton(HWND sheet);
void KeepFocusOnCommand(HWND button);
void WatchTabChange(HWND sheet, OxaDriverC& driver);
// Control 1243 is hidden and disabled unless the dialog was asked with option bit value 2.
void HideAreaButton(OxaDriverC& driver, HWND dialog);
// The OK label of the sheet or dialog: "Scan" or "OK" (see DecorateSheetButtons).
void SetOkLabel(OxaDriverC& driver, HWND window);

void AttachStatusIcons(OxaDriverC& driver, HWND dialog);
void CreateStatusIcon(OxaDriverC& driver, HWND dialog, int id, int kind);
void LayoutSliderLabels(HWND dialog, int middle, int left, int right);
// Picture statics take the size of their icon or bitmap.
void FitPictureStatics(HWND dialog);
// Control 1070 follows the device's option flag.
void PlaceOptionControl(OxaDriverC& driver, HWND page);

// Whether the running dialog was asked for without scanning.
bool IsDialogWithoutScan(OxaDriverC& driver);

}  // namespace m470dialogs
