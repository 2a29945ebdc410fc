/*
 * Decides which user level may run which command, from one constant table keyed by window and
 * control id together. MayRun lets FindCommand scan the table for the pair, turns the level into a
 * single bit and tests it against the row's level set; CommandRows hands the same table to callers
 * that walk it. The answer is no by default: a missing row, an empty level set and a level outside
 * 1 to 31 are all refused. The table never changes while the program runs, so the calls need no
 * order and no lock.
 */
#include "svctool/app/CommandTable.h"

#include <array>

namespace brisko {

namespace {

// Covers levels 1 and 5 only: (1u << 1) | (1u << 5) = 2 + 32 = 34. Levels 3 and 4 are not in it,
// so a row meant for them as well has to add their sets, as the device line does: 34 + 8 + 16 =
// 58.
constexpr uint32_t kAll = kLevelsAll;
// Level 5 alone, the value 32; level 1 is shut out of these rows.
constexpr uint32_t kAdmin = kLevelsAdministrator;
// With no bit set, the test in MayRun fails at every level. Such a row is refused just like a
// missing one, but FindCommand can still give its label.
constexpr uint32_t kNone = kLevelsNobody;

// An id means something only together with its window, since the dialogs reuse numbers: 1165 is
// open to nobody in the main dialog, to levels 1 and 5 in the counters dialog and to level 5 in
// the test dialog. Each pair must therefore stand here once; a second row for the same pair would
// never be reached, whatever its levels. The array takes its size from the list, so a row can be
// added without a count to correct, and a new command stays refused until it has one.
constexpr std::array kRows = {
    // The level dialogs.
    CommandRow{kApplication, kRunMainDialog, kAll, "main dialog"},
    CommandRow{kApplication, kRunCheckerWizard, kLevelsChecker, "checker wizard"},
    CommandRow{kApplication, kRunFactoryTool, kLevelsFactory, "factory tool"},
    CommandRow{kApplication, kDeviceLine, kAll | kLevelsChecker | kLevelsFactory, "device line"},
    // The main dialog's buttons.
    CommandRow{kMainDialog, 1029, kAll, "&All Adjustment"},
    CommandRow{kMainDialog, 1028, kAll, "&Registration Adjustment(Auto)"},
    CommandRow{kMainDialog, 1289, kAll, "&Light Adjustment..."},
    CommandRow{kMainDialog, 1292, kAll, "R&egist sensor adjustment..."},
    CommandRow{kMainDialog, 1025, kAll, "&Firm Load..."},
    CommandRow{kMainDialog, 8, kAll, "&Close"},
    CommandRow{kMainDialog, 1143, kAll, "A&bout..."},
    CommandRow{kMainDialog, 1003, kAll, "&Dcon Check..."},
    CommandRow{kMainDialog, 1031, kAll, "Check De&vice..."},
    CommandRow{kMainDialog, 1138, kAll, "Co&unter"},
    CommandRow{kMainDialog, 1020, kAdmin, "Test(&y)"},
    CommandRow{kMainDialog, 1127, kAdmin, "&Test Scan "},
    CommandRow{kMainDialog, 1030, kAdmin, "Docu&ment Sensor Adjustment"},
    CommandRow{kMainDialog, 1002, kAdmin, "CM&OS Monitor..."},
    CommandRow{kMainDialog, 1026, kAdmin, "ADCo&n..."},
    CommandRow{kMainDialog, 1024, kAdmin, "&Hardware..."},
    CommandRow{kMainDialog, 1249, kAdmin, "INFRARED LIGHT(&P) ..."},
    CommandRow{kMainDialog, 1290, kAdmin, "&Light Adjustment by Plate..."},
    CommandRow{kMainDialog, 1291, kAdmin, "&Board Check..."},
    CommandRow{kMainDialog, 1033, kNone, "Re&gistration Adjustment(Manual)"},
    CommandRow{kMainDialog, 9, kNone, "&Initialize"},
    CommandRow{kMainDialog, 1032, kNone, "Imprint R&egistration"},
    CommandRow{kMainDialog, 1137, kNone, "C&lear"},
    CommandRow{kMainDialog, 10, kNone, "Sleep &Mode"},
    CommandRow{kMainDialog, 1165, kNone, "Anapro Adjustment(&J) ..."},
    CommandRow{kMainDialog, 2500, kNone, "DFD Adj&ustment"},
    CommandRow{kMainDialog, 1250, kNone, "Serial No (&X)"},
    // Bound without a control: nobody.
    CommandRow{kMainDialog, 1021, kNone, "capture to a TIFF file"},
    CommandRow{kMainDialog, 1027, kNone, "motor dialog"},
    CommandRow{kMainDialog, 1185, kNone, "maximum document size"},
    // The counters dialog, opened by "Co&unter".
    CommandRow{kCountersDialog, 1052, kAll, "Set(&R)"},
    CommandRow{kCountersDialog, 3, kAll, "Set(&U)"},
    CommandRow{kCountersDialog, 4, kAll, "Set(&V)"},
    CommandRow{kCountersDialog, 5, kAll, "Set(&W)"},
    CommandRow{kCountersDialog, 7, kAll, "Set(&X)"},
    CommandRow{kCountersDialog, 8, kAll, "Set(&Y)"},
    CommandRow{kCountersDialog, 9, kAll, "Set(&Z)"},
    CommandRow{kCountersDialog, 6, kAll, "&Set"},
    CommandRow{kCountersDialog, 10, kAll, "Reset(&Q)"},
    CommandRow{kCountersDialog, 1165, kAll, "Reset(&T)"},
    CommandRow{kCountersDialog, 2, kAll, "&Close"},
    // The device check, opened by "Check De&vice..."; its imprinter buttons are never shown.
    CommandRow{kCheckDeviceDialog, 1321, kAll, "&Set"},
    CommandRow{kCheckDeviceDialog, 8, kAll, "&Close"},
    CommandRow{kCheckDeviceDialog, 1115, kNone, "&Imprinter Check"},
    CommandRow{kCheckDeviceDialog, 1144, kNone, "Impirnter Flush"},
    CommandRow{kCheckDeviceDialog, 1120, kNone, "&Cartridge"},
    // The hardware dialog's memory writes (byte, words, dwords), its dump and the dump's file.
    CommandRow{kHardwareDialog, 1028, kAdmin, "W (BYTE)"},
    CommandRow{kHardwareDialog, 1032, kAdmin, "W (WORD 1)"},
    CommandRow{kHardwareDialog, 1052, kAdmin, "W (WORD 2)"},
    CommandRow{kHardwareDialog, 1056, kAdmin, "W (WORD 3)"},
    CommandRow{kHardwareDialog, 1060, kAdmin, "W (WORD 4)"},
    CommandRow{kHardwareDialog, 1036, kAdmin, "W (DWORD 1)"},
    CommandRow{kHardwareDialog, 1040, kAdmin, "W (DWORD 2)"},
    CommandRow{kHardwareDialog, 1044, kAdmin, "W (DWORD 3)"},
    CommandRow{kHardwareDialog, 1048, kAdmin, "W (DWORD 4)"},
    CommandRow{kHardwareDialog, 1089, kAdmin, "&Memory..."},
    CommandRow{kDumpDialog, 1065, kAdmin, "&Save"},
    // The scanner configuration dialog's write.
    CommandRow{kScannerCfgDialog, 2, kAdmin, "&Set"},
    // The test-image settings dialog's sensor adjustments, checks and test scans.
    CommandRow{kDalvoSettingDialog, 1019, kAdmin, "&All Adjust..."},
    CommandRow{kDalvoSettingDialog, 1030, kAdmin, "Light Adj&ustment..."},
    CommandRow{kDalvoSettingDialog, 1029, kAdmin, "Anapro Adjustment"},
    CommandRow{kDalvoSettingDialog, 1023, kAdmin, "&Shading Adjust..."},
    CommandRow{kDalvoSettingDialog, 1024, kAdmin, "&Connect Check"},
    CommandRow{kDalvoSettingDialog, 1165, kAdmin, "&Anapro"},
    CommandRow{kDalvoSettingDialog, 1020, kAdmin, "&Test Scan"},
    CommandRow{kDalvoSettingDialog, 1262, kAdmin, "TestScan2"},
    // The DCON check dialog's calibration dialogs: the feed sensor's for the administrator; the
    // double-feed button stays hidden.
    CommandRow{kDconCheckDialog, 1401, kAdmin, "&Feed Sensor"},
    CommandRow{kDconCheckDialog, 1900, kNone, "&DFD Setting"},
    CommandRow{kDconCheckDialog, 1165, kAdmin, "ADCon..."},
    CommandRow{kDconCheckDialog, 1901, kNone, "&USS..."},
    // The test dialog's commands, the administrator's as the dialog is.
    CommandRow{kTestDialog, 8, kAdmin, "Close"},
    CommandRow{kTestDialog, 1020, kAdmin, "&Test"},
    CommandRow{kTestDialog, 1021, kAdmin, "&Reselect 4[sec]"},
    CommandRow{kTestDialog, 1022, kAdmin, "&Boot 4[sec]"},
    CommandRow{kTestDialog, 1023, kAdmin, "R&eselect"},
    CommandRow{kTestDialog, 1024, kAdmin, "B&oot"},
    CommandRow{kTestDialog, 1025, kAdmin, "Unload"},
    CommandRow{kTestDialog, 1026, kAdmin, "Reset and probe"},
    CommandRow{kTestDialog, 9, kAdmin, "TestUnitReady"},
    CommandRow{kTestDialog, 10, kAdmin, "Inquiry"},
    CommandRow{kTestDialog, 11, kAdmin, "ReadBuffer"},
    CommandRow{kTestDialog, 12, kAdmin, "TempDescirptorID"},
    CommandRow{kTestDialog, 13, kAdmin, "Regist Data"},
    CommandRow{kTestDialog, 1165, kAdmin, "Blink Power LED"},
    CommandRow{kTestDialog, 1281, kAdmin, "DFD &Wave"},
    CommandRow{kTestDialog, 1319, kAdmin, "Get (serial number)"},
    CommandRow{kTestDialog, 1321, kAdmin, "Set (serial number)"},
    CommandRow{kTestDialog, 1322, kAdmin, "Get (Deray SP Count)"},
    CommandRow{kTestDialog, 1323, kAdmin, "Set (Deray SP Count)"},
    CommandRow{kTestDialog, 1329, kAdmin, "CheckSum!"},
    CommandRow{kTestDialog, 1331, kAdmin, "Karayomi Scan"},
    // The factory tool's steps, and the hand-over of the scanner to another production program.
    CommandRow{kFactoryDialog, 1029, kLevelsFactory, "1: All Adjustment"},
    CommandRow{kFactoryDialog, 1311, kLevelsFactory, "2: Motor"},
    CommandRow{kFactoryDialog, 1317, kLevelsFactory, "3 : Set"},
    CommandRow{kFactoryDialog, 1319, kLevelsFactory, "4: Measure Speed"},
    CommandRow{kFactoryDialog, 1312, kLevelsFactory, "5: Go toApplication"},
    CommandRow{kFactoryDialog, 1313, kLevelsFactory, "7: Select App"},
};

}  // namespace

// The span views the static table itself, so it stays valid for the whole run and no row is
// copied.
std::span<const CommandRow> CommandRows() { return kRows; }

// The pointer leads into the static table: callers may keep it and must not free it. Rows are
// tried from the top and the first match ends the search.
const CommandRow* FindCommand(uint16_t window, uint16_t id) {
  for (const CommandRow& row : kRows) {
    // Comparing the id alone would give the factory tool's 1029 the main dialog's row, which comes
    // earlier and admits other levels.
    if (row.window == window && row.id == id) return &row;
  }
  return nullptr;
}

// For the main dialog's 1020, whose set is 32, level 1 gives the bit 2 and 32 & 2 = 0, refused;
// level 5 gives 32 and 32 & 32 = 32, allowed. Levels are not ranked: level 4 may not run the main
// dialog's 1029, which level 1 may, because 34 & 16 = 0.
bool MayRun(int32_t level, uint16_t window, uint16_t id) {
  // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so those levels
  // are turned away before the shift. Level 0, a refused log-in, goes with them.
  if (level <= 0 || level >= 32) return false;
  const CommandRow* row = FindCommand(window, id);
  // The null test has to come first, as a pair the table lacks has no level set to read.
  return row && (row->levels & (1u << level)) != 0;
}

}  // namespace brisko
