#include "framework/queue/SDKQueueC.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/queue/SDKMaxByteQueueC.h"
#include "framework/queue/SDKScanQueueC.h"
#include "platform/time/Clock.h"
#include "tests/framework/QueueTestSupport.h"

namespace {

using queuetest::Background;
using queuetest::CountedMsg;

// The abort callback of the tests: answers what the test sets and counts its calls.
struct AbortFlag {
  std::atomic<int32_t> answer{0};
  std::atomic<int> calls{0};
  static int32_t Proc(void* context) {
    auto* self = static_cast<AbortFlag*>(context);
    ++self->calls;
    return self->answer.load();
  }
  SDKAbortCallback Callback() { return {&AbortFlag::Proc, this}; }
  // Whether the callback was called n times, waiting up to two minutes of real time (a guard
  // against a hang).
  bool AwaitCalls(int n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (calls < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }
};

std::unique_ptr<SDKMsgC> Data(uint32_t size) {
  auto item = std::make_unique<SDKMsgDataC<65536>>();
  item->SetSize(size);
  return item;
}

class QueueTest : public ::testing::Test {
 protected:
  explicit QueueTest(uint64_t startMs = 1'000'000) : m_Clock(startMs), m_Use(m_Clock) {}
  uint64_t Now() { return m_Clock.NowMs(); }

  platform::VirtualClock m_Clock;
  platform::ScopedClock m_Use;
};

TEST_F(QueueTest, ItemsLeaveInTheOrderTheyCame) {
  SDKQueueC queue;
  EXPECT_TRUE(queue.IsEmpty());
  queue.Put(std::make_unique<SDKMsgWindowStartC>(1));
  queue.Put(std::make_unique<SDKMsgTagLongC>(256, 1728));
  queue.Put(Data(10));
  queue.Put(std::make_unique<SDKMsgWindowDoneC>());
  EXPECT_FALSE(queue.IsEmpty());
  std::vector<int32_t> types;
  while (!queue.IsEmpty()) types.push_back(queue.Get(-1, nullptr, 16)->GetType());
  EXPECT_EQ(types, (std::vector<int32_t>{SDK_MSG_WINDOW_START, SDK_MSG_TAG_LONG, SDK_MSG_DATA, SDK_MSG_WINDOW_DONE}));

  // An item taken out can be queued again, alone.
  queue.Put(std::make_unique<SDKMsgNextPageC>());
  queue.Put(std::make_unique<SDKMsgScanDoneC>());
  std::unique_ptr<SDKMsgC> first = queue.Get(0, 0, 0);
  SDKQueueC other;
  other.Put(std::move(first));
  EXPECT_EQ(other.Get(-1, nullptr, 0)->GetType(), SDK_MSG_NEXTPAGE);
  EXPECT_TRUE(other.IsEmpty());
  EXPECT_EQ(queue.Get(-1, nullptr, 0)->GetType(), SDK_MSG_SCAN_DONE);
}

TEST_F(QueueTest, NullItemIsRefused) {
  SDKQueueC plain;
  SDKMaxByteQueueC bytes;
  SDKScanQueueC scan;
  for (SDKQueueC* queue : {&plain, static_cast<SDKQueueC*>(&bytes), static_cast<SDKQueueC*>(&scan)}) {
    try {
      queue->Put(nullptr);
      ADD_FAILURE() << "no throw";
    } catch (int32_t code) {
      EXPECT_EQ(code, ZIZ_ERR_NOMEM);
    }
    EXPECT_TRUE(queue->IsEmpty());
  }
}

TEST_F(QueueTest, ItemsStillQueuedAreDeletedWithTheQueue) {
  std::atomic<int> destroyed{0};
  {
    SDKScanQueueC queue;
    queue.SetLimit(SDKMaxByteQueueC::kNoLimit);
    queue.Put(std::make_unique<CountedMsg>(destroyed));
    queue.Put(std::make_unique<CountedMsg>(destroyed));
    queue.Get(-1, nullptr, 0).reset();
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 2);
}

TEST_F(QueueTest, GetWithTimeOutReturnsNullOnlyWhenTheTimeOutHasPassed) {
  SDKQueueC queue;
  const uint64_t start = Now();
  uint64_t returnedAt = 0;
  bool gotNull = false;
  Background taker([&] {
    gotNull = queue.Get(500, nullptr, 16) == nullptr;
    returnedAt = Now();
  });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  m_Clock.Advance(499);
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  EXPECT_FALSE(taker.Finished(0));
  m_Clock.Advance(1);
  ASSERT_TRUE(taker.Finished());
  EXPECT_TRUE(gotNull);
  EXPECT_EQ(returnedAt, start + 500);
}

TEST_F(QueueTest, GetWithTimeOutReturnsAnItemThatArrivesInTime) {
  SDKQueueC queue;
  std::unique_ptr<SDKMsgC> got;
  Background taker([&] { got = queue.Get(500, nullptr, 16); });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  m_Clock.Advance(300);
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  queue.Put(std::make_unique<SDKMsgScanDoneC>());
  ASSERT_TRUE(taker.Finished());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetType(), SDK_MSG_SCAN_DONE);
}

TEST_F(QueueTest, WaitingForEverEndsWhenAnItemArrivesWithoutTimePassing) {
  SDKQueueC queue;
  const uint64_t start = Now();
  std::unique_ptr<SDKMsgC> got;
  Background taker([&] { got = queue.Get(-1, nullptr, 16); },
                   [&] { queue.Put(std::make_unique<SDKMsgScanDoneC>()); });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  queue.Put(std::make_unique<SDKMsgWindowStartC>(1));
  ASSERT_TRUE(taker.Finished());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetType(), SDK_MSG_WINDOW_START);
  EXPECT_EQ(Now(), start);
}

