#include "platform/thread/KeptThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using platform::KeptThread;

// Jobs run one after another on one thread; a job that throws leaves the thread for the next one.
TEST(KeptThread, JobsRunInTurnOnOneThreadThatOutlivesAFailedJob) {
  KeptThread thread;
  EXPECT_FALSE(thread.HasJob());
  std::vector<int> order;
  std::vector<std::thread::id> ids;
  for (int k = 0; k < 5; ++k) {
    ASSERT_TRUE(thread.Run([&, k] {
      order.push_back(k);
      ids.push_back(std::this_thread::get_id());
      if (k == 2) throw std::runtime_error("a failed job");
    }));
    EXPECT_TRUE(thread.HasJob());
  }
  thread.Wait();
  EXPECT_FALSE(thread.HasJob());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  ASSERT_EQ(ids.size(), 5u);
  for (const std::thread::id& id : ids) EXPECT_EQ(id, ids.front());
  EXPECT_NE(ids.front(), std::this_thread::get_id());
  EXPECT_EQ(thread.Started(), 1u);
}

// The threads of this process.
size_t ThreadsNow() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

// A job may end its owner (an object whose last reference the job drops): the thread then finishes
// the job on what it shares with the owner, not on the owner's freed memory, and ends.
TEST(KeptThread, AJobMayDestroyItsOwnerAndItsThreadEnds) {
  const size_t before = ThreadsNow();
  auto* const owner = new KeptThread;
  std::promise<void> ended;
  ASSERT_TRUE(owner->Run([owner, &ended] {
    owner->Wait();  // on its own thread: at once
    delete owner;
    ended.set_value();
  }));
  ended.get_future().wait();
  // Not a measure of time: a thread left on freed memory never ends.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ThreadsNow() != before && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ThreadsNow(), before);
}

}  // namespace
