#pragma once
// A file handle with the parameters it is (re)opened with, as the bitmap writer and the tool's
// file helpers use it. Paths are the system's ('/' separates folders). Nothing is followed: a link
// at the path, a folder, a FIFO or a device is refused.
//
// Creating a file always (kCreateAlways) writes a new file beside the path that takes the path's
// place when the handle is closed after every write succeeded; Abandon drops it instead, and so does the destructor when the
// handle was not closed, so a writer that fails half-way leaves the old file as it was.

#include <cstdint>
#include <filesystem>
#include <string>

#include "svctool/common/ReplacementFile.h"

// A point in time broken down (UTC), as the file's last write time is reported.
struct WinSystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};
static_assert(sizeof(WinSystemTime) == 16);

class CWinFile {
 public:
  // Desired access.
  static constexpr uint32_t kGenericRead = 0x80000000u;
  static constexpr uint32_t kGenericWrite = 0x40000000u;
  static constexpr uint32_t kGenericAll = 0x10000000u;
  // Creation dispositions.
  static constexpr uint32_t kCreateNew = 1;
  static constexpr uint32_t kCreateAlways = 2;
  static constexpr uint32_t kOpenExisting = 3;
  static constexpr uint32_t kOpenAlways = 4;
  static constexpr uint32_t kTruncateExisting = 5;
  // Seek methods.
  static constexpr uint32_t kFromBegin = 0;
  static constexpr uint32_t kFromCurrent = 1;
  static constexpr uint32_t kFromEnd = 2;

  CWinFile() = default;
  explicit CWinFile(std::string path) : m_Path(std::move(path)) {}
  virtual ~CWinFile();
  CWinFile(const CWinFile&) = delete;
  CWinFile& operator=(const CWinFile&) = delete;

  virtual bool Flush();
  // Bytes read, 0 on failure. A closed file is opened for reading for this one call.
  virtual uint32_t Read(void* buffer, uint32_t count);
  // Bytes written, 0 on failure.
  virtual uint32_t Write(const void* buffer, uint32_t count);
  virtual uint32_t GetPosition();
  // The new position, or 0xFFFFFFFF on failure.
  virtual uint32_t Seek(int32_t distance, uint32_t method);
  virtual bool SetEnd();
  // Removes `length` bytes at `offset` (taken by `method`): the new position, -1 when it fails.
  virtual int32_t DeleteRange(int32_t offset, uint32_t length, uint32_t method);
  virtual const std::string& GetPath() const { return m_Path; }
  // The size; 0 when it exceeds 32 bits or the file cannot be opened.
  virtual uint32_t GetLength();
  // The last write time, kept in the object; null on failure.
  virtual const WinSystemTime* GetLastWriteTime();
  virtual bool Lock(uint32_t offset, uint32_t length);
  virtual bool Unlock(uint32_t offset, uint32_t length);
  // A null path keeps the old one.
  virtual void SetPath(const char* path);
  // SetPath, then CreateHandle: true when the file is open.
  virtual bool Open(const char* path);
  virtual bool CreateHandle();
  // Closes (a file created always takes its path's place now) and restores the default parameters.
  virtual bool Close();
  // The path up to its last '/'; empty when there is none or it is the first character.
  virtual std::string GetDirectory() const;

  // Drops a file being created always; the path keeps what it held.
  void Abandon();
  bool IsOpen() const { return m_Fd >= 0; }

  // Creation parameters (used by the next CreateHandle).
  uint32_t desiredAccess = kGenericRead | kGenericWrite;
  uint32_t shareMode = 1;
  uint32_t creationDisposition = kOpenAlways;
  uint32_t flagsAndAttributes = 0x80;

 private:
  int OpenForReading() const;
  void RestoreDefaults();

  int m_Fd = -1;
  bool m_WriteFailed = false;
  std::string m_Path;
  CReplacementFile m_Replacement;
  WinSystemTime m_LastWrite;
};
