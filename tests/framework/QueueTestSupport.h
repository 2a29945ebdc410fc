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
      : m_Release(std::move(release)), m_Future(m_Done.get_future()), m_Thread([this, fn = std::move(fn)] {
          fn();
          m_Done.set_value();
        }) {}
  ~Background() {
    if (!Finished(0) && m_Release) m_Release();
    m_Thread.join();
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Whether fn has returned, waiting up to realMs of real time (by default a guard against a hang
  // that a loaded machine never reaches).
  bool Finished(int realMs = 120'000) {
    return m_Future.wait_for(std::chrono::milliseconds(realMs)) == std::future_status::ready;
  }

 private:
  std::function<void()> m_Release;
  std::promise<void> m_Done;
  std::future<void> m_Future;
  std::thread m_Thread;
};

class CountedMsg : public SDKMsgTypedC<CountedMsg, SDK_MSG_NEXTPAGE> {
 public:
  explicit CountedMsg(std::atomic<int>& destroyed) : m_Destroyed(&destroyed) {}
  ~CountedMsg() override { ++*m_Destroyed; }

 private:
  std::atomic<int>* m_Destroyed;
};

}  // namespace queuetest
