#include "driver/core/TraceLog.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "driver/core/LogFile.h"
#include "platform/WinTypes.h"
#include "platform/debug/DebugOutput.h"
#include "platform/folders/Folders.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxLine = 1024;  // 1023 characters and the terminator

std::atomic<uint16_t> g_traceMode{kTraceLogOff};
std::atomic<int32_t> g_timeMode{0};
std::atomic<bool> g_imageDump{false};

// The locks are never destroyed (constant-initialised, nothing to tear down): a destructor of
// another static object may still write a line while the library is unloaded. Only the kept file
// is closed then.
struct TraceFile {
  std::mutex lock;
  LogFileHandle file;
};
static_assert(std::is_trivially_destructible_v<TraceFile>);
constinit TraceFile g_trace;
constinit std::mutex g_userLogLock;

TraceFile& Trace() { return g_trace; }

struct CloseAtUnload {
  ~CloseAtUnload() {
    std::lock_guard guard(g_trace.lock);
    CloseLogFile(g_trace.file);
  }
} g_closeAtUnload;

// The page reader is the only caller, but a lock keeps a stray second caller from tearing the name.
struct DumpState {
  std::mutex lock;
  std::string name;
};

DumpState& Dump() {
  static DumpState dump;
  return dump;
}

thread_local std::optional<std::string> t_threadName;

fs::path TempFolder() {
  try {
    return platform::folders::TempDir();
  } catch (...) {
    return {};
  }
}

fs::path UserLogFolder() {
  try {
    const fs::path dir = platform::folders::LocalAppData() / "Tarvo Electronics" / "Driver";
    platform::folders::EnsureDir(dir, 0700);
    return dir;
  } catch (...) {
    return TempFolder();
  }
}

// The name becomes a file name inside the folder: no separators, no way out of it.
bool IsPlainFileName(const char* name) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* c = name; *c; ++c) {
    if (*c == '/' || *c == '\\' || static_cast<unsigned char>(*c) < 0x20) return false;
  }
  return true;
}

void ClassLibWriter(const char* line) { WriteTraceLog(line); }

}  // namespace

void SetTraceLogMode(uint16_t mode) {
  g_traceMode.store(mode, std::memory_order_relaxed);
  if (mode != kTraceLogOff) {
    OxaClassLib::SetTraceWriter(&ClassLibWriter);
    // What the platform has to report (a registry store it will not rewrite) goes into the log too.
    platform::SetDebugSink(&ClassLibWriter);
  } else {
    // A writer someone else installed stays.
    if (OxaClassLib::GetTraceWriter() == &ClassLibWriter) OxaClassLib::SetTraceWriter(nullptr);
    if (platform::GetDebugSink() == &ClassLibWriter) platform::SetDebugSink(nullptr);
  }
  if (mode == kTraceLogOff || mode == kTraceLogReopen) {
    TraceFile& trace = Trace();
    std::lock_guard guard(trace.lock);
    if (trace.file.fd >= 0 || trace.file.rotated) CloseLogFile(trace.file);
  }
}

uint16_t GetTraceLogMode() { return g_traceMode.load(std::memory_order_relaxed); }

void SetLogTimeMode(int32_t mode) { g_timeMode.store(mode, std::memory_order_relaxed); }
int32_t GetLogTimeMode() { return g_timeMode.load(std::memory_order_relaxed); }

void SetImageDumpEnabled(bool on) {
  g_imageDump.store(on, std::memory_order_relaxed);
  if (on) {
    DumpState& dump = Dump();
    std::lock_guard guard(dump.lock);
    dump.name.clear();
  }
}

bool IsImageDumpEnabled() { return g_imageDump.load(std::memory_order_relaxed); }

void CloseTraceLog() {
  // The platform outlives this library.
  if (platform::GetDebugSink() == &ClassLibWriter) platform::SetDebugSink(nullptr);
  {
    TraceFile& trace = Trace();
    std::lock_guard guard(trace.lock);
    CloseLogFile(trace.file);
  }
  DumpState& dump = Dump();
  std::lock_guard guard(dump.lock);
  dump.name.clear();
}

int32_t WriteTraceLog(const char* text) {
  const uint16_t mode = GetTraceLogMode();
  if (mode == kTraceLogOff) return 0;
  TraceFile& trace = Trace();
  return WriteLogFile(trace.file, trace.lock, &TempFolder, kTraceLogBaseName, text, mode, LogPrefix::Trace,
                      true);
}

int32_t WriteTraceLogF(const char* format, ...) {
  if (GetTraceLogMode() == kTraceLogOff) return 0;
  if (!format) return WriteTraceLog("");
  char line[kMaxLine];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return WriteTraceLog(line);
}

int32_t WriteUserLog(const char* name, const char* text) {
  if (!IsPlainFileName(name)) return platform::ERROR_INVALID_PARAMETER;
  if (UserLogFolder().empty()) return platform::ERROR_PATH_NOT_FOUND;
  LogFileHandle file;
  WriteLogFile(file, g_userLogLock, &UserLogFolder, name, text, kTraceLogReopen, LogPrefix::User, false);
  return 0;
}

int32_t WriteUserLogF(const char* name, const char* format, ...) {
  if (!format) return WriteUserLog(name, "");
  char line[kMaxLine];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return WriteUserLog(name, line);
}

void SetLogThreadName(const char* tag) {
  if (!tag) return;
  try {
    std::string copy(tag);
    t_threadName.emplace(std::move(copy));
  } catch (...) {
    // Without memory the thread keeps its previous tag.
  }
}

void ClearLogThreadName() { t_threadName.reset(); }

const char* GetLogThreadName() { return t_threadName ? t_threadName->c_str() : nullptr; }

void WriteBinaryImage(const void* data, size_t length, bool close, bool jpeg) {
  DumpState& dump = Dump();
  std::string name;
  try {
    std::lock_guard guard(dump.lock);
    if (dump.name.empty()) {
      const fs::path folder = TempFolder();
      if (!folder.empty()) {
        // The file mkstemp made stays ours: its name is never freed for someone else to take.
        const char* suffix = jpeg ? ".tmp.jpg" : ".tmp";
        std::string pattern = (folder / "ImgXXXXXX").string() + suffix;
        const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
        if (fd >= 0) {
          ::close(fd);
          dump.name = pattern;
          if (!jpeg) WriteTraceLogF("WriteBinaryImage save to %s", dump.name.c_str());
        }
      }
    }
    name = dump.name;
    if (close) dump.name.clear();
  } catch (...) {
    return;
  }
  AppendToFile(name.c_str(), data, length);
  if (close && !name.empty()) WriteTraceLogF("WriteBinaryImage close %s", name.c_str());
}

std::string GetBinaryImageName() {
  DumpState& dump = Dump();
  std::lock_guard guard(dump.lock);
  return dump.name;
}

bool AppendToFile(const char* fileName, const void* data, size_t length) {
  if (!fileName || !*fileName) return false;
  const int fd = OpenRegularForAppend(fileName);
  if (fd < 0) return false;
  const bool written = length == 0 || (data && WriteAll(fd, data, length));
  ::close(fd);
  return written;
}
