// The main of every test program. CTest runs a program's tests in a few processes (shards) rather
// than one process per test, so the time limit per test is kept here: a test that runs longer than
// $M470_TEST_TIMEOUT seconds (300 by default) ends the program, naming the test.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

class TestWatchdog : public testing::EmptyTestEventListener {
 public:
  explicit TestWatchdog(std::chrono::seconds limit) : m_Limit(limit), m_Thread([this] { Watch(); }) {}

  ~TestWatchdog() override {
    {
      std::lock_guard lock(m_Mutex);
      m_Stop = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
  }

  void OnTestStart(const testing::TestInfo& test) override {
    std::lock_guard lock(m_Mutex);
    m_Test = std::string(test.test_suite_name()) + "." + test.name();
    m_Deadline = std::chrono::steady_clock::now() + m_Limit;
    m_Running = true;
    m_Wake.notify_all();
  }

  void OnTestEnd(const testing::TestInfo&) override {
    std::lock_guard lock(m_Mutex);
    m_Running = false;
  }

 private:
  void Watch() {
    std::unique_lock lock(m_Mutex);
    while (!m_Stop) {
      if (!m_Running) {
        m_Wake.wait(lock);
        continue;
      }
      const auto deadline = m_Deadline;
      if (m_Wake.wait_until(lock, deadline) == std::cv_status::timeout && m_Running &&
          m_Deadline == deadline) {
        std::fprintf(stderr, "\n%s: still running after %lld s, the limit per test; stopped.\n",
                     m_Test.c_str(), static_cast<long long>(m_Limit.count()));
        std::fflush(nullptr);
        std::abort();
      }
    }
  }

  const std::chrono::seconds m_Limit;
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::string m_Test;
  std::chrono::steady_clock::time_point m_Deadline;
  bool m_Running = false;
  bool m_Stop = false;
  std::thread m_Thread;
};

std::chrono::seconds TimeLimit() {
  if (const char* env = std::getenv("M470_TEST_TIMEOUT"); env && *env) {
    if (const long seconds = std::strtol(env, nullptr, 10); seconds > 0) return std::chrono::seconds(seconds);
  }
  return std::chrono::seconds(300);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto* watchdog = new TestWatchdog(TimeLimit());
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  listeners.Append(watchdog);
  const int result = RUN_ALL_TESTS();
  delete listeners.Release(watchdog);
  return result;
}
