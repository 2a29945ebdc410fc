#include "svctool/app/OwnedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisko {

OwnedFileText ReadOwnedFile(const std::filesystem::path& path, size_t maxBytes) {
  OwnedFileText result;
  // No following of a link at the last step; O_NONBLOCK so that a FIFO put there cannot stall us.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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
  } else if (st.st_uid != geteuid() && st.st_uid != 0) {
    result.problem = "it belongs to another user";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    result.problem = "others may write it";
  } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    result.problem = "it is too large";
  }
  if (!result.problem.empty()) {
    close(fd);
    return result;
  }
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

}  // namespace brisko
