#pragma once
// The gamma curves as the settings dialogs edit them: the maker's gamma dialog over all channels
// ("&Gamma..."), a gamma table file read into the selected channel, and the curve the driver draws
// itself into a dialog's frame control 1234, which the mouse edits.

#include <cstdint>

#include "platform/ui/UiTypes.h"

class OxaDriverC;
class SDKDriverBaseC;

// The frame control a dialog shows the selected channel's curve in.
inline constexpr int kGammaCurveFrameId = 1234;
// The dialog kind whose help the gamma dialog shows.
inline constexpr int32_t kGammaDialogKind = 15;

// Runs the gamma dialog: on OK the tables, modes, factors and the switch are written back; on
// Cancel nothing changes and ZIZ_ERR_CANCEL is answered without a box. Other failures are shown
// in the driver's error box and answered.
int32_t SDKGammaDlgFunc(SDKDriverBaseC* driver, platform::ui::HWND window);
// Reads a gamma table file into the selected channel. A file that fails leaves the table as it
// was; its error is shown in the driver's error box and answered.
int32_t SDKOpenGammaFunc(SDKDriverBaseC* driver, platform::ui::HWND window);

// Draws the selected channel's curve into the dialog's control 1234 (nothing without one).
void DrawGammaCurve(OxaDriverC& driver, platform::ui::HWND dialog);
// Takes over the dialog's messages for its curve: paints the curve after the dialog, and edits
// it with the mouse (a free curve entry by entry, a factor curve by its factor). The dialog's own
// procedure gets every message afterwards. Nothing for a dialog without control 1234.
void InstallGammaCurve(OxaDriverC& driver, platform::ui::HWND dialog);
