#pragma once
// A critical section (recursive, as Windows critical sections are) and its scoped lock.

#include <mutex>

class CCritSec {
 public:
  CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Enter() { m_Mutex.lock(); }
  void Leave() { m_Mutex.unlock(); }
  bool TryEnter() { return m_Mutex.try_lock(); }

 private:
  std::recursive_mutex m_Mutex;
};

class CCritSecLock {
 public:
  explicit CCritSecLock(CCritSec& section) : m_Section(&section) { m_Section->Enter(); }
  ~CCritSecLock() { m_Section->Leave(); }
  CCritSecLock(const CCritSecLock&) = delete;
  CCritSecLock& operator=(const CCritSecLock&) = delete;

 private:
  CCritSec* m_Section;
};
