/*
 * Starts programs with posix_spawn and follows each child until it is reaped. Spawn checks the
 * path, arguments and environment, builds argv and envp, and hands back a Process that holds the
 * pid. Questions about the child's end go through Poll, which asks waitpid without blocking and
 * keeps the answer, because an exit status can be collected only once. A child still running when
 * its Process lets go moves to a process-wide list under a mutex, which ReapDetached goes through
 * at each Spawn or on request.
 */
#include "platform/process/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/time/Clock.h"

extern char** environ;

namespace fs = std::filesystem;

namespace platform::process {

namespace {

constexpr int64_t kPollMs = 10;

std::mutex g_detachedLock;
std::vector<pid_t> g_detached;

// The system takes C strings, so text after a NUL would be cut off silently; Spawn rejects such
// input instead.
bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// The caller's environment with the additions replacing entries of the same name.
std::vector<std::string> BuildEnvironment(const SpawnOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    // Whole names are compared: adding LANG drops "LANG=de" but keeps "LANGUAGE=de". An entry
    // without '=' counts as all name.
    const std::string_view name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                      [&](const auto& add) { return add.first == name; });
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : options.environment) env.push_back(name + "=" + value);
  return env;
}

// The pointers lead into the strings' own buffers, so the vector must stay alive and unchanged
// until the spawn is done. The closing nullptr marks the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&m_Attr);
    posix_spawn_file_actions_init(&m_Actions);
    // The program starts with no blocked signals and default handling of ignored ones, whatever
    // the host process arranged for itself.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // These two signals cannot have their handling changed, so they are left out of the set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&m_Attr, &none);
    posix_spawnattr_setsigdefault(&m_Attr, &all);
    // Without these flags posix_spawn would ignore both signal sets.
    posix_spawnattr_setflags(&m_Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors the host forgot to mark close-on-exec do not leak into the program.
    posix_spawn_file_actions_addclosefrom_np(&m_Actions, 3);
#endif
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&m_Actions);
    posix_spawnattr_destroy(&m_Attr);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  void ChangeDirectory(const char* directory) { posix_spawn_file_actions_addchdir_np(&m_Actions, directory); }
  const posix_spawnattr_t* attr() const { return &m_Attr; }
  const posix_spawn_file_actions_t* actions() const { return &m_Actions; }

 private:
  posix_spawnattr_t m_Attr;
  posix_spawn_file_actions_t m_Actions;
};

}  // namespace

SpawnResult Process::Spawn(const fs::path& program, const std::vector<std::string>& args,
                           const SpawnOptions& options) {
  ReapDetached();
  const std::string path = program.string();
  if (HasNul(path)) return {SpawnStatus::BadArgument, EINVAL};
  if (!program.is_absolute()) return {SpawnStatus::RelativePath, EINVAL};
  for (const auto& a : args) {
    if (HasNul(a)) return {SpawnStatus::BadArgument, EINVAL};
  }
  for (const auto& [name, value] : options.environment) {
    if (name.empty() || name.find('=') != std::string::npos || HasNul(name) || HasNul(value)) {
      return {SpawnStatus::BadArgument, EINVAL};
    }
  }
  struct stat st {};
  // stat follows links, so a link to a regular executable file is accepted.
  if (stat(path.c_str(), &st) != 0) {
    const int err = errno;
    return {err == ENOENT || err == ENOTDIR ? SpawnStatus::NotFound : SpawnStatus::Failed, err};
  }
  if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) return {SpawnStatus::NotExecutable, EACCES};

  std::vector<std::string> argvStrings;
  argvStrings.reserve(args.size() + 1);
  argvStrings.push_back(path);
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = BuildEnvironment(options);
  std::vector<char*> argv = Pointers(argvStrings);
  std::vector<char*> envp = Pointers(envStrings);

  SpawnAttributes attributes;
  if (!options.workingDirectory.empty()) {
    if (HasNul(options.workingDirectory.string())) return {SpawnStatus::BadArgument, EINVAL};
    attributes.ChangeDirectory(options.workingDirectory.string().c_str());
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), attributes.actions(), attributes.attr(), argv.data(), envp.data());
  if (rc != 0) {
    // The file can change between the checks above and the spawn, so the same statuses are derived
    // again from its error. ENOEXEC means an executable bit on a file whose format the system
    // cannot run.
    if (rc == ENOENT) return {SpawnStatus::NotFound, rc};
    if (rc == EACCES || rc == ENOEXEC) return {SpawnStatus::NotExecutable, rc};
    return {SpawnStatus::Failed, rc};
  }
  return {SpawnStatus::Started, 0, Process(pid)};
}

