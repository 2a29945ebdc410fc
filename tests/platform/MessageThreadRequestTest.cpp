/*
 * Checks putting a question to a message thread and waiting for its answer. AskThread posts a
 * request as the payload of a message; the receiving loop gets it with PayloadAs and calls Answer,
 * which releases the asker with a value. A request that is dropped unanswered, or cannot be
 * posted, gives the asker an empty optional. The clock is virtual, so the time-out of 60 seconds
 * passes only when a test advances it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "platform/sync/Event.h"
#include "platform/thread/MessageThread.h"
#include "platform/thread/ThreadRequest.h"

namespace {

using platform::DWORD;
using platform::Event;
using platform::EventReset;
using platform::MessageThread;
using platform::ThreadMessage;
using platform::UINT;
using platform::VirtualClock;

constexpr UINT kAsk = 0x8002;
using Request = platform::ThreadRequest<int, int>;

class ThreadRequestTest : public ::testing::Test {
 protected:
  VirtualClock m_Clock;
  // Declared after m_Clock, so it is destroyed first and does not outlast the clock it refers to.
  platform::ScopedClock m_Use{m_Clock};
};

TEST_F(ThreadRequestTest, TheAnswerComesBackToTheAsker) {
  MessageThread thread;
  ASSERT_TRUE(thread.Start([](MessageThread& self) -> DWORD {
    ThreadMessage message;
    while (self.Get(message)) {
      if (auto request = message.PayloadAs<Request>()) request->Answer(request->Query() * 2);
    }
    return 0;
  }));
  EXPECT_EQ(platform::AskThread<int>(thread, kAsk, 21, 60'000), std::optional<int>(42));
  EXPECT_EQ(platform::AskThread<int>(thread.ThreadId(), kAsk, 5, 60'000), std::optional<int>(10));
}

TEST_F(ThreadRequestTest, TheReceiverTellsARequestOfAnotherTypeFromARightOne) {
  std::atomic<int> rightOnes{0};
  std::atomic<int> wrongOnes{0};
  MessageThread thread;
  ASSERT_TRUE(thread.Start([&](MessageThread& self) -> DWORD {
    ThreadMessage message;
    while (self.Get(message)) {
      if (auto request = message.PayloadAs<Request>()) {
        ++rightOnes;
        // For a request, lParam carries the address of the payload itself. A number alone, such as
        // the 1234 posted below, has no payload behind it, so PayloadAs gives null.
        EXPECT_EQ(reinterpret_cast<platform::LPARAM>(request.get()), message.lParam);
        request->Answer(0);
      } else {
        ++wrongOnes;
      }
    }
    return 0;
  }));
  thread.Post(kAsk, 0, 1234);                                   // a bare number
  thread.Post(kAsk, 0, std::make_shared<platform::MessagePayload>());  // another payload
  EXPECT_EQ(platform::AskThread<int>(thread, kAsk, 1, 60'000), std::optional<int>(0));
  thread.Quit();
  ASSERT_TRUE(thread.Join(platform::kInfinite));
  EXPECT_EQ(rightOnes, 1);
  EXPECT_EQ(wrongOnes, 2);
}

// The asker gives up after 60 s; the answer that comes later lands in the still-live request and is
// dropped there.
TEST_F(ThreadRequestTest, AnAnswerAfterTheAskerTimedOutIsDropped) {
  Event answerNow(EventReset::Manual);
  std::atomic<int> lateAnswerTaken{-1};
  std::weak_ptr<Request> held;
  MessageThread thread;
  ASSERT_TRUE(thread.Start([&](MessageThread& self) -> DWORD {
    ThreadMessage message;
    while (self.Get(message)) {
      auto request = message.PayloadAs<Request>();
      if (!request) continue;
      held = request;
      // Drops the message's own reference to the payload, so the receiver now keeps the request
      // alive through its local pointer alone.
      message = ThreadMessage{};
      answerNow.Wait(platform::kInfinite);
      lateAnswerTaken = request->Answer(-1) ? 1 : 0;
    }
    return 0;
  }));
  std::optional<int> answer = 99;
  std::thread asker([&] { answer = platform::AskThread<int>(thread, kAsk, 1, 60'000); });
  // The two waiters are the receiver at answerNow and the asker waiting for its answer. If the
  // clock moved sooner, the asker could set its deadline afterwards and nothing would ever reach
  // it.
  ASSERT_TRUE(m_Clock.AwaitWaiters(2));
  m_Clock.Advance(60'000);
  asker.join();
  EXPECT_EQ(answer, std::nullopt);

  answerNow.Set();
  thread.Quit();
  ASSERT_TRUE(thread.Join(platform::kInfinite));
  EXPECT_EQ(lateAnswerTaken, 0);
  // Neither the asker, the queue nor the receiver still holds the request once the thread is
  // joined.
  EXPECT_TRUE(held.expired());
}

// A thread that ends with the request still queued releases the asker at once, without its time-out.
TEST_F(ThreadRequestTest, ARequestDroppedByAnEndingThreadReleasesTheAsker) {
  Event end(EventReset::Manual);
  MessageThread thread;
  ASSERT_TRUE(thread.Start([&](MessageThread&) -> DWORD {
    // The thread reads no messages, so the request is still in its queue when the function
    // returns.
    end.Wait(platform::kInfinite);
    return 0;
  }));
  std::optional<int> answer = 99;
  std::thread asker([&] { answer = platform::AskThread<int>(thread, kAsk, 1, 60'000); });
  ASSERT_TRUE(m_Clock.AwaitWaiters(2));
  const uint64_t before = m_Clock.NowMs();
  end.Set();
  asker.join();
  EXPECT_EQ(answer, std::nullopt);
  // The clock has not moved, so it was the dropped request that released the asker and not the
  // time-out.
  EXPECT_EQ(m_Clock.NowMs(), before);
}

TEST_F(ThreadRequestTest, AskingAThreadThatIsNotThereFailsAtOnce) {
  MessageThread neverStarted;
  EXPECT_EQ(platform::AskThread<int>(neverStarted, kAsk, 1, 60'000), std::nullopt);
  MessageThread ended;
  ASSERT_TRUE(ended.Start([](MessageThread&) -> DWORD { return 0; }));
  ASSERT_TRUE(ended.Join(platform::kInfinite));
  EXPECT_EQ(platform::AskThread<int>(ended, kAsk, 1, 60'000), std::nullopt);
  // The id of an ended thread can still be read, but asking through it fails like asking the
  // object.
  EXPECT_EQ(platform::AskThread<int>(ended.ThreadId(), kAsk, 1, 60'000), std::nullopt);
}

}  // namespace
