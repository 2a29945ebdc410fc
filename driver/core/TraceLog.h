#pragma once
// The driver's trace log "Brsk_Driver.LOG" in the private temporary folder, the user error log
// under local application data, and the raw page dump. Process-wide: every driver object and
// thread of the process writes to the one file; whole lines never interleave. Logging never
// throws and reports no failure.
//
// While the trace log is on (SetTraceLogMode with a non-zero mode) the class library's trace
// lines go into it too: SetTraceLogMode installs its writer there, and removes it when the log
// goes off.
//
// Line: "yyyy/mm/dd hh:mm:ss.mmm  [<tag>:<thread id, 8 hex digits>]  <text>" CR LF, or in
// elapsed-time mode "%8d.%03d  [...]  <text>" (seconds and milliseconds on the log clock).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "driver/core/LogClock.h"

// Trace-log modes ("WriteLog").
inline constexpr uint16_t kTraceLogOff = 0;
inline constexpr uint16_t kTraceLogReopen = 1;  // the file is opened and closed for every line
inline constexpr uint16_t kTraceLogKeepOpen = 2;

// Thread tags (eight characters).
inline constexpr const char kThreadTagAppli[] = "APPLI   ";
inline constexpr const char kThreadTagScan[] = "SCAN    ";
inline constexpr const char kThreadTagFilter[] = "FILTER  ";
inline constexpr const char kThreadTagSti[] = "STITHRD ";

// The trace log's file name in the temporary folder.
inline constexpr const char kTraceLogBaseName[] = "Brsk_Driver";

// Process-wide settings that each NewDriver writes. Modes other than 0 and 1 keep the file open as
// mode 2 does. Mode 0 or 1 closes a file kept open; the next line kept open then rotates again.
void SetTraceLogMode(uint16_t mode);
uint16_t GetTraceLogMode();  // one atomic read, no lock
inline bool IsTraceLogOn() { return GetTraceLogMode() != kTraceLogOff; }
void SetLogTimeMode(int32_t mode);  // non-zero: elapsed time in place of date and time
int32_t GetLogTimeMode();
// "WriteImage": on also forgets the current dump file name.
void SetImageDumpEnabled(bool on);
bool IsImageDumpEnabled();

// As at library unload: closes the kept trace file and forgets the write count and the dump name.
void CloseTraceLog();

// One trace line; 0 (nothing) when the log is off.
int32_t WriteTraceLog(const char* text);
// printf-style; lines are cut at 1023 characters; nothing is formatted while the log is off.
int32_t WriteTraceLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line of the user error log "<name>.LOG" (always written, never rotated), in
// "Tarvo Electronics/Driver" under local application data, else in the temporary folder.
// Prefix "yyyy/mm/dd  hh:mm:ss  " (fixed short date and time formats). 0, or a system error when
// no folder is available or the name is not a plain file name.
int32_t WriteUserLog(const char* name, const char* text);
int32_t WriteUserLogF(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The calling thread's tag in trace lines ("unknown " when it has none). A thread's tag is freed
// when the thread ends even without ClearLogThreadName.
void SetLogThreadName(const char* tag);
void ClearLogThreadName();
const char* GetLogThreadName();  // null when the thread has no tag

// Appends raw page data to the dump file "Img??????.tmp" (".tmp.jpg" for JPEG data) in the
// temporary folder, a new file made with mkstemp for each dump; close ends the dump. Only the
// page reader calls it, while the image-dump flag is on.
void WriteBinaryImage(const void* data, size_t length, bool close, bool jpeg);
// The current dump file (empty when none is open).
std::string GetBinaryImageName();
// Appends bytes to the file (created when missing); an empty name does nothing. Links and files
// other than regular files are refused. True when all bytes were written.
bool AppendToFile(const char* fileName, const void* data, size_t length);
