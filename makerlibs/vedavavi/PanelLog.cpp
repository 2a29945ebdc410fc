// The log services: a size-limited log named after the host program in the user's private
// temporary folder, a record per ISIS message, constant texts, and the process's memory map.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "host/isis/runtime/Dv1.h"
#include "makerlibs/vedavavi/VedAvavi.h"
#include "platform/folders/Folders.h"
#include "platform/time/Clock.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kDefaultMaxSize = 0x80000;
// Below this a limit would hold hardly a line; above it the log is no longer a log.
constexpr uint32_t kSmallestMaxSize = 4096;
constexpr uint32_t kLargestMaxSize = 64u << 20;
constexpr size_t kLongestName = 128;
constexpr size_t kLongestLine = 2048;
constexpr int32_t kConstantErrorText = 4;

struct LogState {
  std::mutex lock;
  std::string name;  // the log's file name, empty until set
  uint32_t maxSize = kDefaultMaxSize;
};

LogState& Log() {
  static LogState state;
  return state;
}

// The file name of a host program's path, as one safe path component; empty when none is left.
std::string LogFileName(const char* host) {
  std::string base(host, strnlen(host, 4096));
  if (const size_t cut = base.find_last_of("/\\"); cut != std::string::npos) base.erase(0, cut + 1);
  if (base.size() > kLongestName) base.resize(kLongestName);
  for (char& c : base) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  if (base.empty() || base.find_first_not_of('.') == std::string::npos) return {};
  return base + ".log";
}

// Appends one line; the log that would pass its limit starts anew, its old content kept once as
// "<name>.old". Never follows a link. The caller holds the lock.
bool AppendLine(LogState& log, const std::string& line) {
  if (log.name.empty()) return false;
  fs::path dir;
  try {
    dir = platform::folders::TempDir();
  } catch (const fs::filesystem_error&) {
    return false;
  }
  const fs::path path = dir / log.name;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    if (static_cast<uint64_t>(st.st_size) + line.size() > log.maxSize) {
      const fs::path old = dir / (log.name + ".old");
      if (std::rename(path.c_str(), old.c_str()) != 0) return false;
    }
  }
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* at = line.data();
  size_t left = line.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t n = write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    at += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
  return ok;
}

std::string Stamped(const std::string& text) {
  std::tm tm{};
  int ms = 0;
  platform::GetClock().LocalTime(&tm, &ms);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d.%03d\t%08x\t", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms, static_cast<unsigned>(gettid()));
  std::string line = stamp + text.substr(0, kLongestLine);
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line + "\n";
}

int32_t Write(const std::string& text) {
  LogState& log = Log();
  std::lock_guard guard(log.lock);
  return AppendLine(log, Stamped(text)) ? 1 : 0;
}

}  // namespace

VEDAVAVI_EXPORT int32_t SetLogFileA(const char* host) {
  if (!host) return 0;
  const std::string name = LogFileName(host);
  if (name.empty()) return 0;
  std::lock_guard guard(Log().lock);
  Log().name = name;
  return 1;
}

// The log's path; its length, or 0 without a log or when it does not fit.
VEDAVAVI_EXPORT int32_t GetLogFileA(char* buffer, int32_t size) {
  std::string path;
  {
    std::lock_guard guard(Log().lock);
    if (Log().name.empty()) return 0;
    try {
      path = (platform::folders::TempDir() / Log().name).string();
    } catch (const fs::filesystem_error&) {
      return 0;
    }
  }
  if (!buffer || size <= 0 || path.size() >= static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<int32_t>(path.size());
}

// The previous limit.
VEDAVAVI_EXPORT int32_t SetLogMaxSize(uint32_t bytes) {
  std::lock_guard guard(Log().lock);
  const uint32_t previous = Log().maxSize;
  Log().maxSize = std::clamp(bytes, kSmallestMaxSize, kLargestMaxSize);
  return static_cast<int32_t>(previous);
}

VEDAVAVI_EXPORT int32_t GetLogMaxSize() {
  std::lock_guard guard(Log().lock);
  return static_cast<int32_t>(Log().maxSize);
}

// A null text opens the log's session.
VEDAVAVI_EXPORT int32_t WriteLogA(const char* text) {
  if (!text) return Write("\tin\t\tStart\tpid " + std::to_string(getpid()));
  return Write(std::string(text, strnlen(text, kLongestLine)));
}

// The process's memory use, with an optional caption.
VEDAVAVI_EXPORT int32_t WriteMemoryLog(const char* caption) {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::string memory;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0 || line.rfind("VmRSS:", 0) == 0) memory += " " + line;
  }
  const std::string head = caption ? std::string(caption, strnlen(caption, 256)) : std::string("Memory");
  return Write(head + memory);
}

VEDAVAVI_EXPORT int32_t WriteHandleMessageLog(intptr_t instance, uint32_t message, intptr_t arg1, intptr_t arg2,
                                              const void*, const int32_t* result) {
  char text[160];
  std::snprintf(text, sizeof text, "\tmsg\t%p\t0x%04x\t%p\t%p\t%s", reinterpret_cast<void*>(instance), message,
                reinterpret_cast<void*>(arg1), reinterpret_cast<void*>(arg2),
                result ? std::to_string(*result).c_str() : "-");
  return Write(text);
}

// Kind 4: the error text of a code. The text's length; with no buffer the size it needs (with the
// zero); 0 when there is no such text.
VEDAVAVI_EXPORT int32_t GetConstantStringA(int32_t code, char* buffer, int32_t size, int32_t kind, int32_t) {
  if (buffer && size > 0) buffer[0] = '\0';
  if (kind != kConstantErrorText) return 0;
  char text[512];
  const int32_t length = Dv1GetErrorText(0, nullptr, code, text, sizeof text);
  if (length <= 0) return 0;
  if (!buffer || size <= 0) return length + 1;
  const size_t n = std::min(static_cast<size_t>(length), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

// Hands each line of the process's memory map to the writer until it answers non-zero. Process 0
// is this one. The number of lines handed, or -1 without a writer or a readable map.
VEDAVAVI_EXPORT int32_t VMMap(int32_t (*writer)(const char* line), uint32_t processId, uint32_t) {
  if (!writer) return -1;
  const std::string path = processId == 0 ? std::string("/proc/self/maps") : "/proc/" + std::to_string(processId) + "/maps";
  std::ifstream maps(path);
  if (!maps) return -1;
  int32_t lines = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.size() > kLongestLine) line.resize(kLongestLine);
    ++lines;
    if (writer(line.c_str()) != 0) break;
  }
  return lines;
}
