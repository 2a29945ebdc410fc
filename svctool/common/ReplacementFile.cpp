/*
 * Replaces a file by way of a temporary one: Begin creates it, Write fills it, and Commit renames
 * it over the target or deletes it after a failure. A descriptor of 0 or more marks a file under
 * way; Commit and Abandon both end that state, so the destructor has nothing to drop after a
 * commit.
 */
#include "svctool/common/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/folders/Folders.h"
#include "platform/profile/FileUpdate.h"

namespace fs = std::filesystem;

CReplacementFile::~CReplacementFile() { Abandon(); }

bool CReplacementFile::Begin(const fs::path& path, bool makeFolder) {
  Abandon();
  if (path.empty() || !path.has_filename()) {
    errno = EINVAL;
    return false;
  }
  struct stat st {};
  // lstat looks at a link itself, so a link to a folder passes this test.
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (makeFolder) {
    try {
      platform::folders::EnsureDir(path.parent_path());
    } catch (const fs::filesystem_error& e) {
      errno = e.code().value() ? e.code().value() : ENOTDIR;
      return false;
    }
  }
  const int fd = platform::CreateTempBeside(path, 0644, m_Temp);
  if (fd < 0) return false;
  m_Fd = fd;
  m_Failed = false;
  m_Target = path;
  return true;
}

bool CReplacementFile::Write(const void* data, size_t size) {
  if (m_Fd < 0 || m_Failed) return false;
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(m_Fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The failure sticks: later writes are refused and Commit deletes the temporary file.
      m_Failed = true;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CReplacementFile::Commit() {
  if (m_Fd < 0) return false;
  bool good = !m_Failed;
  // close can report a late write error, so it has to come before the rename.
  if (::close(m_Fd) != 0) good = false;
  m_Fd = -1;
  if (good && ::rename(m_Temp.c_str(), m_Target.c_str()) != 0) good = false;
  if (!good) ::unlink(m_Temp.c_str());
  m_Temp.clear();
  return good;
}

void CReplacementFile::Abandon() {
  if (m_Fd < 0) return;
  ::close(m_Fd);
  ::unlink(m_Temp.c_str());
  m_Fd = -1;
  m_Temp.clear();
}
