/*
 * Hands jobs one at a time to a thread that is made by the first Run and then kept. Run sets busy
 * and signals wake; Loop runs the job with the lock released, clears busy and signals done, on
 * which Wait and the destructor sleep.
 */
#include "platform/thread/KeptThread.h"

#include <system_error>
#include <utility>

namespace platform {

KeptThread::~KeptThread() {
  State& s = *m_State;
  {
    std::unique_lock lock(s.lock);
    // On the job's own thread this wait would never end, as busy falls only after the job returns.
    if (m_Thread.joinable() && !OnThread()) s.done.wait(lock, [&] { return !s.busy; });
    s.quit = true;
  }
  s.wake.notify_all();
  if (!m_Thread.joinable()) return;
  // Destroyed by its own job: the thread ends once the job returns, on the state it shares.
  if (OnThread()) {
    m_Thread.detach();
  } else {
    m_Thread.join();
  }
}

bool KeptThread::Run(std::function<void()> job) {
  Wait();
  State& s = *m_State;
  std::unique_lock lock(s.lock);
  if (s.quit) return false;
  if (!m_Thread.joinable()) {
    try {
      m_Thread = std::thread([state = m_State] { Loop(state); });
    } catch (const std::system_error&) {
      return false;
    }
    ++s.started;
  }
  s.job = std::move(job);
  s.busy = true;
  s.unwaited = true;
  lock.unlock();
  s.wake.notify_one();
  return true;
}

void KeptThread::Wait() {
  State& s = *m_State;
  std::unique_lock lock(s.lock);
  if (!m_Thread.joinable() || OnThread()) return;
  s.done.wait(lock, [&] { return !s.busy; });
  s.unwaited = false;
}

bool KeptThread::HasJob() const {
  std::lock_guard lock(m_State->lock);
  return m_State->unwaited;
}

uint32_t KeptThread::Started() const {
  std::lock_guard lock(m_State->lock);
  return m_State->started;
}

void KeptThread::Loop(const std::shared_ptr<State>& state) {
  State& s = *state;
  std::unique_lock lock(s.lock);
  for (;;) {
    s.wake.wait(lock, [&] { return s.busy || s.quit; });
    // Tests busy rather than quit, so a job already handed over still runs before the thread ends.
    if (!s.busy) return;
    std::function<void()> job = std::move(s.job);
    s.job = nullptr;
    lock.unlock();
    try {
      job();
    } catch (...) {
      // The job reports its own failures; the thread stays for the next one.
    }
    // Destroys the job's captures before busy falls, so they are gone when Wait returns, and
    // without holding the lock.
    job = nullptr;
    lock.lock();
    s.busy = false;
    s.done.notify_all();
  }
}

}  // namespace platform
