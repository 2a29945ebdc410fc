#include "svctool/app/CommandLine.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <optional>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/Usage.h"
#include "platform/ui/MessageBox.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/CommandTable.h"
#include "svctool/app/HeadlessDialogs.h"
#include "svctool/app/SetAccessCode.h"
#include "svctool/app/UserLevel.h"
#include "svctool/checker/CheckTemplatePage.h"
#include "svctool/checker/CheckerWizard.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/common/ToolLog.h"
#include "svctool/data/ServiceData.h"
#include "svctool/factory/FactoryCommands.h"
#include "svctool/factory/FactorySteps.h"
#include "svctool/firmware/FirmLoadDialog.h"
#include "svctool/firmware/FirmwareLoad.h"
#include "svctool/scan/TestScanJob.h"
#include "svctool/scanner/TestCommands.h"
#include "svctool/ui/WaitDeviceArrival.h"

namespace brisko {

namespace {

struct CommandKey {
  uint16_t window = 0;
  uint16_t id = 0;
};

// One command of the command line: its words, the table's rows a user must be allowed (the
// dialog it stands for and the button in it), and what it does on the connected scanner.
struct LineCommand {
  std::array<std::string_view, 2> words;
  std::string_view help;
  std::array<CommandKey, 3> needs;  // id 0: unused
  void (*run)(CScannerBrisko& scanner, std::string& out);
};

void Append(std::string& out, const char* format, auto... values) {
  char line[256];
  const int n = std::snprintf(line, sizeof(line), format, values...);
  if (n > 0) out.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof(line) - 1));
}

// A text the device sent, as a terminal may show it: control and non-ASCII bytes become '?'.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return text;
}

// What the main dialog's device line shows: the product text, and unless the device runs its
// boot loader its serial number and total count.
void Info(CScannerBrisko& scanner, std::string& out) {
  out += "Device: " + Printable(scanner.GetConnectedDeviceName()) + "\n";
  out += "Product: " + Printable(scanner.GetProductText()) + "\n";
  out += "Revision: " + Printable(scanner.GetFirmwareRevision()) + "\n";
  out += scanner.IsBootMode() ? "Mode: boot loader\n" : "Mode: normal\n";
  uint32_t total = 0;
  if (!scanner.IsBootMode()) {
    total = scanner.GetTotalCount();
    const std::string serial = scanner.GetSerialNumber();
    if (!serial.empty()) out += "Serial: " + Printable(serial) + "\n";
  }
  Append(out, "Total: %" PRIu32 "\n", total);
}

CServiceData ReadCounters(CScannerBrisko& scanner) {
  return CServiceData(scanner.ReadServiceDataBank(wire::ServiceDataPage::kBankCounters));
}

void Counters(CScannerBrisko& scanner, std::string& out) {
  const CServiceData data = ReadCounters(scanner);
  using wire::ServiceField;
  Append(out, "Total Count: %" PRIu32 "\n", data.GetTotalCount());
  Append(out, "P01 Jam Count: %" PRIu32 "\n", data.Page().Get(ServiceField::JamCountP01));
  Append(out, "P02 Jam Count: %" PRIu32 "\n", data.Page().Get(ServiceField::JamCountP02));
  Append(out, "Roller Count: %" PRId64 "\n", data.GetRollerCount());
  Append(out, "Pad Count: %" PRId64 "\n", data.GetPadCount());
}

// Read, changed and written back: the other bytes of the bank stay as the device has them.
void ResetRoller(CScannerBrisko& scanner, std::string& out) {
  CServiceData data = ReadCounters(scanner);
  data.ResetRollerCount();
  scanner.WriteServiceDataBank(wire::ServiceDataPage::kBankCounters, data.Page().Bytes());
  Append(out, "Roller Count: %" PRId64 "\n", data.GetRollerCount());
}

void ResetPad(CScannerBrisko& scanner, std::string& out) {
  CServiceData data = ReadCounters(scanner);
  data.ResetPadCount();
  scanner.WriteServiceDataBank(wire::ServiceDataPage::kBankCounters, data.Page().Bytes());
  Append(out, "Pad Count: %" PRId64 "\n", data.GetPadCount());
}

// The firmware's modules as the device check lists them.
void Modules(CScannerBrisko& scanner, std::string& out) {
  for (uint32_t index = 0; index < CScanner::kModuleListMax; ++index) {
    std::string name;
    std::string version;
    if (scanner.GetModuleVersion(index, name, version) == 0) break;
    Append(out, "%-16s %s\n", Printable(name).c_str(), Printable(version).c_str());
  }
}