TEST_F(QueueTest, WaitingForEverEndsWhenTheAbortCallbackTurnsNegative) {
  SDKQueueC queue;
  AbortFlag abort;
  int32_t thrown = 0;
  Background taker(
      [&] {
        try {
          queue.Get(-1, abort.Callback(), 16);
        } catch (int32_t code) {
          thrown = code;
        }
      },
      [&] { abort.answer = ZIZ_ERR_CANCEL; });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  EXPECT_EQ(abort.calls, 1);
  m_Clock.Advance(1000);  // a zero answer keeps it waiting
  ASSERT_TRUE(abort.AwaitCalls(2));
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  EXPECT_FALSE(taker.Finished(0));
  abort.answer = ZIZ_ERR_CANCEL;
  m_Clock.Advance(SDKQueueC::kAbortPollMs);
  ASSERT_TRUE(taker.Finished());
  EXPECT_EQ(thrown, ZIZ_ERR_CANCEL);
  EXPECT_EQ(abort.calls, 3);
}

TEST_F(QueueTest, NegativeAbortAnswerIsThrownEvenWithItemsQueuedAndLeavesThem) {
  SDKMaxByteQueueC queue;
  queue.SetLimit(SDKMaxByteQueueC::kNoLimit);
  queue.Put(Data(100));
  AbortFlag abort;
  abort.answer = -4526;
  try {
    queue.Get(-1, abort.Callback(), 16);
    ADD_FAILURE() << "no throw";
  } catch (int32_t code) {
    EXPECT_EQ(code, -4526);
  }
  EXPECT_FALSE(queue.IsEmpty());
  EXPECT_EQ(queue.GetBytesHeld(), 100u);
  abort.answer = 0;
  EXPECT_EQ(queue.Get(-1, abort.Callback(), 16)->GetType(), SDK_MSG_DATA);
  EXPECT_EQ(queue.GetBytesHeld(), 0u);
}

// Virtual time starts 200 ms before the 32-bit tick count wraps.
class QueueTickWrapTest : public QueueTest {
 protected:
  QueueTickWrapTest() : QueueTest(0x1'0000'0000ull - 200) {}
};

TEST_F(QueueTickWrapTest, TimeOutCountsAcrossTheWrap) {
  SDKQueueC queue;
  const uint64_t start = Now();
  uint64_t returnedAt = 0;
  bool gotNull = false;
  Background taker([&] {
    gotNull = queue.Get(500, nullptr, 16) == nullptr;
    returnedAt = Now();
  });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  m_Clock.Advance(300);  // the tick count is now 100
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  EXPECT_FALSE(taker.Finished(0));
  m_Clock.Advance(199);
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  EXPECT_FALSE(taker.Finished(0));
  m_Clock.Advance(1);
  ASSERT_TRUE(taker.Finished());
  EXPECT_TRUE(gotNull);
  EXPECT_EQ(returnedAt, start + 500);
}

