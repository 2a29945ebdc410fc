// Every installed program answers --help with its usage and bad arguments with one line that says
// what was wrong, as a person at a shell or a script expects.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSysroot.h"

namespace {

struct Outcome {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

// Runs the program with nothing on its standard input.
Outcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
  Outcome outcome;
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return outcome;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return outcome;
  }
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = m470test::SpawnTied(program.string(), argv, {{0, null}, {1, out[1]}, {2, err[1]}});
  close(null);
  close(out[1]);
  close(err[1]);
  // The programs print little: the error output fits its pipe while the output is read.
  outcome.output = ReadAll(out[0]);
  outcome.errors = ReadAll(err[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

struct Program {
  const char* name;
  const char* path;  // in the install tree
  const char* usage;  // what its --help begins with
};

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
    SCOPED_TRACE(program.name);
    const Outcome help = RunProgram(PathOf(program), {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.errors;
    EXPECT_EQ(help.output.rfind(program.usage, 0), 0u) << help.output;
    EXPECT_TRUE(help.errors.empty()) << help.errors;
  }
}

TEST_F(ProgramUsage, BadArgumentsGiveOneLineThatNamesThemAndExitTwo) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const Outcome bad = RunProgram(PathOf(program), {"--no-such-option"});
    EXPECT_EQ(bad.exitCode, 2) << bad.errors;
    EXPECT_TRUE(bad.output.empty()) << bad.output;
    EXPECT_EQ(std::count(bad.errors.begin(), bad.errors.end(), '\n'), 1) << bad.errors;
    EXPECT_EQ(bad.errors.rfind(std::string(program.name) + ": ", 0), 0u) << bad.errors;
    EXPECT_NE(bad.errors.find("--no-such-option"), std::string::npos) << bad.errors;
  }
}

}  // namespace