void Serial(CScannerBrisko& scanner, std::string& out) {
  out += "Serial Number: " + Printable(scanner.GetSerialNumber()) + "\n";
}

// A sensor adjustment or check on the scanner's current setting, as the test-image settings dialog
// runs it; the status texts it reported come first, also when it failed. A setting the captures
// cannot be made with ends as a device error does, with its text.
template <class Step>
void RunSensorStep(CScannerBrisko& scanner, std::string& out, Step step) {
  const auto reported = [&] {
    while (const std::unique_ptr<CMessage> message = scanner.GetNextImageMessage()) {
      if (message->GetType() == kMsgString) out += static_cast<const CMessageString&>(*message).GetText() + "\n";
    }
  };
  try {
    std::invoke(step, static_cast<CScanner&>(scanner));
  } catch (const CCmdError&) {
    reported();
    throw;
  } catch (const std::exception& e) {
    reported();
    throw CCmdError(std::string(e.what()));
  }
  reported();
}

void AdjustedLeds(CScannerBrisko& scanner, std::string& out) {
  for (const auto& [side, r] : {std::pair{"Front", scanner.led[kLedAdjusted].front}, {"Back", scanner.led[kLedAdjusted].back}}) {
    Append(out, "LED %s: red %u green %u blue %u, opposite red %u green %u blue %u\n", side, r.Red, r.Green, r.Blue,
           r.OppositeRed, r.OppositeGreen, r.OppositeBlue);
  }
}

void AdjustedFrontEnd(CScannerBrisko& scanner, std::string& out) {
  for (const auto& [name, g] : {std::pair{"Gain", scanner.gain[kGroupAdjusted]}, {"Offset", scanner.offset[kGroupAdjusted]}}) {
    Append(out, "%s: front or FB red %u, back or FB blue/gray even %u, FB green/gray odd %u\n", name, g.FrontAndFBRed,
           g.BackAndFBBlueGrayEven, g.FBGreenGrayOdd);
  }
}

void AdjustSensor(CScannerBrisko& scanner, std::string& out) {
  RunSensorStep(scanner, out, &CScanner::SensorAdjustment);
  AdjustedLeds(scanner, out);
  AdjustedFrontEnd(scanner, out);
  out += "Sensor adjustment completed.\n";
}

void AdjustLeds(CScannerBrisko& scanner, std::string& out) {
  RunSensorStep(scanner, out, &CScanner::LEDAdjustment);
  AdjustedLeds(scanner, out);
}

void AdjustAnapro(CScannerBrisko& scanner, std::string& out) {
  RunSensorStep(scanner, out, &CScanner::AnaproAdjustment);
  AdjustedFrontEnd(scanner, out);
}

void AdjustBits(CScannerBrisko& scanner, std::string& out) {
  RunSensorStep(scanner, out, &CScanner::BitAdjustment);
  out += "Black and white levels within their windows.\n";
}

void SensorCheck(CScannerBrisko& scanner, std::string& out) {
  RunSensorStep(scanner, out, &CScanner::SensorConnectCheck);
  out += "Both image sensors are connected.\n";
}

void AdjustLamp(CScannerBrisko& scanner, std::string& out) {
  int result = 0;
  RunSensorStep(scanner, out, [&](CScanner& s) { result = s.AdjustLampAnapro(); });
  if (result == 0) throw CCmdError(std::string("The lamp adjustment did not complete."));
  const tagLIGHTRECORD record = scanner.GetLightRecord();
  for (const auto& [side, r] : {std::pair{"Front", record.front}, {"Back", record.back}}) {
    Append(out, "LED %s: red %u green %u blue %u\n", side, r.Red, r.Green, r.Blue);
  }
  Append(out, "Gain: front %u, back %u\n", record.gain.FrontAndFBRed, record.gain.BackAndFBBlueGrayEven);
  Append(out, "Offset: front %u, back %u\n", record.offset.FrontAndFBRed, record.offset.BackAndFBBlueGrayEven);
}

MainButtonRunner g_MainButtons = nullptr;

constexpr uint16_t kAllAdjustmentButton = 1029;

