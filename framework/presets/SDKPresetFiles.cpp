/*
 * Creates, copies, lists and deletes preset files through raw descriptors, so that the checks
 * apply to the file actually opened and not to a path that may change meanwhile. Folder copies
 * take their list from SDKFolderFiles and pass each file through SDKCopyToNewFile, which relies on
 * CopyInto for type and size checks. Names beginning with '.' are left out of listings, which lets
 * unfinished copies sit in the folder unseen.
 */
#include "framework/presets/SDKPresetFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr mode_t kPresetFileMode = 0644;
constexpr size_t kShortestFolder = 10;

class Fd {
 public:
  explicit Fd(int fd) : m_Fd(fd) {}
  ~Fd() {
    if (m_Fd >= 0) ::close(m_Fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return m_Fd; }
  // The exchange leaves -1 behind, so the destructor does not close the descriptor again.
  bool Close() { return ::close(std::exchange(m_Fd, -1)) == 0; }

 private:
  int m_Fd;
};

// Accepts a negative descriptor, so callers can pass on the result of a failed open.
bool IsRegular(int fd, off_t* size = nullptr) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = st.st_size;
  return true;
}

// write may take only part of the data, so the loop goes on from where it stopped.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies at most kMaxPresetFileBytes from a regular source into an open target.
bool CopyInto(const fs::path& from, int target) {
  // Non-blocking, so that a fifo put in the source's place cannot stall the open.
  Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  off_t size = 0;
  if (!IsRegular(source.Get(), &size) || static_cast<uint64_t>(size) > kMaxPresetFileBytes) return false;
  char chunk[16384];
  size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(source.Get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // Counted again while reading, because the source may grow after its size was checked.
    total += static_cast<size_t>(n);
    if (total > kMaxPresetFileBytes || !WriteAll(target, chunk, static_cast<size_t>(n))) return false;
  }
}

}  // namespace

bool SDKTouchPresetFile(const fs::path& file) {
  // There is no O_TRUNC, so an existing preset keeps its contents.
  Fd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
               kPresetFileMode));
  return IsRegular(fd.Get()) && fd.Close();
}

bool SDKCopyToNewFile(const fs::path& from, const fs::path& to) {
  Fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPresetFileMode));
  if (target.Get() < 0) return false;
  // Closing is part of success, since a write error may only show up there.
  if (CopyInto(from, target.Get()) && target.Close()) return true;
  ::unlink(to.c_str());
  return false;
}

std::vector<fs::path> SDKFolderFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    if (!fs::is_regular_file(it->symlink_status(ec))) continue;
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void SDKCopyFolderFiles(const fs::path& from, const fs::path& to) {
  for (const fs::path& file : SDKFolderFiles(from)) {
    const fs::path target = to / file.filename();
    // "Office.IDP" is first written as ".Office.IDP.copy". A leftover of that name is removed
    // beforehand, as SDKCopyToNewFile needs a new file.
    const fs::path beside = to / ("." + file.filename().string() + ".copy");
    ::unlink(beside.c_str());
    if (SDKCopyToNewFile(file, beside) && ::rename(beside.c_str(), target.c_str()) != 0) ::unlink(beside.c_str());
  }
}

void SDKDeleteFolderFiles(const fs::path& folder) {
  const std::string text = folder.string();
  // "/tmp/a" has 6 characters and is refused.
  if (text.size() <= kShortestFolder || !folder.is_absolute()) return;
  for (const fs::path& file : SDKFolderFiles(folder)) ::unlink(file.c_str());
}
