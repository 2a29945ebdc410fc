// The README walk: every shell block of the README, in order, run as a newcomer runs them in one
// terminal, in a fresh install of the tree (cmake --install into a new folder laid out as the
// README's project folder) on a private X server, with xdotool as the person where a block opens a
// window. A block fails on a non-zero exit that the README does not announce, on a line it quotes
// that never comes, and on a window it answers that never appears; the blocks it marks as not
// unattended are named as skipped.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/readme/ReadmeBlocks.h"
#include "tests/readme/WalkScript.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;

// Far above any honest run: guards against a hang, measures nothing.
constexpr int kPrintSeconds = 30;
constexpr int kWindowSeconds = 60;
// Below the test program's limit per test, so that the walk's processes end with it.
constexpr auto kWalkGuard = std::chrono::seconds(240);

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path ReadmePath() {
  const char* path = std::getenv("M470_README");
  return path ? fs::path(path) : fs::path();
}

// A new folder that the test removes when it passes (kept for a look when it fails).
class WalkHome {
 public:
  WalkHome() {
    std::string pattern = (fs::temp_directory_path() / "m470-readme-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_Path = pattern;
  }
  ~WalkHome() {
    if (!m_Path.empty() && !testing::Test::HasFailure()) {
      std::error_code ignored;
      fs::remove_all(m_Path, ignored);
    }
  }
  const fs::path& Path() const { return m_Path; }

 private:
  fs::path m_Path;
};

// Runs bash on the script in a session of its own, so that what the blocks leave running ends
// with it; the exit status, -1 when the guard ended it.
int RunWalk(const fs::path& home, const fs::path& script, const fs::path& report, const fs::path& output) {
  std::vector<std::string> environment = {
      "HOME=" + home.string(), "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
      std::string("DISPLAY=") + std::getenv("DISPLAY"), std::string("XAUTHORITY=") + std::getenv("XAUTHORITY"),
      "TMPDIR=" + (home / "tmp").string()};
  fs::create_directories(home / "tmp");
  std::vector<char*> env;
  for (std::string& e : environment) env.push_back(e.data());
  env.push_back(nullptr);
  const int reportFd = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int outFd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (reportFd < 0 || outFd < 0 || inFd < 0) return -2;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(home.c_str()) != 0) _exit(127);
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(outFd, 2);
    dup2(reportFd, 3);
    const std::string scriptPath = script.string();
    char* argv[] = {const_cast<char*>("/bin/bash"), const_cast<char*>(scriptPath.c_str()), nullptr};
    execve("/bin/bash", argv, env.data());
    _exit(127);
  }
  close(reportFd);
  close(outFd);
  close(inFd);
  if (pid < 0) return -2;
  const auto deadline = std::chrono::steady_clock::now() + kWalkGuard;
  int status = 0;
  int result = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The servers and programs the blocks started in the background end with the walk.
  kill(-pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(-pid, SIGKILL);
  if (result == -1) waitpid(pid, &status, 0);
  return result;
}

TEST(ReadmeWalk, EveryShellBlockRunsAsWritten) {
  ASSERT_FALSE(ReadmePath().empty()) << "M470_README names the README to walk";
  const std::string missing = m470test::MissingXvfbPackage();
  ASSERT_TRUE(missing.empty()) << "the README walk needs Debian's " << missing;
  const readme::Readme parsed = readme::ParseReadme(ReadFile(ReadmePath()));
  for (const std::string& error : parsed.errors) ADD_FAILURE() << ReadmePath() << ": " << error;
  ASSERT_FALSE(parsed.blocks.empty());

  WalkHome home;
  ASSERT_FALSE(home.Path().empty());
  // The tree as the build installs it, where the README's commands find it after ./scan.sh.
  const char* stage = std::getenv("M470_STAGE_DIR");
  ASSERT_NE(stage, nullptr);
  const fs::path sysroot = home.Path() / "build" / "release" / "sysroot";
  const m470test::ProgramOutcome install = m470test::RunProgram(
      m470test::FindTool("cmake"), {"--install", fs::path(stage).parent_path().string(), "--prefix", sysroot.string()});
  ASSERT_EQ(install.exitCode, 0) << install.output << install.errors;

  m470test::XvfbServer display;
  ASSERT_TRUE(display.Running()) << display.Error();
  fs::create_directories(home.Path() / "logs");
  const fs::path script = home.Path() / "walk.sh";
  std::ofstream(script) << readme::WalkScript(parsed, kPrintSeconds, kWindowSeconds);
  const fs::path report = home.Path() / "walk.report";
  const fs::path output = home.Path() / "walk.out";
  const int status = RunWalk(home.Path(), script, report, output);

  std::istringstream lines(ReadFile(report));
  std::string line, running;
  bool ended = false;
  int done = 0;
  while (std::getline(lines, line)) {
    const size_t bar = line.find('|');
    const std::string kind = line.substr(0, bar);
    const std::string rest = bar == std::string::npos ? "" : line.substr(bar + 1);
    if (kind == "begin") {
      running = rest;
    } else if (kind == "done") {
      ++done;
      running.clear();
    } else if (kind == "skip") {
      std::printf("README walk: skipped \"%s\": %s\n", rest.substr(0, rest.find('|')).c_str(),
                  rest.substr(rest.find('|') + 1).c_str());
    } else if (kind == "fail") {
      ADD_FAILURE() << "README block \"" << rest.substr(0, rest.find('|')) << "\": " << rest.substr(rest.find('|') + 1);
    } else if (kind == "end") {
      ended = true;
    }
  }
  EXPECT_TRUE(ended) << "the walk did not finish (status " << status << ")"
                     << (running.empty() ? "" : "; it was in \"" + running + "\"") << "; its files are in "
                     << home.Path() << "\n"
                     << ReadFile(output);
  EXPECT_GT(done, 0);
  if (HasFailure()) std::printf("README walk: its logs are in %s\n", home.Path().c_str());
}

}  // namespace