// "&All Adjustment" as its button runs it: the waiting and progress dialogs' texts and message
// boxes are printed as they come; the first step that fails ends it.
void AdjustAll(CScannerBrisko&, std::string& out) {
  if (g_MainButtons == nullptr) throw CCmdError(std::string("All Adjustment is not available in this program."));
  std::fflush(stdout);
  const int done = RunDialogsHeadless(
      [] { return g_MainButtons(CurrentUserLevel(), kAllAdjustmentButton) ? 1 : 0; }, stdout);
  if (done == 0) throw CCmdError(std::string("All Adjustment stopped at a step that failed."));
  out += "All Adjustment completed.\n";
}

// The flash checksums as the test dialog's "CheckSum!" reads them: label, range, the device's sum.
void Checksums(CScannerBrisko& scanner, std::string& out) {
  for (const FlashChecksumRange& range : kFlashChecksumRanges) {
    const uint32_t sum = scanner.GetFlashChecksum(range.start, range.length);
    Append(out, "%-12.*s %08" PRIX32 "-%08" PRIX32 " %08" PRIx32 "\n", static_cast<int>(range.label.size()),
           range.label.data(), range.start, range.start + (range.length - 1), sum);
  }
}

constexpr CommandKey kMain{kApplication, kRunMainDialog};
constexpr CommandKey kCounterButton{kMainDialog, 1138};
constexpr CommandKey kCheckDeviceButton{kMainDialog, 1031};
constexpr CommandKey kTestScanButton{kMainDialog, 1127};
constexpr CommandKey kTestButton{kMainDialog, 1020};

constexpr LineCommand kLineCommands[] = {
    {{"info", ""}, "the device line: product, revision, serial number and total count", {{{kApplication, kDeviceLine}}},
     Info},
    {{"counters", ""}, "the counters of the service data", {kMain, kCounterButton}, Counters},
    {{"reset", "roller"}, "the roller count restarts from 0", {kMain, kCounterButton, {kCountersDialog, 10}},
     ResetRoller},
    {{"reset", "pad"}, "the pad count restarts from 0", {kMain, kCounterButton, {kCountersDialog, 1165}}, ResetPad},
    {{"modules", ""}, "the firmware's modules and their versions", {kMain, kCheckDeviceButton}, Modules},
    {{"serial", ""}, "the serial number kept in the service data", {kMain, kCheckDeviceButton}, Serial},
    {{"adjust", "sensor"}, "the whole sensor adjustment: LEDs, offsets and gains, level check",
     {kMain, kTestScanButton, {kDalvoSettingDialog, 1019}}, AdjustSensor},
    {{"adjust", "led"}, "every LED's power to its share of the saturation level",
     {kMain, kTestScanButton, {kDalvoSettingDialog, 1030}}, AdjustLeds},
    {{"adjust", "anapro"}, "the front end's offsets and gains", {kMain, kTestScanButton, {kDalvoSettingDialog, 1029}},
     AdjustAnapro},
    {{"adjust", "bit"}, "the black and white level check and the white gain table",
     {kMain, kTestScanButton, {kDalvoSettingDialog, 1023}}, AdjustBits},
    {{"sensor-check", ""}, "each image sensor's connection, the back first",
     {kMain, kTestScanButton, {kDalvoSettingDialog, 1024}}, SensorCheck},
    {{"adjust", "lamp"}, "LEDs, offsets and gains from the reference powers", {kMain, kTestButton}, AdjustLamp},
    {{"adjust", "all"},
     "the registration sensor, the automatic registration on a sheet and the light adjustment by the white "
     "plate, then the device restarts",
     {kMain, {kMainDialog, kAllAdjustmentButton}}, AdjustAll},
    {{"checksum", ""}, "the flash checksums of the boot loader, the firmware and the two areas above them",
     {kMain, kTestButton, {kTestDialog, 1329}}, Checksums},
};

// Scanning needs the firmware: the boot loader answers none of a scan's commands, so a device
// running it is refused before anything is sent.
void RequireFirmware(const CScanner& scanner) {
  if (!scanner.IsBootMode()) return;
  throw CCmdError("The scanner runs its boot loader (revision " + Printable(scanner.GetFirmwareRevision()) +
                  "), not its firmware: it cannot scan until its firmware runs again (-c firmware FILE.mot loads "
                  "it).");
}

// The test scan's jobs, as "&Test Scan " runs them; a message the technician would answer is
// printed and taken as answered.
constexpr std::string_view kTestScanWords = "test-scan";
constexpr std::string_view kTestScanHelp =
    "--mode N --output DIR [--side duplex|simplex] [--color color|gray] [--resolution 100|200|300|600]: "
    "reference readings (modes 11, 22, 33, 44) and a test page (all modes but 22) written into DIR";
