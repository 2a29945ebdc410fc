#pragma once
// The driver's trace log "Brsk_Driver.LOG" in the private temporary folder, the user error log
// under local application data, and the raw page dump. Process-wide: every driver object and
// thread of the process writes to the one file; whole lines never interleave. Logging never
// throws and reports no failure.

#include <cstddef>
#include <cstdint>
#include <ctime>

// Trace-log modes ("WriteLog").
inline constexpr uint16_t kTraceLogOff = 0;
inline constexpr uint16_t kTraceLogReopen = 1;  // the file is opened and closed for every line
inline constexpr uint16_t kTraceLogKeepOpen = 2;

// Thread tags (eight characters).
inline constexpr const char kThreadTagAppli[] = "APPLI   ";
inline constexpr const char kThreadTagScan[] = "SCAN    ";
inline constexpr const char kThreadTagFilter[] = "FILTER  ";
inline constexpr const char kThreadTagSti[] = "STITHRD ";

// Process-wide settings that each NewDriver writes.
void SetTraceLogMode(uint16_t mode);
uint16_t GetTraceLogMode();
inline bool IsTraceLogOn() { return GetTraceLogMode() != kTraceLogOff; }
void SetLogTimeMode(int32_t mode);  // non-zero: elapsed time in place of date and time
int32_t GetLogTimeMode();
// "WriteImage": on also forgets the current dump file name.
void SetImageDumpEnabled(bool on);
bool IsImageDumpEnabled();

// One trace line; 0 (nothing) when the log is off.
int32_t WriteTraceLog(const char* text);
// printf-style; lines are cut at 1023 characters; nothing is formatted while the log is off.
int32_t WriteTraceLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line of the user error log "<name>.LOG" (always written); 0 or a system error.
int32_t WriteUserLog(const char* name, const char* text);
int32_t WriteUserLogF(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The calling thread's tag in trace lines ("unknown " when it has none).
void SetLogThreadName(const char* tag);
void ClearLogThreadName();

// Appends raw page data to the dump file (a fresh name after each close).
void WriteBinaryImage(const void* data, size_t length, bool close, bool jpeg);
// Appends bytes to the file (created when missing); an empty name does nothing.
void AppendToFile(const char* fileName, const void* data, size_t length);

// The log clock: started when the library loads; the page start restarts it in elapsed-time mode.
void LogClockStart();
int64_t LogClockElapsedMs();
// The start time plus the elapsed time; the date stays the start date.
void LogClockLocalTime(std::tm* out, int* milliseconds);
