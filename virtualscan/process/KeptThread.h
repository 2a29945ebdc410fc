#pragma once
// A thread kept for one job at a time: a scan's reading and editing run a job per sheet, and a
// thread started per sheet costs its creation and faults its stack in again each time.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class COxaKeptThread {
 public:
  COxaKeptThread() = default;
  // Waits for the job in hand and ends the thread.
  ~COxaKeptThread();
  COxaKeptThread(const COxaKeptThread&) = delete;
  COxaKeptThread& operator=(const COxaKeptThread&) = delete;

  // Waits for the last job, then hands this one over; the thread starts with the first. False when
  // no thread could be made: the job does not run.
  bool Run(std::function<void()> job);
  // Waits until the last job handed over is done; at once on the thread itself.
  void Wait();
  // Threads made so far: one, once the first job ran, however many jobs followed.
  uint32_t Started() const;

 private:
  void Loop();

  mutable std::mutex m_Lock;
  std::condition_variable m_Wake;
  std::condition_variable m_Done;
  std::function<void()> m_Job;
  bool m_Busy = false;
  bool m_Quit = false;
  uint32_t m_Started = 0;
  std::thread m_Thread;
};
