#include "tests/svctool/app/ToolInstall.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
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
  fs::remove(m_Folder / "470Tool.access");
}

void InstalledTool::SetAccessCodes(const std::vector<std::pair<int, std::string>>& levelsAndCodes) {
  WriteFile(m_Folder / "470Tool.access", AccessFileText(levelsAndCodes), fs::perms::owner_read | fs::perms::owner_write |
                                                                            fs::perms::group_read | fs::perms::others_read);
}

void InstalledTool::SetKeyFile(std::string_view text) { WriteFile(m_Folder / "BriskoTool.KEY", text); }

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
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Windows off: the command line, never the windows, also where the test's environment has a display.
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (windowsOff && std::string_view(*e).starts_with("M470_UI=")) continue;
    env.push_back(*e);
  }
  std::string headless = "M470_UI=headless";
  if (windowsOff) env.push_back(headless.data());
  env.push_back(nullptr);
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

}  // namespace svctest