constexpr CommandKey kTestScanNeeds[] = {kMain, kTestScanButton};
// The test page's file in the output folder.
constexpr const char* kTestScanBitmap = "testscan.bmp";
constexpr std::string_view kCaptureWords = "capture";
constexpr std::string_view kCaptureHelp = "FILE.tif: the raw adjustment image, its TIFF written as FILE.tif";

void PrintFactoryCommands();

std::string Words(const LineCommand& command) {
  std::string text(command.words[0]);
  if (!command.words[1].empty()) text.append(" ").append(command.words[1]);
  return text;
}

void PrintUsage(FILE* to) {
  std::fputs(
      "usage: BriskoTool                    the tool's windows (where there is a window system)\n"
      "       BriskoTool -c NAME [ARG...]   run one service command\n"
      "       BriskoTool --commands         list the commands\n"
      "       BriskoTool --set-code LEVEL   set the access code of LEVEL (service, checker, factory or\n"
      "                                     administrator), typed twice at a terminal, else one line of\n"
      "                                     standard input; no log-in, exit code 9 when it is not set\n"
      "The access code comes from BriskoTool.KEY beside the program, the profile's \"Key\", or one\n"
      "line of standard input.\n"
      "Exit codes: 0 done, 1 device error, 2 usage, 3 access code refused, 4 no device,\n"
      "5 not allowed at this access level, 6 not confirmed (nothing sent), 7 a check failed,\n"
      "8 no window can be shown (started without a command; the cause is said), 9 --set-code did\n"
      "not set the code, 10 the firmware file refused (nothing sent), 11 the scanner came back in\n"
      "its boot loader after a reset.\n",
      to);
}

// `firmware FILE.mot [--yes]`: the file is checked whole before the device is touched, the
// download is confirmed (or --yes given), then the device is restarted into its boot loader and
// written. With the firmware dialog's Auto Reset set, the device is then restarted into the new
// firmware as the dialog does it; otherwise its boot loader runs until it is switched off and on.
constexpr LineCommand kFirmwareCommand = {
    {"firmware", ""}, "FILE.mot [--yes]: check an S-record file, confirm, write it into the flash", {kMain, {kMainDialog, 1025}},
    nullptr};

// `check`: the checker's inspection without windows. The operator follows the status lines and
// answers whether the feed motor moves on the terminal; each result line and the verdict are
// printed at the end. With `--sensors SECONDS` the keys and sensors come first, operated on the
// scanner by the person at it: each of their two phases fails after that many seconds without
// its inputs.
constexpr std::string_view kCheckWords = "check";
constexpr std::string_view kCheckHelp =
    "[--sensors SECONDS]: the inspection without pictures: the keys and sensors operated on the scanner "
    "(with --sensors, each phase within SECONDS), the feed motor (answer whether it moves), the CMOS LED "
    "response, the firmware versions against BriskoTool.INI, the verdict";
constexpr uint32_t kCheckSensorSecondsMax = 3600;
constexpr CommandKey kCheckNeeds[] = {{kApplication, kRunCheckerWizard}};

bool Allowed(int32_t level, std::span<const CommandKey> needs);

// One line of --commands: the words, what the command does, and the access levels that may run it.
void PrintCommand(std::string_view words, std::string_view help, std::span<const CommandKey> needs) {
  std::string levels;
  for (const int32_t level : {kLevelService, kLevelChecker, kLevelFactory, kLevelAdministrator}) {
    if (!Allowed(level, needs)) continue;
    levels += levels.empty() ? " [levels: " : ", ";
    levels += LevelName(level);
  }
  levels += levels.empty() ? " [levels: none]" : "]";
  std::printf("%-16s %.*s%s\n", std::string(words).c_str(), static_cast<int>(help.size()), help.data(),
              levels.c_str());
}

void PrintCommands() {
  for (const LineCommand& command : kLineCommands) PrintCommand(Words(command), command.help, command.needs);
  const LineCommand& firmware = kFirmwareCommand;
  PrintCommand(Words(firmware), firmware.help, firmware.needs);
  PrintCommand(kTestScanWords, kTestScanHelp, kTestScanNeeds);
  PrintCommand(kCaptureWords, kCaptureHelp, kTestScanNeeds);
  PrintFactoryCommands();
  PrintCommand(kCheckWords, kCheckHelp, kCheckNeeds);
}

