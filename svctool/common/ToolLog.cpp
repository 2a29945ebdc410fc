/*
 * Appends entries, each with a time and thread prefix, to one log file shared by the process. The
 * path and size limit sit in function statics behind a single lock, and an empty path turns
 * logging off. Formatted text is measured, printed and given CR LF line ends before AppendLocked
 * writes it; AppendToolLogLine hands its text over unchanged.
 */
#include "svctool/common/ToolLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/thread/ThreadId.h"
#include "platform/time/Clock.h"

namespace {

// A function-local static is built at its first use, so code that logs during static
// initialization finds a ready lock.
std::mutex& ToolLogLock() {
  static std::mutex lock;
  return lock;
}

// Guarded by ToolLogLock().
std::string& ToolLogFile() {
  static std::string path;
  return path;
}

// Guarded by ToolLogLock(); 0: the file grows without a limit.
size_t& ToolLogLimit() {
  static size_t limit = 0;
  return limit;
}

int OpenForAppend(const std::string& path) {
  // O_APPEND puts each write at the current end even if another process appends too; O_NOFOLLOW
  // makes the open fail when the path itself is a link.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Appends under the lock, which the caller holds. One write per entry, so a reader never sees the
// prefix of an entry without its text.
void AppendLocked(std::string_view text) {
  const std::string& path = ToolLogFile();
  if (path.empty()) return;
  std::tm local{};
  int milliseconds = 0;
  platform::GetClock().LocalTime(&local, &milliseconds);
  std::string entry = ToolLogPrefix(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                    local.tm_min, local.tm_sec, milliseconds, platform::CurrentThreadId());
  entry.append(text);
  int fd = OpenForAppend(path);
  if (fd < 0) return;
  struct stat st {};
  const size_t limit = ToolLogLimit();
  // With a limit of 1000 and 950 bytes in the file, an entry of 60 starts a new file while one of
  // 50 still fits. An empty file takes an entry of any size.
  if (limit != 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) + entry.size() > limit) {
    // The full log becomes the one old log kept; a new one starts.
    ::close(fd);
    ::rename(path.c_str(), (path + ".1").c_str());
    fd = OpenForAppend(path);
    if (fd < 0) return;
  }
  const char* data = entry.data();
  size_t left = entry.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

void ResetToolLog(std::string_view path) {
  std::lock_guard lock(ToolLogLock());
  ToolLogFile() = std::string(path);
  ToolLogLimit() = 0;
  // Done under the lock, so no entry can land in the old file between the switch of path and the
  // deletion.
  if (!path.empty()) ::unlink(ToolLogFile().c_str());
}

void ContinueToolLog(std::string_view path, size_t limitBytes) {
  std::lock_guard lock(ToolLogLock());
  ToolLogFile() = std::string(path);
  ToolLogLimit() = limitBytes;
}

std::string ToolLogPath() {
  std::lock_guard lock(ToolLogLock());
  return ToolLogFile();
}

std::string ToolLogPrefix(int year, int month, int day, int hour, int minute, int second, int millisecond,
                          unsigned long threadId) {
  char prefix[96];
  // January 5, 9:03:07 with thread 0x1A2B gives "2024/ 1/ 5  9:03:07.042   ID(    1A2B) : "; date,
  // hour and id are padded with blanks.
  const int n = std::snprintf(prefix, sizeof prefix, "%4d/%2d/%2d %2d:%02d:%02d.%03d   ID(%8lX) : ", year, month,
                              day, hour, minute, second, millisecond, threadId);
  return std::string(prefix, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string ExpandLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks back in the source text, so "a\nb\r\n" becomes "a\r\nb\r\n" and an existing pair is
    // not doubled.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

int WriteToolLogV(const char* format, va_list args) {
  if (format == nullptr) return 0;
  va_list measure;
  // A va_list can be walked only once; the measuring pass uses a copy so that `args` is still
  // fresh for the real one.
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n < 0) return 0;
  std::string text(static_cast<size_t>(n), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  std::lock_guard lock(ToolLogLock());
  AppendLocked(ExpandLineEnds(text));
  return n;
}

int WriteToolLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = WriteToolLogV(format, args);
  va_end(args);
  return n;
}

int AppendToolLogLine(std::string_view text) {
  std::lock_guard lock(ToolLogLock());
  AppendLocked(text);
  return 0;
}
