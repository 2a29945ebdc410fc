/*
 * Probes the numbered names in the temporary directory, opens the chosen one and writes the buffer
 * to it, reporting any failure as false.
 */
#include "virtualscan/pipeline/NumberedDump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/folders/Folders.h"

namespace {
constexpr int kLastNumber = 99;
}

bool WriteNumberedDump(const char* stem, const char* extension, const uint8_t* bytes, uint32_t length) {
  const std::string folder = platform::folders::TempDir().string() + "/";
  std::string path;
  for (int n = 0; n <= kLastNumber; ++n) {
    path = folder + stem + std::to_string(n) + extension;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) break;
  }
  // O_NOFOLLOW refuses a link at this name and O_NONBLOCK keeps the open from waiting on a FIFO;
  // fstat then rejects all but regular files.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  for (uint32_t done = 0; ok && done < length;) {
    const ssize_t n = write(fd, bytes + done, length - done);
    if (n <= 0) ok = false;
    else done += static_cast<uint32_t>(n);
  }
  close(fd);
  return ok;
}
