/*
 * Gives POSIX files a Windows-style handle: the public parameters are set first, CreateHandle
 * turns them into open flags, and the other methods work on the descriptor. With kCreateAlways the
 * descriptor belongs to a replacement file, which Close commits only if no Write failed and which
 * Abandon drops. Close also resets the parameters, so they have to be set again before the next
 * open. Read, GetLength and GetLastWriteTime also work on a closed handle by opening the path for
 * the one call.
 */
#include "svctool/image/WinFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/profile/FileUpdate.h"

namespace {

// Reaching the end of the file counts as success, with `done` below `count`; false is kept for
// real read errors.
bool ReadAll(int fd, void* buffer, uint32_t count, uint32_t* done) {
  auto* p = static_cast<char*>(buffer);
  *done = 0;
  while (*done < count) {
    const ssize_t n = ::read(fd, p + *done, count - *done);
    // A signal interrupted the call before it transferred anything, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *done += static_cast<uint32_t>(n);
  }
  return true;
}

// write may take fewer bytes than asked, so the rest is offered again until all are written or an
// error stops it.
bool WriteAll(int fd, const void* buffer, uint32_t count) {
  const auto* p = static_cast<const char*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<uint32_t>(n);
  }
  return true;
}

}  // namespace

CWinFile::~CWinFile() {
  // A file created always that nobody closed was not finished.
  Abandon();
  // Abandon has already closed and cleared the descriptor of a replacement file; this closes one
  // opened in another way.
  if (m_Fd >= 0) ::close(m_Fd);
}

void CWinFile::RestoreDefaults() {
  desiredAccess = kGenericRead | kGenericWrite;
  shareMode = 1;
  creationDisposition = kOpenAlways;
  flagsAndAttributes = 0x80;
}

int CWinFile::OpenForReading() const {
  if (m_Path.empty()) return -1;
  return platform::OpenRegularFile(m_Path, O_RDONLY | O_NOFOLLOW);
}

bool CWinFile::Flush() { return m_Fd >= 0 && ::fsync(m_Fd) == 0; }

// With the handle closed, each call opens the file anew and so starts at byte 0; successive reads
// advance only on an open handle. After a failure the result is 0 even if part of the buffer was
// filled.
uint32_t CWinFile::Read(void* buffer, uint32_t count) {
  if (!buffer) return 0;
  uint32_t done = 0;
  if (m_Fd >= 0) return ReadAll(m_Fd, buffer, count, &done) ? done : 0;
  const int fd = OpenForReading();
  if (fd < 0) return 0;
  const bool good = ReadAll(fd, buffer, count, &done);
  ::close(fd);
  return good ? done : 0;
}

uint32_t CWinFile::Write(const void* buffer, uint32_t count) {
  if (m_Fd < 0 || !buffer || !(desiredAccess & (kGenericWrite | kGenericAll))) return 0;
  if (WriteAll(m_Fd, buffer, count)) return count;
  // Remembered until Close, so that a replacement file with a failed write is dropped even if the
  // caller ignored the result.
  m_WriteFailed = true;
  return 0;
}

uint32_t CWinFile::GetPosition() { return Seek(0, kFromCurrent); }

uint32_t CWinFile::Seek(int32_t distance, uint32_t method) {
  if (m_Fd < 0 || method > kFromEnd) return 0xFFFFFFFFu;
  const int whence = method == kFromBegin ? SEEK_SET : method == kFromCurrent ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(m_Fd, distance, whence);
  // 0xFFFFFFFF means failure, so 0xFFFFFFFE is the highest position that can be reported. The
  // descriptor has moved even when a higher one is refused here.
  if (at < 0 || at > 0xFFFFFFFEll) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(at);
}

// Cuts or extends the file to the current position, so callers seek first.
bool CWinFile::SetEnd() {
  if (m_Fd < 0) return false;
  const off_t at = ::lseek(m_Fd, 0, SEEK_CUR);
  return at >= 0 && ::ftruncate(m_Fd, at) == 0;
}

// Closes the gap by moving the tail down. In a 100-byte file, offset 10 and length 20 from the
// start read the 70 bytes at 30, write them at 10 and cut the file at 80, which is returned. A
// range past the end just cuts the file at the offset. The handle needs both read and write access
// when there is a tail.
int32_t CWinFile::DeleteRange(int32_t offset, uint32_t length, uint32_t method) {
  const uint32_t at = Seek(offset, method);
  const uint32_t size = GetLength();
  if (at == 0xFFFFFFFFu || at > size) return -1;
  const uint64_t tailStart = static_cast<uint64_t>(at) + length;
  std::vector<char> tail;
  if (tailStart < size) {
    try {
      tail.resize(size - tailStart);
    } catch (const std::bad_alloc&) {
      return -1;
    }
    uint32_t read = 0;
    // The whole tail is in memory before anything is written, so a failed read leaves the contents
    // unchanged.
    if (::lseek(m_Fd, static_cast<off_t>(tailStart), SEEK_SET) < 0 ||
        !ReadAll(m_Fd, tail.data(), static_cast<uint32_t>(tail.size()), &read) || read != tail.size()) {
      return -1;
    }
  }
  if (::lseek(m_Fd, at, SEEK_SET) < 0) return -1;
  if (!tail.empty() && !WriteAll(m_Fd, tail.data(), static_cast<uint32_t>(tail.size()))) return -1;
  if (!SetEnd()) return -1;
  return static_cast<int32_t>(GetPosition());
}

// An empty file also gives 0, so the result alone does not tell it from a failure.
uint32_t CWinFile::GetLength() {
  struct stat st {};
  int fd = m_Fd;
  const bool own = fd < 0;
  if (own) fd = OpenForReading();
  if (fd < 0) return 0;
  const bool good = ::fstat(fd, &st) == 0;
  if (own) ::close(fd);
  if (!good || st.st_size > 0xFFFFFFFFll) return 0;
  return static_cast<uint32_t>(st.st_size);
}

