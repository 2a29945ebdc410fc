// BriskoTool, the service tool of the M-470: for now its command line (svctool/app/CommandLine.h).

#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "svctool/app/CommandLine.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    return brisko::RunCommandLine(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "BriskoTool: %s\n", e.what());
    return brisko::kExitDeviceError;
  }
}