const LineCommand* FindLineCommand(std::span<const std::string_view> words) {
  for (const LineCommand& command : kLineCommands) {
    const size_t count = command.words[1].empty() ? 1 : 2;
    if (words.size() == count && words[0] == command.words[0] && (count == 1 || words[1] == command.words[1])) {
      return &command;
    }
  }
  return nullptr;
}

bool Allowed(int32_t level, std::span<const CommandKey> needs) {
  for (const CommandKey& key : needs) {
    if (key.id != 0 && !MayRun(level, key.window, key.id)) return false;
  }
  return true;
}

// Connects; a device another program holds is waited for, and the terminal is told so at once.
// False, with the reason on standard error, when no device could be had.
bool ConnectOrSay(CBriskoToolApp& app) {
  app.GetScanner().SetBusyNotice([] {
    std::fprintf(stderr, "BriskoTool: the scanner is in use by another program; waiting for it (at most %u s).\n",
                 CSTIIF::kLockTimeoutMs / 1000);
  });
  if (app.ConnectDevice()) return true;
  if (app.GetScanner().GaveUpBusy()) {
    std::fprintf(stderr, "BriskoTool: the scanner stayed in use by another program for %u s; nothing reached it.\n",
                 CSTIIF::kLockTimeoutMs / 1000);
  } else {
    std::fprintf(stderr, "BriskoTool: No Devices Found.\n");
  }
  return false;
}

// Logs in and checks the user's level against the command's rows: an exit code when the command
// may not run.
std::optional<int> Admit(CBriskoToolApp& app, const std::string& words, std::span<const CommandKey> needs) {
  std::string problem;
  const int32_t level = app.LogIn(STDIN_FILENO, problem);
  if (level == kLevelNone) {
    std::fprintf(stderr, "BriskoTool: %s\n", problem.empty() ? "the access code was refused" : problem.c_str());
    return kExitRefused;
  }
  if (!Allowed(level, needs)) {
    WriteToolLog("The %s level may not run \"%s\".\n", std::string(LevelName(level)).c_str(), words.c_str());
    std::fprintf(stderr, "BriskoTool: %s is not allowed at the %s level\n", words.c_str(),
                 std::string(LevelName(level)).c_str());
    return kExitNotAllowed;
  }
  return std::nullopt;
}

// After the log-in, the level check and the connection: `body` on the reserved scanner.
int RunChecked(const std::string& words, std::span<const CommandKey> needs,
               const std::function<void(CScannerBrisko&, std::string&)>& body) {
  CBriskoToolApp app;
  app.OpenToolLog();
  if (const std::optional<int> refused = Admit(app, words, needs)) return *refused;
  std::string out;
  int code = kExitDone;
  bool ranFirmware = false;
  std::string said;
  try {
    if (!ConnectOrSay(app)) return kExitNoDevice;
    app.Reserve();
    ranFirmware = !app.GetScanner().IsBootMode();
    body(app.GetScanner(), out);
  } catch (const CCmdError& error) {
    said = error.GetErrorText();
    std::fprintf(stderr, "BriskoTool: %s\n", said.c_str());
    code = kExitDeviceError;
  }
  // A command that reset the device is done only when the device runs its firmware again.
  if (ranFirmware && app.GetScanner().IsBootMode()) {
    const std::string boot = brisko::BootLoaderAfterResetText(app.GetScanner());
    if (boot != said) std::fprintf(stderr, "BriskoTool: %s\n", boot.c_str());
    code = kExitBootLoader;
  }
  app.Finish();
  std::fputs(out.c_str(), stdout);
  return code;
}

int Run(const LineCommand& command) {
  return RunChecked(Words(command), command.needs,
                    [&command](CScannerBrisko& scanner, std::string& out) { command.run(scanner, out); });
}

// Reads one answer line; yes only for "y" or "yes" (any case).
bool Confirmed() {
  std::string line;
  char c = 0;
  while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    if (line.size() < 16) line.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line == "y" || line == "yes";
}

