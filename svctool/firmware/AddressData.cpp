/*
 * Splits S1 to S3 lines into fields, turns their digits into bytes and checks them, and compares
 * or copies between blocks of bytes at addresses. Parse takes a line apart and keeps the data as
 * text; ConvertData later decodes that text through the virtual DecodeText, checks it and drops
 * it. A failed check goes through Fail, which stores the reason so that later calls throw again.
 * CheckOtherRecordLine covers the lines Parse refuses, without building a record. The overlap and
 * comparison functions see only bytes already held, so a parsed line has to be converted before it
 * reaches them.
 */
#include "svctool/firmware/AddressData.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "svctool/scanner/CmdError.h"

namespace {

constexpr uint8_t kNoDigit = 0xFF;

// Digit values; `lower` also takes a-f.
constexpr std::array<uint8_t, 256> DigitTable(bool lower) {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kNoDigit;
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; ++i) {
    t['A' + i] = static_cast<uint8_t>(10 + i);
    if (lower) t['a' + i] = static_cast<uint8_t>(10 + i);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kUpperDigits = DigitTable(false);
constexpr std::array<uint8_t, 256> kAnyCaseDigits = DigitTable(true);

// The value of a run of hexadecimal digits; false at any other character.
bool ReadHex(std::string_view digits, const std::array<uint8_t, 256>& table, uint32_t& value) {
  value = 0;
  for (const char c : digits) {
    const uint8_t d = table[static_cast<unsigned char>(c)];
    if (d == kNoDigit) return false;
    // Eight digits fill the 32 bits exactly; the callers pass at most eight, so no digit is
    // shifted out.
    value = value << 4 | d;
  }
  return true;
}

// Address digits of the data record types.
int AddressDigits(std::string_view type) {
  if (type == "S1") return 4;
  if (type == "S2") return 6;
  if (type == "S3") return 8;
  return 0;
}

}  // namespace

const char* CheckOtherRecordLine(std::string_view line) {
  // Parse takes a well-formed data record, so an S1 to S3 line that arrives here was refused by
  // it.
  if (line.size() >= 2 && AddressDigits(line.substr(0, 2)) != 0) return "is a malformed data record";
  // Address digits of S0 and S5 to S9; 0: no such record.
  static constexpr int kDigits[10] = {4, 0, 0, 0, 0, 4, 6, 8, 6, 4};
  if (line.size() < 2 || line[0] != 'S' || line[1] < '0' || line[1] > '9' || kDigits[line[1] - '0'] == 0) {
    return "is no S-record";
  }
  const std::string_view rest = line.substr(2);
  for (const char c : rest) {
    if (kAnyCaseDigits[static_cast<unsigned char>(c)] == kNoDigit) return "has a character that is no hexadecimal digit";
  }
  // The shortest record has two count digits, the address and two checksum digits. "S9030000FC"
  // leaves 8 digits after the type, exactly 2 + 4 + 2.
  if (rest.size() % 2 != 0 || rest.size() < static_cast<size_t>(2 + kDigits[line[1] - '0'] + 2)) {
    return "is too short or has an odd number of digits";
  }
  uint32_t sum = 0, count = 0;
  for (size_t i = 0; i < rest.size(); i += 2) {
    uint32_t b = 0;
    ReadHex(rest.substr(i, 2), kAnyCaseDigits, b);
    if (i == 0) count = b;
    sum += b;
  }
  // The count covers the bytes after itself. In "S9030000FC" four bytes follow the type and the
  // count is 3; all four add up to 0xFF, as the checksum is the complement of the others' sum.
  if (count != rest.size() / 2 - 1) return "has a count byte that does not match its length";
  if ((sum & 0xFF) != 0xFF) return "has a wrong checksum";
  return nullptr;
}

CAddressData::CAddressData(uint32_t address, const uint8_t* data, size_t length) { SetData(address, data, length); }

// Data text not yet converted, its pending state and a stored fault are not taken over: the copy
// of such a record holds no bytes, and its ConvertData does nothing.
CAddressData::CAddressData(const CAddressData& other)
    : CMessage(other), m_Address(other.m_Address), m_LineNumber(other.m_LineNumber) {
  m_Data.SetData(other.m_Data.Bytes());
  m_Converted = m_Data.GetSize() != 0;
}

// The line number is left alone on purpose of order: it may be set before Parse, which calls this
// first, and still name the line in an error.
void CAddressData::Clear() {
  m_Address = 0;
  m_CheckByte = 0;
  m_CountByte = 0;
  m_AddressBytes = 0;
  m_Data.SetSize(0);
  std::string().swap(m_DataText);
  m_Converted = false;
  m_Pending = false;
  m_Fault = nullptr;
  m_TextLength = 0;
}

void CAddressData::SetData(uint32_t address, const uint8_t* data, size_t length) {
  Clear();
  m_Address = address;
  if (data) {
    m_Data.SetData(data, length);
  } else {
    m_Data.Assign(length, 0xFF);
  }
  // A block filled with 0xFF for lack of data does not count as converted, though it has its full
  // length.
  m_Converted = data != nullptr && length != 0;
}

bool CAddressData::Parse(std::string_view line) {
  Clear();
  if (line.size() < 6) return false;
  const int digits = AddressDigits(line.substr(0, 2));
  // Type, count, address and checksum must all be there.
  if (digits == 0 || line.size() < static_cast<size_t>(4 + digits + 2)) return false;
  // An S3 address takes upper-case digits only, as the device's own files write them.
  const auto& addressTable = digits == 8 ? kUpperDigits : kAnyCaseDigits;
  uint32_t count = 0, checksum = 0, address = 0;
  if (!ReadHex(line.substr(2, 2), kAnyCaseDigits, count) ||
      !ReadHex(line.substr(4, static_cast<size_t>(digits)), addressTable, address) ||
      !ReadHex(line.substr(line.size() - 2), kAnyCaseDigits, checksum)) {
    return false;
  }
  // The 6 stands for two characters each of type, count and checksum. "S1051000ABCD72" has 14
  // characters and 4 address digits, so 4 data characters remain.
  const size_t textLength = line.size() - static_cast<size_t>(digits) - 6;
  m_Address = address;
  m_CountByte = static_cast<uint8_t>(count);
  m_AddressBytes = static_cast<uint8_t>(digits / 2);
  // Count, checksum and address are summed here, so ConvertData needs to add only the data bytes.
  // For "S1051000ABCD72" this is 05 + 72 + 10 + 00 = 0x87.
  m_CheckByte = static_cast<uint8_t>(count + checksum + (address & 0xFF) + (address >> 8 & 0xFF) +
                                     (address >> 16 & 0xFF) + (address >> 24));
  m_DataText.assign(line.substr(4 + static_cast<size_t>(digits), textLength));
  m_TextLength = static_cast<int32_t>(textLength);
  m_Pending = true;
  return true;
}

void CAddressData::Fail(const char* reason) {
  // The reason is kept as a pointer, not copied, so it must be a string that outlives the record,
  // such as a literal.
  m_Fault = reason;
  m_Data.SetSize(0);
  std::string().swap(m_DataText);
  std::string text = m_LineNumber != 0 ? "line " + std::to_string(m_LineNumber) : std::string("S-record");
  text += " ";
  text += reason;
  throw CCmdError(std::move(text));
}

void CAddressData::ConvertData() {
  if (m_Fault) Fail(m_Fault);
  if (!m_Pending) return;
  m_Pending = false;
  m_Converted = true;
  const size_t textLength = m_DataText.size();
  if (textLength % 2 != 0) Fail("has an odd number of data digits");
  const size_t n = textLength / 2;
  // The count byte covers address, data and checksum: in "S1051000ABCD72" it is 2 + 2 + 1 = 5.
  if (m_CountByte != m_AddressBytes + n + 1) Fail("has a count byte that does not match its length");
  // Computed in 64 bits, as the sum could wrap. Two bytes at 0xFFFFFFFE end exactly at 4 GiB and
  // pass; three are refused.
  if (uint64_t{m_Address} + n > uint64_t{1} << 32) Fail("runs past the end of the address space");
  m_Data.SetSize(n);
  if (!DecodeText(m_DataText, m_Data.GetData())) Fail("has a character that is no upper-case hexadecimal digit");
  uint32_t sum = 0;
  for (const uint8_t b : m_Data.Bytes()) sum += b;
  // All bytes of a good record add up to 0xFF modulo 256, so the two partial sums are complements.
  // Data AB CD give 0x178, whose low byte 0x78 inverts to the 0x87 of the check byte.
  if (m_CheckByte != static_cast<uint8_t>(~sum)) Fail("has a wrong checksum");
  // The text is not needed again; a whole firmware file is held as bytes only.
  std::string().swap(m_DataText);
}

bool CAddressData::DecodeText(std::string_view text, uint8_t* out) const {
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    uint32_t value = 0;
    if (!ReadHex(text.substr(i, 2), kUpperDigits, value)) return false;
    *out++ = static_cast<uint8_t>(value);
  }
  return true;
}

