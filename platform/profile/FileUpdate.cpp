#include "platform/profile/FileUpdate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <memory>
#include <string>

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

constexpr mode_t kNewFileMode = 0644;
constexpr std::string_view kTempSuffix = ".tmp";

// The writer's process id and the file name of a temporary file "<name>.<pid>-<n>-<n>.tmp"; a pid of 0
// when the entry is no such file.
struct TempOf {
  pid_t writer = 0;
  std::string_view name;
};
TempOf ParseTemp(std::string_view entry) {
  if (!entry.ends_with(kTempSuffix)) return {};
  entry.remove_suffix(kTempSuffix.size());
  const size_t dot = entry.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view middle = entry.substr(dot + 1);
  long numbers[3] = {};
  for (long& n : numbers) {
    const auto [end, ec] = std::from_chars(middle.data(), middle.data() + middle.size(), n);
    if (ec != std::errc() || end == middle.data()) return {};
    middle.remove_prefix(static_cast<size_t>(end - middle.data()));
    if (&n != &numbers[2]) {
      if (middle.empty() || middle.front() != '-') return {};
      middle.remove_prefix(1);
    }
  }
  if (!middle.empty() || numbers[0] <= 0) return {};
  return {.writer = static_cast<pid_t>(numbers[0]), .name = entry.substr(0, dot)};
}

}  // namespace

int CreateTempBeside(const fs::path& path, unsigned mode, fs::path& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    temp = path;
    temp += "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
            std::to_string(static_cast<unsigned long long>(stamp) % 1000000007ull) + std::string(kTempSuffix);
    const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void RemoveOrphanTemps(const fs::path& folder, const std::function<bool(std::string_view name)>& isOurs) {
  // Read through the C library, names in place: the folder is read at every write, and most of its
  // entries are no temporary files at all.
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(opendir(folder.empty() ? "." : folder.c_str()), &closedir);
  if (!stream) return;
  const int fd = dirfd(stream.get());
  const pid_t self = getpid();
  while (const dirent* entry = readdir(stream.get())) {
    const TempOf temp = ParseTemp(entry->d_name);
    if (temp.writer == 0 || temp.writer == self || !isOurs(temp.name)) continue;
    if (kill(temp.writer, 0) == 0 || errno != ESRCH) continue;  // still running (or not ours to ask)
    struct stat st {};
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      unlinkat(fd, entry->d_name, 0);
    }
  }
}

namespace {

// A writer killed between creating its temporary file and the rename leaves one behind, and nobody
// else would remove it.
void RemoveOrphanTempsOf(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty()) return;
  RemoveOrphanTemps(path.parent_path(), [&](std::string_view of) { return of == name; });
}

}  // namespace

int OpenRegularFile(const fs::path& path, int flags, unsigned mode) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = errno;
  }
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

ReadResult ReadWholeFile(const fs::path& path, std::string& out, size_t maxBytes) {
  out.clear();
  // Opened as OpenRegularFile opens, with one look at the file for both its kind and its size, and
  // left non-blocking: reads of a regular file never wait on that flag. Settings are read at every
  // key of a file changed a moment ago, so each call into the system counts.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  ReadResult result = ReadResult::Ok;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    result = ReadResult::Failed;
  } else {
    out.reserve(static_cast<size_t>(st.st_size));
    char chunk[16384];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        // A file system that holds the flag against a regular file after all: read as a blocking one.
        if (errno == EAGAIN && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) continue;
        result = ReadResult::Failed;
        break;
      }
      out.append(chunk, static_cast<size_t>(n));
      if (out.size() > maxBytes) {
        result = ReadResult::Failed;
        break;
      }
    }
  }
  close(fd);
  if (result != ReadResult::Ok) out.clear();
  return result;
}

FileUpdateLock::FileUpdateLock(const fs::path& file) : m_Process(ProcessLock()) {
  fs::path lockPath = file;
  lockPath += ".lock";
  m_Fd = OpenRegularFile(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW, kNewFileMode);
  if (m_Fd < 0 && errno == EACCES) m_Fd = OpenRegularFile(lockPath, O_RDONLY | O_NOFOLLOW);
  if (m_Fd < 0) {
    m_Error = errno;
    return;
  }
  while (flock(m_Fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      m_Error = errno;
      return;
    }
  }
}

FileUpdateLock::~FileUpdateLock() {
  if (m_Fd >= 0) close(m_Fd);  // closing releases the flock
}

int ReplaceFile(const fs::path& path, std::string_view content, bool sync, unsigned newFileMode) {
  RemoveOrphanTempsOf(path);
  mode_t mode = static_cast<mode_t>(newFileMode & 0755);  // less the umask, by open()
  bool keepMode = false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
    keepMode = true;
  }
  fs::path temp;
  const int fd = CreateTempBeside(path, keepMode ? 0600 : mode, temp);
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
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  const int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return error;
}

}  // namespace platform
