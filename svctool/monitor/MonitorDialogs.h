#pragma once
// The entries of the sensor level monitor and the test-image settings dialog, as the main dialog's
// buttons call them. Each asks the command table first and refuses (a message box, the tool log,
// IDCANCEL) when the logged-in user may not open it.

#include "platform/ui/UiTypes.h"

class CScanner;

namespace brisko {

// "CM&OS Monitor..." of the main dialog.
platform::ui::INT_PTR RunMoniSnsDialog(platform::ui::HWND owner, CScanner& scanner);
// "&Test Scan " of the main dialog.
platform::ui::INT_PTR RunDalvoSettingDialog(platform::ui::HWND owner, CScanner& scanner);

}  // namespace brisko