// Goes through the whole text without stopping at a bad digit and gathers the faults in one byte.
// After a failure `out` holds meaningless bytes, which Fail discards.
bool CAddressDataEx::DecodeText(std::string_view text, uint8_t* out) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size() / 2;
  uint8_t bad = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t hi = kUpperDigits[p[2 * i]], lo = kUpperDigits[p[2 * i + 1]];
    bad |= static_cast<uint8_t>(hi | lo);
    out[i] = static_cast<uint8_t>(hi << 4 | (lo & 0x0F));
  }
  // Every valid digit is below 16; kNoDigit sets the high bits.
  return (bad & 0xF0) == 0;
}

namespace {

struct Range {
  uint64_t low = 0, high = 0;
};

Range Common(const CAddressData& a, const CAddressData& b) {
  // 64-bit ends: a block may end at 4 GiB.
  const uint64_t aEnd = uint64_t{a.GetAddress()} + a.GetLength(), bEnd = uint64_t{b.GetAddress()} + b.GetLength();
  // Blocks at 0x100 and 0x108, each 16 bytes long, share 0x108 to 0x110. Without a common byte the
  // result is the empty range 0 to 0, so high minus low is 0 and cannot wrap.
  const uint64_t low = std::max(a.GetAddress(), b.GetAddress());
  const uint64_t high = std::min(aEnd, bEnd);
  return low < high ? Range{low, high} : Range{};
}

}  // namespace

size_t GetOverlap(const CAddressData& a, const CAddressData& b) {
  const Range r = Common(a, b);
  return static_cast<size_t>(r.high - r.low);
}

void CopyOverlap(CAddressData& destination, const CAddressData& source) {
  const Range r = Common(destination, source);
  if (r.high == r.low) return;
  // Each side's offset is the common start less its own address. memmove also allows both records
  // to be the same one.
  std::memmove(destination.GetData() + (r.low - destination.GetAddress()), source.GetData() + (r.low - source.GetAddress()),
               static_cast<size_t>(r.high - r.low));
}

// The addresses play no part: records at different places compare equal when their bytes do.
bool IsSameData(const CAddressData& a, const CAddressData& b) {
  const size_t n = std::min(a.GetLength(), b.GetLength());
  return n == 0 || std::memcmp(a.GetData(), b.GetData(), n) == 0;
}
