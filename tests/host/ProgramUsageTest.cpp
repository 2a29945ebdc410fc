// Every installed program answers --help with its usage and bad arguments with one line that says
// what was wrong, as a person at a shell or a script expects.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSysroot.h"

namespace {

struct Program {
  const char* name;
  const char* path;  // in the install tree
  // Compared from the first character and with case, so the capital in "Usage: isis-scan" matters.
  const char* usage;  // what its --help begins with
};

// The name is kept apart from the path because the error line has to begin with it, and because
// BriskoTool is not installed under bin.
const Program kPrograms[] = {
    {"isis-scan", "bin/isis-scan", "Usage: isis-scan"},
    {"m470-simulator", "bin/m470-simulator", "usage: m470-simulator"},
    {"m470-eventsvc", "bin/m470-eventsvc", "usage: m470-eventsvc"},
    {"m470-jobapp", "bin/m470-jobapp", "usage: m470-jobapp"},
    {"m470-logon", "bin/m470-logon", "usage: m470-logon"},
    {"m470-messenger", "bin/m470-messenger", "usage: m470-messenger"},
    {"m470-properties", "bin/m470-properties", "usage: m470-properties"},
    {"BriskoTool", "Program Files/Tarvo Electronics/BriskoTool/BriskoTool", "usage: BriskoTool"},
};

class ProgramUsage : public ::testing::Test {
 protected:
  void SetUp() override { m_Root.InstallStage(); }
  std::filesystem::path PathOf(const Program& program) const { return m_Root.Root() / program.path; }

  m470test::TestSysroot m_Root;
};

TEST_F(ProgramUsage, HelpPrintsTheUsageAndSucceeds) {
  for (const Program& program : kPrograms) {
    // All programs share the assertions below, so the trace is what tells which one failed.
    SCOPED_TRACE(program.name);
    const m470test::ProgramOutcome help = m470test::RunProgram(PathOf(program).string(), {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.errors;
    // With a start position of 0, rfind can match only at the very beginning: it gives 0 if the
    // output starts with the usage and npos otherwise.
    EXPECT_EQ(help.output.rfind(program.usage, 0), 0u) << help.output;
    EXPECT_TRUE(help.errors.empty()) << help.errors;
  }
}

TEST_F(ProgramUsage, BadArgumentsGiveOneLineThatNamesThemAndExitTwo) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const m470test::ProgramOutcome bad = m470test::RunProgram(PathOf(program).string(), {"--no-such-option"});
    EXPECT_EQ(bad.exitCode, 2) << bad.errors;
    EXPECT_TRUE(bad.output.empty()) << bad.output;
    // Newlines are counted, so a message without its final newline gives 0 and fails just as one
    // of two lines does.
    EXPECT_EQ(std::count(bad.errors.begin(), bad.errors.end(), '\n'), 1) << bad.errors;
    // For m470-logon, for instance, the line has to start with "m470-logon: ".
    EXPECT_EQ(bad.errors.rfind(std::string(program.name) + ": ", 0), 0u) << bad.errors;
    EXPECT_NE(bad.errors.find("--no-such-option"), std::string::npos) << bad.errors;
  }
}

}  // namespace
