/*
 * Reads a firmware file into memory within a size bound, parses it line by line into records and
 * refuses it with a CCmdError at the first fault. ReadFile fetches the text and passes it to
 * ReadText, which converts data records at once, checks the other kinds, looks for overlapping
 * addresses and only then adds the records to the list. Along the way it notes where the file says
 * it ends. RequireEnd judges those notes in a separate call, so a caller that needs a complete
 * file must make it after reading.
 */
#include "svctool/firmware/AddressDataList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/FileUpdate.h"
#include "platform/text/Lines.h"
#include "svctool/scanner/CmdError.h"

namespace {

[[noreturn]] void Refuse(std::string_view name, std::string_view reason) {
  std::string text(name);
  text += ": ";
  text += reason;
  throw CCmdError(std::move(text));
}

[[noreturn]] void RefuseLine(std::string_view name, size_t line, std::string_view reason) {
  Refuse(name, "line " + std::to_string(line) + " " + std::string(reason));
}

// A data record's bytes as the flash would take them: [start, end) and its line.
struct Span {
  uint64_t start, end;
  size_t line;
};

// Two records that write the same byte leave the flash to the order of the download: refused,
// naming both lines.
void RefuseOverlaps(std::string_view name, std::vector<Span>& spans) {
  // Sorted by start address, a record overlaps an earlier one exactly when it starts below the
  // furthest end so far. After 0x100 to 0x110, a start at 0x10F is refused, while 0x110 only
  // touches.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.line < b.line;
  });
  const Span* reach = nullptr;  // of the records so far, the one that reaches furthest
  for (const Span& span : spans) {
    // A record without data bytes writes nothing, so it can neither clash nor extend the reach.
    if (span.start == span.end) continue;
    if (reach && span.start < reach->end) {
      // Address order need not be file order; the message names the lower line first.
      const auto [first, second] = std::minmax(reach->line, span.line);
      Refuse(name, "lines " + std::to_string(first) + " and " + std::to_string(second) +
                       " write the same address (data records overlap)");
    }
    if (!reach || span.end > reach->end) reach = &span;
  }
}

// The address field of a record already checked as well formed (S5 and S6 hold their count there).
uint32_t RecordAddress(std::string_view line) {
  const size_t digits = line[1] == '6' || line[1] == '8' ? 6 : line[1] == '7' ? 8 : 4;
  uint32_t value = 0;
  for (const char c : line.substr(4, digits)) {
    // Digits sort below letters in ASCII, and setting bit 0x20 makes a letter lower case: 'B'
    // becomes 'b', giving 11. Other characters would give wrong values, hence the need for a
    // checked line.
    const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return value;
}

}  // namespace

uint64_t CAddressDataList::ReadText(std::string_view text, std::string_view name) {
  // Everything is collected in locals, so an exception at any line leaves the list and the notes
  // of the previous file as they were.
  List records;
  std::vector<Span> spans;
  Ends ends;
  uint32_t dataRecords = 0;
  uint64_t total = 0;
  size_t lineNumber = 0;
  while (!text.empty()) {
    const std::string_view line = platform::text::TakeLine(text);
    ++lineNumber;
    if (line.empty()) continue;
    if (line.size() > kMaxLineLength) RefuseLine(name, lineNumber, "is too long for an S-record");
    if (records.size() == kMaxRecords) Refuse(name, "has more records than any firmware");
    // Tested before the line is parsed, so whatever kind of record follows the end record counts,
    // a second end record too. Empty lines are skipped earlier and do not.
    if (ends.endType != 0 && ends.lineAfterEnd == 0) ends.lineAfterEnd = lineNumber;
    auto record = std::make_unique<CAddressDataEx>();
    record->SetLineNumber(static_cast<uint32_t>(lineNumber));
    if (record->Parse(line)) {
      ++dataRecords;
      ends.widestData = std::max(ends.widestData, line[1] - '0');
      // Converting here rather than at first use brings faults out while the file's name is at
      // hand; the record's own text already names the line.
      try {
        record->ConvertData();
      } catch (const CCmdError& e) {
        Refuse(name, e.MessageText());
      }
      total += static_cast<uint64_t>(record->GetByteCount());
      spans.push_back({record->GetAddress(), uint64_t{record->GetAddress()} + record->GetLength(), lineNumber});
    } else if (const char* fault = CheckOtherRecordLine(line)) {
      RefuseLine(name, lineNumber, fault);
    } else if (line[1] >= '7') {
      if (ends.endType == 0) {
        ends.endType = line[1] - '0';
        ends.endLine = lineNumber;
      }
    } else if (line[1] == '5' || line[1] == '6') {
      if (ends.countLine == 0) {
        ends.countLine = lineNumber;
        ends.counted = RecordAddress(line);
        ends.dataBeforeCount = dataRecords;
      }
    }
    // Header, count and end records are stored too, without bytes, so the list's count is not the
    // number of data records.
    records.push_back(std::move(record));
  }
  RefuseOverlaps(name, spans);
  m_Records.splice(m_Records.end(), records);
  m_Ends = ends;
  return total;
}

// Looks only at the notes of the last ReadText, not at the records, so adding or removing records
// does not change the outcome.
void CAddressDataList::RequireEnd(std::string_view name) const {
  const Ends& e = m_Ends;
  if (e.endType == 0) Refuse(name, "has no end record (S7, S8 or S9): the file is incomplete");
  if (e.lineAfterEnd != 0) RefuseLine(name, e.lineAfterEnd, "follows the end record");
  // S3 data end with S7, S2 with S8, S1 with S9.
  if (e.widestData != 0 && e.endType != 10 - e.widestData) {
    RefuseLine(name, e.endLine,
               "is an S" + std::to_string(e.endType) + " end record; data records of type S" +
                   std::to_string(e.widestData) + " end with S" + std::to_string(10 - e.widestData));
  }
  if (e.countLine != 0 && e.counted != e.dataBeforeCount) {
    RefuseLine(name, e.countLine,
               "counts " + std::to_string(e.counted) + " data records, but " + std::to_string(e.dataBeforeCount) +
                   " come before it: the file is incomplete");
  }
}

uint64_t CAddressDataList::ReadFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  // Not through a link, and never blocking on a FIFO or a device: only a plain file is firmware.
  const int fd = platform::OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    // Saved at once, before a later call can change errno.
    const int error = errno;
    Refuse(name, error == ELOOP ? "is a symbolic link, not a firmware file"
                 : error == EINVAL ? "is no regular file"
                                   : std::strerror(error));
  }
  std::string text;
  // Errors are noted rather than thrown while the descriptor is open, so that one close below
  // serves every outcome.
  int error = 0;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
    error = EFBIG;
  } else {
    text.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      // A file still growing is bounded as well.
      if (static_cast<size_t>(n) > kMaxFileBytes - text.size()) {
        error = EFBIG;
        break;
      }
      text.append(chunk, static_cast<size_t>(n));
    }
  }
  close(fd);
  if (error == EFBIG) Refuse(name, "is larger than any firmware file");
  if (error != 0) Refuse(name, std::strerror(error));
  return ReadText(text, name);
}
