// The settings sheet's own steps, called by name when its pages close: on OK the brightness and
// contrast the sheet's sliders set for each side reach every scan window, so that they scan as shown.
#include "driver/dialogs/DriverResources.h"

#include "driver/core/OxaDriverC.h"
#include "driver/dialogs/GammaDialog.h"
#include "framework/dialogs/SDKNamedHooks.h"

namespace {

int32_t BrightnessPageExit(SDKDriverBaseC* driver, platform::ui::HWND) {
  try {
    static_cast<OxaDriverC*>(driver)->ApplySideBrightnessToWindows();
  } catch (int error) {
    return error;  // the sheet stays: what it shows did not reach the windows
  }
  return 0;
}

// The page draws the gamma curve in its frame and edits it with the mouse.
int32_t BrightnessPageStart(SDKDriverBaseC* driver, platform::ui::HWND page) {
  InstallGammaCurve(*static_cast<OxaDriverC*>(driver), page);
  return 0;
}

}  // namespace

void M470RegisterSettingsSheetHooks() {
  SDKRegisterNamedHook("_TAB_BRIGHTNESS_SETTING_exit@8", &BrightnessPageExit);
  SDKRegisterNamedHook("_TAB_BRIGHTNESS_SETTING_start@8", &BrightnessPageStart);
  SDKRegisterNamedHook("SDKGammaDlgFunc", &SDKGammaDlgFunc);
  SDKRegisterNamedHook("SDKOpenGammaFunc", &SDKOpenGammaFunc);
}
