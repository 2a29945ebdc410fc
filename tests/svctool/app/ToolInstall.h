#pragma once
// BriskoTool installed into a test's sysroot as a program of its own (a copy, so that its folder is
// the sysroot's and the access codes and key file beside it are the test's), with access codes the
// test sets as the administrator does, through `BriskoTool --set-code LEVEL`. The parser's own
// tests make access files by hand, cheaply hashed.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/TestSysroot.h"

namespace svctest {

// An Argon2id string of the code at the library's least cost.
std::string CheapHash(std::string_view code);

// The text of an access file: "<level> <hash>" per code, in order.
std::string AccessFileText(const std::vector<std::pair<int, std::string>>& levelsAndCodes);

// Writes a file (mode 0600 unless given), replacing what is there, link or not.
void WriteFile(const std::filesystem::path& path, std::string_view text, std::filesystem::perms mode =
                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

struct ToolRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

class InstalledTool {
 public:
  // Installs the stage into `root` and puts a copy of the program there.
  explicit InstalledTool(m470test::TestSysroot& root);

  const std::filesystem::path& Folder() const { return m_Folder; }
  std::filesystem::path Program() const { return m_Folder / "BriskoTool"; }

  // One `--set-code` per level, in order, each code on the standard input; a failure throws. A
  // level's code replaces the one it had, so a level is given once.
  void SetAccessCodes(const std::vector<std::pair<int, std::string>>& levelsAndCodes);
  void SetKeyFile(std::string_view text);

  // Runs the program with `args`, `input` on its standard input (then its end). With `windowsOff`
  // it never shows a window (M470_UI=headless), also where the test's environment has a display;
  // without, it has the test's environment as it is.
  ToolRun Run(const std::vector<std::string>& args, std::string_view input = "", bool windowsOff = true) const;
  // Runs the program at a terminal of its own (standard input, output and error), typing each line
  // once the terminal shows the prompt before it; `output` is all the terminal showed. The run
  // ends with exit code -1 when a prompt does not come.
  ToolRun RunAtTerminal(const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& promptsAndLines) const;

 private:
  std::filesystem::path m_Folder;
};

}  // namespace svctest