int RunFirmware(std::span<const std::string_view> args) {
  std::string_view file;
  bool yes = false;
  bool usage = args.empty() || args.size() > 2;
  for (const std::string_view arg : args) {
    if (arg == "--yes" && !yes) {
      yes = true;
    } else if (file.empty() && !arg.empty() && arg[0] != '-') {
      file = arg;
    } else {
      usage = true;
    }
  }
  if (usage || file.empty()) {
    std::fprintf(stderr, "usage: BriskoTool -c firmware FILE.mot [--yes]\n");
    return kExitUsage;
  }
  CBriskoToolApp app;
  app.OpenToolLog();
  if (const std::optional<int> refused = Admit(app, Words(kFirmwareCommand), kFirmwareCommand.needs)) return *refused;
  // The whole file is checked against both flash memories before anything reaches the device.
  CFirmLoadJob job;
  try {
    const CSolRFlash main;
    const CBriskoSubFlash sub;
    job.Prepare(std::string(file), &main, &sub);
  } catch (const CCmdError& error) {
    std::fprintf(stderr, "BriskoTool: %s\n", error.GetErrorText().c_str());
    return kExitBadFile;
  }
  std::printf("File: %s\nSize: %" PRIu64 " bytes\nBlocks (%zu, %" PRIu64 " bytes):\n%s", std::string(file).c_str(),
              job.FileBytes(), job.Blocks().size(), job.JobBytes(), job.DescribeTargets().c_str());
  if (!yes) {
    std::printf("Write this firmware into the scanner? [y/N] ");
    std::fflush(stdout);
    if (!Confirmed()) {
      std::printf("\nNothing was sent to the scanner.\n");
      return kExitCancelled;
    }
  }
  std::fflush(stdout);
  int code = kExitDone;
  bool writing = false;
  bool resetting = false;
  try {
    if (!ConnectOrSay(app)) return kExitNoDevice;
    app.Reserve();
    WriteToolLog("Firmware download of %s.\n", std::string(file).c_str());
    job.EnterBootLoader(app.GetScanner());
    writing = true;
    job.Download(app.GetScanner(), nullptr);
    writing = false;
    std::printf("Write data completed.\nCompare data completed.\n");
    std::fflush(stdout);
    COxaArchiveLong autoReset;
    GetProfileArchiveLong(autoReset, CFirmLoadDialog::kCaption, "AutoReset", 0);
    if (autoReset.Value() != 0) {
      CScannerBrisko& scanner = app.GetScanner();
      resetting = true;
      RunDialogsHeadless(
          [&scanner] {
            WaitDeviceReset(nullptr, scanner);
            return 0;
          },
          stdout);
      std::printf("Revision: %s\n", Printable(scanner.GetFirmwareRevision()).c_str());
    } else {
      std::printf("The scanner runs its boot loader until it is switched off and on.\n");
    }
  } catch (const CCmdError& error) {
    std::fprintf(stderr, "BriskoTool: %s\n", error.GetErrorText().c_str());
    if (resetting && app.GetScanner().IsBootMode()) {
      app.Finish();
      return kExitBootLoader;
    }
    if (writing) {
      std::fprintf(stderr, "BriskoTool: the firmware was not written whole; the scanner's boot loader takes the "
                           "same download again.\n");
    }
    code = kExitDeviceError;
  }
  app.Finish();
  return code;
}

// A whole number from `text` among `allowed`.
std::optional<int32_t> Choice(std::string_view text, std::initializer_list<int32_t> allowed) {
  const std::string value(text);
  char* end = nullptr;
  const long number = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0') return std::nullopt;
  for (const int32_t a : allowed) {
    if (number == a) return a;
  }
  return std::nullopt;
}

int RunTestScan(std::span<const std::string_view> options) {
  TestScanJob job;
  // As the test image settings start: both sides, colour, the scanning dialog's 100 dpi.
  bool good = options.size() % 2 == 0;
  bool haveMode = false;
  for (size_t i = 0; good && i + 1 < options.size(); i += 2) {
    const std::string_view name = options[i];
    const std::string_view value = options[i + 1];
    if (name == "--mode") {
      const auto mode = Choice(value, {kTestScanOnly, kWhiteBlackThenScan, kShadingSheetFiles,
                                       kShadingSheetThenScan, kFixedValuesThenScan});
      haveMode = mode.has_value();
      job.mode = mode.value_or(kTestScanOnly);
    } else if (name == "--output") {
      job.folder = std::string(value);
    } else if (name == "--side" && (value == "duplex" || value == "simplex")) {
      job.simplex = value == "simplex" ? 1 : 0;
    } else if (name == "--color" && (value == "color" || value == "gray")) {
      job.gray = value == "gray" ? 1 : 0;
    } else if (name == "--resolution" && Choice(value, {100, 200, 300, 600})) {
      job.resolution = *Choice(value, {100, 200, 300, 600});
    } else {
      good = false;
    }
  }
  if (!good || !haveMode || job.folder.empty()) {
    std::fprintf(stderr,
                 "BriskoTool: usage: BriskoTool -c test-scan --mode 0|11|22|33|44 --output DIR "
                 "[--side duplex|simplex] [--color color|gray] [--resolution 100|200|300|600]\n");
    return kExitUsage;
  }
  job.bitmap = job.folder / kTestScanBitmap;
  std::string problem;
  if (!CheckTestScanJob(job, problem)) {
    std::fprintf(stderr, "BriskoTool: %s\n", problem.c_str());
    return kExitUsage;
  }
  return RunChecked(std::string(kTestScanWords), kTestScanNeeds, [&job](CScannerBrisko& scanner, std::string& out) {
    RequireFirmware(scanner);
    job.message = [&out](const std::string& text, const std::string&) { out += text + "\n"; };
    job.note = [&out](const std::string& text) { out += text + "\n"; };
    for (const std::filesystem::path& file : RunTestScanJob(scanner, job)) out += "Wrote: " + file.string() + "\n";
  });
}

