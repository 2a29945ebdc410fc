#pragma once
// BriskoTool with windows: the log-in (the password dialog after the key file and the profile),
// the device chooser, the level's dialog as the main window, and the exit steps.

#include <cstdint>

class CBriskoToolApp;

namespace brisko {

// The whole windowed run; the program's exit code (CommandLine.h's codes).
int RunToolWindows();

// The main dialog of the service and administrator levels, modal; its result.
intptr_t RunMainDialog(CBriskoToolApp& app);

}  // namespace brisko
