#include "platform/thread/KeptThread.h"

#include <system_error>
#include <utility>

namespace platform {

KeptThread::~KeptThread() {
  {
    std::unique_lock lock(m_Lock);
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) {
      m_Done.wait(lock, [this] { return !m_Busy; });
    }
    m_Quit = true;
  }
  m_Wake.notify_all();
  if (!m_Thread.joinable()) return;
  if (m_Thread.get_id() == std::this_thread::get_id()) {
    m_Thread.detach();
  } else {
    m_Thread.join();
  }
}

bool KeptThread::Run(std::function<void()> job) {
  Wait();
  std::unique_lock lock(m_Lock);
  if (m_Quit) return false;
  if (!m_Thread.joinable()) {
    try {
      m_Thread = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      return false;
    }
    ++m_Started;
  }
  m_Job = std::move(job);
  m_Busy = true;
  m_Unwaited = true;
  lock.unlock();
  m_Wake.notify_one();
  return true;
}

void KeptThread::Wait() {
  std::unique_lock lock(m_Lock);
  if (!m_Thread.joinable() || m_Thread.get_id() == std::this_thread::get_id()) return;
  m_Done.wait(lock, [this] { return !m_Busy; });
  m_Unwaited = false;
}

bool KeptThread::HasJob() const {
  std::lock_guard lock(m_Lock);
  return m_Unwaited;
}

uint32_t KeptThread::Started() const {
  std::lock_guard lock(m_Lock);
  return m_Started;
}

void KeptThread::Loop() {
  std::unique_lock lock(m_Lock);
  for (;;) {
    m_Wake.wait(lock, [this] { return m_Busy || m_Quit; });
    if (!m_Busy) return;
    std::function<void()> job = std::move(m_Job);
    m_Job = nullptr;
    lock.unlock();
    try {
      job();
    } catch (...) {
      // The job reports its own failures; the thread stays for the next one.
    }
    job = nullptr;
    lock.lock();
    m_Busy = false;
    m_Done.notify_all();
  }
}

}  // namespace platform
