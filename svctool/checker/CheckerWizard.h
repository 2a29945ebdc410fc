#pragma once
// The checker wizard: the checker level's inspection (its main window) and the main dialog's
// board check run the same pages on one result list. The command line runs the same checks
// without windows.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/ui/UiTypes.h"

class CScanner;

namespace brisko {

// The checker level's wizard: titled with the board's part number and " checker", without the
// ultrasonic page and the double-feed sub-module. A failing opening INQUIRY is shown, and the
// wizard opens all the same. The sheet's result.
platform::ui::INT_PTR RunCheckerWizard(CScanner& scanner, const std::filesystem::path& settingsFile);

// The board check over the main dialog: the ultrasonic page and the sub-module only on the large
// model (its product text holding "6620").
platform::ui::INT_PTR RunBoardCheck(platform::ui::HWND owner, CScanner& scanner,
                                    const std::filesystem::path& settingsFile);

// The checker level's checks in the wizard's order, without windows: every status text and then
// every result line go to `line`; `ask` answers the motor page's question (IDYES, IDNO). The keys
// and sensors only with `sensorPhaseMs` (not 0): each of their two phases then fails after that
// much time without its inputs, as nobody can skip it. True when every check run passed.
bool RunChecksHeadless(CScanner& scanner, const std::filesystem::path& settingsFile,
                       const std::function<void(const std::string&)>& line,
                       const std::function<int(const std::string& question)>& ask, uint32_t sensorPhaseMs = 0);

}  // namespace brisko
