// BriskoTool, the service tool of the M-470: its windows when started without arguments where
// there is a window system, else its command line (svctool/app/CommandLine.h).

#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "platform/ui/Backend.h"
#include "svctool/app/CommandLine.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "svctool/ui/ToolStartup.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    if (args.empty() && !platform::ui::IsHeadless()) return brisko::RunToolWindows();
    return brisko::RunCommandLine(args, &brisko::RunMainButton);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "BriskoTool: %s\n", e.what());
    return brisko::kExitDeviceError;
  }
}
