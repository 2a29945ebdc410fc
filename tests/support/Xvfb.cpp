/*
 * Runs window tests on a private X server. UnderXvfb, called in the test's own process, starts an
 * XvfbServer and runs the same program again with a filter for the one test; in that second
 * process it returns true and the test body goes on with real windows, while the first process
 * gets false and reports the outcome. The two share a directory named in the environment. Input,
 * window queries and screenshots go through command-line tools run by RunTools, which find the
 * server through DISPLAY and XAUTHORITY.
 */
#include "tests/support/Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "tests/support/ChildProcess.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace m470test {

namespace {

using Clock = std::chrono::steady_clock;

// The tools of the harness and the Debian packages that hold them.
struct HarnessTool {
  const char* program;
  const char* package;
};

// MissingXvfbPackage checks these in order. A tool that a helper below comes to use belongs here
// too, so that a machine without it skips the window tests instead of failing them.
constexpr HarnessTool kTools[] = {
    {.program = "Xvfb", .package = "xvfb"},       {.program = "xdotool", .package = "xdotool"},
    {.program = "xwd", .package = "x11-apps"},    {.program = "xwdtopnm", .package = "netpbm"},
    {.program = "pnmcut", .package = "netpbm"},   {.program = "pnmtopng", .package = "netpbm"},
};

// Set in the environment of the process that runs a window test: the test's private directory,
// shared by both processes. The window process leaves kRanFile there to show the test ran.
constexpr const char* kSharedDir = "M470_XVFB_TEST_DIR";
constexpr const char* kRanFile = "ran-under-xvfb";

// GTEST_SKIP returns from the function it stands in, which must return void. A caller that returns
// a value, such as UnderXvfb, calls this and then returns by itself.
void Skip(const std::string& why) { GTEST_SKIP() << why; }

// The pointers lead into `args`, so the result is good only while `args` lives unchanged. The
// closing null marks the end for exec.
std::vector<char*> ArgumentVector(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Spawns `program` with the descriptors given for its standard input, output and error (and
// `extra` as descriptor 3 when not -1), tied to this thread. -1 when it cannot start.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int in, int out, int err,
            char** environment, int extra = -1) {
  std::vector<ChildFd> fds = {{.child = 0, .parent = in}, {.child = 1, .parent = out}, {.child = 2, .parent = err}};
  if (extra >= 0) fds.push_back({.child = 3, .parent = extra});
  return SpawnTied(program, args, fds, environment);
}

// Waits for a process with a real-time limit (a guard, not a measurement); kills it after that.
// Its exit code, or -1 when it was killed or ended by a signal.
int WaitFor(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    // Asked every 10 ms without blocking, since waitpid has no time limit of its own.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // After SIGKILL the process is sure to end, so this wait may block; it collects the process
      // so that no zombie stays.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int OpenNull(int flags) { return open("/dev/null", flags | O_CLOEXEC); }

std::string MakePrivateDir(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp fills in the X's in place and makes the folder for this user alone, which keeps the
  // cookie and the logs in it private. On failure the result is empty and errno tells why.
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// An X authority file with one cookie for any display: the server takes it with -auth, clients
// find it through XAUTHORITY. Entries are big-endian lengths and bytes (family, address, display
// number, name, data).
bool WriteCookieFile(const std::string& path) {
  std::random_device random;
  std::string cookie;
  for (int i = 0; i < 16; ++i) cookie += char(random() & 0xFF);
  std::string entry;
  auto field = [&entry](const std::string& bytes) {
    // The length takes two bytes, the high one first: the 18 characters of MIT-MAGIC-COOKIE-1 give
    // 0x00 0x12.
    entry += char((bytes.size() >> 8) & 0xFF);
    entry += char(bytes.size() & 0xFF);
    entry += bytes;
  };
  entry += "\xFF\xFF";  // FamilyWild
  // The address and the display number stay empty, so the entry fits any display. It has to,
  // because the file is written before Xvfb has picked its number.
  field("");
  field("");
  field("MIT-MAGIC-COOKIE-1");
  field(cookie);
  // O_EXCL refuses a file or link that is already there, and mode 0600 holds from the file's first
  // moment, before the cookie is in it.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure. The next line closes the descriptor before it looks at
  // `written`, so it is released either way.
  const bool written = write(fd, entry.data(), entry.size()) == ssize_t(entry.size());
  return close(fd) == 0 && written;
}

// The flag is needed beside the value because a variable set to nothing is not the same as one
// that is not set.
void SetOrUnset(const char* name, bool had, const std::string& value) {
  if (had) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}

std::string RegexQuoted(const std::string& text) {
  // Anchored at both ends, so a longer title that contains the text does not match: Scan (1)
  // becomes ^Scan \(1\)$.
  std::string quoted = "^";
  for (const char c : text) {
    if (std::strchr(".^$*+?()[]{}|\\", c)) quoted += '\\';
    quoted += c;
  }
  return quoted + "$";
}

// ADD_FAILURE marks the test failed but lets it run on; the caller sees from the result whether to
// continue.
bool ReportTool(const ToolRun& run, const std::string& what) {
  if (!run.ok) ADD_FAILURE() << what << ": " << run.error;
  return run.ok;
}

}  // namespace

std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // `start` ends one past the length: for "/a:/b", 5 characters long, it goes 0, 3, 6, and 6 ends
  // the loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir[0] != '/') continue;  // never the current directory
    const std::string candidate = dir + "/" + name;
    struct stat info;
    // stat follows links, so a link to a program counts. A folder can pass the execute check too;
    // S_ISREG keeps it out.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

std::string MissingXvfbPackage() {
  for (const HarnessTool& tool : kTools) {
    if (FindTool(tool.program).empty()) return tool.package;
  }
  return {};
}

// Works like a shell pipeline. Every program is looked up before the first is started, so a
// missing tool leaves nothing half running. The last command writes to `outputPath`, or into
// run.output when that is empty. The run is ok only if all commands started, ended in time and
// returned 0; otherwise run.error holds the command line, the reason and what the commands wrote
// to standard error.
ToolRun RunTools(const std::vector<std::vector<std::string>>& pipeline, const std::string& outputPath,
                 int timeoutSeconds) {
  ToolRun run;
  if (pipeline.empty()) return run;
  std::vector<std::string> programs;
  for (const auto& command : pipeline) {
    programs.push_back(command.empty() ? std::string() : FindTool(command[0]));
    if (programs.back().empty()) {
      run.error = (command.empty() ? std::string("an empty command") : command[0]) + " is not installed";
      return run;
    }
  }
  // One pipe gathers the standard error of all the commands.
  int errors[2];
  int captured[2] = {-1, -1};
  if (pipe2(errors, O_CLOEXEC) != 0) {
    run.error = std::strerror(errno);
    return run;
  }
  int last = -1;
  if (outputPath.empty()) {
    if (pipe2(captured, O_CLOEXEC) == 0) last = captured[1];
  } else {
    last = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  // The first command reads from /dev/null, so it meets the end of its input at once and never
  // takes the test's own.
  int input = OpenNull(O_RDONLY);
  std::vector<pid_t> pids;
  bool started = last >= 0 && input >= 0;
  for (size_t i = 0; started && i < pipeline.size(); ++i) {
    int output = last;
    int next = -1;
    if (i + 1 < pipeline.size()) {
      int link[2];
      if (pipe2(link, O_CLOEXEC) != 0) {
        started = false;
        break;
      }
      output = link[1];
      next = link[0];
    }
    std::vector<std::string> args = pipeline[i];
    args[0] = programs[i];
    const pid_t pid = Spawn(programs[i], args, input, output, errors[1], environ);
    if (pid < 0) {
      run.error = "cannot start " + programs[i];
      started = false;
    } else {
      pids.push_back(pid);
    }
    // The parent drops its copies as soon as the child has its own. A command sees the end of its
    // input only when every writing end of the pipe is closed, so a copy kept here would leave the
    // next command waiting.
    close(input);
    if (output != last) close(output);
    input = next;
  }
  // Still open only when the loop stopped early; after the last command it is -1.
  if (input >= 0) close(input);
  if (last >= 0) close(last);
  // With this copy open, errors[0] would never come to its end and the loop below would run into
  // the time limit.
  close(errors[1]);

  // Read what they write until both streams end, or the guard runs out.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  std::string errorText;
  // Both streams are read together, since a command blocked on one full pipe would never finish
  // the other. With an `outputPath`, captured[0] is -1: poll passes over a negative descriptor,
  // and the loop counts it as ended.
  struct pollfd fds[2] = {{.fd = errors[0], .events = POLLIN, .revents = 0},
                          {.fd = captured[0], .events = POLLIN, .revents = 0}};
  std::string* sinks[2] = {&errorText, &run.output};
  bool timedOut = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    const int ready = poll(fds, 2, int(left));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and the slot is
      // retired.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
      if (got > 0) {
        // Once a stream has given 1 MiB, the rest is still read but dropped, so the command does
        // not block on a full pipe.
        if (sinks[i]->size() < (1u << 20)) sinks[i]->append(buffer, size_t(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (const struct pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  bool allZero = true;
  for (const pid_t pid : pids) {
    if (timedOut) kill(pid, SIGKILL);
    // Every process is waited for, also after one has failed, so none is left behind. One that
    // closed its streams but still runs gets until five seconds past the deadline.
    if (WaitFor(pid, deadline + std::chrono::seconds(5)) != 0) allZero = false;
  }
  run.ok = started && !timedOut && allZero;
  if (!run.ok) {
    std::string command;
    for (const auto& args : pipeline) {
      for (const std::string& arg : args) command += (command.empty() || command.back() == '|' ? "" : " ") + arg;
      command += " |";
    }
    // Takes off the last " |": the commands {xwd, -root} and {xwdtopnm} give xwd -root |xwdtopnm.
    command.resize(command.size() - 2);
    if (run.error.empty()) run.error = timedOut ? "still running after " + std::to_string(timeoutSeconds) + " s" : "failed";
    run.error = "`" + command + "` " + run.error + (errorText.empty() ? "" : ": " + errorText);
  }
  return run;
}

// Start returns early on a failure, with the reason in m_Error, and Stop then removes what it had
// made. The destructor calls Stop again, which does no harm because Stop clears m_Pid and m_Dir.
XvfbServer::XvfbServer(int width, int height) {
  Start(width, height);
  if (!Running()) Stop();
}

XvfbServer::~XvfbServer() { Stop(); }

// The order matters: the cookie file must be there before the server is started with it, and
// DISPLAY and XAUTHORITY change only once the server has named its display. They are variables of
// the whole process, so servers whose lives overlap must end in reverse order to put the right
// values back.
void XvfbServer::Start(int width, int height) {
  const std::string xvfb = FindTool("Xvfb");
  if (xvfb.empty()) {
    m_Error = "Xvfb is not installed (Debian package xvfb)";
    return;
  }
  m_Dir = MakePrivateDir("m470-xvfb-");
  if (m_Dir.empty()) {
    m_Error = std::string("no private directory: ") + std::strerror(errno);
    return;
  }
  const std::string authority = m_Dir + "/Xauthority";
  if (!WriteCookieFile(authority)) {
    m_Error = "cannot write " + authority;
    return;
  }
  const std::string logPath = m_Dir + "/xvfb.log";
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = OpenNull(O_RDONLY);
  int ready[2];
  if (log < 0 || in < 0 || pipe2(ready, O_CLOEXEC) != 0) {
    m_Error = std::string("cannot start Xvfb: ") + std::strerror(errno);
    if (log >= 0) close(log);
    if (in >= 0) close(in);
    return;
  }
  // Above the descriptors the child gets, so none of them is overwritten before it is passed on.
  if (const int high = fcntl(ready[1], F_DUPFD_CLOEXEC, 10); high >= 0) {
    close(ready[1]);
    ready[1] = high;
  }
  // Xvfb picks a free display number and writes it to descriptor 3 once it takes clients.
  const std::vector<std::string> args = {
      xvfb, "-displayfd", "3", "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
      "-nolisten", "tcp", "-auth", authority, "-noreset"};
  m_Pid = Spawn(xvfb, args, in, log, log, environ, ready[1]);
  // With the parent's writing end closed, a server that dies early shows as the end of the pipe
  // instead of a wait of 60 seconds.
  close(ready[1]);
  close(log);
  close(in);
  if (m_Pid < 0) {
    close(ready[0]);
    m_Error = "cannot start " + xvfb;
    return;
  }
  std::string number;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  // The number can arrive in pieces, and only the newline shows that it is whole: "9" may be
  // display 9 or the start of 99.
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    struct pollfd fd = {.fd = ready[0], .events = POLLIN, .revents = 0};
    if (left <= 0 || (poll(&fd, 1, int(left)) < 0 && errno != EINTR)) break;
    char buffer[16];
    const ssize_t got = read(ready[0], buffer, sizeof(buffer));
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
    if (got > 0) number.append(buffer, size_t(got));
  }
  close(ready[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    // The log is read now, because the constructor's Stop removes the folder it lies in.
    std::ifstream text(logPath);
    std::string said((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    m_Error = "Xvfb did not start: " + said;
    kill(m_Pid, SIGKILL);
    WaitFor(m_Pid, Clock::now() + std::chrono::seconds(10));
    // Keeps Stop from signalling a process already collected, and from restoring variables that
    // were not yet saved or changed.
    m_Pid = -1;
    return;
  }
  m_Display = ":" + number.substr(0, number.find('\n'));
  if (const char* old = std::getenv("DISPLAY")) {
    m_HadDisplay = true;
    m_OldDisplay = old;
  }
  if (const char* old = std::getenv("XAUTHORITY")) {
    m_HadAuthority = true;
    m_OldAuthority = old;
  }
  setenv("DISPLAY", m_Display.c_str(), 1);
  setenv("XAUTHORITY", authority.c_str(), 1);
}

// A positive m_Pid means that Start came to its end, so the variables were changed and are put
// back here. After a failed Start only the folder may be left. SIGTERM gives the server the chance
// to remove its socket and lock file; WaitFor kills it after ten seconds.
void XvfbServer::Stop() {
  if (m_Pid > 0) {
    kill(m_Pid, SIGTERM);
    WaitFor(m_Pid, Clock::now() + std::chrono::seconds(10));
    m_Pid = -1;
    SetOrUnset("DISPLAY", m_HadDisplay, m_OldDisplay);
    SetOrUnset("XAUTHORITY", m_HadAuthority, m_OldAuthority);
  }
  if (!m_Dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_Dir, ignored);
    m_Dir.clear();
  }
}

bool XMouseMove(int x, int y) {
  return ReportTool(RunTools({{"xdotool", "mousemove", std::to_string(x), std::to_string(y)}}),
                    "moving the pointer");
}

bool XClick(int x, int y, int button) {
  // Moving and clicking are one xdotool run, in that order, so the button goes down at the new
  // place.
  return ReportTool(RunTools({{"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
                               std::to_string(button)}}),
                    "clicking");
}

bool XType(const std::string& text) {
  // The "--" ends the options, so a text such as "-5" is typed and not read as an option.
  return ReportTool(RunTools({{"xdotool", "type", "--delay", "20", "--", text}}), "typing");
}

bool XKey(const std::string& keys) {
  return ReportTool(RunTools({{"xdotool", "key", "--delay", "20", "--", keys}}), "pressing " + keys);
}

bool XFocusWindow(unsigned long window) {
  // With --sync xdotool returns only when the window has the focus, so keys sent next go to it;
  // RunTools' time limit ends a wait in vain.
  return ReportTool(RunTools({{"xdotool", "windowfocus", "--sync", std::to_string(window)}}), "focusing a window");
}

// xdotool itself waits for a visible window with exactly this title. It prints one number a line,
// and strtoul stops at the first line's end, so of several matches the first is returned. 0 means
// none came in time, and the failure is already recorded.
unsigned long XWaitForWindow(const std::string& title, int timeoutSeconds) {
  const ToolRun run =
      RunTools({{"xdotool", "search", "--sync", "--onlyvisible", "--name", RegexQuoted(title)}}, {}, timeoutSeconds);
  if (!ReportTool(run, "waiting for the window \"" + title + "\"")) return 0;
  return std::strtoul(run.output.c_str(), nullptr, 10);
}

bool XWindowRect(unsigned long window, platform::ui::RECT* rect) {
  const ToolRun run = RunTools({{"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}});
  if (!ReportTool(run, "asking where a window lies")) return false;
  // -1 stands for a value not seen yet. X=10, Y=20, WIDTH=300 and HEIGHT=200 give the rectangle
  // (10, 20)-(310, 220).
  long x = -1, y = -1, width = -1, height = -1;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const long value = std::strtol(line.c_str() + eq + 1, nullptr, 10);
    if (key == "X") x = value;
    if (key == "Y") y = value;
    if (key == "WIDTH") width = value;
    if (key == "HEIGHT") height = value;
  }
  // Besides missing values this refuses a window that begins left of the screen or above it.
  if (x < 0 || y < 0 || width <= 0 || height <= 0) {
    ADD_FAILURE() << "xdotool gave no geometry for window " << window << ": " << run.output;
    return false;
  }
  *rect = {platform::LONG(x), platform::LONG(y), platform::LONG(x + width), platform::LONG(y + height)};
  return true;
}

namespace {

// Takes the whole root window and cuts the rectangle out of it; right and bottom lie just outside,
// so (10, 20)-(310, 220) is 300 by 200 pixels. It records no failure itself, which lets
// ExpectScreen try again where XScreenshot gives up.
ToolRun ScreenshotRun(const platform::ui::RECT& rect, const std::string& pngPath) {
  return RunTools({{"xwd", "-root", "-silent"},
                   {"xwdtopnm", "-quiet"},
                   {"pnmcut", "-left", std::to_string(rect.left), "-top", std::to_string(rect.top), "-width",
                    std::to_string(rect.right - rect.left), "-height", std::to_string(rect.bottom - rect.top)},
                   {"pnmtopng", "-quiet"}},
                  pngPath);
}

}  // namespace

bool XScreenshot(const platform::ui::RECT& rect, const std::string& pngPath) {
  return ReportTool(ScreenshotRun(rect, pngPath), "taking a screenshot");
}

bool XScreenshotWindow(unsigned long window, const std::string& pngPath) {
  return ReportTool(
      RunTools({{"xwd", "-id", std::to_string(window), "-silent"}, {"xwdtopnm", "-quiet"}, {"pnmtopng", "-quiet"}},
               pngPath),
      "taking a screenshot of a window");
}

// Tells the two processes of a window test apart: UnderXvfb puts this variable into the
// environment of the one it starts. An empty value counts as not set.
bool XvfbTest::InXvfbProcess() {
  const char* shared = std::getenv(kSharedDir);
  return shared && *shared;
}

// True only in the window process, where the test body goes on. On false the body must return at
// once: the test was run elsewhere or could not be, and the failure or skip is already recorded
// here.
bool XvfbTest::UnderXvfb() {
  if (InXvfbProcess()) {
    // Real windows, whatever the test program chose for its other tests before the first window.
    setenv("M470_UI", "sdl", 1);
    std::ofstream(SharedFile(kRanFile)) << "ran\n";
    return true;
  }
  if (const std::string package = MissingXvfbPackage(); !package.empty()) {
    Skip("a window test needs an X server and its tools; the Debian package " + package + " is not installed");
    return false;
  }
  // Lives until this function returns, so the display outlasts the window process that is waited
  // for below.
  XvfbServer server;
  if (!server.Running()) {
    ADD_FAILURE() << server.Error();
    return false;
  }
  char self[4096];
  // readlink adds no closing null, so the string is built from the length.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) {
    ADD_FAILURE() << "cannot find the test program: " << std::strerror(errno);
    return false;
  }
  const std::string program(self, size_t(length));
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();

  // The test alone (no shard of the parent's), on this display, with real windows through X11.
  long limit = 300;
  if (const char* env = std::getenv("M470_TEST_TIMEOUT"); env && std::strtol(env, nullptr, 10) > 0) {
    limit = std::strtol(env, nullptr, 10);
  }
  // The shard variables could give the test to another shard, and GTEST_OUTPUT could have the
  // child write over this process's report. Those set again below are dropped so that no name
  // stands twice. DISPLAY and XAUTHORITY stay, as they already name the new server.
  const char* dropped[] = {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT",
                           "GTEST_FILTER", "M470_UI", "M470_TEST_TIMEOUT", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                           "DBUS_SESSION_BUS_ADDRESS", kSharedDir};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string key = text.substr(0, text.find('='));
    bool drop = false;
    for (const char* name : dropped) drop = drop || key == name;
    if (!drop) environment.push_back(text);
  }
  environment.push_back("M470_UI=sdl");
  environment.push_back("SDL_VIDEODRIVER=x11");
  // The private display has no session bus, and none is to be started for it.
  environment.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
  // The inner limits run out first, so the report comes from the process closest to the trouble:
  // with 300 s the window process stops its test after 225 s, and this one waits 262 s, still
  // within its own 300.
  environment.push_back("M470_TEST_TIMEOUT=" + std::to_string(limit * 3 / 4));
  environment.push_back(std::string(kSharedDir) + "=" + WorkDir());
  // These pointers lead into `environment`, which must not change until the process is started.
  std::vector<char*> envp = ArgumentVector(environment);

  const int in = OpenNull(O_RDONLY);
  // The child writes to the same output, so what is still buffered here goes out before it.
  std::fflush(nullptr);
  const pid_t pid = Spawn(program, {program, "--gtest_filter=" + name}, in, 1, 2, envp.data());
  close(in);
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << program;
    return false;
  }
  const int code = WaitFor(pid, Clock::now() + std::chrono::seconds(limit * 7 / 8));
  if (code != 0) {
    ADD_FAILURE() << name << " failed in its own process on Xvfb " << server.Display() << " (see its output above)";
  } else if (!std::filesystem::exists(SharedFile(kRanFile))) {
    // A filter that matches no test can end with code 0 as well, so the exit code alone does not
    // prove that the test ran.
    ADD_FAILURE() << name << " did not run in its own process";
  }
  return false;
}

const std::string& XvfbTest::WorkDir() {
  // The window process takes the directory it was given; the test's own process makes one on first
  // use and hands it on through UnderXvfb.
  if (m_WorkDir.empty()) {
    const char* shared = std::getenv(kSharedDir);
    m_WorkDir = shared && *shared ? std::string(shared) : MakePrivateDir("m470-xvfbtest-");
  }
  return m_WorkDir;
}

std::string XvfbTest::SharedFile(const std::string& name) { return WorkDir() + "/" + name; }

bool XvfbTest::WaitUntil(const std::function<bool()>& done, int timeoutSeconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    Idle();
    // Asked before the clock is looked at, so the condition is checked at least once even with a
    // limit of 0, and once more after the last sleep.
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool XvfbTest::ExpectScreen(const platform::ui::RECT& rect, const std::string& expectedPng, int timeoutSeconds) {
  RgbImage expected;
  std::string error;
  // Read before any waiting, so a missing or broken picture file fails at once.
  if (!ReadPng(expectedPng, &expected, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  return ExpectScreen(rect, expected, timeoutSeconds);
}

bool XvfbTest::ExpectScreen(const platform::ui::RECT& rect, const RgbImage& expected, int timeoutSeconds) {
  // Each call has a file of its own, written over at every try, so after a failure it holds the
  // last screenshot taken.
  const std::string shot = SharedFile("screen" + std::to_string(++m_Shots) + ".png");
  std::string difference = "no screenshot";
  bool failed = false;
  const bool shown = WaitUntil(
      [&] {
        RgbImage actual;
        std::string error;
        // The root window's image can be refused while a window changes on it (X error BadMatch):
        // taken again, like a picture not shown yet.
        if (const ToolRun run = ScreenshotRun(rect, shot); !run.ok) {
          difference = "the screenshot failed: " + run.error;
          return false;
        }
        if (!ReadPng(shot, &actual, &error)) {
          // Waiting does not mend an unreadable file, so the true below ends the wait, and
          // `failed` tells this apart from a match.
          failed = true;
          ADD_FAILURE() << error;
          return true;
        }
        difference = FirstDifference(actual, expected);
        return difference.empty();
      },
      timeoutSeconds);
  if (failed) return false;
  if (!shown) {
    ADD_FAILURE() << "the screen at (" << rect.left << ", " << rect.top << ")-(" << rect.right << ", " << rect.bottom
                  << ") does not show the picture expected: " << difference << " (screenshot: " << shot << ")";
  }
  return shown;
}

void XvfbTest::TearDown() {
  // The window process leaves the shared directory to the test's own process.
  if (m_WorkDir.empty() || InXvfbProcess()) return;
  // A failure in the window process counts here too, through its exit code, so the screenshots its
  // messages name are still there to look at.
  if (HasFailure()) {
    std::fprintf(stderr, "The files of this test are kept in %s\n", m_WorkDir.c_str());
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(m_WorkDir, ignored);
}

}  // namespace m470test
