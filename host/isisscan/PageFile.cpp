/*
 * Lets a page reach its final name only as a finished file. The constructor checks the target and
 * opens a temporary in the same folder, the caller writes through Fd(), and Commit() syncs, closes
 * and moves it into place. m_Fd and m_Temporary record what is still to be undone: -1 and an empty
 * path mean nothing, so Discard() can run after a failure and again from the destructor.
 */
#include "host/isisscan/PageFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/profile/FileUpdate.h"

namespace isisscan {

namespace fs = std::filesystem;

namespace {

// Less the umask, as any program's new files.
constexpr mode_t kFileMode = 0666;

// The program's own temporaries: hidden, and told apart from any file a person keeps there.
constexpr const char kTemporaryBase[] = ".isis-scan";

std::string Why(const fs::path& path, const std::string& what) { return "\"" + path.string() + "\": " + what; }

}  // namespace

std::optional<std::string> PageFile::TargetProblem(const fs::path& target, bool overwrite) {
  struct stat st {};
  // lstat looks at the name itself, so a link is seen as a link, even a dangling one. When the
  // name is free, the folder decides; a bare "page.tif" has no parent path and means the current
  // folder.
  if (lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
      struct stat dir {};
      if (stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return Why(folder, "no such folder");
      if (access(folder.c_str(), W_OK | X_OK) != 0) return Why(folder, "the folder is not writable");
      return std::nullopt;
    }
    return Why(target, std::strerror(errno));
  }
  if (S_ISLNK(st.st_mode)) return Why(target, "it is a symbolic link");
  if (S_ISDIR(st.st_mode)) return Why(target, "it is a folder");
  if (S_ISFIFO(st.st_mode)) return Why(target, "it is a FIFO");
  if (!S_ISREG(st.st_mode)) return Why(target, "it is not a regular file");
  if (!overwrite) return Why(target, "the file exists (--overwrite replaces it)");
  return std::nullopt;
}

PageFile::PageFile(fs::path target, bool overwrite) : m_Target(std::move(target)), m_Overwrite(overwrite) {
  if (const auto problem = TargetProblem(m_Target, m_Overwrite)) throw std::runtime_error(*problem);
  // The same folder keeps both names on one file system, which rename and link in Commit() need.
  const fs::path folder = m_Target.parent_path().empty() ? fs::path(".") : m_Target.parent_path();
  fs::path temporary;
  m_Fd = platform::CreateTempBeside(folder / kTemporaryBase, kFileMode, temporary);
  if (m_Fd < 0) {
    throw std::runtime_error(Why(m_Target, std::string("cannot make a file beside it: ") + std::strerror(errno)));
  }
  m_Temporary = std::move(temporary);
}

PageFile::~PageFile() { Discard(); }

void PageFile::RemoveStaleTemporaries(const fs::path& folder) {
  platform::RemoveOrphanTemps(folder, [](std::string_view name) { return name == kTemporaryBase; });
}

void PageFile::Discard() {
  if (m_Fd >= 0) close(m_Fd);
  m_Fd = -1;
  if (!m_Temporary.empty()) unlink(m_Temporary.c_str());
  m_Temporary.clear();
}

void PageFile::Commit() {
  // The message is built before Discard(), whose close and unlink may change errno.
  auto fail = [&](const std::string& what) {
    const std::string why = Why(m_Target, what + ": " + std::strerror(errno));
    Discard();
    throw std::runtime_error(why);
  };
  if (fsync(m_Fd) != 0) fail("cannot write it");
  if (close(m_Fd) != 0) {
    // On Linux the descriptor is released even when close fails; closing the number again in
    // Discard() could hit a file opened since.
    m_Fd = -1;
    fail("cannot write it");
  }
  m_Fd = -1;
  if (m_Overwrite) {
    // Checked again at the last moment; a rename replaces a link, never writes through it.
    if (const auto problem = TargetProblem(m_Target, true)) {
      Discard();
      throw std::runtime_error(*problem);
    }
    if (rename(m_Temporary.c_str(), m_Target.c_str()) != 0) fail("cannot put it in place");
  } else if (renameat2(AT_FDCWD, m_Temporary.c_str(), AT_FDCWD, m_Target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) {
      if (errno == EEXIST) {
        // Asked again for the precise reason, such as a link or a folder; the fallback covers a
        // name that vanished after the rename failed.
        const auto problem = TargetProblem(m_Target, false);
        Discard();
        throw std::runtime_error(problem.value_or(Why(m_Target, "the file exists")));
      }
      fail("cannot put it in place");
    }
    // A file system without the no-replace rename: a hard link fails just as surely on a name taken.
    if (link(m_Temporary.c_str(), m_Target.c_str()) != 0) fail("cannot put it in place");
    // link gave the same file a second name, so removing the temporary one leaves the target
    // intact.
    unlink(m_Temporary.c_str());
  }
  m_Temporary.clear();
}

}  // namespace isisscan
