/*
 * Runs real programs such as /bin/sh and /bin/sleep to check exit codes, refused starts, timed
 * waits, termination, detaching and inherited descriptors, and checks which paths count as lying
 * inside a folder. Where a start should succeed, a helper expects it and hands over the Process,
 * and the test waits for the end before it reads an exit code or signal. The timeout test swaps in
 * a virtual clock for an inner scope, so its later waits run on the usual one.
 */
#include "platform/process/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/time/Clock.h"
#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
using platform::process::Process;
using platform::process::ResolveUnder;
using platform::process::SpawnOptions;
using platform::process::SpawnStatus;

namespace {

// A failed start is recorded but does not end the test, because gtest's ASSERT macros cannot be
// used in a function that returns a value.
Process Start(const fs::path& program, const std::vector<std::string>& args, const SpawnOptions& options = {}) {
  auto result = Process::Spawn(program, args, options);
  EXPECT_EQ(result.Status(), SpawnStatus::Started) << program;
  return result.Take();
}

struct RunCase {
  const char* what;
  const char* program;
  // What follows argv[0]. With sh -c the word after the script becomes $0 and the next one $1,
  // hence the filler "sh" in the case that checks $1.
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> environment;
  int exitCode;
};

}  // namespace

TEST(Process, RunsProgramsByArgumentVector) {
  // Set in the parent so that one case can see it inherited and another can see it replaced.
  setenv("M470_PROCESS_TEST", "from parent", 1);
  const RunCase cases[] = {
      {"true", "/bin/true", {}, {}, 0},
      {"false", "/bin/false", {}, {}, 1},
      {"exit code", "/bin/sh", {"-c", "exit 3"}, {}, 3},
      {"argv[0] is the path", "/bin/sh", {"-c", "test \"$0\" = /bin/sh || exit 9", "/bin/sh"}, {}, 0},
      {"an argument is never split or interpreted",
       "/bin/sh",
       {"-c", "test $# = 1 && test \"$1\" = 'a b;exit 7 $(x) \"q\"' && exit 5", "sh", "a b;exit 7 $(x) \"q\""},
       {},
       5},
      {"the caller's environment is inherited", "/bin/sh", {"-c", "test \"$M470_PROCESS_TEST\" = 'from parent'"}, {}, 0},
      {"an addition replaces a variable",
       "/bin/sh",
       {"-c", "test \"$M470_PROCESS_TEST\" = 'v;w' && test \"$M470_OTHER\" = x"},
       {{"M470_PROCESS_TEST", "v;w"}, {"M470_OTHER", "x"}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so additions of one case do not reach the next.
    SpawnOptions options;
    options.environment = c.environment;
    Process p = Start(c.program, c.args, options);
    ASSERT_TRUE(p.Wait(platform::kInfinite));
    EXPECT_FALSE(p.IsRunning());
    EXPECT_EQ(p.ExitCode(), c.exitCode);
    EXPECT_EQ(p.TermSignal(), 0);
  }
  unsetenv("M470_PROCESS_TEST");
}

TEST(Process, RefusesWhatItCannotStartSafely) {
  m470test::TestSysroot root;
  const fs::path plain = root.Root() / "plain.txt";
  // Created without execute permission, so the file exists and has a #! line but still cannot be
  // started.
  std::ofstream(plain) << "#!/bin/sh\n";
  // The path /bin/true/x uses a file as a folder and counts as not found. The length 3 keeps the
  // zero byte inside "a\0b", which a C string argument would lose.
  struct {
    fs::path program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> environment;
    SpawnStatus status;
  } cases[] = {
      {"true", {}, {}, SpawnStatus::RelativePath},
      {"bin/true", {}, {}, SpawnStatus::RelativePath},
      {"./true", {}, {}, SpawnStatus::RelativePath},
      {"/nonexistent/program", {}, {}, SpawnStatus::NotFound},
      {"/bin/true/x", {}, {}, SpawnStatus::NotFound},
      {plain, {}, {}, SpawnStatus::NotExecutable},
      {root.Root(), {}, {}, SpawnStatus::NotExecutable},
      {"/bin/true", {std::string("a\0b", 3)}, {}, SpawnStatus::BadArgument},
      {"/bin/true", {}, {{"A=B", "c"}}, SpawnStatus::BadArgument},
      {"/bin/true", {}, {{"", "c"}}, SpawnStatus::BadArgument},
  };
  for (const auto& c : cases) {
    SpawnOptions options;
    options.environment = c.environment;
    auto result = Process::Spawn(c.program, c.args, options);
    EXPECT_EQ(result.Status(), c.status) << c.program;
    // A refused result can still be taken; it yields a Process that is not valid.
    EXPECT_FALSE(result.Take().Valid());
  }
}

TEST(Process, WaitTimesOutInVirtualTimeAndTerminateEndsTheProgram) {
  Process p = Start("/bin/sleep", {"1000"});
  {
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    // Starts as true, so the false checked below must come from Wait.
    bool ended = true;
    std::thread waiter([&] { ended = p.Wait(500); });
    // The waiter must be waiting before time moves. Otherwise it could start counting its 500
    // after the advance and never time out.
    ASSERT_TRUE(clock.AwaitWaiters(1));
    clock.Advance(500);
    waiter.join();
    EXPECT_FALSE(ended);
  }
  EXPECT_TRUE(p.IsRunning());
  EXPECT_EQ(p.ExitCode(), std::nullopt);
  ASSERT_TRUE(p.Terminate());
  ASSERT_TRUE(p.Wait(platform::kInfinite));
  EXPECT_EQ(p.TermSignal(), SIGKILL);
  EXPECT_EQ(p.ExitCode(), std::nullopt);
  EXPECT_FALSE(p.Terminate()) << "an ended program is not signalled again";
}

TEST(Process, ADetachedProgramIsReapedAfterItEnds) {
  Process p = Start("/bin/sleep", {"1000"});
  // Read before Detach, after which the object no longer stands for the program.
  const pid_t pid = p.Pid();
  p.Detach();
  EXPECT_FALSE(p.Valid());
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  siginfo_t info{};
  // Blocks until the kill has taken effect, while WNOWAIT leaves the zombie for ReapDetached to
  // collect.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
  platform::process::ReapDetached();
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "no zombie left";
  EXPECT_EQ(errno, ECHILD);
}

TEST(Process, NoDescriptorLeaksIntoTheProgram) {
  // A descriptor the host left inheritable stays behind.
  const int fd = open("/dev/null", O_RDONLY);
  // Numbers 0 to 2 are the standard streams, which a child normally has anyway, so they would
  // prove nothing.
  ASSERT_GE(fd, 3);
  Process p = Start("/bin/sh", {"-c", "test -e /proc/self/fd/" + std::to_string(fd) + " && exit 4; exit 0"});
  ASSERT_TRUE(p.Wait(platform::kInfinite));
  EXPECT_EQ(p.ExitCode(), 0);
  close(fd);
}

TEST(Process, ResolveUnderFollowsLinksAndDots) {
  m470test::TestSysroot root;
  const fs::path install = root.Root() / "install";
  const fs::path outside = root.Root() / "outside";
  fs::create_directories(install / "bin");
  fs::create_directories(outside);
  std::ofstream(install / "bin" / "tool") << "x";
  std::ofstream(outside / "tool") << "x";
  fs::create_symlink(outside / "tool", install / "bin" / "escape");
  fs::create_symlink(install / "bin" / "tool", outside / "inward");
  fs::create_directory_symlink(install, root.Root() / "install-link");

  const fs::path tool = fs::canonical(install / "bin" / "tool");
  EXPECT_EQ(ResolveUnder(install / "bin" / "tool", install), tool);
  EXPECT_EQ(ResolveUnder(install / "bin" / ".." / "bin" / "tool", install), tool);
  // The place a link leads to decides, not where the link lies.
  EXPECT_EQ(ResolveUnder(outside / "inward", install), tool);
  EXPECT_EQ(ResolveUnder(install / "bin" / "tool", root.Root() / "install-link"), tool);
  EXPECT_EQ(ResolveUnder(install / "bin" / ".." / ".." / "outside" / "tool", install), std::nullopt);
  EXPECT_EQ(ResolveUnder(install / "bin" / "escape", install), std::nullopt);
  EXPECT_EQ(ResolveUnder(install / "bin" / "missing", install), std::nullopt);
  // The folder itself does not count as being under itself.
  EXPECT_EQ(ResolveUnder(install, install), std::nullopt);
  // A common text prefix is not enough: "install2" begins with "install" but is a sibling.
  EXPECT_FALSE(platform::process::PathIsUnder(root.Root() / "install2" / "tool", install));
}
