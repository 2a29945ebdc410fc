#pragma once
// Who may run what: one table of the tool's commands and the levels allowed to run each. Every
// handler and every opening of a dialog asks it, whether or not its button is shown, so hiding a
// button is never what keeps a user out.

#include <cstdint>
#include <span>
#include <string_view>

namespace brisko {

// Level sets, one bit per level (bit n: level n).
inline constexpr uint32_t kLevelsNobody = 0;
inline constexpr uint32_t kLevelsService = 1u << 1;
inline constexpr uint32_t kLevelsChecker = 1u << 3;
inline constexpr uint32_t kLevelsFactory = 1u << 4;
inline constexpr uint32_t kLevelsAdministrator = 1u << 5;
// The main dialog's users.
inline constexpr uint32_t kLevelsAll = kLevelsService | kLevelsAdministrator;

// Where a command lives: its window (dialog resource) and its control id there. The level dialogs
// themselves are rows of the application (window 0).
inline constexpr uint16_t kApplication = 0;
inline constexpr uint16_t kMainDialog = 102;
inline constexpr uint16_t kCountersDialog = 198;
inline constexpr uint16_t kCheckDeviceDialog = 151;
// The device memory and configuration dialogs.
inline constexpr uint16_t kHardwareDialog = 145;
inline constexpr uint16_t kDumpDialog = 143;
inline constexpr uint16_t kScannerCfgDialog = 192;
// The test-image settings dialog, opened by "&Test Scan ".
inline constexpr uint16_t kDalvoSettingDialog = 155;
// The DCON check dialog, whose buttons open the feed sensor and double-feed dialogs.
inline constexpr uint16_t kDconCheckDialog = 153;
// The administrator's test dialog, opened by "Test(&y)".
inline constexpr uint16_t kTestDialog = 150;
// The factory tool, the factory level's window: its numbered steps and the hand-over.
inline constexpr uint16_t kFactoryDialog = 224;

// The application's own rows: which level dialog a user gets.
inline constexpr uint16_t kRunMainDialog = 102;
inline constexpr uint16_t kRunCheckerWizard = 3;
inline constexpr uint16_t kRunFactoryTool = 224;
// Who the connected device is (product, revision, serial number, total count): every level's
// dialog shows it (the main dialog's and the factory tool's device line, the checker's title).
inline constexpr uint16_t kDeviceLine = 1119;

struct CommandRow {
  uint16_t window;
  uint16_t id;
  uint32_t levels;
  std::string_view name;  // the label (for a person reading a refusal or the log)
};

std::span<const CommandRow> CommandRows();

// The row of a command; null when the table has none (nobody may run it).
const CommandRow* FindCommand(uint16_t window, uint16_t id);

// Whether a user at `level` may run the command. A command the table lacks is allowed to nobody.
bool MayRun(int32_t level, uint16_t window, uint16_t id);

}  // namespace brisko
