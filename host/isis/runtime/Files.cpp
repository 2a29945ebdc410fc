// Byte-wise reading of files (the gamma and dither tables): handles to regular files, read
// through a small buffer so that one byte per call stays cheap.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "host/isis/IsisErrorBoundary.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isis/runtime/Internal.h"

namespace {

class ReadFile {
 public:
  ReadFile() = default;
  ~ReadFile() {
    if (m_Fd >= 0) ::close(m_Fd);
  }
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;

  // Opens a regular file for reading: 0, or ERR_FILE_MISSING / ZIZ_ERR_OPEN.
  int32_t Open(const char* name) {
    m_Fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_Fd < 0) return errno == ENOENT || errno == ENOTDIR ? ERR_FILE_MISSING : ZIZ_ERR_OPEN;
    struct stat st {};
    // Only regular files: a device or a fifo could block the driver's thread for ever.
    if (::fstat(m_Fd, &st) != 0 || !S_ISREG(st.st_mode)) return ZIZ_ERR_OPEN;
    return 0;
  }

  int32_t Read(unsigned char* out, int32_t count) {
    std::lock_guard lock(m_Mutex);
    int32_t done = 0;
    while (done < count) {
      if (m_Pos == m_End) {
        const ssize_t got = ::read(m_Fd, m_Buffer, sizeof m_Buffer);
        if (got < 0) {
          if (errno == EINTR) continue;
          return done > 0 ? done : ERR_READ_PAST_END;
        }
        if (got == 0) break;
        m_Pos = 0;
        m_End = static_cast<size_t>(got);
      }
      const size_t n = std::min(m_End - m_Pos, static_cast<size_t>(count - done));
      std::memcpy(out + done, m_Buffer + m_Pos, n);
      m_Pos += n;
      done += static_cast<int32_t>(n);
    }
    return done;
  }

 private:
  std::mutex m_Mutex;
  int m_Fd = -1;
  unsigned char m_Buffer[4096];
  size_t m_Pos = 0;
  size_t m_End = 0;
};

std::mutex g_mutex;
std::map<int32_t, std::shared_ptr<ReadFile>> g_files;
int32_t g_lastHandle = 0;

std::shared_ptr<ReadFile> Find(int32_t handle) {
  std::lock_guard lock(g_mutex);
  const auto it = g_files.find(handle);
  return it == g_files.end() ? nullptr : it->second;
}

}  // namespace

DV1_EXPORT int32_t Dv1OpenFile(const char* name, int32_t mode, int32_t /*reserved1*/, int32_t /*reserved2*/,
                               int32_t /*reserved3*/) {
  if (!name || !*name || mode != 0) return DV1_ERR_BAD_ARGUMENT;
  return IsisGuard([&] {
    // The holder exists before the file is opened, so the descriptor is never left behind.
    auto file = std::make_shared<ReadFile>();
    if (const int32_t failed = file->Open(name)) return failed;
    std::lock_guard lock(g_mutex);
    if (g_lastHandle == INT32_MAX) return static_cast<int32_t>(ZIZ_ERR_OPEN);  // file closes with `file`
    const int32_t handle = ++g_lastHandle;
    g_files.emplace(handle, std::move(file));
    return handle;
  });
}

DV1_EXPORT int32_t Dv1ReadFile(int32_t handle, void* out, int32_t count) {
  if (!out || count < 0) return DV1_ERR_BAD_ARGUMENT;
  const auto file = Find(handle);
  if (!file) return DV1_ERR_BAD_ARGUMENT;
  return file->Read(static_cast<unsigned char*>(out), count);
}

DV1_EXPORT int32_t Dv1CloseFile(int32_t handle) {
  std::shared_ptr<ReadFile> file;
  {
    std::lock_guard lock(g_mutex);
    const auto it = g_files.find(handle);
    if (it == g_files.end()) return DV1_ERR_BAD_ARGUMENT;
    file = std::move(it->second);
    g_files.erase(it);
  }
  return 0;
}

DV1_EXPORT int32_t Dv1HostOpenFiles(void) {
  std::lock_guard lock(g_mutex);
  return static_cast<int32_t>(g_files.size());
}

namespace dv1 {
void ResetFiles() {
  std::map<int32_t, std::shared_ptr<ReadFile>> files;
  std::lock_guard lock(g_mutex);
  files.swap(g_files);
}
}  // namespace dv1
