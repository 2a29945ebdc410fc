/*
 * Checks a queue that hands owned messages from a producer thread to a reader in posting order. A
 * reader can take messages singly, discard up to a given type, or drain the queue into joined data
 * bytes. The later tests cover how waiting ends: closing the queue, directly or when a
 * ProducerScope ends, releases a reader that would otherwise block for good.
 */
#include "svctool/data/MessageQueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "svctool/data/MsgBuffer.h"

namespace {

using ::testing::ElementsAre;

std::unique_ptr<CMsgBuffer> Block(std::vector<uint8_t> bytes) {
  auto b = std::make_unique<CMsgBuffer>();
  b->SetData(bytes);
  return b;
}

TEST(MessageQueue, FirstInFirstOutWithNullsAndTexts) {
  CMessageQueue q;
  // Without waiting, an empty queue answers null at once; Get(true) would block here because the
  // queue is still open.
  EXPECT_EQ(q.Get(false), nullptr);
  q.Post(std::make_unique<CMessageStart>());
  q.Post(nullptr);
  q.Post(std::make_unique<CMessageLong>(8, 12));
  q.PostString("Adjusting");
  EXPECT_EQ(q.GetCount(), 4u);

  EXPECT_EQ(q.Get(true)->GetType(), kMsgStart);
  // A posted null keeps its place in the order and counts as a message, so a null result alone
  // does not prove that the queue is empty.
  EXPECT_EQ(q.Get(true), nullptr) << "the posted null";
  const auto option = q.Get(true);
  ASSERT_EQ(option->GetType(), kMsgLong);
  EXPECT_EQ(static_cast<CMessageLong&>(*option).GetId(), 8);
  EXPECT_EQ(static_cast<CMessageLong&>(*option).GetValue(), 12);
  const auto text = q.Get(false);
  ASSERT_EQ(text->GetType(), kMsgString);
  EXPECT_EQ(static_cast<CMessageString&>(*text).GetId(), 56);
  EXPECT_EQ(static_cast<CMessageString&>(*text).GetText(), "Adjusting");
  EXPECT_EQ(q.Get(false), nullptr);
}

TEST(MessageQueue, WaitForDeletesUpToAndIncludingTheType) {
  CMessageQueue q;
  q.Post(Block({1, 2}));
  q.Post(std::make_unique<CMessagePageEnd>());
  q.Post(std::make_unique<CMessageEnd>());
  EXPECT_TRUE(q.WaitFor(kMsgPageEnd));
  ASSERT_EQ(q.GetCount(), 1u);
  EXPECT_EQ(q.Get(false)->GetType(), kMsgEnd);
}

TEST(MessageQueue, PopDataJoinsTheBlocksInOrderAndDropsOtherMessages) {
  CMessageQueue q;
  q.Post(Block({1, 2, 3}));
  q.Post(std::make_unique<CMessageLong>(10, 4));
  q.Post(Block({4}));
  q.Post(Block({5, 6}));
  // Only data blocks count towards the size: 3 + 1 + 2 = 6, with nothing for the option message
  // between them.
  EXPECT_EQ(q.GetDataSize(), 6u);
  CMsgBuffer data;
  EXPECT_TRUE(q.PopData(data));
  EXPECT_THAT(data.Bytes(), ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(q.GetCount(), 0u);

  q.Post(Block({7, 8, 9}));
  uint8_t two[2] = {};
  // The target's size sets the limit: two of the three bytes are copied, and the call still
  // succeeds.
  EXPECT_TRUE(q.PopDataTo(two));
  EXPECT_THAT(two, ElementsAre(7, 8));
}

// A reader waiting on a queue whose producer thread ends without posting what the reader waits
// for gets its wait back instead of hanging.
TEST(MessageQueue, WaitsEndWithTheProducer) {
  CMessageQueue q;
  std::vector<int> seen;
  bool waitEnded = false;
  // The reader starts before the producer and simply waits, as a new queue is open. After the
  // close, Get(true) still delivers what was posted and then returns null, which ends the loop;
  // WaitFor then fails instead of blocking.
  std::thread reader([&] {
    while (auto m = q.Get(true)) seen.push_back(m->GetType());
    waitEnded = !q.WaitFor(kMsgEnd);
  });
  {
    std::thread producer([&q] {
      CMessageQueue::ProducerScope scope(q);
      q.Post(std::make_unique<CMessagePageStart>());
      q.Post(Block({1}));
      // ends without its end message
    });
    producer.join();
  }
  // The results are read only after this join, so they need no lock.
  reader.join();
  EXPECT_THAT(seen, ElementsAre(kMsgPageStart, kMsgBuffer));
  EXPECT_TRUE(waitEnded);
  EXPECT_TRUE(q.IsClosed());

  // A new producer opens the queue again.
  CMessageQueue::ProducerScope again(q);
  EXPECT_FALSE(q.IsClosed());
}

TEST(MessageQueue, CloseEndsAWaitInAnotherThread) {
  CMessageQueue q;
  // Starts as true so that the false checked below must come from WaitFor.
  bool popped = true;
  q.Post(Block({1, 2}));
  std::thread reader([&] {
    (void)q.Get(true);  // the block
    popped = q.WaitFor(kMsgEnd);
  });
  // The close may come before or during either of the reader's calls. The outcome is the same,
  // because a block already posted can still be taken from a closed queue.
  q.Close();
  reader.join();
  EXPECT_FALSE(popped);
  q.Reopen();
  EXPECT_FALSE(q.IsClosed());
}

}  // namespace
