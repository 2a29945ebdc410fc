#pragma once
// The bash script that walks the README's blocks in one shell, in order, as a reader runs them in
// one terminal: what a block exports or starts in the background stays for the blocks after it.
// The blocks' output (and that of what they start) goes to logs/walk.log. Report lines go to
// descriptor 3, one per line, fields separated by '|':
//   begin|NAME          a block starts
//   skip|NAME|WHY       a block the README marks as not unattended
//   fail|NAME|WHAT      a command exited with a status the README does not announce, a quoted
//                       line never came, a window never appeared
//   done|NAME           a block ended
//   end                 every block ran

#include <string>

#include "tests/readme/ReadmeBlocks.h"

namespace readme {

// `printSeconds`: how long a quoted line may take to come; `windowSeconds`: a window to appear.
std::string WalkScript(const Readme& readme, int printSeconds, int windowSeconds);

// A text as one shell word in single quotes.
std::string ShellQuoted(std::string_view text);
// A quoted text of the README as an extended regular expression: "..." stands for any text.
std::string PrintedPattern(std::string_view text);

}  // namespace readme
