/*
 * Backs a named block with a file in the run directory and moves bytes with pread and pwrite,
 * without mapping it. Open first closes what was open, then checks and sizes the file before it
 * stores the descriptor, so a failed call leaves the object closed. Read and Write test their
 * range against the size given to Open, not the file's present length.
 */
#include "platform/memory/SharedMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/folders/Folders.h"

namespace platform::memory {

namespace {

constexpr size_t kMaxBlockName = 120;

std::string BlockFileName(std::string_view name) {
  // At most one prefix goes: "Global\Local\x" leaves "Local\x", which the backslash test below
  // refuses.
  for (std::string_view prefix : {std::string_view("Global\\"), std::string_view("Local\\")}) {
    if (name.substr(0, prefix.size()) == prefix) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  if (name.empty() || name.size() > kMaxBlockName || name == "." || name == "..") return {};
  for (const char c : name) {
    // Without the cast, bytes from 0x80 on would be negative where char is signed and be refused
    // as control characters.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
  }
  return std::string(name);
}

}  // namespace

SharedMemory::~SharedMemory() { Close(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept : m_Fd(other.m_Fd), m_Size(other.m_Size) {
  other.m_Fd = -1;
}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    Close();
    m_Fd = other.m_Fd;
    m_Size = other.m_Size;
    other.m_Fd = -1;
  }
  return *this;
}

std::filesystem::path SharedMemory::PathOf(std::string_view name) {
  const std::string file = BlockFileName(name);
  if (file.empty()) return {};
  return folders::RunDir() / file;
}

int SharedMemory::Open(std::string_view name, size_t size) {
  Close();
  std::filesystem::path path;
  try {
    path = PathOf(name);
  } catch (const std::filesystem::filesystem_error& e) {
    return -(e.code().value() ? e.code().value() : EACCES);
  }
  if (path.empty()) return -EINVAL;
  // Not blocking: a FIFO put at the block's place must not hold the process up.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0660);
  if (fd < 0) return -errno;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -EACCES;
  }
  // The creator's umask must not take the group's access away.
  if ((st.st_mode & 07777) != 0660 && fchmod(fd, 0660) != 0) {
    const int error = errno;
    close(fd);
    return -error;
  }
  // The file only ever grows here: a longer one keeps its length and contents, and added bytes
  // read as zeros.
  if (static_cast<size_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0) {
    const int error = errno;
    close(fd);
    return -error;
  }
  m_Fd = fd;
  m_Size = size;
  return 0;
}

void SharedMemory::Close() {
  if (m_Fd >= 0) close(m_Fd);
  m_Fd = -1;
  m_Size = 0;
}

bool SharedMemory::Read(size_t offset, std::span<uint8_t> bytes) const {
  // Subtracting after the offset test cannot wrap, as offset + size could. With m_Size 16 and
  // offset 12, 4 bytes pass and 5 do not.
  if (m_Fd < 0 || offset > m_Size || bytes.size() > m_Size - offset) return false;
  // A short pread may already have stored some bytes; they land here, so the caller's stay
  // untouched. This limits one read to 64 bytes.
  uint8_t copy[64];
  if (bytes.size() > sizeof(copy)) return false;
  const ssize_t n = pread(m_Fd, copy, bytes.size(), static_cast<off_t>(offset));
  if (n != static_cast<ssize_t>(bytes.size())) return false;
  std::copy(copy, copy + bytes.size(), bytes.begin());
  return true;
}

bool SharedMemory::Write(size_t offset, std::span<const uint8_t> bytes) {
  if (m_Fd < 0 || offset > m_Size || bytes.size() > m_Size - offset) return false;
  return pwrite(m_Fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
}

}  // namespace platform::memory
