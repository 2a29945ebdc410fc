#pragma once
// A file with the Windows file-object calls the driver's class library is written against, on a
// POSIX descriptor. Paths may use '/' or '\' as separator. There are no share modes; byte-range
// locks are open-file-description locks, so they also keep other descriptors of this process out,
// as Windows locks do.

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace OxaClassLib {

using platform::BOOL;
using platform::DWORD;
using platform::LONG;
using platform::WORD;

// Access, sharing, creation and seek values (Win32 values).
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

// A time of day in UTC.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

}  // namespace OxaClassLib

class CFileObj {
 public:
  CFileObj() = default;
  CFileObj(const CFileObj&) = delete;
  CFileObj& operator=(const CFileObj&) = delete;

  virtual ~CFileObj();
  virtual platform::BOOL Flush();
  // Bytes transferred; 0 on failure. A closed object with a path reads through a temporary
  // read-only object (from the start of the file).
  virtual platform::DWORD Read(void* buffer, platform::DWORD n);
  virtual platform::DWORD Write(const void* buffer, platform::DWORD n);
  virtual platform::DWORD Tell();
  // The new position; INVALID_SET_FILE_POINTER when it fails or would lie at 4 GiB or beyond (the
  // pointer then stays).
  virtual platform::DWORD Seek(platform::LONG distance, platform::DWORD method);
  virtual platform::BOOL SetEnd();
  // Removes `length` bytes at `offset` (relative to `method`) and returns the new position (the
  // new end of the file); INVALID_SET_FILE_POINTER when the work buffer cannot be had or an
  // operation fails.
  virtual platform::DWORD Cut(platform::LONG offset, platform::DWORD length, platform::DWORD method);
  // Null when no path is set.
  virtual const char* GetPath() const;
  static constexpr platform::DWORD kSizeTooLarge = 0xFFFFFFFFu;
  // The size, or kSizeTooLarge from 4 GiB - 1 bytes on; a closed object measures its path. 0 also
  // when it cannot be measured.
  virtual platform::DWORD GetSize();
  // The last write time; null on failure.
  virtual const OxaClassLib::SYSTEMTIME* GetTime();
  virtual platform::BOOL Lock(platform::DWORD offset, platform::DWORD length);
  virtual platform::BOOL Unlock(platform::DWORD offset, platform::DWORD length);
  // Replaces the stored path; a null path keeps the old one and returns null.
  virtual const char* SetPath(const char* path);
  virtual bool OpenPath(const char* path);
  // With write access, creates the folder of the path first (one level). A file opened for
  // writing is never reached through a symbolic link; anything but a plain file (a FIFO, a device,
  // a folder) is refused without waiting.
  virtual bool Open();
  // Closes the file and restores every default (the path stays).
  virtual void Close();
  // The path up to its last separator, or "".
  virtual std::string GetDir() const;

  void SetCreateAlways() { m_Creation = OxaClassLib::CREATE_ALWAYS; }
  void SetOpenExisting() { m_Creation = OxaClassLib::OPEN_EXISTING; }
  void SetReadOnly() { m_Access = OxaClassLib::GENERIC_READ; }
  void SetAccess(platform::DWORD access) { m_Access = access; }
  void SetCreation(platform::DWORD creation) { m_Creation = creation; }

  bool IsOpen() const { return m_Fd >= 0; }
  platform::DWORD Access() const { return m_Access; }
  platform::DWORD Creation() const { return m_Creation; }

 private:
  void RestoreDefaults();

  int m_Fd = -1;
  std::string m_Path;
  bool m_HasPath = false;
  platform::DWORD m_Access = OxaClassLib::GENERIC_READ | OxaClassLib::GENERIC_WRITE;
  platform::DWORD m_Creation = OxaClassLib::OPEN_ALWAYS;
  OxaClassLib::SYSTEMTIME m_Time{};
};
