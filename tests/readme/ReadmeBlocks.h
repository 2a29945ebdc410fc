#pragma once
// The README's shell blocks as the README walk runs them: every fenced block whose language is
// "sh", in order, named after its section ("The service tool, block 2"). Blocks of any other
// language ("text": a synopsis, a list with placeholders) are not commands to run.
//
// What the walk needs besides the commands is written beside them, so a reader sees it too:
// - A command's comment that says "exits N" (or "exit status N") announces a non-zero exit;
//   "prints" followed by quoted texts names lines the command, or what it started, prints ("..."
//   inside a quote stands for any text).
// - HTML comments right before the block, one directive each:
//     <!-- walk skip "why" -->                 the block cannot run unattended; the walk says so
//     <!-- walk input "line" -->               a line on the block's standard input
//     <!-- walk window "Title" ACTION... -->    answers a window with exactly that title, in order,
//        where ACTION is  type "text"  or  key "xdotool keys"
// A directive the walk does not know is an error, so a mistyped one never passes silently.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace readme {

struct Command {
  std::string line;                  // as written, comment included
  int lineNumber = 0;                // in the README
  bool background = false;           // ends with '&'
  std::vector<int> announcedExits;   // non-zero exit statuses the comment announces
  std::vector<std::string> prints;   // texts the comment quotes after "prints"
};

struct WindowAction {
  enum class Kind { Type, Key } kind = Kind::Key;
  std::string text;
};

struct WindowAnswer {
  std::string title;
  std::vector<WindowAction> actions;
};

struct Block {
  std::string name;      // "<section>, block <n>"
  int lineNumber = 0;    // of the opening fence
  std::optional<std::string> skip;  // why it cannot run unattended
  std::vector<std::string> input;
  std::vector<WindowAnswer> windows;
  std::vector<Command> commands;
};

struct Readme {
  std::vector<Block> blocks;
  std::vector<std::string> errors;  // "line N: what is wrong"
};

Readme ParseReadme(std::string_view text);

// The texts a comment quotes after the word "prints"; the exit statuses it announces.
std::vector<std::string> PrintedTexts(std::string_view comment);
std::vector<int> AnnouncedExits(std::string_view comment);

// The comment of a shell line: from the first '#' that starts a word outside quotes; empty when none.
std::string_view ShellComment(std::string_view line);

}  // namespace readme