// The result points into this object, and the next successful call overwrites it.
const WinSystemTime* CWinFile::GetLastWriteTime() {
  struct stat st {};
  int fd = m_Fd;
  const bool own = fd < 0;
  if (own) fd = OpenForReading();
  if (fd < 0) return nullptr;
  const bool good = ::fstat(fd, &st) == 0;
  if (own) ::close(fd);
  std::tm tm {};
  if (!good || !gmtime_r(&st.st_mtim.tv_sec, &tm)) return nullptr;
  // tm counts years from 1900 and months from 0; day of the week stays 0 for Sunday.
  m_LastWrite.year = static_cast<uint16_t>(tm.tm_year + 1900);
  m_LastWrite.month = static_cast<uint16_t>(tm.tm_mon + 1);
  m_LastWrite.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  m_LastWrite.day = static_cast<uint16_t>(tm.tm_mday);
  m_LastWrite.hour = static_cast<uint16_t>(tm.tm_hour);
  m_LastWrite.minute = static_cast<uint16_t>(tm.tm_min);
  m_LastWrite.second = static_cast<uint16_t>(tm.tm_sec);
  m_LastWrite.milliseconds = static_cast<uint16_t>(st.st_mtim.tv_nsec / 1000000);
  return &m_LastWrite;
}

bool CWinFile::Lock(uint32_t offset, uint32_t length) {
  // For fcntl a length of 0 would mean up to the end of the file, however far it grows, so it is
  // refused.
  if (m_Fd < 0 || length == 0) return false;
  struct flock range {};
  range.l_type = (desiredAccess & (kGenericWrite | kGenericAll)) ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = offset;
  range.l_len = length;
  // F_SETLK does not wait: a conflicting lock of another process makes this fail at once. Such
  // locks belong to the process and go away when it closes any descriptor of the file.
  return ::fcntl(m_Fd, F_SETLK, &range) == 0;
}

bool CWinFile::Unlock(uint32_t offset, uint32_t length) {
  if (m_Fd < 0 || length == 0) return false;
  struct flock range {};
  range.l_type = F_UNLCK;
  range.l_whence = SEEK_SET;
  range.l_start = offset;
  range.l_len = length;
  return ::fcntl(m_Fd, F_SETLK, &range) == 0;
}

void CWinFile::SetPath(const char* path) {
  if (path) m_Path = path;
}

// With a null path this opens the path already set.
bool CWinFile::Open(const char* path) {
  SetPath(path);
  return CreateHandle();
}

bool CWinFile::CreateHandle() {
  // An open handle is refused, not reopened; Close has to come first.
  if (m_Fd >= 0 || m_Path.empty()) return false;
  m_WriteFailed = false;
  const bool writing = desiredAccess & (kGenericWrite | kGenericAll);
  const bool reading = desiredAccess & (kGenericRead | kGenericAll);
  // Just a writer asks for the folder, so opening for reading creates none; an error thrown there
  // is reported as false.
  if (writing) {
    const std::string folder = GetDirectory();
    try {
      if (!folder.empty()) platform::folders::EnsureDir(folder);
    } catch (const std::filesystem::filesystem_error&) {
      return false;
    }
  }
  if (creationDisposition == kCreateAlways) {
    if (!writing || !m_Replacement.Begin(m_Path)) return false;
    // The handle works on a duplicate, so closing m_Fd leaves the replacement's own descriptor
    // open for the commit.
    m_Fd = ::dup(m_Replacement.Descriptor());
    if (m_Fd < 0) m_Replacement.Abandon();
    return m_Fd >= 0;
  }
  int flags = O_NOFOLLOW | (writing ? (reading ? O_RDWR : O_WRONLY) : O_RDONLY);
  switch (creationDisposition) {
    case kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kOpenExisting: break;
    case kOpenAlways: flags |= O_CREAT; break;
    // Without O_CREAT a missing file makes this fail, whereas kOpenAlways creates it and keeps
    // existing contents.
    case kTruncateExisting: flags |= O_TRUNC; break;
    default: return false;
  }
  // Creating or truncating needs write access; a read-only request for it is refused before the
  // file is touched.
  if ((flags & (O_CREAT | O_TRUNC)) && !writing) return false;
  const int fd = platform::OpenRegularFile(m_Path, flags, 0644);
  m_Fd = fd < 0 ? -1 : fd;
  return m_Fd >= 0;
}

// The duplicate is closed first, since an error reported by close must still prevent the commit.
// The flag and the parameters are reset on success and failure alike. With nothing open the result
// is true.
bool CWinFile::Close() {
  bool good = true;
  if (m_Fd >= 0) {
    good = ::close(m_Fd) == 0;
    m_Fd = -1;
  }
  if (m_Replacement.IsOpen()) {
    if (good && !m_WriteFailed) {
      good = m_Replacement.Commit();
    } else {
      m_Replacement.Abandon();
      good = false;
    }
  }
  m_WriteFailed = false;
  RestoreDefaults();
  return good;
}

// Does nothing for a file opened in another way, which stays open. The parameters are not reset
// here, so the next open would use kCreateAlways again unless they are changed.
void CWinFile::Abandon() {
  if (!m_Replacement.IsOpen()) return;
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
  m_Replacement.Abandon();
}

// "a/b/c.bmp" gives "a/b", while "c.bmp" and "/c.bmp" give an empty string, for which CreateHandle
// skips the folder step.
std::string CWinFile::GetDirectory() const {
  const size_t slash = m_Path.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  return m_Path.substr(0, slash);
}
