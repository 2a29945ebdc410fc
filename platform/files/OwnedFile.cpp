#include "platform/files/OwnedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::files {

namespace {

// Whether `st` is of this user or root and writable by nobody else; why not in `problem`.
bool OwnedAndClosed(const struct stat& st, std::string& problem) {
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    problem = "it belongs to another user";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    problem = std::string("its group or others may write it (mode ") + mode + ")";
  } else {
    return true;
  }
  return false;
}

// A name for the new file beside `name`; only this user or root may make files in the folder.
std::string NewFileName(const char* name, int attempt) {
  return "." + std::string(name) + "." + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

OwnedFileText ReadOwnedFile(const std::filesystem::path& path, size_t maxBytes) {
  return ReadOwnedFileAt(AT_FDCWD, path.c_str(), maxBytes);
}

OwnedFileText ReadOwnedFileAt(int folder, const char* name, size_t maxBytes) {
  OwnedFileText result;
  // No following of a link at the last step; O_NONBLOCK so that a FIFO put there cannot stall us.
  const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) {
      result.missing = true;
    } else if (errno == ELOOP) {
      result.problem = "it is a symbolic link";
    } else {
      result.problem = std::strerror(errno);
    }
    return result;
  }
  struct stat st {};
  // The checks look at the file opened, not at a name that could be swapped after them.
  if (fstat(fd, &st) != 0) {
    result.problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result.problem = "it is not a regular file";
  } else if (OwnedAndClosed(st, result.problem) && static_cast<unsigned long long>(st.st_size) > maxBytes) {
    result.problem = "it is too large";
  }
  if (!result.problem.empty()) {
    close(fd);
    return result;
  }
  result.owner = st.st_uid;
  result.group = st.st_gid;
  result.mode = st.st_mode & 07777;
  std::string text(maxBytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.problem = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (result.problem.empty() && got > maxBytes) result.problem = "it is too large";
  if (!result.problem.empty()) return result;
  text.resize(got);
  result.text = std::move(text);
  return result;
}

int OpenOwnedFolder(const std::filesystem::path& folder, std::string& problem) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    problem = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (OwnedAndClosed(st, problem)) {
    return fd;
  }
  close(fd);
  return -1;
}

bool ReplaceOwnedFileAt(int folder, const char* name, std::string_view text, const std::optional<FileOwner>& keep,
                        std::string& problem) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temporary = NewFileName(name, attempt);
    fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    problem = std::string("no new file can be made beside it: ") + std::strerror(errno);
    return false;
  }
  const auto fail = [&](const std::string& why) {
    problem = why;
    if (fd >= 0) close(fd);
    unlinkat(folder, temporary.c_str(), 0);
    return false;
  };
  if (!WriteAll(fd, text)) return fail(std::string("it cannot be written: ") + std::strerror(errno));
  mode_t mode = 0600;
  if (keep) {
    mode = keep->mode & 0777;
    if ((keep->owner != geteuid() || keep->group != getegid()) && fchown(fd, keep->owner, keep->group) != 0) {
      if (keep->owner != geteuid()) {
        return fail("it belongs to user " + std::to_string(keep->owner) + ", who alone may replace it");
      }
      // The group cannot be kept: what it could read, nobody else may.
      mode &= ~static_cast<mode_t>(S_IRWXG);
    }
  }
  if (fchmod(fd, mode) != 0) return fail(std::string("its mode cannot be set: ") + std::strerror(errno));
  if (fsync(fd) != 0) return fail(std::string("it cannot be written: ") + std::strerror(errno));
  const int closed = close(fd);
  fd = -1;
  if (closed != 0) return fail(std::string("it cannot be written: ") + std::strerror(errno));
  if (renameat(folder, temporary.c_str(), folder, name) != 0) {
    return fail(std::string("it cannot be replaced: ") + std::strerror(errno));
  }
  // The new name is on the disk only once the folder is.
  if (fsync(folder) != 0) {
    problem = std::string("it is replaced, but the folder cannot be flushed to the disk: ") + std::strerror(errno);
    return false;
  }
  return true;
}

namespace {

// Whether the folder `folder` (links resolved) is of this user or root and closed to others.
bool FolderOwnedAndClosed(const std::filesystem::path& folder, std::string& problem) {
  std::string why;
  const int fd = OpenOwnedFolder(folder, why);
  if (fd < 0) {
    problem = "its folder " + folder.string() + ": " + why;
    return false;
  }
  close(fd);
  return true;
}

}  // namespace

OwnedProgram CheckOwnedProgram(const std::filesystem::path& path) {
  OwnedProgram result;
  if (!path.is_absolute()) {
    result.problem = "it is not an absolute path";
    return result;
  }
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) {
    result.problem = std::strerror(errno);
    return result;
  }
  const std::filesystem::path program(resolved);
  struct stat named {};
  // A link's own folder decides where it points: it must be as closed as the program's.
  if (lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
    char linkFolder[PATH_MAX];
    if (!realpath(path.parent_path().c_str(), linkFolder)) {
      result.problem = std::strerror(errno);
      return result;
    }
    if (!FolderOwnedAndClosed(linkFolder, result.problem)) return result;
  }
  if (!FolderOwnedAndClosed(program.parent_path(), result.problem)) return result;
  const int fd = open(program.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    result.problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result.problem = "it is not a regular file";
  } else if (OwnedAndClosed(st, result.problem) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
    result.problem = "it is not executable";
  }
  if (fd >= 0) close(fd);
  if (result.problem.empty()) result.path = program;
  return result;
}

}  // namespace platform::files