// Byte budget: which put of a sequence blocks (the producer overshoots by its own item only).
struct BudgetCase {
  const char* name;
  uint32_t limit;
  std::vector<int64_t> sizes;  // data item sizes; -1 a window start (no data)
  int blockingPut;             // -1: none blocks
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class QueueBudgetTest : public QueueTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(QueueBudgetTest, ProducerBlocksOnlyWhenOverBudgetUntilDataIsTaken) {
  const BudgetCase& c = GetParam();
  SDKMaxByteQueueC queue;
  queue.SetLimit(c.limit);
  std::atomic<int> done{0};
  int32_t thrown = 0;
  Background producer(
      [&] {
        try {
          for (int64_t size : c.sizes) {
            if (size < 0) {
              queue.Put(std::make_unique<SDKMsgWindowStartC>(1));
            } else {
              queue.Put(Data(static_cast<uint32_t>(size)));
            }
            ++done;
          }
        } catch (int32_t code) {
          thrown = code;
        }
      },
      [&] { queue.AbortProducers(); });

  if (c.blockingPut < 0) {
    while (!producer.Finished(0)) {
      ASSERT_EQ(m_Clock.Waiters(), 0) << "a put blocked";
      std::this_thread::yield();
    }
    EXPECT_EQ(done, static_cast<int>(c.sizes.size()));
    return;
  }
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  EXPECT_FALSE(producer.Finished(0));
  EXPECT_EQ(done, c.blockingPut);
  while (queue.Get(-1, nullptr, 16)->GetType() != SDK_MSG_DATA) {
  }
  ASSERT_TRUE(producer.Finished());
  EXPECT_EQ(thrown, 0);
  EXPECT_EQ(done, c.blockingPut + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, QueueBudgetTest,
    ::testing::Values(BudgetCase{"limit10000", 10'000, {8192, 8192}, 1},
                      BudgetCase{"limitReachedExactly", 8192, {8192, -1, 1}, 2},
                      BudgetCase{"noLimit", SDKMaxByteQueueC::kNoLimit, std::vector<int64_t>(64, 65536), -1},
                      BudgetCase{"minusOneIsNoLimit", static_cast<uint32_t>(-1), std::vector<int64_t>(64, 65536), -1},
                      BudgetCase{"zeroBlocksData", 0, {-1, -1, 8192}, 2},
                      BudgetCase{"zeroBlocksEmptyData", 0, {0}, 0}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

// A producer stopped by the budget goes on at half the limit, not at the first take that brings
// the queue within it: else it would wake for every item.
TEST_F(QueueTest, AProducerOverBudgetWaitsUntilHalfTheLimitIsLeft) {
  SDKMaxByteQueueC queue;
  queue.SetLimit(4 * 8192);
  std::atomic<int> done{0};
  Background producer(
      [&] {
        for (int i = 0; i < 5; ++i) {
          queue.Put(Data(8192));
          ++done;
        }
      },
      [&] { queue.AbortProducers(); });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  EXPECT_EQ(done, 4);
  for (int taken = 1; taken <= 2; ++taken) {
    ASSERT_EQ(queue.Get(-1, nullptr, 16)->GetType(), SDK_MSG_DATA);
    EXPECT_EQ(queue.GetBytesHeld(), (5u - taken) * 8192);
    EXPECT_FALSE(producer.Finished(100)) << taken << " taken, within the limit but above half of it";
  }
  ASSERT_EQ(queue.Get(-1, nullptr, 16)->GetType(), SDK_MSG_DATA);
  ASSERT_TRUE(producer.Finished());
  EXPECT_EQ(done, 5);
}

TEST_F(QueueTest, OnlyDataCountsAgainstTheBudget) {
  SDKMaxByteQueueC queue;
  queue.SetLimit(1000);
  queue.Put(std::make_unique<SDKMsgTagAsciiC>(1735, "a long text that is not page data"));
  queue.Put(Data(600));
  queue.Put(std::make_unique<SDKMsgWindowDoneC>());
  queue.Put(Data(400));
  EXPECT_EQ(queue.GetBytesHeld(), 1000u);
  EXPECT_EQ(queue.GetLimit(), 1000u);
  queue.Get(-1, nullptr, 0);
  EXPECT_EQ(queue.GetBytesHeld(), 1000u);
  queue.Get(-1, nullptr, 0);
  EXPECT_EQ(queue.GetBytesHeld(), 400u);
}

TEST_F(QueueTest, RaisingTheLimitReleasesABlockedProducer) {
  SDKMaxByteQueueC queue;
  queue.SetLimit(1000);
  Background producer([&] { queue.Put(Data(2000)); }, [&] { queue.AbortProducers(); });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  queue.SetLimit(SDKMaxByteQueueC::kNoLimit);
  ASSERT_TRUE(producer.Finished());
  EXPECT_EQ(queue.GetBytesHeld(), 2000u);
}

TEST_F(QueueTest, AbortedProducersThrowWithTheirItemQueuedUntilResumed) {
  SDKMaxByteQueueC queue;
  queue.SetLimit(100);
  int32_t thrown = 0;
  {
    Background producer(
        [&] {
          try {
            queue.Put(Data(200));
          } catch (int32_t code) {
            thrown = code;
          }
        },
        [&] { queue.AbortProducers(); });
    ASSERT_TRUE(m_Clock.AwaitWaiters(1));
    queue.AbortProducers(ZIZ_ERR_CANCEL);
    ASSERT_TRUE(producer.Finished());
  }
  EXPECT_EQ(thrown, ZIZ_ERR_CANCEL);
  EXPECT_EQ(queue.GetBytesHeld(), 200u);

  // Still aborted: a put that would wait throws at once; one within the budget passes.
  EXPECT_THROW(queue.Put(Data(1)), int32_t);
  queue.Get(-1, nullptr, 0);
  queue.Get(-1, nullptr, 0);
  queue.Put(Data(50));

  queue.ResumeProducers();
  Background producer([&] { queue.Put(Data(200)); }, [&] { queue.AbortProducers(); });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  EXPECT_FALSE(producer.Finished(0));
  queue.Get(-1, nullptr, 0);
  queue.Get(-1, nullptr, 0);
  ASSERT_TRUE(producer.Finished());
}

// Puts count window dones that pass; returns the thrown code, 0 when none.
int32_t PutWindowDones(SDKScanQueueC& queue, int count, std::atomic<int>& passed) {
  try {
    for (int i = 0; i < count; ++i) {
      queue.Put(std::make_unique<SDKMsgWindowDoneC>());
      ++passed;
    }
  } catch (int32_t code) {
    return code;
  }
  return 0;
}

TEST_F(QueueTest, PageLimitLetsNMinusOnePagesPassAndBlocksTheNext) {
  SDKScanQueueC queue;
  queue.SetLimit(SDKMaxByteQueueC::kNoLimit);
  queue.SetMaxPages(5);
  std::atomic<int> passed{0};
  Background producer([&] { PutWindowDones(queue, 5, passed); }, [&] { queue.AbortProducers(); });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  EXPECT_EQ(passed, 4);
  EXPECT_FALSE(producer.Finished(0));
  queue.PageTaken();
  ASSERT_TRUE(producer.Finished());
  EXPECT_EQ(passed, 5);
}

TEST_F(QueueTest, NoPagePassesBeforeTheLimitIsSet) {
  SDKScanQueueC queue;
  queue.SetLimit(SDKMaxByteQueueC::kNoLimit);
  std::atomic<int> passed{0};
  Background producer([&] { PutWindowDones(queue, 1, passed); }, [&] { queue.AbortProducers(); });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  EXPECT_EQ(passed, 0);
  queue.PageTaken();
  ASSERT_TRUE(producer.Finished());
}

TEST_F(QueueTest, ExtraPageTakensFreeNoMoreThanTheLimit) {
  SDKScanQueueC queue;
  queue.SetLimit(SDKMaxByteQueueC::kNoLimit);
  queue.SetMaxPages(2);
  for (int i = 0; i < 10; ++i) queue.PageTaken();  // as a scan's teardown does
  EXPECT_EQ(queue.GetPageCount(), -10);
  std::atomic<int> passed{0};
  int32_t thrown = 0;
  Background producer([&] { thrown = PutWindowDones(queue, 3, passed); }, [&] { queue.AbortProducers(); });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  EXPECT_EQ(passed, 2);
  queue.AbortProducers(ZIZ_ERR_CANCEL);  // releases the page wait as well
  ASSERT_TRUE(producer.Finished());
  EXPECT_EQ(thrown, ZIZ_ERR_CANCEL);
  int items = 0;
  while (!queue.IsEmpty()) {
    queue.Get(-1, nullptr, 0);
    ++items;
  }
  EXPECT_EQ(items, 3);  // the aborted window done was queued
}

TEST_F(QueueTest, WindowStartsCountPagesAndPageTakenUncountsThem) {
  SDKScanQueueC queue;
  queue.SetLimit(SDKMaxByteQueueC::kNoLimit);
  queue.SetMaxPages(3);
  for (int page = 0; page < 2; ++page) {
    queue.Put(std::make_unique<SDKMsgWindowStartC>(1));
    queue.Put(Data(10));
    queue.Put(std::make_unique<SDKMsgWindowDoneC>());
  }
  queue.Put(std::make_unique<SDKMsgWindowStartC>(1));
  EXPECT_EQ(queue.GetPageCount(), 3);
  queue.PageTaken();
  EXPECT_EQ(queue.GetPageCount(), 2);
  queue.ResetPageCount();
  EXPECT_EQ(queue.GetPageCount(), 0);
}

// A clock in real time that looks, at every wake of a taker, whether the queue's lock is free: a
// taker woken on the producer's core runs at once, and finding the lock held it sleeps again.
class WakeProbeClock : public platform::Clock {
 public:
  uint64_t NowMs() override { return m_Real.NowMs(); }
  uint64_t HighResCounter() override { return m_Real.HighResCounter(); }
  uint64_t HighResFrequency() override { return m_Real.HighResFrequency(); }
  void LocalTime(std::tm* out, int* milliseconds) override { m_Real.LocalTime(out, milliseconds); }
  void NotifyOne(std::condition_variable& cv) override {
    ++wakes;
    if (notHeldHere && !notHeldHere()) ++wakesUnderLock;
    cv.notify_one();
  }
  void NotifyAll(std::condition_variable& cv) override {
    ++producerWakes;
    if (notHeldHere && !notHeldHere()) ++producerWakesUnderLock;
    cv.notify_all();
  }

  std::function<bool()> notHeldHere;
  std::atomic<int> wakes{0}, wakesUnderLock{0};
  std::atomic<int> producerWakes{0}, producerWakesUnderLock{0};

 protected:
  bool WaitUntil(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint64_t deadlineMs) override {
    if (deadlineMs == UINT64_MAX) {
      cv.wait(lk);
    } else if (deadlineMs > NowMs()) {
      cv.wait_for(lk, std::chrono::milliseconds(deadlineMs - NowMs()));
    }
    return true;
  }

 private:
  platform::RealClock m_Real;
};

// Whether the calling thread holds the queue's lock. Asked of the mutex's owner rather than by
// a try_lock from another thread, which also fails while the other side holds the lock briefly.
template <class Queue>
class Probed : public Queue {
 public:
  bool NotHeldHere() {
    return this->m_Lock.native_handle()->__data.__owner != static_cast<int>(::gettid());
  }
};

template <class Queue>
void ExpectWakesWithTheLockFree(Queue& queue, uint32_t limit, int items) {
  WakeProbeClock clock;
  platform::ScopedClock use(clock);
  if constexpr (std::is_base_of_v<SDKMaxByteQueueC, Queue>) {
    queue.SetLimit(limit);
    // The scan queue's batches would save wakes; here every put wakes, so each is probed.
    queue.SetTakerBatch(0);
  }
  clock.notHeldHere = [&] { return queue.NotHeldHere(); };
  {
    // Over the budget the producer waits; the taker's gets release it.
    Background producer([&] {
      for (int i = 0; i < items; ++i) queue.Put(Data(8192));
    });
    for (int i = 0; i < items; ++i) ASSERT_EQ(queue.Get(-1, nullptr, 0)->GetType(), SDK_MSG_DATA);
    ASSERT_TRUE(producer.Finished());
  }
  EXPECT_EQ(clock.wakes, items);
  EXPECT_EQ(clock.wakesUnderLock, 0);
  EXPECT_EQ(clock.producerWakesUnderLock, 0);
}

TEST(QueueWakeTest, APutWakesTheTakerWithTheLockReleased) {
  {
    SCOPED_TRACE("plain queue");
    Probed<SDKQueueC> queue;
    ExpectWakesWithTheLockFree(queue, 0, 3);
  }
  {
    SCOPED_TRACE("within the budget");
    Probed<SDKMaxByteQueueC> queue;
    ExpectWakesWithTheLockFree(queue, SDKMaxByteQueueC::kNoLimit, 3);
  }
  {
    SCOPED_TRACE("over the budget");
    Probed<SDKMaxByteQueueC> queue;
    ExpectWakesWithTheLockFree(queue, 8192, 3);
  }
  {
    SCOPED_TRACE("scan queue");
    Probed<SDKScanQueueC> queue;
    ExpectWakesWithTheLockFree(queue, 8192, 3);
  }
}

TEST(QueueWakeTest, ATakeOrAPageTakenWakesTheProducerWithTheLockReleased) {
  Probed<SDKScanQueueC> queue;
  WakeProbeClock clock;
  platform::ScopedClock use(clock);
  queue.SetLimit(8192);
  queue.SetMaxPages(1);
  clock.notHeldHere = [&] { return queue.NotHeldHere(); };
  {
    // Over the budget, then at the window done without a page slot, the producer waits.
    Background producer([&] {
      for (int i = 0; i < 3; ++i) queue.Put(Data(8192));
      queue.Put(std::make_unique<SDKMsgWindowDoneC>());
    });
    int32_t type = 0;
    while (type != SDK_MSG_WINDOW_DONE) type = queue.Get(-1, nullptr, 0)->GetType();
    queue.PageTaken();
    ASSERT_TRUE(producer.Finished());
  }
  EXPECT_GT(clock.producerWakes, 0);
  EXPECT_EQ(clock.producerWakesUnderLock, 0);
}

// Which puts wake a taker of the scan queue, one put at a time on one thread (a take between
// puts as a taker that emptied the queue). Ops: S window start, t tag, d 64 KB of data, E window
// done, X scan done, r error, T one take, ( a hold of the taker's wake begins, ) it ends. Wakes,
// one per put and per hold's end: W wakes, . holds the item back, O wakes because the producer
// must wait for the budget (aborted producers throw instead).
struct TakerWakeCase {
  const char* name;
  uint32_t limit;
  uint32_t batch;
  const char* ops;
  const char* wakes;
};

void PrintTo(const TakerWakeCase& c, std::ostream* os) { *os << c.name; }

class TakerWakeTest : public ::testing::TestWithParam<TakerWakeCase> {};

TEST_P(TakerWakeTest, DataWakesTheTakerOnlyInBatchesEverythingElseAtOnce) {
  const TakerWakeCase& c = GetParam();
  WakeProbeClock clock;
  platform::ScopedClock use(clock);
  SDKScanQueueC queue;
  EXPECT_EQ(queue.GetTakerBatch(), SDKScanQueueC::kTakerBatch);
  queue.SetLimit(c.limit);
  queue.SetTakerBatch(c.batch);
  queue.SetMaxPages(5);
  queue.AbortProducers(ZIZ_ERR_CANCEL);
  std::string wakes;
  int puts = 0, taken = 0;
  for (const char* op = c.ops; *op; ++op) {
    if (*op == ' ') continue;
    if (*op == 'T') {
      ASSERT_NE(queue.Get(1, nullptr, 0), nullptr);
      ++taken;
      continue;
    }
    if (*op == '(') {
      queue.HoldTakerWake();
      continue;
    }
    if (*op == ')') {
      const int before = clock.wakes;
      queue.ReleaseTakerWake();
      wakes += clock.wakes == before ? '.' : 'W';
      continue;
    }
    std::unique_ptr<SDKMsgC> item;
    switch (*op) {
      case 'S': item = std::make_unique<SDKMsgWindowStartC>(1); break;
      case 't': item = std::make_unique<SDKMsgTagLongC>(1, 1); break;
      case 'd': item = Data(65536); break;
      case 'E': item = std::make_unique<SDKMsgWindowDoneC>(); break;
      case 'X': item = std::make_unique<SDKMsgScanDoneC>(); break;
      case 'r': item = std::make_unique<SDKMsgErrorC>(ZIZ_ERR_SOFTWARE); break;
      default: FAIL() << "op " << *op;
    }
    const int before = clock.wakes;
    bool waited = false;
    try {
      queue.Put(std::move(item));
    } catch (int32_t) {
      waited = true;
    }
    ++puts;
    wakes += clock.wakes == before ? '.' : waited ? 'O' : 'W';
  }
  EXPECT_EQ(wakes, c.wakes);
  // Nothing is lost or reordered by the holding back.
  int left = 0;
  while (queue.Get(1, nullptr, 0)) ++left;
  EXPECT_EQ(taken + left, puts);
}

// The cases count 64 KB items to a batch of four.
constexpr uint32_t kBatch = 4 * 65536;

INSTANTIATE_TEST_SUITE_P(
    Rules, TakerWakeTest,
    ::testing::Values(
        TakerWakeCase{"firstDataOfAPageWakesTheRestWaitsForTheBatch", SDKMaxByteQueueC::kNoLimit, kBatch,
                      "S t d T T T d d d d d", "WWW...WW"},
        TakerWakeCase{"thePagesEndWakesAtOnce", SDKMaxByteQueueC::kNoLimit, kBatch, "S d T T d E", "WW.W"},
        TakerWakeCase{"theScansEndAndAnErrorWakeAtOnce", SDKMaxByteQueueC::kNoLimit, kBatch, "S d T T d X T d r",
                      "WW.WWW"},
        TakerWakeCase{"aTagMidPageWakesAndSoDoesTheDataAfterIt", SDKMaxByteQueueC::kNoLimit, kBatch,
                      "S d T T d t d d", "WW.WW."},
        TakerWakeCase{"aFullQueueBelowTheBatchWakes", 100'000, kBatch, "S d T T d d", "WW.O"},
        TakerWakeCase{"limitZeroWakesAtEveryData", 0, kBatch, "S d T T d", "WOO"},
        TakerWakeCase{"batchZeroWakesAtEveryPut", SDKMaxByteQueueC::kNoLimit, 0, "S d d d d E", "WWWWWW"},
        TakerWakeCase{"aHeldRunWakesOnceAtItsEnd", SDKMaxByteQueueC::kNoLimit, kBatch, "(S t t t) d", "....WW"},
        TakerWakeCase{"aHeldRunOfNothingWakesNothing", SDKMaxByteQueueC::kNoLimit, kBatch, "() S", ".W"},
        TakerWakeCase{"nestedHoldsWakeAtTheOuterEnd", SDKMaxByteQueueC::kNoLimit, kBatch, "(S (t) t) t", "....WW"},
        TakerWakeCase{"aHeldRunWhoseProducerMustWaitWakesFirst", 100'000, kBatch, "(S d d) t", "..O.O"},
        TakerWakeCase{"dataInAHeldRunWaitsForTheEnd", SDKMaxByteQueueC::kNoLimit, 0, "(S d d)", "...W"}),
    [](const ::testing::TestParamInfo<TakerWakeCase>& info) { return std::string(info.param.name); });

// A taker that waits for the scan queue in virtual time: it takes every item until the window done,
// the scan done or an error; what it took, in order, as the ops of TakerWakeCase.
class BatchedTakerTest : public QueueTest {
 protected:
  static char Op(const SDKMsgC& item) {
    switch (item.GetType()) {
      case SDK_MSG_WINDOW_START: return 'S';
      case SDK_MSG_DATA: return 'd';
      case SDK_MSG_WINDOW_DONE: return 'E';
      case SDK_MSG_SCAN_DONE: return 'X';
      case SDK_MSG_ERROR: return 'r';
      case SDK_MSG_TAG_LONG: return 't';
      default: return '?';
    }
  }
  static void Put(SDKScanQueueC& queue, const char* ops) {
    for (const char* op = ops; *op; ++op) {
      switch (*op) {
        case 'S': queue.Put(std::make_unique<SDKMsgWindowStartC>(1)); break;
        case 'd': queue.Put(Data(65536)); break;
        case 'E': queue.Put(std::make_unique<SDKMsgWindowDoneC>()); break;
        case 'X': queue.Put(std::make_unique<SDKMsgScanDoneC>()); break;
        case 'r': queue.Put(std::make_unique<SDKMsgErrorC>(ZIZ_ERR_SOFTWARE)); break;
        case 't': queue.Put(std::make_unique<SDKMsgTagLongC>(1, 1)); break;
        case '(': queue.HoldTakerWake(); break;
        case ')': queue.ReleaseTakerWake(); break;
      }
    }
  }
  // The items of ops, as the taker gets them.
  static std::string Items(const char* ops) {
    std::string items = ops;
    std::erase_if(items, [](char op) { return op == '(' || op == ')'; });
    return items;
  }
};

// The producer puts a whole page or ends it: the taker gets every item in order without waiting
// for time to pass, also when the budget stops the producer with less than a batch queued.
struct EndingCase {
  const char* name;
  uint32_t limit;
  const char* ops;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class BatchedTakerEndingTest : public BatchedTakerTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(BatchedTakerEndingTest, TheTakerGetsEveryItemInOrderWithoutTimePassing) {
  const EndingCase& c = GetParam();
  SDKScanQueueC queue;
  queue.SetLimit(c.limit);
  queue.SetMaxPages(5);
  const uint64_t start = Now();
  Background producer([&] { Put(queue, c.ops); }, [&] { queue.AbortProducers(); });
  std::string got;
  while (got.size() < Items(c.ops).size()) {
    std::unique_ptr<SDKMsgC> item = queue.Get(-1, nullptr, 0);
    ASSERT_NE(item, nullptr);
    got += Op(*item);
    if (got.back() == 'E') queue.PageTaken();
  }
  ASSERT_TRUE(producer.Finished());
  EXPECT_EQ(got, Items(c.ops));
  EXPECT_EQ(Now(), start);
  EXPECT_TRUE(queue.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, BatchedTakerEndingTest,
    ::testing::Values(EndingCase{"windowDone", SDKMaxByteQueueC::kNoLimit, "SdddE"},
                      EndingCase{"scanDone", SDKMaxByteQueueC::kNoLimit, "SddX"},
                      EndingCase{"error", SDKMaxByteQueueC::kNoLimit, "Sdr"},
                      EndingCase{"fullQueueBelowTheBatch", 100'000, "SddddddE"},
                      EndingCase{"limitZero", 0, "SdddE"},
                      EndingCase{"limitOneItem", 65536, "SddddddE"},
                      EndingCase{"heldTagsThenData", SDKMaxByteQueueC::kNoLimit, "(Sttt)dddE"},
                      EndingCase{"heldRunWhoseProducerMustWait", 100'000, "(Stddddt)ddE"},
                      EndingCase{"heldRunAtAWindowDoneWithoutAPageSlot", SDKMaxByteQueueC::kNoLimit,
                                 "(SdEtSdEtSdEtSdEtSdEtSdE)"}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// A producer that stops mid-page (waiting on its device) with less than a batch queued: the
// taker still gets that data, in real time (a virtual clock's advance would wake it anyway).
TEST(BatchedTakerRealTimeTest, DataHeldBackWhenTheProducerStopsMidPageStillArrives) {
  SDKScanQueueC queue;
  queue.SetLimit(SDKMaxByteQueueC::kNoLimit);
  queue.SetMaxPages(5);
  queue.Put(std::make_unique<SDKMsgWindowStartC>(1));
  queue.Put(Data(65536));
  ASSERT_EQ(queue.Get(-1, nullptr, 0)->GetType(), SDK_MSG_WINDOW_START);
  ASSERT_EQ(queue.Get(-1, nullptr, 0)->GetType(), SDK_MSG_DATA);
  std::atomic<bool> waiting{false};
  std::unique_ptr<SDKMsgC> got;
  Background taker(
      [&] {
        waiting = true;
        got = queue.Get(-1, nullptr, 0);
      },
      [&] { queue.Put(std::make_unique<SDKMsgScanDoneC>()); });
  while (!waiting) std::this_thread::yield();
  // Time to fall asleep; the checks hold whether or not it did.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.Put(Data(1000));  // below the batch; the producer puts nothing more
  ASSERT_TRUE(taker.Finished());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetType(), SDK_MSG_DATA);
}

// A cancel while the taker waits mid-page with data held back: the cancel is thrown, the data
// stays queued for the next take.
TEST_F(BatchedTakerTest, ACancelWhileTheTakerWaitsMidPageLeavesTheHeldDataQueued) {
  SDKScanQueueC queue;
  queue.SetLimit(SDKMaxByteQueueC::kNoLimit);
  queue.SetMaxPages(5);
  Put(queue, "Sd");
  ASSERT_EQ(queue.Get(-1, nullptr, 0)->GetType(), SDK_MSG_WINDOW_START);
  ASSERT_EQ(queue.Get(-1, nullptr, 0)->GetType(), SDK_MSG_DATA);
  AbortFlag abort;
  int32_t thrown = 0;
  Background taker(
      [&] {
        try {
          queue.Get(-1, abort.Callback(), 0);
        } catch (int32_t code) {
          thrown = code;
        }
      },
      [&] { abort.answer = ZIZ_ERR_CANCEL; });
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  abort.answer = ZIZ_ERR_CANCEL;
  Put(queue, "d");  // held back below the batch
  m_Clock.Advance(SDKMaxByteQueueC::kHeldDataPollMs);
  ASSERT_TRUE(taker.Finished());
  EXPECT_EQ(thrown, ZIZ_ERR_CANCEL);
  EXPECT_EQ(queue.GetBytesHeld(), 65536u);
  abort.answer = 0;
  std::unique_ptr<SDKMsgC> held = queue.Get(-1, abort.Callback(), 0);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->GetType(), SDK_MSG_DATA);
  EXPECT_EQ(queue.GetBytesHeld(), 0u);
}

}  // namespace
