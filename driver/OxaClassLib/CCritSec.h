#pragma once
// A critical section (recursive, as Windows critical sections are) and its scoped lock.

#include <mutex>

class CCritSec {
 public:
  CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Enter() { m_mutex.lock(); }
  void Leave() { m_mutex.unlock(); }
  bool TryEnter() { return m_mutex.try_lock(); }

 private:
  std::recursive_mutex m_mutex;
};

class CCritSecLock {
 public:
  explicit CCritSecLock(CCritSec& section) : m_section(&section) { m_section->Enter(); }
  ~CCritSecLock() { m_section->Leave(); }
  CCritSecLock(const CCritSecLock&) = delete;
  CCritSecLock& operator=(const CCritSecLock&) = delete;

 private:
  CCritSec* m_section;
};
