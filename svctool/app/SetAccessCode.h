#pragma once
// `BriskoTool --set-code LEVEL`: the administrator sets the access code of one level (service,
// checker, factory or administrator) in the access file beside the program. It needs no log-in:
// the right to write that file is the right to set codes, and the file and its folder are taken
// only as the log-in takes them (of this user or root, writable by nobody else, no link).
//
// The code is typed twice without echo at a terminal, else read as one line of the input; it must
// keep AccessCodeRule() and differ from every other level's code. Its compared form is hashed and
// the typed text wiped. The level's line is replaced (or added) and every other line kept, the
// file replaced whole: a new file beside it, flushed, renamed over it. A new file has mode 0600;
// an existing one keeps its owner and mode. Two runs at once take turns.

#include <span>
#include <string_view>

namespace brisko {

// Runs `--set-code` with the arguments after it, the code read from `input`; the exit code:
// kExitDone, kExitUsage, or kExitNotSet with the reason on standard error.
int RunSetAccessCode(std::span<const std::string_view> args, int input);

}  // namespace brisko
