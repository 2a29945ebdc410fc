/*
 * Turns lines of 16-bit samples into text tables and writes such text to the temporary directory,
 * or dumps a line's raw bytes to the log. Both table builders read a raster through one helper
 * that gives the samples and how many there are, so that neither runs past the buffer. A caller
 * builds the text first, takes a file name from the clock or from a process-wide counter, and
 * passes both to the writer.
 */
#include "virtualscan/calibration/CalibrationTraces.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "platform/folders/Folders.h"
#include "platform/profile/FileUpdate.h"
#include "platform/time/Clock.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/raster/ImageRaster.h"

namespace calibtrace {

namespace {

std::atomic<uint32_t> g_OffsetFiles{0};
std::atomic<uint32_t> g_GainFiles{0};

const uint16_t* Samples(COxaImageRaster& line, uint64_t& held) {
  // Counts whole samples: 5 bytes hold 2. An empty line gives null, which the table builders turn
  // into an empty text.
  held = line.GetSize() / 2;
  return held != 0 ? reinterpret_cast<const uint16_t*>(line.GetBuffer()) : nullptr;
}

}  // namespace

void DumpLine(const char* title, COxaImageRaster& line) {
  COxaLog::GetInstance()->WriteHex(title, line.GetBuffer(), line.GetSize());
}

void WriteTraceFile(const std::string& fileName, std::string_view text) {
  platform::ReplaceFile(platform::folders::TempDir() / fileName, text);
}

std::string DuplexOffsetFileName() {
  std::tm local{};
  int ms = 0;
  platform::GetClock().LocalTime(&local, &ms);
  char name[64];
  std::snprintf(name, sizeof name, "TraceAnaproOffsetData%02d%02d%02d.%03d.log", local.tm_hour, local.tm_min,
                local.tm_sec, ms);
  return name;
}

// Returns the number before the increment, so a process starts at 0 and replaces the files an
// earlier run left under the same numbers.
uint32_t NextOffsetFileNumber() { return g_OffsetFiles.fetch_add(1); }
uint32_t NextGainFileNumber() { return g_GainFiles.fetch_add(1); }

std::string SampleLines(COxaImageRaster& line, uint64_t count) {
  uint64_t held = 0;
  const uint16_t* v = Samples(line, held);
  std::string text;
  for (uint64_t i = 0; v && i < count && i < held; ++i) {
    text += std::to_string(v[i]);
    text += "\r\n";
  }
  return text;
}

std::string ColumnPairLines(COxaImageRaster& front, COxaImageRaster& back) {
  uint64_t frontHeld = 0, backHeld = 0;
  const uint16_t* f = Samples(front, frontHeld);
  const uint16_t* b = Samples(back, backHeld);
  std::string text;
  // A back line shorter than the front one ends the table: no column is made up.
  for (uint64_t x = 0; f && b && x < front.Info().Width && x < frontHeld && x < backHeld; ++x) {
    text += std::to_string(f[x]);
    text += '\t';
    text += std::to_string(b[x]);
    text += "\r\n";
  }
  return text;
}

}  // namespace calibtrace
