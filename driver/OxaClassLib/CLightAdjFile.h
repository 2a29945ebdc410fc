#pragma once
// CLightAdjFile: the record file of the light-adjustment data ("LightAdj.dat") and of the driver's
// shading data. Little-endian:
//   offset 0   header value (u32)
//   then records back to back, each a packed 13-byte header followed by its data:
//     0 kind (u8), 1 key 1 (i32), 5 key 2 (i32), 9 data length in bytes (u32)
// A record's keys are a resolution as a rational: records match when the kinds are equal and
// key1 x other key2 = key2 x other key1.
//
// Every read is bounded by the file: a header cut short or a length that runs past the end ends
// the walk, so a hostile file yields "not found", never an over-read. Reading finds what lies
// before such damage; the writing operations refuse a damaged file (false, file unchanged) rather
// than bury new records behind it. Files of 2 GiB or more are refused. Only regular files are
// opened; writing never follows a symbolic link.

#include <cstdint>

#include "driver/OxaClassLib/CFileObj.h"

class CLightAdjFile : public CFileObj {
 public:
  static constexpr uint32_t kHeaderBytes = 4;
  static constexpr uint32_t kRecordHeaderBytes = 13;

  // Read only, an existing file.
  bool OpenForReading(const char* path);
  // Read and write, created when missing.
  bool OpenForWriting(const char* path);
  bool Open() override;

  // The first record of the kind and key; its data length in `length`. Remembered for ReadData.
  bool FindRecord(uint8_t kind, int32_t key1, int32_t key2, uint32_t& length);
  // The found record's data into `buffer`; null when nothing was found, the data is larger than
  // `size` or cannot be read whole.
  void* ReadData(void* buffer, uint32_t size);

  // Stores the header value and writes it at the start of the file.
  bool SetHeader(uint32_t value);
  // Appends a record (an empty file gets the header value first).
  bool AppendRecord(const void* data, uint8_t kind, int32_t key1, int32_t key2, uint32_t length);
  // Removes the first matching record; false when there is none.
  bool DeleteRecord(uint8_t kind, int32_t key1, int32_t key2);
  // Replaces every matching record by one with this data. The new record is written before the
  // old ones are removed, so a failed write leaves the old data in place.
  bool WriteRecord(const void* data, uint8_t kind, int32_t key1, int32_t key2, uint32_t length);
  // FindRecord and ReadData in one.
  void* ReadRecord(void* buffer, uint8_t kind, int32_t key1, int32_t key2, uint32_t size);

 private:
  struct RecordHeader {
    uint32_t offset = 0;  // of the 13-byte header
    uint8_t kind = 0;
    int32_t key1 = 0;
    int32_t key2 = 0;
    uint32_t length = 0;
  };
  struct Key {
    uint8_t kind;
    int32_t key1;
    int32_t key2;
    bool Matches(const RecordHeader& record) const;
  };
  enum class Walk { Found, End, Damaged };

  // The file's size, or false when it cannot be told or is 2 GiB or more.
  bool FileBytes(uint32_t& bytes);
  // The first record at or after `from` that matches `key` (none with a null key); End when the
  // records end exactly at the end of the file.
  Walk FindFrom(uint32_t from, const Key* key, RecordHeader& found);
  bool ReadAt(uint32_t offset, void* buffer, uint32_t n);
  bool WriteAt(uint32_t offset, const void* buffer, uint32_t n);

  uint32_t m_HeaderValue = 0;
  bool m_Found = false;
  uint32_t m_FoundData = 0;  // offset of the found record's data
  uint32_t m_FoundLength = 0;
};
