#pragma once
// The entries of the device memory and scanner configuration dialogs. Each asks the command table
// first and refuses (a message box, the tool log, IDCANCEL) when the logged-in user may not open it.

#include "platform/ui/UiTypes.h"

class CScanner;

namespace brisko {

// "&Hardware..." of the main dialog: the hardware dialog (byte, word and dword memory access).
platform::ui::INT_PTR RunHardwareDialog(platform::ui::HWND owner, CScanner& scanner);
// "&Memory..." of the hardware dialog: the memory dump.
platform::ui::INT_PTR RunDumpDialog(platform::ui::HWND owner, CScanner& scanner);
// "&Save" of the memory dump: an address range saved to a file.
platform::ui::INT_PTR RunDumpSaveDialog(platform::ui::HWND owner, CScanner& scanner);
// "INFRARED LIGHT(&P) ..." of the main dialog: the scanner configuration dialog.
platform::ui::INT_PTR RunScannerCfgDialog(platform::ui::HWND owner, CScanner& scanner);

}  // namespace brisko
