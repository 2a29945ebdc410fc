#pragma once
// BriskoTool's command line: `BriskoTool -c NAME [ARG...]` logs in, connects, runs one command and
// ends; `BriskoTool --commands` lists the commands; `BriskoTool --set-code LEVEL` sets a level's
// access code (svctool/app/SetAccessCode.h). Access codes are never taken from here.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brisko {

enum ExitCode : int {
  kExitDone = 0,
  kExitDeviceError = 1,  // the device's error text is shown
  kExitUsage = 2,
  kExitRefused = 3,      // no access code accepted
  kExitNoDevice = 4,
  kExitNotAllowed = 5,   // the user's level may not run the command
  kExitCancelled = 6,    // the user did not confirm: nothing was sent
  kExitCheckFailed = 7,  // the inspection ran and a check failed
  kExitNoWindows = 8,    // started for its windows where none can be shown (the cause is said)
  kExitNotSet = 9,       // --set-code: the code or the access file refused, nothing changed
  kExitBadFile = 10,     // the command's input file refused (the reason is said), nothing was sent
  kExitBootLoader = 11,  // after a reset the scanner came back in its boot loader: its firmware does not run
};

// A main dialog's button run without its window at a user's level; false when refused or failed.
// The windows' part of the program hands it in (the command line does not build windows itself).
using MainButtonRunner = bool (*)(int32_t level, uint16_t id);

// Runs the tool with the arguments after the program name; the exit code. Without `mainButtons`
// the commands that stand for a main dialog's button are refused.
int RunCommandLine(std::span<const std::string_view> args, MainButtonRunner mainButtons = nullptr);

}  // namespace brisko
