// The program isis-scan, run as a person would run it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSysroot.h"

extern char** environ;

namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string out;  // standard output and error together
};

ProgramRun RunIsisScan(std::vector<std::string> args) {
  const std::string program = (m470test::TestSysroot::StageDir() / "bin" / "isis-scan").string();
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  ProgramRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool Has(const ProgramRun& run, const std::string& text) { return run.out.find(text) != std::string::npos; }

TEST(IsisScan, ReportsTheInstalledDriver) {
  m470test::TestSysroot root;
  root.InstallStage();
  const ProgramRun run = RunIsisScan({});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run, "driver: " + (root.Root() / "Program Files/Tarvo Electronics/M470/libM470.so").string()))
      << run.out;
  EXPECT_TRUE(Has(run, "DivOrod: resolved")) << run.out;
  EXPECT_TRUE(Has(run, "runtime language: 1033")) << run.out;
  EXPECT_TRUE(Has(run, "open: ")) << run.out;
}

TEST(IsisScan, ExitCodes) {
  m470test::TestSysroot root;  // nothing installed
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* said;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: isis-scan"},
      {{}, 1, "cannot load the driver"},
      {{"--driver", (root.Root() / "none.so").string()}, 1, "none.so"},
      {{"--driver"}, 2, "Usage: isis-scan"},
      {{"--frobnicate"}, 2, "--frobnicate"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunIsisScan(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_TRUE(Has(run, c.said)) << run.out;
  }
}

TEST(IsisScan, DriverGivenOnTheCommandLine) {
  m470test::TestSysroot root;
  const ProgramRun run = RunIsisScan(
      {"--driver", (m470test::TestSysroot::StageDir() / "Program Files/Tarvo Electronics/M470/libM470.so").string()});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run, "DivOrod: resolved")) << run.out;
}

}  // namespace
