#pragma once
// The entries of the monitors, the test-image settings dialog and the DCON check, as the buttons
// that open them call them. Each asks the command table first and refuses (a message box, the tool
// log, IDCANCEL) when the logged-in user may not open it.

#include "platform/ui/UiTypes.h"

class CScanner;

namespace brisko {

// "CM&OS Monitor..." of the main dialog.
platform::ui::INT_PTR RunMoniSnsDialog(platform::ui::HWND owner, CScanner& scanner);
// "&Test Scan " of the main dialog.
platform::ui::INT_PTR RunDalvoSettingDialog(platform::ui::HWND owner, CScanner& scanner);
// "&Dcon Check..." of the main dialog.
platform::ui::INT_PTR RunDconCheckDialog(platform::ui::HWND owner, CScanner& scanner);
// The AD converter monitor: "ADCo&n..." of the main dialog, "ADCon..." of the DCON check.
platform::ui::INT_PTR RunADConDialog(platform::ui::HWND owner, CScanner& scanner);
platform::ui::INT_PTR RunDconADConDialog(platform::ui::HWND owner, CScanner& scanner);
// The analog monitor: "&USS..." of the DCON check.
platform::ui::INT_PTR RunAnalogDialog(platform::ui::HWND owner, CScanner& scanner);

}  // namespace brisko
