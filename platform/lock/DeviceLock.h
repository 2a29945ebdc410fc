#pragma once
// Named device locks that keep two programs (or two openings in one program) off one scanner.
//
// A lock is a file in the run directory held with flock(LOCK_EX|LOCK_NB). Holding is all that
// matters: the file itself stays (removing it would race with a process that has just opened it).
// The kernel drops the lock when the holder closes it or dies, so a crashed program never leaves
// the device taken. flock locks belong to the open file, so a second acquire of the same name in
// the same process fails just as one from another process does.
//
// Names are opaque text (case-sensitive): every byte outside [A-Za-z0-9._-] is written as %XX, and
// the file name gets the suffix ".lock", so a name can never leave the run directory.

#include <string>
#include <string_view>
#include <utility>

namespace platform::lock {

enum class LockStatus {
  Acquired,
  Busy,     // someone (this process included) holds the name
  BadName,  // empty, or too long for a file name once encoded
  Failed,   // the run directory or the lock file cannot be used; Error() has errno
};

class LockResult;

class DeviceLock {
 public:
  DeviceLock() = default;  // holds nothing
  ~DeviceLock();
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  // Takes the named lock without waiting.
  static LockResult TryAcquire(std::string_view name);
  // True when someone holds the name now. Errors count as not held: the acquire that usually
  // follows reports them. The probe briefly holds the lock, so an acquire racing with it from
  // elsewhere may see Busy once.
  static bool IsHeld(std::string_view name);
  // The lock file's name inside the run directory; empty when the name cannot be a lock name.
  static std::string FileName(std::string_view name);

  bool Held() const { return m_Fd >= 0; }
  const std::string& Name() const { return m_Name; }
  void Release();

 private:
  DeviceLock(int fd, std::string name) : m_Fd(fd), m_Name(std::move(name)) {}

  int m_Fd = -1;
  std::string m_Name;
};

class LockResult {
 public:
  LockResult(LockStatus status, int error, DeviceLock lock = {})
      : m_Status(status), m_Error(error), m_Lock(std::move(lock)) {}

  LockStatus Status() const { return m_Status; }
  explicit operator bool() const { return m_Status == LockStatus::Acquired; }
  // errno of a Failed result, else 0.
  int Error() const { return m_Error; }
  // The held lock (moves it out); an empty lock unless Acquired.
  DeviceLock Take() { return std::move(m_Lock); }

 private:
  LockStatus m_Status;
  int m_Error;
  DeviceLock m_Lock;
};

}  // namespace platform::lock
