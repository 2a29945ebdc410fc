// The pipeline's bounded queues and their messages: blocking and time-outs in virtual time, ABORT
// overtaking, who owns a message when a push fails or a queue goes away, and page credits.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/time/Clock.h"
#include "virtualscan/cdb/ReadSendPages.h"
#include "virtualscan/process/Queue.h"

namespace {

using platform::INFINITE;
using platform::ScopedClock;
using platform::VirtualClock;

// A payload that counts its own destruction, so a test sees every delete (and a double delete).
struct Payload {
  explicit Payload(int* deleted) : deleted(deleted) {}
  ~Payload() { ++*deleted; }
  int* deleted;
};

using PayloadMsg = COxaTagPtrMsg<Payload>;

OxaMsgPtr Msg(uint32_t id) { return std::make_unique<COxaMsg>(id); }
OxaMsgPtr Tracked(int* deleted, uint32_t param = 0) {
  auto msg = std::make_unique<PayloadMsg>(OXA_AUTO_SIZE_RESULT, std::make_unique<Payload>(deleted));
  msg->SetParam(param);
  return msg;
}

std::vector<uint32_t> PopIds(COxaQueue& queue) {
  std::vector<uint32_t> ids;
  OxaMsgPtr msg;
  while (queue.Pop(msg, 0)) ids.push_back(msg->GetID());
  return ids;
}

TEST(MessageQueue, AbortOvertakesQueuedImages) {
  COxaMsgQueue queue(COxaQueue::kScanImageCapacity);
  for (uint32_t id : {OXA_MSG_IMAGE, OXA_MSG_IMAGE, OXA_MSG_IMAGE, OXA_MSG_ABORT, OXA_MSG_BATCH_DONE}) {
    OxaMsgPtr msg = Msg(id);
    ASSERT_TRUE(queue.Push(msg, INFINITE));
    EXPECT_EQ(msg, nullptr);  // the queue owns it now
  }
  EXPECT_THAT(PopIds(queue), ::testing::ElementsAre(OXA_MSG_ABORT, OXA_MSG_IMAGE, OXA_MSG_IMAGE, OXA_MSG_IMAGE,
                                                    OXA_MSG_BATCH_DONE));
}

TEST(MessageQueue, PlainQueueKeepsAbortInOrder) {
  COxaQueue queue(4);
  for (uint32_t id : {OXA_MSG_IMAGE, OXA_MSG_ABORT}) {
    OxaMsgPtr msg = Msg(id);
    ASSERT_TRUE(queue.Push(msg, INFINITE));
  }
  OxaMsgPtr top = Msg(OXA_MSG_ERROR);
  ASSERT_TRUE(queue.PushTop(top, INFINITE));
  EXPECT_THAT(PopIds(queue), ::testing::ElementsAre(OXA_MSG_ERROR, OXA_MSG_IMAGE, OXA_MSG_ABORT));
}

TEST(MessageQueue, FullQueueTimesOutAndLeavesTheMessageWithTheCaller) {
  VirtualClock clock;
  ScopedClock use(clock);
  COxaMsgQueue queue(COxaQueue::kScanImageCapacity);
  int deleted = 0;
  for (int i = 0; i < 20; ++i) {
    OxaMsgPtr msg = Tracked(&deleted, i);
    ASSERT_TRUE(queue.Push(msg, 100));
  }
  OxaMsgPtr twentyFirst = Tracked(&deleted, 20);
  bool pushed = true;
  std::thread producer([&] { pushed = queue.Push(twentyFirst, 100); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(99);
  EXPECT_EQ(queue.GetCount(), 20u);
  clock.Advance(1);
  producer.join();
  EXPECT_FALSE(pushed);
  ASSERT_NE(twentyFirst, nullptr);
  EXPECT_EQ(static_cast<COxaTagMsg&>(*twentyFirst).GetParam(), 20u);
  EXPECT_EQ(deleted, 0);

  // Once one is popped, the same message goes in, behind the others.
  OxaMsgPtr first;
  ASSERT_TRUE(queue.Pop(first, 0));
  EXPECT_EQ(static_cast<COxaTagMsg&>(*first).GetParam(), 0u);
  ASSERT_TRUE(queue.Push(twentyFirst, 0));
  OxaMsgPtr msg;
  for (uint32_t i = 1; i <= 20; ++i) {
    ASSERT_TRUE(queue.Pop(msg, 0));
    EXPECT_EQ(static_cast<COxaTagMsg&>(*msg).GetParam(), i);
  }
  EXPECT_FALSE(queue.Pop(msg, 0));
}

TEST(MessageQueue, BlockedProducerGoesOnWhenAConsumerPops) {
  VirtualClock clock;
  ScopedClock use(clock);
  COxaMsgQueue queue(2);
  for (int i = 0; i < 2; ++i) {
    OxaMsgPtr msg = Msg(OXA_MSG_IMAGE);
    ASSERT_TRUE(queue.Push(msg, INFINITE));
  }
  std::atomic<bool> pushed{false};
  std::thread producer([&] {
    OxaMsgPtr msg = Msg(OXA_MSG_BATCH_DONE);
    pushed = queue.Push(msg, INFINITE);
  });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_FALSE(pushed);
  OxaMsgPtr msg;
  ASSERT_TRUE(queue.Pop(msg, 0));
  producer.join();
  EXPECT_TRUE(pushed);
  EXPECT_THAT(PopIds(queue), ::testing::ElementsAre(OXA_MSG_IMAGE, OXA_MSG_BATCH_DONE));
}

TEST(MessageQueue, EmptyQueuePopsNothing) {
  VirtualClock clock;
  ScopedClock use(clock);
  COxaMsgQueue queue(4);
  OxaMsgPtr kept = Msg(OXA_MSG_NEXT_PAGE);
  EXPECT_FALSE(queue.Pop(kept, 0));
  ASSERT_NE(kept, nullptr);  // untouched
  EXPECT_EQ(kept->GetID(), OXA_MSG_NEXT_PAGE);

  // A consumer waits in virtual time until a message comes.
  uint32_t got = 99;
  std::thread consumer([&] {
    OxaMsgPtr msg;
    if (queue.Pop(msg, 5000)) got = msg->GetID();
  });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(4000);
  OxaMsgPtr msg = Msg(OXA_MSG_BATCH_START);
  ASSERT_TRUE(queue.Push(msg, 0));
  consumer.join();
  EXPECT_EQ(got, OXA_MSG_BATCH_START);
}

// A side wakes the other only when a thread of it waits: producers and consumers that keep meeting
// a full and an empty queue on the real clock lose no message and never sleep past one they need.
TEST(MessageQueue, ThreadsThatComeAndGoOnBothSidesMissNoWake) {
  constexpr int kProducers = 2;
  constexpr uint32_t kEach = 3000;
  COxaMsgQueue queue(1);
  std::atomic<uint64_t> sum{0};
  std::atomic<uint32_t> taken{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&] {
      for (uint32_t i = 1; i <= kEach; ++i) {
        OxaMsgPtr msg = std::make_unique<COxaTagLongMsg>(OXA_SCAN_SIDE, i);
        ASSERT_TRUE(queue.Push(msg, INFINITE));
      }
    });
  }
  for (int c = 0; c < 2; ++c) {
    threads.emplace_back([&] {
      OxaMsgPtr msg;
      while (taken.fetch_add(1) < kProducers * kEach) {
        ASSERT_TRUE(queue.Pop(msg, INFINITE));
        sum += static_cast<COxaTagLongMsg&>(*msg).GetLong();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(sum.load(), uint64_t{kProducers} * kEach * (kEach + 1) / 2);
  EXPECT_EQ(queue.GetCount(), 0u);
}

// A message pushed while nobody waited is there for a taker that comes later, and a place freed
// while nobody waited is there for a later producer.
TEST(MessageQueue, AWaiterThatComesAfterTheChangeFindsIt) {
  VirtualClock clock;
  ScopedClock use(clock);
  COxaMsgQueue queue(1);
  OxaMsgPtr msg = Msg(OXA_MSG_IMAGE);
  ASSERT_TRUE(queue.Push(msg, 0));
  OxaMsgPtr got;
  ASSERT_TRUE(queue.Pop(got, INFINITE));
  EXPECT_EQ(got->GetID(), OXA_MSG_IMAGE);
  OxaMsgPtr next = Msg(OXA_MSG_BATCH_DONE);
  ASSERT_TRUE(queue.Push(next, INFINITE));
  EXPECT_EQ(queue.GetCount(), 1u);
}

TEST(MessageQueue, NullMessageIsRefused) {
  COxaMsgQueue queue(2);
  OxaMsgPtr none;
  EXPECT_FALSE(queue.Push(none, 0));
  EXPECT_FALSE(queue.PushTop(none, 0));
  EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(MessageQueue, PushAfterAbortQueuesBehindIt) {
  COxaMsgQueue queue(4);
  for (uint32_t id : {OXA_MSG_ABORT, OXA_MSG_IMAGE, OXA_MSG_ABORT}) {
    OxaMsgPtr msg = Msg(id);
    ASSERT_TRUE(queue.Push(msg, 0));
  }
  EXPECT_THAT(PopIds(queue), ::testing::ElementsAre(OXA_MSG_ABORT, OXA_MSG_ABORT, OXA_MSG_IMAGE));
}

TEST(MessageQueue, DestroyingAQueueDeletesWhatItHolds) {
  int deleted = 0;
  {
    COxaMsgQueue queue(4);
    for (int i = 0; i < 3; ++i) {
      OxaMsgPtr msg = Tracked(&deleted);
      ASSERT_TRUE(queue.Push(msg, 0));
    }
    OxaMsgPtr taken;
    ASSERT_TRUE(queue.Pop(taken, 0));
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 3);  // each exactly once: two with the queue, one with the taker

  // The plain queue owns what it holds too.
  deleted = 0;
  {
    COxaQueue queue(2);
    OxaMsgPtr msg = Tracked(&deleted);
    ASSERT_TRUE(queue.Push(msg, 0));
  }
  EXPECT_EQ(deleted, 1);
}

TEST(MessageQueue, NullQueueSwallowsEverything) {
  COxaMsgNullQueue sink;
  int deleted = 0;
  OxaMsgPtr msg = Tracked(&deleted);
  EXPECT_TRUE(sink.Push(msg, INFINITE));
  EXPECT_EQ(msg, nullptr);
  EXPECT_EQ(deleted, 1);
  OxaMsgPtr abort = Msg(OXA_MSG_ABORT);
  EXPECT_TRUE(sink.Push(abort, INFINITE));
  OxaMsgPtr top = Msg(OXA_MSG_IMAGE);
  EXPECT_FALSE(sink.PushTop(top, INFINITE));
  EXPECT_NE(top, nullptr);
  OxaMsgPtr out;
  EXPECT_FALSE(sink.Pop(out, INFINITE));  // fails at once, never blocks
}

TEST(MessageQueue, SemaphoreMessageReturnsOnePageCreditWhereverItEnds) {
  auto pages = platform::Semaphore::Create(2, 2);
  ASSERT_EQ(pages->Wait(0), platform::WAIT_OBJECT_0);
  ASSERT_EQ(pages->Wait(0), platform::WAIT_OBJECT_0);
  ASSERT_EQ(pages->Count(), 0);

  // Delivered and deleted by the last stage.
  OxaMsgPtr delivered = std::make_unique<COxaSemaphoreMsg>(pages);
  EXPECT_EQ(delivered->GetID(), OXA_MSG_SEMAPHORE);
  delivered.reset();
  EXPECT_EQ(pages->Count(), 1);

  // Left in a queue that goes away.
  {
    COxaMsgQueue queue(2);
    OxaMsgPtr msg = std::make_unique<COxaSemaphoreMsg>(pages);
    ASSERT_TRUE(queue.Push(msg, 0));
    EXPECT_EQ(pages->Count(), 1);
  }
  EXPECT_EQ(pages->Count(), 2);

  // One credit more than was taken is not given: the count stays at its maximum.
  { COxaSemaphoreMsg extra(pages); }
  EXPECT_EQ(pages->Count(), 2);
  { COxaSemaphoreMsg none(nullptr); }
}

TEST(MessageQueue, MessagesCarryTheirPayloads) {
  auto page = std::make_unique<COxaReadData>();
  page->SetSize(COxaReadData::kSizePageSize);
  page->SetDataContent(ReadDataField::Width, 10200);
  COxaTagPtrMsg<COxaReadData> size(OXA_AUTO_SIZE_RESULT, std::move(page));
  EXPECT_EQ(size.GetID(), OXA_MSG_TAG_POINTER);
  EXPECT_EQ(size.GetTagID(), OXA_AUTO_SIZE_RESULT);
  EXPECT_EQ(size.GetParam(), 0u);
  EXPECT_EQ(size.Get()->GetDataContent(ReadDataField::Width), 10200u);

  COxaTagLongMsg side(OXA_SCAN_SIDE, 1);
  EXPECT_EQ(side.GetID(), OXA_MSG_TAG_LONG);
  EXPECT_EQ(side.GetLong(), 1u);

  auto error = MakeUnknownErrorMsg();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetID(), OXA_MSG_ERROR);
  EXPECT_TRUE(error->GetSense().IsSense(7, 0x0100));
}

}  // namespace
