#include "platform/profile/FileUpdate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::recursive_mutex& ProcessLock() {
  static std::recursive_mutex lock;
  return lock;
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// A fresh, unique name beside the file; created exclusively, so nothing there is followed.
int CreateTemp(const fs::path& path, mode_t mode, fs::path& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    temp = path;
    temp += "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
            std::to_string(static_cast<unsigned long long>(stamp) % 1000000007ull) + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

ReadResult ReadWholeFile(const fs::path& path, std::string& out) {
  out.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  ReadResult result = ReadResult::Ok;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
    result = ReadResult::Failed;
  } else {
    char chunk[16384];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        result = ReadResult::Failed;
        break;
      }
      out.append(chunk, static_cast<size_t>(n));
      if (out.size() > kMaxFileBytes) {
        result = ReadResult::Failed;
        break;
      }
    }
  }
  close(fd);
  if (result != ReadResult::Ok) out.clear();
  return result;
}

FileUpdateLock::FileUpdateLock(const fs::path& file) : m_process(ProcessLock()) {
  fs::path lockPath = file;
  lockPath += ".lock";
  m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (m_fd < 0 && errno == EACCES) m_fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (m_fd < 0) {
    m_error = errno;
    return;
  }
  while (flock(m_fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      m_error = errno;
      return;
    }
  }
}

FileUpdateLock::~FileUpdateLock() {
  if (m_fd >= 0) close(m_fd);  // closing releases the flock
}

int ReplaceFile(const fs::path& path, std::string_view content, bool sync) {
  mode_t mode = 0666;  // less the umask, by open()
  bool keepMode = false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
    keepMode = true;
  }
  fs::path temp;
  const int fd = CreateTemp(path, keepMode ? 0600 : mode, temp);
  if (fd < 0) return errno;
  int error = WriteAll(fd, content);
  if (!error && keepMode && fchmod(fd, mode) != 0) error = errno;
  if (!error && sync && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error) unlink(temp.c_str());
  return error;
}

int SyncFile(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  const int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return error;
}

}  // namespace platform
