// isis-scan opens and starts the installed driver, prints every tag with its value and choices,
// sets tags from the command line, and closes the driver.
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
  std::string out;
};

ProgramRun IsisScan(std::vector<std::string> args) {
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

TEST(IsisScanTags, PrintsEveryTagWithItsValueAndChoices) {
  m470test::TestSysroot root;
  root.InstallStage();
  const ProgramRun run = IsisScan({});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const char* lines[] = {
      "open: instance opened",
      "start: driver started",
      "tags: 10",
      "tag 1290 ScannerID (text) = \"Tarvo M-470\"\n    choices: any value",
      "tag 1690 Window (long) = 0 \"Both\"\n    choices: range -1 .. 1 step 1 (3 values)",
      "tag 1300 ScanType (long) = 3 \"Feeder\"\n    choices: list 2 \"Flatbed\", 3 \"Feeder\", 4 \"Duplex\"",
      "tag 1282 Brightness (long) = 128\n    choices: range 0 .. 255 step 1 (256 values)",
      "tag 282 XResolution (rational) = 200\n    choices: range 50 .. 600 step 50 (12 values)",
      "tag 1294 PageSize (text) = \"Letter\"\n    choices: list \"Letter\", \"Legal\", \"A4\", \"A5\"",
      "close: 0",
  };
  for (const char* line : lines) EXPECT_TRUE(Has(run, line)) << line << "\n" << run.out;
}

TEST(IsisScanTags, SetsTagsFromTheCommandLine) {
  m470test::TestSysroot root;
  root.InstallStage();
  const ProgramRun run = IsisScan({"--set", "Brightness=60", "--set=1300=Duplex", "--set", "XResolution=322"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run, "set Brightness = \"60\": done")) << run.out;
  EXPECT_TRUE(Has(run, "tag 1282 Brightness (long) = 60\n")) << run.out;
  EXPECT_TRUE(Has(run, "tag 1300 ScanType (long) = 4 \"Duplex\"")) << run.out;
  EXPECT_TRUE(Has(run, "tag 282 XResolution (rational) = 300\n")) << run.out;

  const ProgramRun unknown = IsisScan({"--set", "NoSuchTag=1"});
  EXPECT_EQ(unknown.exitCode, 3) << unknown.out;
  EXPECT_TRUE(Has(unknown, "set NoSuchTag: unknown tag")) << unknown.out;
  EXPECT_TRUE(Has(unknown, "close: 0")) << unknown.out;
  const ProgramRun malformed = IsisScan({"--set", "=5"});
  EXPECT_EQ(malformed.exitCode, 2) << malformed.out;
}

}  // namespace
