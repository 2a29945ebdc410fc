/*
 * Does positioned reads and writes on one POSIX descriptor, and builds whole-file replacement on
 * top of them. Either way of opening a COxaFile closes the descriptor held before. COxaReplaceFile
 * expects Open, Write and Commit in that order: the bytes gather in a temporary file in the
 * target's directory, and rename then gives it the final name. A short write marks the replacement
 * failed, which blocks further writes and the commit.
 */
#include "virtualscan/raster/OxaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace rst {

namespace {

bool IsRegular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool COxaFile::CreateUnique(const std::filesystem::path& dir, const char* prefix, std::filesystem::path& name) {
  Close();
  // mkostemp replaces the six X characters in place, so the pattern must be a writable string;
  // afterwards it holds the name that was made. A null prefix counts as none.
  std::string pattern = (dir / (std::string(prefix ? prefix : "") + "XXXXXX")).string();
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return false;
  m_Fd = fd;
  m_Unflushed = 0;
  name = pattern;
  return true;
}

bool COxaFile::OpenOrCreate(const std::filesystem::path& name) {
  Close();
  const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The type is tested on the open descriptor, not on the name, so the file tested is the file
  // used even if the name changes meanwhile.
  if (!IsRegular(fd)) {
    ::close(fd);
    return false;
  }
  m_Fd = fd;
  m_Unflushed = 0;
  return true;
}

void COxaFile::Close() {
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
}

uint32_t COxaFile::ReadAt(uint64_t offset, void* dst, uint32_t len) {
  if (m_Fd < 0) return 0;
  uint32_t done = 0;
  // The kernel may move fewer bytes than asked, so each round resumes at offset + done. An
  // interrupted call is repeated; end of file or another error ends the loop with the count so
  // far.
  while (done < len) {
    const ssize_t n = pread(m_Fd, static_cast<char*>(dst) + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t COxaFile::WriteAt(uint64_t offset, const void* src, uint32_t len) {
  if (m_Fd < 0) return 0;
  uint32_t done = 0;
  while (done < len) {
    const ssize_t n =
        pwrite(m_Fd, static_cast<const char*>(src) + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  m_Unflushed += done;
  return done;
}

bool COxaFile::Truncate(uint64_t length) { return m_Fd >= 0 && ftruncate(m_Fd, static_cast<off_t>(length)) == 0; }

int64_t COxaFile::Length() const {
  struct stat st {};
  if (m_Fd < 0 || fstat(m_Fd, &st) != 0) return -1;
  return st.st_size;
}

COxaReplaceFile::~COxaReplaceFile() {
  // Commit empties m_Temp once the rename succeeds, so only a file that never got its final name
  // is removed here.
  if (!m_Temp.empty()) unlink(m_Temp.c_str());
}

bool COxaReplaceFile::Open(const std::filesystem::path& dir, const std::string& name) {
  // The name must be a single path component, or the file would land outside dir.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  m_Final = dir / name;
  m_Offset = 0;
  m_Failed = false;
  if (!m_File.CreateUnique(dir, ".dump", m_Temp)) {
    m_Temp.clear();
    return false;
  }
  return true;
}

bool COxaReplaceFile::Write(const void* src, size_t len) {
  if (m_Failed || !m_File.IsOpen()) return false;
  const auto* p = static_cast<const uint8_t*>(src);
  while (len) {
    // WriteAt counts in 32 bits, so larger data goes in pieces of at most 1 GiB: 2.5 GiB is
    // written as 1, 1 and 0.5 GiB.
    const uint32_t chunk = len > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(len);
    if (m_File.WriteAt(m_Offset, p, chunk) != chunk) {
      m_Failed = true;
      return false;
    }
    m_Offset += chunk;
    p += chunk;
    len -= chunk;
  }
  return true;
}

bool COxaReplaceFile::Commit() {
  if (m_Temp.empty() || m_Failed) return false;
  // Closing first also makes any later Write refuse. If the rename fails, m_Temp stays set and the
  // destructor deletes the file.
  m_File.Close();
  if (rename(m_Temp.c_str(), m_Final.c_str()) != 0) return false;
  m_Temp.clear();
  return true;
}

std::string FilePart(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  std::string part = cut == std::string::npos ? name : name.substr(cut + 1);
  if (part == "." || part == "..") part.clear();
  return part;
}

}  // namespace rst
