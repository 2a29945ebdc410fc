#pragma once
// The clock of the trace log: the local time and the high-resolution counter taken at its start.
// It runs on platform::GetClock(), so tests drive it in virtual time. Read from any thread.
//
// The local time it answers is the start time plus the elapsed time, wrapped at 24 hours: the
// date stays the date at which the clock started, so a log that runs past midnight keeps one
// date. In elapsed-time mode the page start restarts the clock, so times count from the page.

#include <cstdint>
#include <ctime>

// Started when the library loads; restarted at each page start.
void LogClockStart();
// Milliseconds since the start (never negative).
int64_t LogClockElapsedMs();
// The start date with the time of day moved on by the elapsed time; milliseconds apart.
void LogClockLocalTime(std::tm* out, int* milliseconds);
