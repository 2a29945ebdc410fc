#pragma once
// The messenger as programs: m470-messenger started directly, and the user's messenger lock that
// says whether one runs.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "eventservice/RunEntry.h"
#include "platform/folders/Folders.h"

extern char** environ;

namespace svctest {

// Far above any honest wait: a guard against a hang, not a measure.
inline constexpr auto kGuard = std::chrono::minutes(2);

// A program of the sysroot, started directly. Given `said`, its standard output and error go to
// that file (a file: what it starts inherits them and may outlive it).
class Program {
 public:
  Program(const std::filesystem::path& path, std::vector<std::string> args, const std::filesystem::path& said = {}) {
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!said.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (posix_spawn(&m_Pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (m_Pid > 0) {
      kill(m_Pid, SIGKILL);
      waitpid(m_Pid, nullptr, 0);
    }
  }
  bool Started() const { return m_Pid > 0; }
  // Its exit code when it has ended; nullopt while it runs.
  std::optional<int> Exited() {
    int status = 0;
    if (m_Pid <= 0 || waitpid(m_Pid, &status, WNOHANG) != m_Pid) return std::nullopt;
    m_Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Its exit code once it ended; nullopt when it did not end within the guard.
  std::optional<int> Finish() {
    const auto end = std::chrono::steady_clock::now() + kGuard;
    while (m_Pid > 0 && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
        m_Pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

 private:
  pid_t m_Pid = -1;
};

inline std::filesystem::path Messenger() { return svc::MessengerProgramPath(); }

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether some process holds the user's messenger lock.
inline bool MessengerLockHeld() {
  const std::string path = (platform::folders::TempDir() / "M470SVC_EntryPointUserMessage.lock").string();
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

inline bool WaitForMessengerLock(bool held) {
  const auto end = std::chrono::steady_clock::now() + kGuard;
  while (MessengerLockHeld() != held) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace svctest