Process::~Process() { Detach(); }

// The source is left with pid -1, so its destructor neither reaps nor lists a child that now
// belongs here.
Process::Process(Process&& other) noexcept
    : m_Pid(std::exchange(other.m_Pid, -1)),
      m_Ended(other.m_Ended),
      m_StatusKnown(other.m_StatusKnown),
      m_Status(other.m_Status) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child held so far is let go first; overwriting its pid would leave nobody to reap it.
    Detach();
    m_Pid = std::exchange(other.m_Pid, -1);
    m_Ended = other.m_Ended;
    m_StatusKnown = other.m_StatusKnown;
    m_Status = other.m_Status;
  }
  return *this;
}

bool Process::Poll() {
  // An empty object counts as ended, so Wait returns at once. After a reap the cached result is
  // used, since the pid may by then name another process.
  if (m_Pid <= 0 || m_Ended) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(m_Pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  m_Ended = true;
  // On an error such as ECHILD the child is gone but its status is lost: ExitCode then gives
  // nullopt and TermSignal 0.
  if (r == m_Pid) {
    m_StatusKnown = true;
    m_Status = status;
  }
  return true;
}

bool Process::Wait(int64_t timeoutMs) {
  Clock& clock = GetClock();
  const uint64_t start = clock.NowMs();
  while (!Poll()) {
    int64_t step = kPollMs;
    if (timeoutMs >= 0) {
      const auto elapsed = static_cast<int64_t>(clock.NowMs() - start);
      if (elapsed >= timeoutMs) return false;
      // The last sleep is shortened to the time left: with 25 ms and exact sleeps the steps are
      // 10, 10 and 5. A timeout of 0 polls once; a negative one has no limit.
      step = std::min(step, timeoutMs - elapsed);
    }
    clock.SleepMs(step);
  }
  return true;
}

bool Process::IsRunning() { return m_Pid > 0 && !Poll(); }

std::optional<int> Process::ExitCode() {
  if (!Poll() || !m_StatusKnown || !WIFEXITED(m_Status)) return std::nullopt;
  return WEXITSTATUS(m_Status);
}

int Process::TermSignal() {
  if (!Poll() || !m_StatusKnown || !WIFSIGNALED(m_Status)) return 0;
  return WTERMSIG(m_Status);
}

bool Process::Terminate(int signal) {
  // An unreaped child keeps its pid, so the signal cannot reach a stranger.
  if (m_Pid <= 0 || Poll()) return false;
  return kill(m_Pid, signal) == 0;
}

void Process::Detach() {
  // Poll reaps a child that has already ended, so only running ones join the list.
  if (m_Pid > 0 && !Poll()) {
    std::lock_guard g(g_detachedLock);
    g_detached.push_back(m_Pid);
  }
  m_Pid = -1;
  m_Ended = false;
  m_StatusKnown = false;
  m_Status = 0;
}

void ReapDetached() {
  std::lock_guard g(g_detachedLock);
  std::erase_if(g_detached, [](pid_t pid) {
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // A reaped pid must leave the list: the system may reuse it for a new child, whose status a
    // later pass would then take.
    return r != 0;  // ended, or no longer ours
  });
}

std::optional<fs::path> ResolveUnder(const fs::path& path, const fs::path& dir) {
  std::error_code ec;
  const fs::path full = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  const fs::path base = fs::canonical(dir, ec);
  if (ec) return std::nullopt;
  auto f = full.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++f) {
    // Whole path components are compared, so /opt/apple/x is not inside /opt/app. Running out of
    // components first means the path lies above the directory.
    if (f == full.end() || *f != *b) return std::nullopt;
  }
  if (f == full.end()) return std::nullopt;  // the directory itself
  return full;
}

}  // namespace platform::process
