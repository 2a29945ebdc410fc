#include "svctool/app/CommandLine.h"

#include <unistd.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "svctool/app/AccessLevel.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/CommandTable.h"
#include "svctool/common/ToolLog.h"
#include "svctool/data/ServiceData.h"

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

constexpr CommandKey kMain{kApplication, kRunMainDialog};
constexpr CommandKey kCounterButton{kMainDialog, 1138};

constexpr LineCommand kLineCommands[] = {
    {{"info", ""}, "the device line: product, revision, serial number and total count", {{{kApplication, kDeviceLine}}},
     Info},
    {{"counters", ""}, "the counters of the service data", {kMain, kCounterButton}, Counters},
    {{"reset", "roller"}, "the roller count restarts from 0", {kMain, kCounterButton, {kCountersDialog, 10}},
     ResetRoller},
    {{"reset", "pad"}, "the pad count restarts from 0", {kMain, kCounterButton, {kCountersDialog, 1165}}, ResetPad},
};

std::string Words(const LineCommand& command) {
  std::string text(command.words[0]);
  if (!command.words[1].empty()) text.append(" ").append(command.words[1]);
  return text;
}

void PrintUsage(FILE* to) {
  std::fputs(
      "usage: BriskoTool -c NAME [ARG...]   run one service command\n"
      "       BriskoTool --commands         list the commands\n"
      "The access code comes from BriskoTool.KEY beside the program, the profile's \"Key\", or one\n"
      "line of standard input.\n"
      "Exit codes: 0 done, 1 device error, 2 usage, 3 access code refused, 4 no device,\n"
      "5 not allowed at this access level.\n",
      to);
}

void PrintCommands() {
  for (const LineCommand& command : kLineCommands) {
    std::printf("%-16s %.*s\n", Words(command).c_str(), static_cast<int>(command.help.size()), command.help.data());
  }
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

bool Allowed(int32_t level, const LineCommand& command) {
  for (const CommandKey& key : command.needs) {
    if (key.id != 0 && !MayRun(level, key.window, key.id)) return false;
  }
  return true;
}

int Run(const LineCommand& command) {
  CBriskoToolApp app;
  app.OpenToolLog();
  std::string problem;
  const int32_t level = app.LogIn(STDIN_FILENO, problem);
  if (level == kLevelNone) {
    std::fprintf(stderr, "BriskoTool: %s\n", problem.empty() ? "the access code was refused" : problem.c_str());
    return kExitRefused;
  }
  const std::string words = Words(command);
  if (!Allowed(level, command)) {
    WriteToolLog("The %s level may not run \"%s\".\n", std::string(LevelName(level)).c_str(), words.c_str());
    std::fprintf(stderr, "BriskoTool: %s is not allowed at the %s level\n", words.c_str(),
                 std::string(LevelName(level)).c_str());
    return kExitNotAllowed;
  }
  std::string out;
  int code = kExitDone;
  try {
    if (!app.ConnectDevice()) {
      std::fprintf(stderr, "BriskoTool: No Devices Found.\n");
      return kExitNoDevice;
    }
    app.Reserve();
    command.run(app.GetScanner(), out);
  } catch (const CCmdError& error) {
    std::fprintf(stderr, "BriskoTool: %s\n", error.GetErrorText().c_str());
    code = kExitDeviceError;
  }
  app.Finish();
  std::fputs(out.c_str(), stdout);
  return code;
}

}  // namespace

int RunCommandLine(std::span<const std::string_view> args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    PrintUsage(stdout);
    return kExitDone;
  }
  if (args.size() == 1 && args[0] == "--commands") {
    PrintCommands();
    return kExitDone;
  }
  if (args.size() >= 2 && args[0] == "-c") {
    if (const LineCommand* command = FindLineCommand(args.subspan(1))) return Run(*command);
    std::string given;
    for (const std::string_view word : args.subspan(1)) given.append(" ").append(word);
    std::fprintf(stderr, "BriskoTool: no such command:%s (BriskoTool --commands lists them)\n", given.c_str());
    return kExitUsage;
  }
  PrintUsage(stderr);
  return kExitUsage;
}

}  // namespace brisko
