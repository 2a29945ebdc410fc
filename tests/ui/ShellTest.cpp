// The shell's open of a link: only web, mail and file links, handed on as one argument; headless
// nothing starts, and every call leaves its trace line.

#include "platform/ui/Shell.h"

#include "tests/ui/DialogTestSupport.h"

namespace shelltest {
namespace {

using namespace platform::ui;

// Checks which targets may be opened as links and what the open call then answers and traces.
// IsOpenableLink decides on the text alone; ShellExecuteA returns a value above 32 when it accepts
// a target and SE_ERR_ACCESSDENIED when it refuses one.
class ShellTest : public dlgtest::DialogTest {};

TEST_F(ShellTest, OnlyWebMailAndFileLinksAreOpened) {
  struct Case {
    const char* target;
    bool openable;
  };
  // The scheme is matched without regard to case and must have something after it, so "https:"
  // alone fails. It must also stand at the very start, so a leading dash fails even with a link
  // behind it, and a line break inside refuses the whole target.
  const Case cases[] = {
      {.target = "https://tarvo.example/support", .openable = true},
      {.target = "HTTP://tarvo.example", .openable = true},
      {.target = "mailto:service@tarvo.example", .openable = true},
      {.target = "file:///usr/share/doc/m470/index.html", .openable = true},
      {.target = "https:", .openable = false},
      {.target = "javascript:alert(1)", .openable = false},
      {.target = "/usr/bin/xterm", .openable = false},
      {.target = "-e https://x", .openable = false},
      {.target = "https://x\n--flag", .openable = false},
      {.target = "", .openable = false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableLink(c.target), c.openable) << c.target;
}

TEST_F(ShellTest, HeadlessALinkIsHandedOnWithoutStartingAnythingAndOtherVerbsAreRefused) {
  EXPECT_GT(ShellExecuteA(nullptr, "open", "https://tarvo.example", nullptr, nullptr, SW_SHOWNORMAL), 32);
  // The target is one that "open" accepts, so the refusal comes from the verb.
  EXPECT_EQ(ShellExecuteA(nullptr, "print", "https://tarvo.example", nullptr, nullptr, SW_SHOWNORMAL),
            SE_ERR_ACCESSDENIED);
  EXPECT_EQ(ShellExecuteA(nullptr, "open", "ftp://tarvo.example", nullptr, nullptr, SW_SHOWNORMAL), SE_ERR_ACCESSDENIED);
  EXPECT_TRUE(Traced("ShellExecute open [https://tarvo.example] -> not shown"));
  EXPECT_TRUE(Traced("ShellExecute open [ftp://tarvo.example] -> refused"));
}

}  // namespace
}  // namespace shelltest
