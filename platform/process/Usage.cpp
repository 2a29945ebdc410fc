/*
 * Writes a program's help text or a one-line complaint about its arguments, and hands back the
 * matching exit code.
 */
#include "platform/process/Usage.h"

#include <cstdio>
#include <string>

namespace platform::process {

int PrintHelp(std::string_view usage) {
  std::fwrite(usage.data(), 1, usage.size(), stdout);
  if (!usage.empty() && usage.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
  return 0;
}

int BadUsage(std::string_view program, std::string_view problem) {
  std::string line(program);
  line.append(": ").append(problem);
  // A problem that quotes an argument must stay one line.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // Appended after the loop, which would otherwise turn this closing line break into a blank.
  line.append(" (").append(program).append(" --help shows the usage)\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
  return kExitBadUsage;
}

}  // namespace platform::process
