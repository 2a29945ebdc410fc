/*
 * Writes a filter's values as text for debugging. Both public overloads hand over to one template,
 * which builds the whole text in memory first; no failure is reported to the caller.
 */
#include "virtualscan/filter/DebugText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/folders/Folders.h"

namespace {

template <class T>
void Write(const char* fileName, const char* firstLine, const T* values, uint32_t count) {
  const std::string path = (platform::folders::TempDir() / fileName).string();
  // O_NONBLOCK keeps the open from waiting on a FIFO of that name; the fstat check below then
  // turns away anything that is not a regular file.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  // The first line must bring its own CR LF, as nothing is added after it.
  std::string text = firstLine ? firstLine : "";
  text += std::to_string(count) + "\r\n";
  for (uint32_t i = 0; values && i < count; ++i) text += std::to_string(values[i]) + "\r\n";
  const char* p = text.data();
  size_t left = text.size();
  // write may take fewer bytes than asked, so the rest is offered again until none is left or a
  // call fails.
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

void WriteDebugValues(const char* fileName, const char* firstLine, const uint16_t* values, uint32_t count) {
  Write(fileName, firstLine, values, count);
}

void WriteDebugValues(const char* fileName, const char* firstLine, const uint8_t* values, uint32_t count) {
  Write(fileName, firstLine, values, count);
}
