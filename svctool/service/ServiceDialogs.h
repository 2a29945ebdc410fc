#pragma once
// The service dialogs' entry functions, one per dialog, as the main dialog's buttons call them.
// Each opens its dialog over `owner` for the user's level (the log-in's) when the command table
// lets that level run the button that opens it; otherwise it writes the refusal to the tool log,
// opens nothing and returns -1.

#include "platform/ui/UiTypes.h"

class CScanner;

namespace brisko {

platform::ui::INT_PTR RunCountersDialog(platform::ui::HWND owner, CScanner& scanner);
platform::ui::INT_PTR RunCheckDeviceDialog(platform::ui::HWND owner, CScanner& scanner);
platform::ui::INT_PTR RunSerialNumberDialog(platform::ui::HWND owner, CScanner& scanner);
platform::ui::INT_PTR RunSetSleepModeDialog(platform::ui::HWND owner, CScanner& scanner);
platform::ui::INT_PTR RunSetMaximumDocumentSizeDialog(platform::ui::HWND owner, CScanner& scanner);
platform::ui::INT_PTR RunImprinterResistDialog(platform::ui::HWND owner, CScanner& scanner);
platform::ui::INT_PTR RunTestDialog(platform::ui::HWND owner, CScanner& scanner);
// Opened from the test dialog.
platform::ui::INT_PTR RunRegistDataDialog(platform::ui::HWND owner, CScanner& scanner);
platform::ui::INT_PTR RunTempDescriptorIDDialog(platform::ui::HWND owner, CScanner& scanner);

}  // namespace brisko
