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
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.line < b.line;
  });
  const Span* reach = nullptr;  // of the records so far, the one that reaches furthest
  for (const Span& span : spans) {
    if (span.start == span.end) continue;
    if (reach && span.start < reach->end) {
      const auto [first, second] = std::minmax(reach->line, span.line);
      Refuse(name, "lines " + std::to_string(first) + " and " + std::to_string(second) +
                       " write the same address (data records overlap)");
    }
    if (!reach || span.end > reach->end) reach = &span;
  }
}

}  // namespace

uint64_t CAddressDataList::ReadText(std::string_view text, std::string_view name) {
  List records;
  std::vector<Span> spans;
  uint64_t total = 0;
  size_t lineNumber = 0;
  while (!text.empty()) {
    const std::string_view line = platform::text::TakeLine(text);
    ++lineNumber;
    if (line.empty()) continue;
    if (line.size() > kMaxLineLength) RefuseLine(name, lineNumber, "is too long for an S-record");
    if (records.size() == kMaxRecords) Refuse(name, "has more records than any firmware");
    auto record = std::make_unique<CAddressDataEx>();
    record->SetLineNumber(static_cast<uint32_t>(lineNumber));
    if (record->Parse(line)) {
      try {
        record->ConvertData();
      } catch (const CCmdError& e) {
        Refuse(name, e.MessageText());
      }
      total += static_cast<uint64_t>(record->GetByteCount());
      spans.push_back({record->GetAddress(), uint64_t{record->GetAddress()} + record->GetLength(), lineNumber});
    } else if (const char* fault = CheckOtherRecordLine(line)) {
      RefuseLine(name, lineNumber, fault);
    }
    records.push_back(std::move(record));
  }
  RefuseOverlaps(name, spans);
  m_Records.splice(m_Records.end(), records);
  return total;
}

uint64_t CAddressDataList::ReadFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  // Not through a link, and never blocking on a FIFO or a device: only a plain file is firmware.
  const int fd = platform::OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    const int error = errno;
    Refuse(name, error == ELOOP ? "is a symbolic link, not a firmware file"
                 : error == EINVAL ? "is no regular file"
                                   : std::strerror(error));
  }
  std::string text;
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
