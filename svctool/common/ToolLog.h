#pragma once
// The tool log: a plain text file of entries that every thread of the service tool writes to while
// the "WRITELOG" profile value is on. An entry is a prefix with the local time and the writer's
// thread id, then the caller's text with each bare line feed written as CR LF (callers end their
// texts with "\n"; nothing is added). The file is opened, appended to and closed for every entry,
// so it stays complete if the program stops and another process may read it meanwhile; one lock
// keeps the entries of different threads whole. Texts of any length are written whole.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

// Makes `path` the log file and deletes what an earlier run left there. The log is off (every
// write does nothing) until this is called with a non-empty path.
void ResetToolLog(std::string_view path);
// Makes `path` the log file and keeps what earlier runs wrote there, so their refusals are not
// lost: entries are appended, and once the file would pass `limitBytes` it becomes `path` + ".1"
// (replacing the one kept before) and a new file starts.
inline constexpr size_t kToolLogLimitBytes = size_t{4} << 20;
void ContinueToolLog(std::string_view path, size_t limitBytes = kToolLogLimitBytes);
// The log file's path; empty while the log is off.
std::string ToolLogPath();

// Writes one entry (printf-style). Returns the number of characters the text formatted to; 0 when
// the format failed.
int WriteToolLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
int WriteToolLogV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Appends the prefix and the text as they are (no line-end expansion). Does nothing while the log
// is off or when the file cannot be opened. Returns 0.
int AppendToolLogLine(std::string_view text);

// The text with every line feed that does not follow a carriage return written as CR LF.
std::string ExpandLineEnds(std::string_view text);
// The entry prefix "%4d/%2d/%2d %2d:%02d:%02d.%03d   ID(%8X) : " for a time and a thread id.
std::string ToolLogPrefix(int year, int month, int day, int hour, int minute, int second, int millisecond,
                          unsigned long threadId);
