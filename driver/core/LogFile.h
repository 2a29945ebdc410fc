#pragma once
// The common line writer of the trace log and the user error log: "<base>.LOG" in a folder,
// rotated into "<base>0.LOG" (newest) .. "<base>10.LOG" (oldest).
//
// Files are opened without following a link, never block on open, and only regular files are
// written: a link, FIFO or device planted at a log name leaves the line unwritten. Every line goes
// out in one append under the caller's lock, so lines never interleave. Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>

// One log file's process-wide state: the kept handle (-1 when closed), the write count, and whether
// the file kept open has had its one rotation.
struct LogFileHandle {
  int fd = -1;
  uint32_t writeCount = 0;
  bool rotated = false;
};

enum class LogPrefix {
  None,
  Trace,  // time stamp in the log's time mode, then the thread label
  User,   // the user's short date and time
};

// The folder of a log, asked only when a file name is needed; empty when there is none.
using LogFolder = std::filesystem::path (*)();

// Size at which mode 1 rotates the file; the check runs on every 101st line.
inline constexpr int64_t kLogRotateSize = 0x80000;
inline constexpr uint32_t kLogWritesPerSizeCheck = 100;
inline constexpr int kLogPredecessors = 10;

// Writes one line (text, or only the line end when text is null) under `lock`. Mode 1 opens and
// closes the file for the line; mode 2 (and any other mode) keeps it open in `file` and rotates
// once before first opening it, even when that open fails; mode 0 does nothing. Returns 0;
// failures leave the line unwritten.
int32_t WriteLogFile(LogFileHandle& file, std::mutex& lock, LogFolder folder, const char* baseName,
                     const char* text, uint16_t mode, LogPrefix prefix, bool sizeCheck);

// Closes a kept file and forgets its write count and rotation (call under the log's lock).
void CloseLogFile(LogFileHandle& file);

// Opens a regular file for appending, created (0600) when missing; never follows a link at the
// last component, never blocks on a FIFO. -1 when the file cannot be opened or is no regular file.
int OpenRegularForAppend(const std::filesystem::path& name);

// Writes all bytes (retrying short writes); false on an error.
bool WriteAll(int fd, const void* data, size_t length);
