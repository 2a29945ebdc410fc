#pragma once
// The calibration's trace files ("TraceAnaproData", "DebugLightPower") in the private temporary
// directory. Each is written whole: a temporary file beside it, then renamed over whatever sits at
// the name (a link is replaced, never followed). A file that cannot be written is skipped.

#include <cstdint>
#include <string>
#include <string_view>

class COxaImageRaster;

namespace calibtrace {

// The bytes of a raw scan or of an averaged line in the trace log, under a title.
void DumpLine(const char* title, COxaImageRaster& line);

void WriteTraceFile(const std::string& fileName, std::string_view text);

// "TraceAnaproOffsetData%02d%02d%02d.%03d.log" of the local time now (a duplex offset trace).
std::string DuplexOffsetFileName();
// The numbers of the one-sided offset and gain trace files, process-wide, counted up per call.
uint32_t NextOffsetFileNumber();
uint32_t NextGainFileNumber();

// "%d\r\n" for each of the first `count` 16-bit samples of the line (at most what it holds).
std::string SampleLines(COxaImageRaster& line, uint64_t count);
// "%d\t%d\r\n" for each column of the front line (its Width) with the back line's sample of it.
std::string ColumnPairLines(COxaImageRaster& front, COxaImageRaster& back);

}  // namespace calibtrace
