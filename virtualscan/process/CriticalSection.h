#pragma once
// COxaCriticalSection: a lock that the thread holding it may take again, as the queues and the command
// dispatcher use it.

#include <mutex>

class COxaCriticalSection {
 public:
  void Lock() { m_Lock.lock(); }
  void Unlock() { m_Lock.unlock(); }
  // For std::lock_guard and std::unique_lock.
  void lock() { m_Lock.lock(); }
  void unlock() { m_Lock.unlock(); }

 private:
  std::recursive_mutex m_Lock;
};
