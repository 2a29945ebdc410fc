/*
 * Parses two small text formats over a runtime file handle. SDKReadTextLine gathers bytes into a
 * line, SDKParseDecimal reads the digits at one position, and the gamma and dither readers combine
 * the two. The file position is shared state: the count or size must be read first, which leaves
 * the file at the first data line. Failures are thrown as codes; only SDKReadGammaEntries turns
 * them into a return value.
 */
#include "framework/tablefiles/SDKTableFile.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "framework/SDKErrors.h"
#include "host/isis/runtime/Dv1.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A count or size from the header: it must fit in a non-negative 32-bit value.
int32_t HeaderNumber(const SDKDecimal& number) {
  if (number.overflow || number.value > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    IsisThrow(ERR_BAD_ARGUMENT);
  }
  return static_cast<int32_t>(number.value);
}

// A zero side would let the other grow past the cell limit: "0 200000000" asks for 200 M rows.
void CheckDitherSize(SDKDitherSize size) {
  // The product is taken in 64 bits: 65536 x 65536 does not fit in 32 and could otherwise slip
  // under the limit.
  if (size.width <= 0 || size.height <= 0 || int64_t{size.width} * size.height > kSDKMaxDitherCells) {
    IsisThrow(ERR_BAD_ARGUMENT);
  }
}

}  // namespace

SDKTableFileC::SDKTableFileC(const char* path) {
  m_Handle = path && *path ? Dv1OpenFile(path, 0, 0, 0, 0) : ZIZ_ERR_OPEN;
  if (m_Handle < 0) IsisThrow(ZIZ_ERR_OPEN);
}

SDKTableFileC::~SDKTableFileC() { Dv1CloseFile(m_Handle); }

int SDKTableFileC::ReadByte() {
  // kEnd also marks the empty slot, so putting back an end of file holds nothing and the next call
  // asks the runtime again.
  if (m_Pending != kEnd) return std::exchange(m_Pending, kEnd);
  unsigned char byte = 0;
  const int32_t got = Dv1ReadFile(m_Handle, &byte, 1);
  if (got < 0) IsisThrow(got);
  return got == 0 ? kEnd : byte;
}

std::string SDKReadTextLine(SDKTableFileC& file) {
  std::string line;
  for (;;) {
    const int c = file.ReadByte();
    if (c == SDKTableFileC::kEnd || c == '\n') break;
    if (c == '\r') {
      // The LF after the CR belongs to this line; anything else starts the next one.
      if (const int next = file.ReadByte(); next != '\n') file.PutBack(next);
      break;
    }
    if (line.size() == static_cast<size_t>(kSDKTableLineChars)) IsisThrow(ERR_BAD_ARGUMENT);
    line += static_cast<char>(c);
  }
  return line;
}

SDKDecimal SDKParseDecimal(const char* text) {
  SDKDecimal number;
  if (!text) return number;
  for (; IsDigit(text[number.digits]); ++number.digits) {
    const uint64_t next = uint64_t{number.value} * 10 + static_cast<uint64_t>(text[number.digits] - '0');
    // "4294967296" overflows at its last digit and value stays 429496729. One more 0 would give
    // 4294967290, which fits again, so the flag must block it. Digits are still counted, so
    // callers can step over the whole number.
    if (next > std::numeric_limits<uint32_t>::max()) {
      number.overflow = true;
    } else if (!number.overflow) {
      number.value = static_cast<uint32_t>(next);
    }
  }
  return number;
}

int32_t SDKReadGammaCount(SDKTableFileC& file) {
  SDKReadTextLine(file);
  const std::string line = SDKReadTextLine(file);
  return HeaderNumber(SDKParseDecimal(line.c_str()));
}

int32_t SDKReadGammaEntries(SDKTableFileC& file, int32_t count, std::vector<uint16_t>& entries) {
  entries.clear();
  // The count comes from the file and may be near 2 billion, so at most 65536 entries are reserved
  // before any line is read.
  entries.reserve(static_cast<size_t>(std::clamp(count, 0, 1 << 16)));
  return IsisGuard([&] {
    for (int32_t i = 0; i < count; ++i) {
      const std::string line = SDKReadTextLine(file);
      const SDKDecimal number = SDKParseDecimal(line.c_str());
      if (number.digits == 0 || number.overflow) IsisThrow(ERR_BAD_ARGUMENT);
      entries.push_back(static_cast<uint16_t>(number.value));
    }
  });
}

SDKDitherSize SDKReadDitherSize(SDKTableFileC& file) {
  SDKReadTextLine(file);
  const std::string line = SDKReadTextLine(file);
  const SDKDecimal width = SDKParseDecimal(line.c_str());
  // H starts one character after W's digits, and never past the end of the line.
  const size_t at = std::min(line.size(), static_cast<size_t>(width.digits) + 1);
  // In "16 8" W has 2 digits, so H is read at index 3. In "16" the index is held at 2, the
  // terminator, and H becomes 0, which CheckDitherSize refuses.
  const SDKDecimal height = SDKParseDecimal(line.c_str() + at);
  SDKDitherSize size{HeaderNumber(width), HeaderNumber(height)};
  CheckDitherSize(size);
  return size;
}

void SDKReadDitherRows(SDKTableFileC& file, SDKDitherSize size, uint16_t* cells) {
  CheckDitherSize(size);
  for (int32_t r = 0; r < size.height; ++r) {
    const std::string line = SDKReadTextLine(file);
    size_t at = 0;
    for (int32_t c = 0; c < size.width; ++c) {
      const SDKDecimal number = SDKParseDecimal(line.c_str() + at);
      if (number.overflow) IsisThrow(ERR_BAD_ARGUMENT);
      cells[r * size.width + c] = static_cast<uint16_t>(number.value);
      // A position without digits still moves on by one: "5,,7" reads as 5, 0, 7, and columns past
      // the line's end read as 0.
      at = std::min(line.size(), at + static_cast<size_t>(number.digits) + 1);
    }
  }
}