// The raw adjustment image: its TIFF where the user names it, the other files in the private
// temporary folder. The file is named in an existing folder, neither reached through a link.

int RunCapture(std::span<const std::string_view> options) {
  if (options.size() != 1 || options[0].empty()) {
    std::fprintf(stderr, "BriskoTool: usage: BriskoTool -c capture FILE.tif\n");
    return kExitUsage;
  }
  const std::filesystem::path file{std::string(options[0])};
  if (!IsPlainFileInFolder(file)) {
    std::fprintf(stderr, "BriskoTool: the file must be named in an existing folder, neither a link: %s\n",
                 file.string().c_str());
    return kExitUsage;
  }
  return RunChecked(std::string(kCaptureWords), kTestScanNeeds, [&file](CScannerBrisko& scanner, std::string& out) {
    RequireFirmware(scanner);
    // The bitmaps beside the capture are for the window that shows them; a command leaves only
    // the file it was asked for.
    struct Cleanup {
      ~Cleanup() { CScanner::RemoveCaptureTemporaries(); }
    } cleanup;
    scanner.CaptureAdjustImage(file);
    out += "Wrote: " + file.string() + "\n";
  });
}

// The factory tool's steps: `factory-step N` (1-4; step 3 takes the new serial number) and
// `speed` (step 4), each needing the factory tool and its button. The step's dialogs run headless.
constexpr std::string_view kFactoryStepWords = "factory-step";
constexpr std::string_view kFactoryStepHelp =
    "N [SERIAL]: the factory tool's step N (1 All Adjustment, 2 Motor, 3 SERIAL set and the reset waited for, "
    "4 the speed: pages counted and pages per minute)";
constexpr std::string_view kSpeedWords = "speed";
constexpr std::string_view kSpeedHelp = "the factory tool's step 4: the speed batch's page count and pages per minute";
constexpr uint16_t kFactoryStepButtons[] = {1029, 1311, 1317, 1319};

int RunFactoryStep(std::string_view words, int step, const std::string& serial) {
  const CommandKey needs[] = {{kApplication, kRunFactoryTool}, {kFactoryDialog, kFactoryStepButtons[step - 1]}};
  bool withinSpec = true;
  const int code =
      RunChecked(std::string(words), needs, [step, &serial, &withinSpec](CScannerBrisko& scanner, std::string& out) {
        if (step != 2) RequireFirmware(scanner);
        RunDialogsHeadless(
            [&] {
              withinSpec = RunFactoryStepLine(scanner, step, serial, out);
              return 0;
            },
            stdout);
      });
  if (code != kExitDone || withinSpec) return code;
  std::fprintf(stderr, "BriskoTool: the speed is out of spec (%.1f to %.1f pages a minute).\n", kSpeedLowest,
               kSpeedHighest);
  return kExitCheckFailed;
}

int RunFactoryStepCommand(std::span<const std::string_view> args) {
  const std::optional<int32_t> step = args.empty() ? std::nullopt : Choice(args[0], {1, 2, 3, 4});
  const bool serialGiven = args.size() == 2;
  if (!step || args.size() > 2 || serialGiven != (*step == 3)) {
    std::fprintf(stderr, "BriskoTool: usage: BriskoTool -c factory-step 1|2|4, BriskoTool -c factory-step 3 SERIAL\n");
    return kExitUsage;
  }
  return RunFactoryStep(kFactoryStepWords, *step, serialGiven ? std::string(args[1]) : std::string());
}

