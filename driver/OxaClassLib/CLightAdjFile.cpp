/*
 * Keeps keyed records in one flat file: a header value, then records back to back, each a
 * fixed-size header followed by its data. There is no index, so lookups walk from the front
 * through FindFrom, which also detects a damaged layout. FindRecord remembers where the match lies
 * and ReadData fetches it; AppendRecord and DeleteRecord forget that match, because offsets may
 * change. WriteRecord replaces by appending first and cutting the older matches afterwards.
 */
#include "driver/OxaClassLib/CLightAdjFile.h"

#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

using namespace OxaClassLib;

namespace {

// Offsets are passed to Seek and Cut as signed LONG, so a larger file could not be addressed from
// its start.
constexpr uint32_t kMaxFileBytes = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

// Compares the two keys as a ratio by cross-multiplying: a record with 200 and 100 matches a key
// of 2 and 1, since 200 * 1 == 100 * 2. The 64-bit products cannot overflow. A pair of two zeros,
// on either side, matches whatever the other holds.
bool CLightAdjFile::Key::Matches(const RecordHeader& record) const {
  return record.kind == kind && int64_t{record.key1} * key2 == int64_t{record.key2} * key1;
}

bool CLightAdjFile::OpenForReading(const char* path) {
  SetPath(path);
  SetReadOnly();
  SetOpenExisting();
  return Open();
}

// Read access is needed too, since appending and deleting walk the existing records first. A newly
// created file stays empty until the first append or SetHeader.
bool CLightAdjFile::OpenForWriting(const char* path) {
  SetPath(path);
  SetAccess(GENERIC_READ | GENERIC_WRITE);
  SetCreation(OPEN_ALWAYS);
  return Open();
}

bool CLightAdjFile::Open() {
  m_Found = false;
  const char* path = GetPath();
  if (!path) return false;
  // A FIFO or device would block the open or feed endless data; only plain files are records.
  std::string native = path;
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  std::error_code ec;
  const auto status = std::filesystem::status(native, ec);
  // A missing path passes here, so that OPEN_ALWAYS can still create the file.
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return false;
  if (!CFileObj::Open()) return false;
  // Something swapped in between the two looks cannot be measured (no seek), so every record
  // operation on it fails as on a damaged file.
  if (!std::filesystem::is_regular_file(native, ec)) {
    Close();
    return false;
  }
  return true;
}

// Leaves the file position at the end, which is why ReadAt and WriteAt seek before each transfer.
bool CLightAdjFile::FileBytes(uint32_t& bytes) {
  if (!IsOpen()) return false;
  const DWORD end = Seek(0, FILE_END);
  if (end == INVALID_SET_FILE_POINTER || end > kMaxFileBytes) return false;
  // From 4 GiB on the end position wraps while GetSize says the file is too large.
  if (GetSize() != end) return false;
  bytes = end;
  return true;
}

bool CLightAdjFile::ReadAt(uint32_t offset, void* buffer, uint32_t n) {
  if (Seek(static_cast<LONG>(offset), FILE_BEGIN) != offset) return false;
  return n == 0 || Read(buffer, n) == n;
}

bool CLightAdjFile::WriteAt(uint32_t offset, const void* buffer, uint32_t n) {
  if (Seek(static_cast<LONG>(offset), FILE_BEGIN) != offset) return false;
  return n == 0 || Write(buffer, n) == n;
}

// Visits records from `from` until one matches. With a null key nothing matches, so End then
// proves that the last record stops exactly at the end of the file.
CLightAdjFile::Walk CLightAdjFile::FindFrom(uint32_t from, const Key* key, RecordHeader& found) {
  uint32_t bytes = 0;
  if (!FileBytes(bytes)) return Walk::Damaged;
  // A wholly empty file has no records yet; one that ends inside the file header is damaged.
  if (bytes == 0 && from <= kHeaderBytes) return Walk::End;
  uint32_t at = from < kHeaderBytes ? kHeaderBytes : from;
  if (at > bytes) return Walk::Damaged;
  while (at < bytes) {
    if (bytes - at < kRecordHeaderBytes) return Walk::Damaged;
    uint8_t raw[kRecordHeaderBytes];
    if (!ReadAt(at, raw, kRecordHeaderBytes)) return Walk::Damaged;
    RecordHeader record{.offset = at,
                        .kind = raw[0],
                        .key1 = static_cast<int32_t>(GetU32(raw + 1)),
                        .key2 = static_cast<int32_t>(GetU32(raw + 5)),
                        .length = GetU32(raw + 9)};
    const uint32_t data = at + kRecordHeaderBytes;
    // Compared by subtraction because data + length could wrap: a stored length of 0xFFFFFFF0 must
    // fail here, not pass as a small sum.
    if (record.length > bytes - data) return Walk::Damaged;
    if (key && key->Matches(record)) {
      found = record;
      return Walk::Found;
    }
    at = data + record.length;
  }
  return Walk::End;
}

// Checks the layout only as far as the first match.
bool CLightAdjFile::FindRecord(uint8_t kind, int32_t key1, int32_t key2, uint32_t& length) {
  m_Found = false;
  const Key key{kind, key1, key2};
  RecordHeader record;
  if (FindFrom(0, &key, record) != Walk::Found) return false;
  m_Found = true;
  m_FoundData = record.offset + kRecordHeaderBytes;
  m_FoundLength = record.length;
  length = record.length;
  return true;
}

void* CLightAdjFile::ReadData(void* buffer, uint32_t size) {
  // A buffer that is too small gets nothing rather than a cut-off record.
  if (!buffer || !m_Found || m_FoundLength > size) return nullptr;
  uint32_t bytes = 0;
  // Measured again, since the file may have shrunk after the search.
  if (!FileBytes(bytes) || m_FoundData > bytes || m_FoundLength > bytes - m_FoundData) return nullptr;
  return ReadAt(m_FoundData, buffer, m_FoundLength) ? buffer : nullptr;
}

void* CLightAdjFile::ReadRecord(void* buffer, uint8_t kind, int32_t key1, int32_t key2, uint32_t size) {
  uint32_t length = 0;
  if (!FindRecord(kind, key1, key2, length)) return nullptr;
  return ReadData(buffer, size);
}

bool CLightAdjFile::SetHeader(uint32_t value) {
  // Kept even if the write fails; AppendRecord writes it when it starts an empty file.
  m_HeaderValue = value;
  uint8_t raw[kHeaderBytes];
  PutU32(raw, value);
  return WriteAt(0, raw, kHeaderBytes);
}

bool CLightAdjFile::AppendRecord(const void* data, uint8_t kind, int32_t key1, int32_t key2, uint32_t length) {
  m_Found = false;
  if (!data && length != 0) return false;
  RecordHeader none;
  // Behind a damaged stretch the new record could never be reached by a walk.
  if (FindFrom(0, nullptr, none) != Walk::End) return false;
  uint32_t bytes = 0;
  if (!FileBytes(bytes)) return false;
  if (bytes == 0) {
    if (!SetHeader(m_HeaderValue)) return false;
    bytes = kHeaderBytes;
  }
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (length > kMaxFileBytes - kRecordHeaderBytes || bytes > kMaxFileBytes - kRecordHeaderBytes - length) {
    return false;
  }
  uint8_t raw[kRecordHeaderBytes];
  raw[0] = kind;
  PutU32(raw + 1, static_cast<uint32_t>(key1));
  PutU32(raw + 5, static_cast<uint32_t>(key2));
  PutU32(raw + 9, length);
  if (WriteAt(bytes, raw, kRecordHeaderBytes) && WriteAt(bytes + kRecordHeaderBytes, data, length)) return true;
  // Leave no partial record behind.
  Seek(static_cast<LONG>(bytes), FILE_BEGIN);
  SetEnd();
  return false;
}

// Removes the first match only, and nothing at all unless the whole file walks cleanly.
bool CLightAdjFile::DeleteRecord(uint8_t kind, int32_t key1, int32_t key2) {
  m_Found = false;
  RecordHeader none;
  if (FindFrom(0, nullptr, none) != Walk::End) return false;
  const Key key{kind, key1, key2};
  RecordHeader record;
  if (FindFrom(0, &key, record) != Walk::Found) return false;
  return Cut(static_cast<LONG>(record.offset), kRecordHeaderBytes + record.length, FILE_BEGIN) !=
         INVALID_SET_FILE_POINTER;
}

// If the append fails, the older records are still there; if a cut fails, the new record is
// already stored.
bool CLightAdjFile::WriteRecord(const void* data, uint8_t kind, int32_t key1, int32_t key2, uint32_t length) {
  uint32_t before = 0;
  if (!FileBytes(before)) return false;
  if (!AppendRecord(data, kind, key1, key2, length)) return false;
  // The old records all lie before the new one; remove them one by one from the front.
  const Key key{kind, key1, key2};
  // In an empty file the append puts the header first, so the record starts behind it.
  uint32_t newRecord = before < kHeaderBytes ? kHeaderBytes : before;
  RecordHeader record;
  while (FindFrom(0, &key, record) == Walk::Found && record.offset < newRecord) {
    const uint32_t gone = kRecordHeaderBytes + record.length;
    if (Cut(static_cast<LONG>(record.offset), gone, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    // Each cut moves the new record forward: from 100, after 20 bytes go, to 80. The search then
    // finds it at 80, which is not below newRecord, and the loop ends.
    newRecord -= gone;
  }
  return true;
}
