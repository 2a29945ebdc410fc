#pragma once
// The records of an S-record ("MOT") firmware file, in the file's order; the list owns them.
//
// A firmware file comes from outside and goes into the scanner's flash, so it is read whole and
// checked whole before anyone uses it: every line must be a well-formed S-record (hexadecimal
// digits, a count byte that matches the line, a checksum that holds). Header and end records (S0,
// S5-S9) are checked and kept as empty records; data records (S1-S3) are kept converted.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>

#include "svctool/firmware/AddressData.h"

class CAddressDataList {
 public:
  using List = std::list<std::unique_ptr<CAddressData>>;
  using Position = List::iterator;

  // Bounds of what a firmware file may be: both flash memories written as S-records take well
  // under 64 MiB and a million lines; anything larger is refused before it is held.
  static constexpr size_t kMaxFileBytes = size_t{64} << 20;
  static constexpr size_t kMaxRecords = size_t{1} << 21;
  // The longest record: a count byte of 255.
  static constexpr size_t kMaxLineLength = 4 + 2 * 255;

  CAddressDataList() = default;
  CAddressDataList(const CAddressDataList&) = delete;
  CAddressDataList& operator=(const CAddressDataList&) = delete;

  // Reads and checks the file and appends its records at the tail; returns the number of data
  // bytes in them. A file that cannot be read (missing, no regular file, a symbolic link, too
  // large), holds a line that is no well-formed S-record, or two data records that write the same
  // address throws CCmdError naming the file and the line (both lines); then nothing is appended.
  uint64_t ReadFile(const std::filesystem::path& path);
  // The same for a file's text already in memory; `name` is used in error texts.
  uint64_t ReadText(std::string_view text, std::string_view name);

  // A file that goes into the flash must say where it ends: the end record (S7, S8 or S9, of the
  // data records' widest address) as its last record, and a record count (S5, S6), where there is
  // one, equal to the data records before it. A file cut short at a line end is otherwise well
  // formed. Checks the last file read; throws CCmdError naming the file and the line.
  void RequireEnd(std::string_view name) const;

  void AddTail(std::unique_ptr<CAddressData> record) { m_Records.push_back(std::move(record)); }
  // Removes the record at a position and deletes it; the position after it.
  Position RemoveRecordAt(Position position) { return m_Records.erase(position); }
  void RemoveAll() { m_Records.clear(); }

  size_t GetCount() const { return m_Records.size(); }
  bool IsEmpty() const { return m_Records.empty(); }
  Position begin() { return m_Records.begin(); }
  Position end() { return m_Records.end(); }
  List::const_iterator begin() const { return m_Records.begin(); }
  List::const_iterator end() const { return m_Records.end(); }

 private:
  // What the last file read says of its own end.
  struct Ends {
    int widestData = 0;       // 1, 2 or 3: the widest data record type; 0 without data
    int endType = 0;          // 7, 8 or 9; 0 without an end record
    size_t endLine = 0;
    size_t lineAfterEnd = 0;  // the first record after the end record
    size_t countLine = 0;     // an S5 or S6 record, 0 without one
    uint32_t counted = 0;     // the count it gives
    uint32_t dataBeforeCount = 0;
  };

  List m_Records;
  Ends m_Ends;
};
