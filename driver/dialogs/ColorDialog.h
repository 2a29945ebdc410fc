#pragma once
// The driver's side of the maker's colour dialog ("derizi.dll", makerlibs/derizi/Dialogs.h): the
// custom colour and its range for colour drop-out and emphasis, asked for by the colour-effect
// list (driver/tags/behaviours/ColourEffectBehaviours.h) and by the "Setting..." buttons beside
// it (SDKCustomDropoutFrontFunc, SDKCustomDropoutBackFunc).

#include <cstdint>
#include <string>

#include "framework/SDKExport.h"
#include "platform/ui/WindowHandle.h"

class SDKDriverBaseC;

// A font given as "face/points": the face before the last "/" and the points after it. Without a
// "/" the face is empty and the points 0; points outside 1..72 are 0 (the dialog's own size).
struct FontSpecC {
  std::string face;
  int32_t points = 0;
};
FontSpecC SplitFontSpec(const char* text);

// Within this time of the last colour dialog a request opens none (a double click opens one).
inline constexpr int64_t kColorDialogRepeatMs = 1000;

// The "Setting..." buttons of the front and back colour-effect lists: the custom colour of the
// side's first window in the colour dialog. 0, or the dialog's error code.
SDK_EXPORT int32_t SDKCustomDropoutFrontFunc(SDKDriverBaseC* driver, platform::ui::HWND button);
SDK_EXPORT int32_t SDKCustomDropoutBackFunc(SDKDriverBaseC* driver, platform::ui::HWND button);
