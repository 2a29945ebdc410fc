#pragma once
// A thread kept for one job at a time: work that runs once per sheet (a scan's reading, editing,
// filtering) runs on the same thread each time, since a thread started per sheet costs its
// creation and faults its stack in again each time.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class KeptThread {
 public:
  KeptThread() = default;
  // Waits for the job in hand and ends the thread.
  ~KeptThread();
  KeptThread(const KeptThread&) = delete;
  KeptThread& operator=(const KeptThread&) = delete;

  // Waits for the last job, then hands this one over; the thread starts with the first. False when
  // no thread could be made: the job does not run.
  bool Run(std::function<void()> job);
  // Waits until the last job handed over is done; at once on the thread itself.
  void Wait();
  // Whether a job was handed over that no Wait has seen end yet (as a std::thread is joinable
  // until joined, also once its work is done).
  bool HasJob() const;
  // Threads made so far: one, once the first job ran, however many jobs followed.
  uint32_t Started() const;

 private:
  // Shared by the owner and the thread: an owner destroyed by its own job leaves the thread this.
  struct State {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable done;
    std::function<void()> job;
    bool busy = false;
    bool unwaited = false;
    bool quit = false;
    uint32_t started = 0;
  };
  static void Loop(const std::shared_ptr<State>& state);
  bool OnThread() const { return m_Thread.get_id() == std::this_thread::get_id(); }

  std::shared_ptr<State> m_State = std::make_shared<State>();
  std::thread m_Thread;
};

}  // namespace platform
