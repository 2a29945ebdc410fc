#pragma once
// Helpers of the queue tests: a thread whose end can be awaited in real time, and an item that
// counts its destructions.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "framework/queue/SDKMsgC.h"

namespace queuetest {

// Runs fn on its own thread; joined at destruction, after release() when fn has not returned yet
// (so that a failing test does not hang on a thread that still waits).
class Background {
 public:
  explicit Background(std::function<void()> fn, std::function<void()> release = {})
      : m_release(std::move(release)), m_future(m_done.get_future()), m_thread([this, fn = std::move(fn)] {
          fn();
          m_done.set_value();
        }) {}
  ~Background() {
    if (!Finished(0) && m_release) m_release();
    m_thread.join();
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Whether fn has returned, waiting up to realMs of real time.
  bool Finished(int realMs = 10'000) {
    return m_future.wait_for(std::chrono::milliseconds(realMs)) == std::future_status::ready;
  }

 private:
  std::function<void()> m_release;
  std::promise<void> m_done;
  std::future<void> m_future;
  std::thread m_thread;
};

class CountedMsg : public SDKMsgTypedC<CountedMsg, SDK_MSG_NEXTPAGE> {
 public:
  explicit CountedMsg(std::atomic<int>& destroyed) : m_destroyed(&destroyed) {}
  ~CountedMsg() override { ++*m_destroyed; }

 private:
  std::atomic<int>* m_destroyed;
};

}  // namespace queuetest
