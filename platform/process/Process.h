#pragma once
// Starting programs: an absolute path and an argument vector, through posix_spawn. Never a shell,
// never a search of PATH or the current directory, so no text from a setting or a file can change
// which program runs or split into extra arguments.

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::process {

enum class SpawnStatus {
  Started,
  RelativePath,   // the program path is not absolute
  NotFound,       // no such file
  NotExecutable,  // not a regular file we may execute
  BadArgument,    // an argument or environment entry holds a NUL byte, or a name is malformed
  Failed,         // posix_spawn failed; Error() has errno
};

struct SpawnOptions {
  // Added to (or replacing in) the caller's environment: name, value.
  std::vector<std::pair<std::string, std::string>> environment;
  // The program's working directory; empty: the caller's.
  std::filesystem::path workingDirectory;
};

class SpawnResult;

// A started program. Destroying (or detaching) one that still runs leaves it running; it is reaped
// later by the next Spawn or by ReapDetached, so it never lingers as a zombie for long.
// One object is meant for one thread at a time.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // args are the arguments after the program; the program sees its path as argv[0].
  static SpawnResult Spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const SpawnOptions& options = {});

  pid_t Pid() const { return m_Pid; }
  bool Valid() const { return m_Pid > 0; }

  // Waits up to timeoutMs (platform::kInfinite: no limit) for the program to end, polling with
  // sleeps of the process clock. True when it has ended.
  bool Wait(int64_t timeoutMs);
  bool IsRunning();
  // The exit status once ended normally; nullopt while running or when it ended by a signal.
  std::optional<int> ExitCode();
  // The signal that ended it, 0 when none (or still running).
  int TermSignal();
  // Sends SIGKILL (or the given signal) while the program has not been reaped. True when sent.
  bool Terminate(int signal = SIGKILL);
  // Lets the program run on without this object.
  void Detach();

 private:
  explicit Process(pid_t pid) : m_Pid(pid) {}
  // Collects the exit status without waiting; true when the program has ended.
  bool Poll();

  pid_t m_Pid = -1;
  bool m_Ended = false;
  bool m_StatusKnown = false;  // false when someone else reaped it
  int m_Status = 0;            // wait status once ended
};

class SpawnResult {
 public:
  SpawnResult(SpawnStatus status, int error, Process process = {})
      : m_Status(status), m_Error(error), m_Process(std::move(process)) {}

  SpawnStatus Status() const { return m_Status; }
  explicit operator bool() const { return m_Status == SpawnStatus::Started; }
  int Error() const { return m_Error; }
  Process Take() { return std::move(m_Process); }

 private:
  SpawnStatus m_Status;
  int m_Error;
  Process m_Process;
};

// Reaps detached programs that have ended.
void ReapDetached();

// The canonical form of `path` (links and ".." resolved) when it exists and lies inside `dir`
// (itself resolved the same way); nullopt otherwise. Start the returned path, not the original,
// so that a link changed in between cannot redirect the start.
std::optional<std::filesystem::path> ResolveUnder(const std::filesystem::path& path,
                                                  const std::filesystem::path& dir);
inline bool PathIsUnder(const std::filesystem::path& path, const std::filesystem::path& dir) {
  return ResolveUnder(path, dir).has_value();
}

}  // namespace platform::process
