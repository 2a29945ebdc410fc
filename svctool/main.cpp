// BriskoTool, the service tool of the M-470: its windows when started without arguments, else its
// command line (svctool/app/CommandLine.h). Started for its windows where none can be shown, it
// says why and ends with kExitNoWindows.

#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "platform/ui/Backend.h"
#include "svctool/app/CommandLine.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "svctool/ui/ToolStartup.h"

static_assert(brisko::kExitNoWindows == platform::ui::kExitNoWindows,
              "every program ends with the same code without windows");

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    if (args.empty()) {
      const platform::ui::HeadlessReason why = platform::ui::WhyHeadless();
      if (why.cause == platform::ui::HeadlessCause::None) return brisko::RunToolWindows();
      std::fprintf(stderr,
                   "BriskoTool: no window can be shown: %s; a command runs without one (-c NAME, --commands "
                   "lists them)\n",
                   why.text.c_str());
      return brisko::kExitNoWindows;
    }
    return brisko::RunCommandLine(args, &brisko::RunMainButton);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "BriskoTool: %s\n", e.what());
    return brisko::kExitDeviceError;
  }
}
