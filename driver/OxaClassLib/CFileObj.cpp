/*
 * Windows-style file calls are carried out with POSIX calls on one descriptor, m_Fd, where -1
 * means closed. Access and creation mode are set first, then Open turns them into open flags and
 * keeps the descriptor. Reads, writes, seeks and locks work on it until Close puts the defaults
 * back. On a closed object, Read, GetSize and GetTime open a temporary read-only object on the
 * stored path, while the other file operations fail.
 */
#include "driver/OxaClassLib/CFileObj.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <new>

using namespace OxaClassLib;

namespace {

// write may take fewer bytes than asked, so the loop goes on from where it stopped, and a signal
// (EINTR) only repeats the call. After false, part of the data may already be in the file.
bool WriteFully(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Returns what was read before an error or the end of the file, so a caller sees both as a short
// count.
size_t ReadFully(int fd, uint8_t* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

int Whence(DWORD method) {
  switch (method) {
    case FILE_BEGIN: return SEEK_SET;
    case FILE_CURRENT: return SEEK_CUR;
    case FILE_END: return SEEK_END;
  }
  return -1;
}

// F_OFD_SETLK does not wait: a conflicting lock makes it fail at once. The structure is zeroed
// because this kind of lock demands l_pid 0.
bool RangeLock(int fd, short type, DWORD offset, DWORD length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

CFileObj::~CFileObj() { Close(); }

BOOL CFileObj::Flush() { return IsOpen() && fsync(m_Fd) == 0; }

DWORD CFileObj::Read(void* buffer, DWORD n) {
  if (!buffer) return 0;
  if (!IsOpen()) {
    if (!m_HasPath) return 0;
    // The temporary object is open when its own Read runs, so the call goes only one level deep.
    // Its descriptor closes on return, hence a second Read on the closed object starts at byte 0
    // again.
    CFileObj reader;
    reader.SetReadOnly();
    reader.SetOpenExisting();
    if (!reader.OpenPath(m_Path.c_str())) return 0;
    return reader.Read(buffer, n);
  }
  return static_cast<DWORD>(ReadFully(m_Fd, static_cast<uint8_t*>(buffer), n));
}

// The answer is n or 0, never a partial count.
DWORD CFileObj::Write(const void* buffer, DWORD n) {
  if (!IsOpen() || !buffer) return 0;
  return WriteFully(m_Fd, static_cast<const uint8_t*>(buffer), n) ? n : 0;
}

DWORD CFileObj::Tell() { return Seek(0, FILE_CURRENT); }

DWORD CFileObj::Seek(LONG distance, DWORD method) {
  const int whence = Whence(method);
  if (!IsOpen() || whence < 0) return INVALID_SET_FILE_POINTER;
  // Remembered so that a refused move can be undone below.
  const off_t from = lseek(m_Fd, 0, SEEK_CUR);
  const off_t at = lseek(m_Fd, distance, whence);
  if (at < 0) return INVALID_SET_FILE_POINTER;
  // A position the 32-bit answer cannot hold would come back as a smaller one: refused, and the
  // file pointer stays where it was.
  if (static_cast<uint64_t>(at) >= INVALID_SET_FILE_POINTER) {
    if (from >= 0) lseek(m_Fd, from, SEEK_SET);
    return INVALID_SET_FILE_POINTER;
  }
  return static_cast<DWORD>(at);
}

BOOL CFileObj::SetEnd() {
  if (!IsOpen()) return platform::FALSE_;
  // The current position becomes the end: a longer file is cut there, a shorter one grows with
  // zero bytes.
  const off_t at = lseek(m_Fd, 0, SEEK_CUR);
  return at >= 0 && ftruncate(m_Fd, at) == 0;
}

// Moves the tail of the file down over the removed range, then shortens the file. With 100 bytes,
// offset 10 and length 20, from is 30, rest is 70, the 70 bytes are written at 10 and the file
// ends at 80.
DWORD CFileObj::Cut(LONG offset, DWORD length, DWORD method) {
  const DWORD start = Seek(offset, method);
  if (start == INVALID_SET_FILE_POINTER) return INVALID_SET_FILE_POINTER;
  struct stat st {};
  if (fstat(m_Fd, &st) != 0) return INVALID_SET_FILE_POINTER;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // Added in 64 bits so that a large length cannot wrap; a range beyond the end is clipped to the
  // file's size.
  const uint64_t from = std::min<uint64_t>(uint64_t{start} + length, size);
  const uint64_t rest = size - from;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[rest ? rest : 1]);
  if (!work) return INVALID_SET_FILE_POINTER;
  // The whole tail is in memory before anything is written, so a failed or short read leaves the
  // contents untouched.
  if (pread(m_Fd, work.get(), rest, static_cast<off_t>(from)) != static_cast<ssize_t>(rest)) {
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(m_Fd, start, SEEK_SET) < 0 || !WriteFully(m_Fd, work.get(), rest)) return INVALID_SET_FILE_POINTER;
  const uint64_t end = uint64_t{start} + rest;
  if (ftruncate(m_Fd, static_cast<off_t>(end)) != 0) return INVALID_SET_FILE_POINTER;
  return static_cast<DWORD>(end);
}

const char* CFileObj::GetPath() const { return m_HasPath ? m_Path.c_str() : nullptr; }

DWORD CFileObj::GetSize() {
  struct stat st {};
  if (IsOpen()) {
    if (fstat(m_Fd, &st) != 0) return 0;
  } else {
    if (!m_HasPath) return 0;
    CFileObj reader;
    reader.SetReadOnly();
    reader.SetOpenExisting();
    if (!reader.OpenPath(m_Path.c_str())) return 0;
    return reader.GetSize();
  }
  // A file too large to say in 32 bits must not look empty or small.
  return st.st_size >= off_t{kSizeTooLarge} ? kSizeTooLarge : static_cast<DWORD>(st.st_size);
}

const SYSTEMTIME* CFileObj::GetTime() {
  struct stat st {};
  if (IsOpen()) {
    if (fstat(m_Fd, &st) != 0) return nullptr;
  } else {
    if (!m_HasPath) return nullptr;
    CFileObj reader;
    reader.SetReadOnly();
    reader.SetOpenExisting();
    if (!reader.OpenPath(m_Path.c_str())) return nullptr;
    // The result points into the temporary object, which ends with this block, so it is copied to
    // m_Time. The returned pointer stays the object's own and the next call overwrites its
    // contents.
    const SYSTEMTIME* t = reader.GetTime();
    if (!t) return nullptr;
    m_Time = *t;
    return &m_Time;
  }
  std::tm tm {};
  if (!gmtime_r(&st.st_mtim.tv_sec, &tm)) return nullptr;
  // tm counts years from 1900 and months from 0: 125 and 0 become 2025 and 1.
  m_Time.wYear = static_cast<WORD>(tm.tm_year + 1900);
  m_Time.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  m_Time.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  m_Time.wDay = static_cast<WORD>(tm.tm_mday);
  m_Time.wHour = static_cast<WORD>(tm.tm_hour);
  m_Time.wMinute = static_cast<WORD>(tm.tm_min);
  m_Time.wSecond = static_cast<WORD>(tm.tm_sec);
  m_Time.wMilliseconds = static_cast<WORD>(st.st_mtim.tv_nsec / 1000000);
  return &m_Time;
}

// An exclusive lock, which the system grants only on a descriptor open for writing.
BOOL CFileObj::Lock(DWORD offset, DWORD length) { return IsOpen() && RangeLock(m_Fd, F_WRLCK, offset, length); }

BOOL CFileObj::Unlock(DWORD offset, DWORD length) { return IsOpen() && RangeLock(m_Fd, F_UNLCK, offset, length); }

const char* CFileObj::SetPath(const char* path) {
  if (!path) return nullptr;
  m_Path = path;
  m_HasPath = true;
  return m_Path.c_str();
}

bool CFileObj::OpenPath(const char* path) {
  SetPath(path);
  return Open();
}

bool CFileObj::Open() {
  // Close also resets access and creation mode, so set them while the object is closed; reopening
  // an open object uses the defaults.
  if (IsOpen()) Close();
  if (!m_HasPath || m_Path.empty()) return false;
  const bool reading = (m_Access & GENERIC_READ) != 0;
  const bool writing = (m_Access & GENERIC_WRITE) != 0;
  int flags = O_CLOEXEC | (writing ? (reading ? O_RDWR : O_WRONLY) : O_RDONLY);
  switch (m_Creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: return false;
  }
  if (writing) {
    // Whatever a link points at is not this file to change.
    flags |= O_NOFOLLOW;
    // The result is ignored because the folder usually exists; if it is really lacking, the open
    // below fails.
    if (const std::string dir = GetDir(); !dir.empty()) mkdir(dir.c_str(), 0755);
  }
  std::string native = m_Path;
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  // Without waiting on a FIFO's other end; only a plain file is kept.
  const int fd = ::open(native.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  struct stat st {};
  // The type is checked on the descriptor, not the path, so it is the opened file itself that is
  // judged. O_NONBLOCK was wanted for the opening only and is taken off again.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  m_Fd = fd;
  return true;
}

void CFileObj::Close() {
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
  RestoreDefaults();
}

// "out\a\b.txt" gives "out/a"; "b.txt" and "/b.txt" both give "".
std::string CFileObj::GetDir() const {
  if (!m_HasPath) return {};
  const size_t cut = m_Path.find_last_of("/\\");
  if (cut == std::string::npos) return {};
  std::string dir = m_Path.substr(0, cut);
  for (char& c : dir) {
    if (c == '\\') c = '/';
  }
  return dir;
}

// Keep these equal to the member initialisers in the class, so that a closed object behaves like a
// new one.
void CFileObj::RestoreDefaults() {
  m_Access = GENERIC_READ | GENERIC_WRITE;
  m_Creation = OPEN_ALWAYS;
}
