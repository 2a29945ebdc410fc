/*
 * Appends log lines to a named file, either opening it for each line or keeping the descriptor in
 * the caller's handle. WriteLogFile takes the caller's lock, decides whether to rotate, opens the
 * file if needed, and has WriteLine send prefix, text and line end together through writev.
 * Rotation has to come before the open, because an open descriptor would follow the renamed file.
 * The handle's write count and rotation flag carry those decisions from one call to the next.
 */
#include "driver/core/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/core/LogClock.h"
#include "driver/core/TraceLog.h"
#include "platform/profile/FileUpdate.h"
#include "platform/thread/ThreadId.h"
#include "platform/time/Clock.h"

namespace fs = std::filesystem;

namespace {

// The size of the file, created when missing; -1 when it cannot be read.
int64_t FileSize(const fs::path& name) {
  const int fd = platform::OpenRegularFile(name, O_RDONLY | O_CREAT | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // A failed fstat gives -1 as well, which is below kLogRotateSize, so WriteLogFile does not
  // rotate on it.
  const int64_t size = fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  close(fd);
  return size;
}

fs::path NumberedName(const fs::path& folder, const char* baseName, int number) {
  return folder / (std::string(baseName) + std::to_string(number) + ".LOG");
}

// Predecessors 0..9 move up by one, the oldest (10) is dropped, the file becomes number 0. A name
// that fails to move leaves the rotation incomplete; renaming never follows a link.
void Rotate(const fs::path& folder, const char* baseName, const fs::path& current) {
  unlink(NumberedName(folder, baseName, kLogPredecessors).c_str());
  // Runs from the highest number down, so 9 becomes 10 before 8 becomes 9. Going upwards, each
  // rename would replace the next predecessor before it had been moved.
  for (int n = kLogPredecessors - 1; n >= 0; --n) {
    rename(NumberedName(folder, baseName, n).c_str(), NumberedName(folder, baseName, n + 1).c_str());
  }
  rename(current.c_str(), NumberedName(folder, baseName, 0).c_str());
}

// "unknown " stands for a thread that set no tag.
void FormatTracePrefix(char* out, size_t size) {
  const char* tag = GetLogThreadName();
  char label[96];
  // At most 64 characters of tag, a colon and 8 hex digits make 73, which fits the 96 bytes.
  std::snprintf(label, sizeof label, "%.64s:%08x", tag ? tag : "unknown ",
                static_cast<unsigned>(platform::CurrentThreadId()));
  if (GetLogTimeMode() != 0) {
    // The clock takes its own lock here while WriteLogFile holds the log's lock. An elapsed 12345
    // ms prints as 12.345.
    const int64_t elapsed = LogClockElapsedMs();
    std::snprintf(out, size, "%8lld.%03d  [%s]  ", static_cast<long long>(elapsed / 1000),
                  static_cast<int>(elapsed % 1000), label);
    return;
  }
  std::tm t{};
  int ms = 0;
  LogClockLocalTime(&t, &ms);
  std::snprintf(out, size, "%04d/%02d/%02d %02d:%02d:%02d.%03d  [%s]  ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, label);
}

// The user's short date and time, in fixed formats.
void FormatUserPrefix(char* out, size_t size) {
  std::tm t{};
  int ms = 0;
  platform::GetClock().LocalTime(&t, &ms);
  char date[32] = "";
  char time[32] = "";
  std::strftime(date, sizeof date, "%Y/%m/%d", &t);
  std::strftime(time, sizeof time, "%H:%M:%S", &t);
  std::snprintf(out, size, "%s  %s  ", date, time);
}

bool WritevAll(int fd, iovec* parts, int count) {
  while (count > 0) {
    const ssize_t n = writev(fd, parts, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    size_t done = static_cast<size_t>(n);
    // Skips the parts that went out whole, empty ones included. With parts of 30, 20 and 2 bytes
    // and 35 written, the first is dropped and the second resumes 5 bytes in with 15 left.
    while (count > 0 && done >= parts->iov_len) {
      done -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + done;
      parts->iov_len -= done;
    }
  }
  return true;
}

void WriteLine(int fd, const char* text, LogPrefix prefix) {
  char head[192] = "";
  if (text) {
    if (prefix == LogPrefix::Trace) FormatTracePrefix(head, sizeof head);
    if (prefix == LogPrefix::User) FormatUserPrefix(head, sizeof head);
  }
  char lineEnd[] = "\r\n";
  iovec parts[] = {
      {.iov_base = head, .iov_len = std::strlen(head)},
      {.iov_base = const_cast<char*>(text ? text : ""), .iov_len = text ? std::strlen(text) : 0},
      {.iov_base = lineEnd, .iov_len = 2},
  };
  WritevAll(fd, parts, 3);
}

}  // namespace

int OpenRegularForAppend(const fs::path& name) {
  return platform::OpenRegularFile(name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
}

bool WriteAll(int fd, const void* data, size_t length) {
  iovec part{.iov_base = const_cast<void*>(data), .iov_len = length};
  return WritevAll(fd, &part, 1);
}

void CloseLogFile(LogFileHandle& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  file.writeCount = 0;
  file.rotated = false;
}

int32_t WriteLogFile(LogFileHandle& file, std::mutex& lock, LogFolder folder, const char* baseName,
                     const char* text, uint16_t mode, LogPrefix prefix, bool sizeCheck) {
  if (mode == 0 || !baseName) return 0;
  try {
    std::lock_guard guard(lock);
    ++file.writeCount;
    const bool keepOpen = mode != 1;
    // Lines written without sizeCheck still raise the count, so the check falls on the first
    // checked line after it passes 100.
    const bool sizeDue = sizeCheck && !keepOpen && file.writeCount > kLogWritesPerSizeCheck;
    // Once only: a file that cannot be opened must not push the predecessors on with every line.
    const bool firstOpen = keepOpen && file.fd < 0 && !file.rotated;
    const bool needName = file.fd < 0 || !keepOpen;
    fs::path dir;
    fs::path name;
    if (needName) {
      dir = folder ? folder() : fs::path();
      // Leaves before the rotated flag is set, so the one rotation is still due once a folder
      // exists.
      if (dir.empty()) return 0;
      name = dir / (std::string(baseName) + ".LOG");
    }
    if (sizeDue || firstOpen) {
      file.writeCount = 0;
      file.rotated = firstOpen;
      if (firstOpen || FileSize(name) >= kLogRotateSize) Rotate(dir, baseName, name);
    }
    if (!keepOpen || file.fd < 0) {
      // A handle kept from mode 2 is not carried into mode 1.
      if (file.fd >= 0) close(file.fd);
      // In a keep-open mode a failed open leaves -1 here, so the next line tries again, but
      // without another rotation.
      file.fd = OpenRegularForAppend(name);
      if (file.fd < 0) return 0;
    }
    WriteLine(file.fd, text, prefix);
    if (!keepOpen) {
      close(file.fd);
      file.fd = -1;
    }
  } catch (...) {
    // A log line is never worth failing the driver for.
  }
  return 0;
}
