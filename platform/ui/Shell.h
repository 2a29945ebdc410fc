#pragma once
// The shell's "open" of a link target (ShellExecuteA), in the safe form: only web, mail and file
// links (schemes http, https, mailto, file) are opened, by the desktop's opener program
// /usr/bin/xdg-open started with the target as its one argument, never through a shell. Headless
// nothing is started. Every call writes the trace line
//   ShellExecute open [target] -> opened | refused | not shown | failed

#include <string_view>

#include "platform/ui/UiTypes.h"

namespace platform::ui {

// As ShellExecuteA answers: greater than 32 when the target was handed on (or, headless, would
// have been); SE_ERR_ACCESSDENIED for an operation or target refused; SE_ERR_NOASSOC when the
// opener program is missing.
enum : INT_PTR { SE_ERR_FNF = 2, SE_ERR_ACCESSDENIED = 5, SE_ERR_NOASSOC = 31, kShellExecuteDone = 42 };

INT_PTR ShellExecuteA(HWND owner, const char* operation, const char* file, const char* parameters,
                      const char* directory, int show);

// Whether a target names one of the schemes that may be opened (case ignored), with no control
// characters in it.
bool IsOpenableLink(std::string_view target);

}  // namespace platform::ui
