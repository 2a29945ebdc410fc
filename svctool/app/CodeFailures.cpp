/*
 * Keeps the run of wrong codes as a short text record and turns its length into a wait or a
 * lock-out. Begin comes first: it takes a lock shared by the user's processes and loads the
 * record. Wrong and Right then change the loaded numbers and write them back under that lock,
 * until End or the destructor frees it. The waits are only returned, so the caller has to sit them
 * out.
 */
#include "svctool/app/CodeFailures.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/folders/Folders.h"

namespace brisko {

namespace {

constexpr int64_t kFirstWaitMs = 1000;
constexpr int64_t kLongestWaitMs = 16'000;

// Counts 1 to 5 give 1000, 2000, 4000, 8000 and 16000 ms; higher ones stay at 16000. Limiting the
// doublings also keeps the shift small for a huge count.
int64_t WaitAfter(uint32_t count) {
  if (count == 0) return 0;
  const uint32_t doublings = std::min<uint32_t>(count - 1, 4);
  return std::min(kFirstWaitMs << doublings, kLongestWaitMs);
}

}  // namespace

CodeFailures::CodeFailures(std::filesystem::path file) : m_File(std::move(file)) {}

CodeFailures::~CodeFailures() { End(); }

std::filesystem::path CodeFailures::DefaultFile() {
  return platform::folders::LocalAppData() / "Tarvo Electronics" / "470Tool" / "access-failures";
}

int64_t CodeFailures::WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool CodeFailures::Begin(std::string& problem) {
  // An flock belongs to the open file description, so a second Begin that kept the first one would
  // wait for itself.
  End();
  std::error_code error;
  const std::filesystem::path folder = m_File.parent_path();
  if (!std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }
  // The turn is a lock on a file of its own: the record beside it is replaced whole.
  const std::string lockName = m_File.string() + ".lock";
  m_Fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (m_Fd < 0) {
    problem = lockName + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(m_Fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    problem = lockName + ": not a file of this user";
    End();
    return false;
  }
  while (::flock(m_Fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      problem = lockName + ": " + std::strerror(errno);
      End();
      return false;
    }
  }
  // Without a record file, as on first use, these zeros stand.
  m_Count = 0;
  m_LastMs = 0;
  const int fd = ::open(m_File.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    unsigned count = 0;
    long long last = 0;
    // A damaged record counts as none: the file is the user's own, so it guards against guessing,
    // not against its owner.
    if (n > 0 && std::sscanf(text, "%u %lld", &count, &last) == 2) {
      m_Count = count;
      m_LastMs = last;
    }
  }
  return true;
}

int64_t CodeFailures::LockedOutMs(int64_t nowMs) const {
  if (m_Count < kLimit) return 0;
  // A tenth failure at 1,000,000 ms locks until 1,900,000; at 1,300,000 there are 600,000 left.
  // The count outlives the lock-out, so one more wrong code starts another.
  const int64_t until = m_LastMs + kLockOutMs;
  return nowMs < until ? until - nowMs : 0;
}

int64_t CodeFailures::Wrong(int64_t nowMs) {
  ++m_Count;
  m_LastMs = nowMs;
  Store();
  return WaitAfter(m_Count);
}

void CodeFailures::Right() {
  if (m_Count == 0) return;
  m_Count = 0;
  m_LastMs = 0;
  Store();
}

bool CodeFailures::Store() {
  if (m_Fd < 0) return false;
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%u %" PRId64 "\n", m_Count, m_LastMs);
  // A new file renamed over the record: a reader sees the old record or the new one, whole.
  const std::string temporary = m_File.string() + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return false;
  // The data goes to disk before the rename, or a crash could leave the record's name on an empty
  // file.
  const bool written = ::write(fd, text, static_cast<size_t>(n)) == n && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), m_File.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself last; the new record is in place either way.
  const int folder = ::open(m_File.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void CodeFailures::End() {
  if (m_Fd < 0) return;
  ::flock(m_Fd, LOCK_UN);
  ::close(m_Fd);
  m_Fd = -1;
}

}  // namespace brisko
