#include "tests/svctool/app/ToolInstall.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "platform/folders/Folders.h"
#include "svctool/app/AccessLevel.h"

extern char** environ;

namespace svctest {

namespace fs = std::filesystem;

std::string CheapHash(std::string_view code) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, code.data(), code.size(), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0) {
    throw std::runtime_error("crypto_pwhash_str failed");
  }
  return hash;
}

std::string AccessFileText(const std::vector<std::pair<int, std::string>>& levelsAndCodes) {
  std::string text;
  for (const auto& [level, code] : levelsAndCodes) text += std::to_string(level) + " " + CheapHash(code) + "\n";
  return text;
}

void WriteFile(const fs::path& path, std::string_view text, fs::perms mode) {
  fs::remove(path);
  {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  fs::permissions(path, mode);
}

InstalledTool::InstalledTool(m470test::TestSysroot& root) {
  root.InstallStage();
  m_Folder = platform::folders::InstallRoot() / "BriskoTool";
  const fs::path staged = m470test::TestSysroot::StageDir() / "Program Files" / "Tarvo Electronics" / "BriskoTool" / "BriskoTool";
  fs::remove(Program());
  fs::copy_file(staged, Program());
  // The folder as an installation under the usual umask leaves it, also where the test runs with
  // another: nobody else may write where the access codes are.
  fs::permissions(m_Folder, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
}

void InstalledTool::SetAccessCodes(const std::vector<std::pair<int, std::string>>& levelsAndCodes) {
  for (const auto& [level, code] : levelsAndCodes) {
    const std::string name(brisko::LevelName(level));
    const ToolRun run = Run({"--set-code", name}, code + "\n");
    if (run.exitCode != 0) {
      throw std::runtime_error("BriskoTool --set-code " + name + " ended with " + std::to_string(run.exitCode) + ": " +
                               run.errors);
    }
  }
}

void InstalledTool::SetKeyFile(std::string_view text) { WriteFile(m_Folder / "BriskoTool.KEY", text); }

namespace {

// The test's environment for the program: with `windowsOff` the command line, never the windows,
// also where the test's environment has a display; without, the test's environment as it is.
std::vector<std::string> ToolEnvironment(bool windowsOff = true) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!windowsOff || !std::string_view(*e).starts_with("M470_UI=")) env.emplace_back(*e);
  }
  if (windowsOff) env.emplace_back("M470_UI=headless");
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ToolRun InstalledTool::Run(const std::vector<std::string>& args, std::string_view input, bool windowsOff) const {
  ToolRun run;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const std::string program = Program().string();
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argText);
  std::vector<std::string> envText = ToolEnvironment(windowsOff);
  std::vector<char*> env = Pointers(envText);
  pid_t pid = -1;
  const bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A line or two: it fits the pipe whatever the program does with it. A program that has already
  // ended (it never needed the line) closed the pipe: the write then fails instead of raising
  // SIGPIPE in the test.
  if (started && !input.empty()) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    if (write(in[1], input.data(), input.size()) < 0 && errno == EPIPE) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  close(in[1]);
  // Both outputs at once, so that neither fills while the other is read.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&run.output, &run.errors};
  int open = 2;
  while (open > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (!started) return run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

ToolRun InstalledTool::RunAtTerminal(const std::vector<std::string>& args,
                                     const std::vector<std::pair<std::string, std::string>>& promptsAndLines) const {
  ToolRun run;
  const std::string program = Program().string();
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argText);
  std::vector<std::string> envText = ToolEnvironment();
  std::vector<char*> env = Pointers(envText);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    execve(program.c_str(), argv.data(), env.data());
    _exit(127);
  }
  // What the terminal shows next: 1 when something came, 0 at its end (the program has gone), -1
  // when nothing comes for a minute (a guard against a program that hangs, not a measure).
  const auto readMore = [&]() {
    for (;;) {
      pollfd p{terminal, POLLIN, 0};
      if (poll(&p, 1, 60'000) <= 0) return -1;
      char buffer[1024];
      const ssize_t n = read(terminal, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      run.output.append(buffer, static_cast<size_t>(n));
      return 1;
    }
  };
  bool answered = true;
  size_t shown = 0;
  for (const auto& [prompt, line] : promptsAndLines) {
    while (answered && run.output.find(prompt, shown) == std::string::npos) answered = readMore() == 1;
    if (!answered) break;
    shown = run.output.find(prompt, shown) + prompt.size();
    const std::string typed = line + "\n";
    answered = write(terminal, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
  }
  int more = 1;
  while (answered && more == 1) more = readMore();
  if (more < 0) answered = false;
  if (!answered) kill(pid, SIGKILL);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && answered) run.exitCode = WEXITSTATUS(status);
  close(terminal);
  return run;
}

}  // namespace svctest
