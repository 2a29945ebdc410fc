#pragma once
// What every program says about its own command line: asked with --help, its usage on standard
// output and exit 0; given arguments it cannot take, one line on standard error that says what was
// wrong and exit 2, so a script sees the fault without the whole usage in its log.

#include <string_view>

namespace platform::process {

inline constexpr int kExitBadUsage = 2;

// Prints `usage` to standard output; returns 0.
int PrintHelp(std::string_view usage);
// Prints "PROGRAM: PROBLEM (PROGRAM --help shows the usage)" to standard error; returns 2.
int BadUsage(std::string_view program, std::string_view problem);

}  // namespace platform::process