void PrintFactoryCommands() {
  // Every step needs the factory tool; the steps' buttons are all the factory level's.
  const CommandKey needs[] = {{kApplication, kRunFactoryTool}, {kFactoryDialog, kFactoryStepButtons[0]}};
  PrintCommand(kFactoryStepWords, kFactoryStepHelp, needs);
  const CommandKey speed[] = {{kApplication, kRunFactoryTool}, {kFactoryDialog, kFactoryStepButtons[3]}};
  PrintCommand(kSpeedWords, kSpeedHelp, speed);
}

// Each line of a text (CR LF or LF ended) printable, at once (an operator follows them).
void PrintLines(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += Printable(line) + "\n";
    start = end + 1;
  }
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

int RunCheck(std::span<const std::string_view> options) {
  uint32_t sensorSeconds = 0;
  bool good = options.empty();
  if (options.size() == 2 && options[0] == "--sensors") {
    const std::string value(options[1]);
    char* end = nullptr;
    const unsigned long seconds = std::strtoul(value.c_str(), &end, 10);
    good = !value.empty() && std::isdigit(static_cast<unsigned char>(value[0])) && *end == '\0' && seconds >= 1 &&
           seconds <= kCheckSensorSecondsMax;
    sensorSeconds = good ? static_cast<uint32_t>(seconds) : 0;
  }
  if (!good) {
    std::fprintf(stderr, "BriskoTool: usage: BriskoTool -c check [--sensors SECONDS] (1 to %u)\n",
                 kCheckSensorSecondsMax);
    return kExitUsage;
  }
  bool passed = false;
  const int code = RunChecked(
      std::string(kCheckWords), kCheckNeeds, [&passed, sensorSeconds](CScannerBrisko& scanner, std::string& out) {
        RequireFirmware(scanner);
        passed = RunChecksHeadless(
            scanner, CheckerSettingsFile(), PrintLines,
            [](const std::string& question) {
              std::printf("%s [y/N] ", question.c_str());
              std::fflush(stdout);
              const bool yes = Confirmed();
              std::printf("\n");
              return yes ? platform::ui::IDYES : platform::ui::IDNO;
            },
            sensorSeconds * 1000);
        out += passed ? "Verdict: OK\n" : "Verdict: NG\n";
      });
  return code == kExitDone && !passed ? kExitCheckFailed : code;
}

}  // namespace

int RunCommandLine(std::span<const std::string_view> args, MainButtonRunner mainButtons) {
  g_MainButtons = mainButtons;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    PrintUsage(stdout);
    return kExitDone;
  }
  if (args.size() == 1 && args[0] == "--commands") {
    PrintCommands();
    return kExitDone;
  }
  if (!args.empty() && args[0] == "--set-code") return RunSetAccessCode(args.subspan(1), STDIN_FILENO);
  if (args.size() >= 2 && args[0] == "-c" && args[1] == "firmware") return RunFirmware(args.subspan(2));
  if (args.size() >= 2 && args[0] == "-c" && args[1] == kTestScanWords) return RunTestScan(args.subspan(2));
  if (args.size() >= 2 && args[0] == "-c" && args[1] == kCaptureWords) return RunCapture(args.subspan(2));
  if (args.size() >= 2 && args[0] == "-c" && args[1] == kFactoryStepWords) return RunFactoryStepCommand(args.subspan(2));
  if (args.size() == 2 && args[0] == "-c" && args[1] == kSpeedWords) return RunFactoryStep(kSpeedWords, 4, {});
  if (args.size() >= 2 && args[0] == "-c" && args[1] == kCheckWords) return RunCheck(args.subspan(2));
  if (args.size() >= 2 && args[0] == "-c") {
    if (const LineCommand* command = FindLineCommand(args.subspan(1))) return Run(*command);
    std::string given;
    for (const std::string_view word : args.subspan(1)) given.append(" ").append(word);
    std::fprintf(stderr, "BriskoTool: no such command:%s (BriskoTool --commands lists them)\n", given.c_str());
    return kExitUsage;
  }
  if (args.empty()) return platform::process::BadUsage("BriskoTool", "give a command (-c NAME; --commands lists them)");
  if (args[0] == "-c") return platform::process::BadUsage("BriskoTool", "-c needs a command's name");
  return platform::process::BadUsage("BriskoTool", "unknown argument " + std::string(args[0]));
}

}  // namespace brisko
