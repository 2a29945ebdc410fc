/*
 * Takes and probes named locks through an exclusive flock on a file in the run directory.
 * TryAcquire and IsHeld both go through OpenAndLock, which returns an open descriptor only with
 * Acquired. TryAcquire hands it to a DeviceLock, which closes it in Release, while IsHeld closes
 * it at once. The open descriptor is thus the lock itself and needs exactly one owner.
 */
#include "platform/lock/DeviceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/folders/Folders.h"

namespace platform::lock {

namespace {

constexpr size_t kMaxFileName = 255;
constexpr std::string_view kSuffix = ".lock";

bool PlainByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

struct Opened {
  int fd = -1;
  int error = 0;
  LockStatus status = LockStatus::Failed;
};

// Opens the lock file (creating it when `create`) and tries to lock it. On Acquired the caller owns fd.
Opened OpenAndLock(std::string_view name, bool create) {
  const std::string file = DeviceLock::FileName(name);
  if (file.empty()) return {-1, 0, LockStatus::BadName};
  std::filesystem::path path;
  try {
    path = folders::RunDir() / file;
  } catch (const std::filesystem::filesystem_error& e) {
    return {-1, e.code().value() ? e.code().value() : EACCES, LockStatus::Failed};
  }
  // O_NOFOLLOW makes open fail on a symbolic link at the file's place, and O_CLOEXEC keeps a
  // program started by exec from inheriting the descriptor and with it the lock.
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0);
  const int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) return {-1, errno, LockStatus::Failed};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return {-1, EINVAL, LockStatus::Failed};
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close may change errno.
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return {-1, 0, LockStatus::Busy};
    return {-1, err, LockStatus::Failed};
  }
  return {fd, 0, LockStatus::Acquired};
}

}  // namespace

std::string DeviceLock::FileName(std::string_view name) {
  if (name.empty()) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size() + kSuffix.size());
  for (const char ch : name) {
    // Unsigned, so that a byte from 0x80 on gives a table index of 8 to 15 rather than a negative
    // one.
    const auto c = static_cast<unsigned char>(ch);
    if (PlainByte(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  out += kSuffix;
  // The limit counts the encoded name with its suffix: 250 plain bytes just fit, but 84 bytes that
  // each need encoding make 252 + 5 = 257 and are refused.
  if (out.size() > kMaxFileName) return {};
  return out;
}

LockResult DeviceLock::TryAcquire(std::string_view name) {
  const Opened o = OpenAndLock(name, true);
  if (o.status != LockStatus::Acquired) return {o.status, o.error};
  return {LockStatus::Acquired, 0, DeviceLock(o.fd, std::string(name))};
}

bool DeviceLock::IsHeld(std::string_view name) {
  // A name nobody ever took has no file; the probe creates none.
  const Opened o = OpenAndLock(name, false);
  if (o.status == LockStatus::Acquired) close(o.fd);
  return o.status == LockStatus::Busy;
}

DeviceLock::~DeviceLock() { Release(); }

DeviceLock::DeviceLock(DeviceLock&& other) noexcept : m_Fd(other.m_Fd), m_Name(std::move(other.m_Name)) {
  // The source gives up its descriptor, or both destructors would close the same number.
  other.m_Fd = -1;
  other.m_Name.clear();
}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_Fd = other.m_Fd;
    m_Name = std::move(other.m_Name);
    other.m_Fd = -1;
    other.m_Name.clear();
  }
  return *this;
}

void DeviceLock::Release() {
  if (m_Fd >= 0) {
    close(m_Fd);  // closing the last descriptor of the open file drops the lock
    m_Fd = -1;
  }
  m_Name.clear();
}

}  // namespace platform::lock
