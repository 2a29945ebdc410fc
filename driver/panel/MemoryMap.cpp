/*
 * Sends the process's memory map line by line to a writer, here the trace log.
 * DumpMemoryMapToTrace prefers the log object's VMMap and otherwise uses WriteOwnMemoryMap, which
 * splits the kernel's text into lines itself and stops once the writer returns nonzero.
 */
#include "driver/panel/MemoryMap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "driver/core/TraceLog.h"

namespace {

constexpr size_t kMaxDumpLines = 4096;
// A map line is an address range, flags and a path; anything longer is cut.
constexpr size_t kMaxLineChars = 512;
constexpr char kOwnMap[] = "/proc/self/maps";

int32_t TraceLine(const char* line) {
  if (line) WriteTraceLog(line);
  return 0;
}

}  // namespace

bool WriteOwnMemoryMap(VedAvaviLogC::LineWriter writer, size_t maxLines) {
  if (!writer) return false;
  const int fd = open(kOwnMap, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // Read in blocks: no allocation grows with the map, whatever its size.
  std::string line;
  line.reserve(kMaxLineChars);
  size_t lines = 0;
  bool stopped = false;
  char block[4096];
  const auto emit = [&]() -> bool {
    // Tested before counting: with maxLines 2, two lines are written and a third brings the notice
    // instead.
    if (lines == maxLines) {
      writer("(memory map cut)");
      return false;
    }
    ++lines;
    return writer(line.c_str()) == 0;
  };
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    // A signal interrupted the read before any data came; it is repeated, not taken for the end.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && !stopped; ++i) {
      const char c = block[i];
      if (c == '\n') {
        stopped = !emit();
        line.clear();
      } else if (line.size() < kMaxLineChars && c != '\0') {
        line.push_back(c);
      }
    }
    if (stopped) break;
  }
  // The last line may lack a newline and is still held here.
  if (!stopped && !line.empty()) emit();
  close(fd);
  return true;
}

void DumpMemoryMapToTrace(VedAvaviLogC* log) {
  if (log && log->HasVMMap()) {
    log->VMMap(&TraceLine, 0, 0);
    return;
  }
  if (!IsTraceLogOn()) return;
  WriteOwnMemoryMap(&TraceLine, kMaxDumpLines);
}
