// The process loop of a pipeline stage: dispatch by id, forwarding, ABORT draining to the end of the
// batch, and a failing handler turned into ERROR + BATCH_DONE downstream with the input drained.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "virtualscan/process/Process.h"

namespace {

using ::testing::ElementsAre;
using platform::INFINITE;

// Queues a batch as a list of message ids, runs a stage over it and compares the ids left in its
// output and input queues. Tests that feed everything first run the stage on their own thread; the
// tests of blocking and chaining use threads and join them before looking at the queues. A
// BATCH_START placed behind a batch's end is a marker: it must still be in the input afterwards,
// or the stage has read into the next batch.
OxaMsgPtr Msg(uint32_t id) {
  if (id == OXA_MSG_ERROR) {
    auto error = std::make_unique<COxaErrorMsg>();
    // This sense differs from the one Drain looks for, so a fed ERROR is listed as OXA_MSG_ERROR
    // and not as kUnknownError.
    error->GetSense().SetMediumNotPresent();
    return error;
  }
  return std::make_unique<COxaMsg>(id);
}

// Pushes without waiting, so the queue needs room for the ids, or a reader that keeps up. A failed
// ASSERT_TRUE leaves only this function; the calling test goes on.
void Feed(COxaQueue& queue, std::initializer_list<uint32_t> ids) {
  for (uint32_t id : ids) {
    OxaMsgPtr msg = Msg(id);
    ASSERT_TRUE(queue.Push(msg, 0));
  }
}

// Pops what is there without waiting. The ERROR a stage makes for a failure is listed as
// kUnknownError, one passed on unchanged as OXA_MSG_ERROR.
constexpr uint32_t kUnknownError = 0x701;

// Empties the queue, and stops at the first moment nothing is there. Call it once the stages have
// finished, or messages still on their way are missed.
std::vector<uint32_t> Drain(COxaQueue& queue) {
  std::vector<uint32_t> ids;
  OxaMsgPtr msg;
  while (queue.Pop(msg, 0)) {
    const auto* error = dynamic_cast<const COxaErrorMsg*>(msg.get());
    ids.push_back(error && error->GetSense().IsSense(7, 0x0100) ? kUnknownError : msg->GetID());
  }
  return ids;
}

enum class Failure { None, StdException, Code };

// A stage whose image handler fails on the n-th image.
class FailingStage : public COxaProcess {
 public:
  FailingStage(COxaQueue& in, COxaQueue& out, int failAt, Failure how)
      : COxaProcess(in, out), m_FailAt(failAt), m_How(how) {}

 protected:
  // Images count from 1, so a failAt of 0 never fails. The throw comes before the forwarding, so
  // the failing image does not reach the output: with failAt 3, two images get through.
  void OnImageData(OxaMsgPtr msg) override {
    if (++m_Images == m_FailAt) {
      if (m_How == Failure::StdException) throw std::runtime_error("filter failed");
      // An int is not a std::exception, so a handler for that class alone would let it escape.
      // Failure::None would end here too if the count were reached, so it goes with a failAt of 0.
      throw -4996;
    }
    COxaProcess::OnImageData(std::move(msg));
  }

 private:
  int m_Images = 0;
  int m_FailAt;
  Failure m_How;
};

TEST(Process, ForwardsABatchAndEndsAfterItsBatchDone) {
  COxaMsgQueue in(20), out(40);
  Feed(in, {OXA_MSG_BATCH_START, OXA_MSG_IMAGE_START, OXA_MSG_IMAGE, OXA_MSG_IMAGE_DONE, OXA_MSG_NEXT_PAGE,
            OXA_MSG_TAG_LONG, OXA_MSG_TAG_ASCII, OXA_MSG_BATCH_DONE, OXA_MSG_BATCH_START});
  COxaProcess stage(in, out);
  EXPECT_EQ(stage.ExecuteProcess(), OXA_MSG_BATCH_DONE);
  EXPECT_TRUE(stage.IsBatchDone());
  EXPECT_TRUE(stage.IsImageDone());
  EXPECT_TRUE(stage.IsNextPage());
  EXPECT_THAT(Drain(out), ElementsAre(OXA_MSG_BATCH_START, OXA_MSG_IMAGE_START, OXA_MSG_IMAGE, OXA_MSG_IMAGE_DONE,
                                      OXA_MSG_NEXT_PAGE, OXA_MSG_TAG_LONG, OXA_MSG_TAG_ASCII, OXA_MSG_BATCH_DONE));
  EXPECT_THAT(Drain(in), ElementsAre(OXA_MSG_BATCH_START));  // the next batch is left alone
}

TEST(Process, FlagsFollowTheMessages) {
  COxaMsgQueue in(20), out(40);
  COxaProcess stage(in, out);
  EXPECT_TRUE(stage.IsBatchDone());  // until a batch runs
  EXPECT_FALSE(stage.IsError());
  // Reset opens the stage for a batch; DispatchMessage then handles one message a call, without
  // the loop of ExecuteProcess.
  stage.Reset();
  EXPECT_FALSE(stage.IsEnd());

  Feed(in, {OXA_MSG_IMAGE_DONE, OXA_MSG_NEXT_PAGE, OXA_MSG_ERROR});
  for (int i = 0; i < 3; ++i) stage.DispatchMessage();
  EXPECT_TRUE(stage.IsImageDone());
  EXPECT_TRUE(stage.IsNextPage());
  EXPECT_TRUE(stage.IsError());
  // No BATCH_DONE was fed since Reset, so the end reported here does not depend on one.
  EXPECT_TRUE(stage.IsEnd());

  // A new image start clears the flags of the page before, the error included.
  Feed(in, {OXA_MSG_IMAGE_START});
  EXPECT_EQ(stage.DispatchMessage(), OXA_MSG_IMAGE_START);
  EXPECT_FALSE(stage.IsImageDone());
  EXPECT_FALSE(stage.IsNextPage());
  EXPECT_FALSE(stage.IsError());
}

TEST(Process, FailedPopEndsTheLoopAsIfTheBatchWereDone) {
  COxaMsgNullQueue in;
  COxaMsgQueue out(40);
  COxaProcess stage(in, out);
  // The return value alone does not prove that a BATCH_DONE was passed on: here the output stays
  // empty.
  EXPECT_EQ(stage.ExecuteProcess(), OXA_MSG_BATCH_DONE);
  EXPECT_TRUE(Drain(out).empty());
}

TEST(Process, AbortDiscardsTheRestOfTheBatch) {
  COxaMsgQueue in(20), out(40);
  // The count starts at 0 with a maximum of 1, so a 1 at the end can come only from the credit
  // message.
  auto pages = platform::Semaphore::Create(0, 1);
  Feed(in, {OXA_MSG_BATCH_START, OXA_MSG_IMAGE_START, OXA_MSG_IMAGE, OXA_MSG_IMAGE});
  OxaMsgPtr credit = std::make_unique<COxaSemaphoreMsg>(pages);
  ASSERT_TRUE(in.Push(credit, 0));
  Feed(in, {OXA_MSG_ABORT, OXA_MSG_BATCH_DONE});  // the abort overtakes the queued pieces
  COxaProcess stage(in, out);
  stage.ExecuteProcess();
  // Even the BATCH_START queued before the ABORT is dropped, but the BATCH_DONE still goes
  // downstream, so the next stage sees the batch end.
  EXPECT_THAT(Drain(out), ElementsAre(OXA_MSG_ABORT, OXA_MSG_BATCH_DONE));
  EXPECT_TRUE(Drain(in).empty());
  EXPECT_EQ(pages->Count(), 1);  // the dropped page still gave its credit back
}

TEST(Process, FailingHandlerSendsErrorAndBatchDoneAndDrainsTheInput) {
  for (Failure how : {Failure::StdException, Failure::Code}) {
    COxaMsgQueue in(20), out(40);
    auto pages = platform::Semaphore::Create(0, 1);
    Feed(in, {OXA_MSG_BATCH_START, OXA_MSG_IMAGE_START, OXA_MSG_IMAGE, OXA_MSG_IMAGE});
    OxaMsgPtr credit = std::make_unique<COxaSemaphoreMsg>(pages);
    ASSERT_TRUE(in.Push(credit, 0));
    // The IMAGE_DONE has to vanish in the drain, and the drain has to stop at the first
    // BATCH_DONE.
    Feed(in, {OXA_MSG_IMAGE_DONE, OXA_MSG_BATCH_DONE, OXA_MSG_BATCH_START});
    FailingStage stage(in, out, 1, how);
    EXPECT_NO_THROW(stage.ExecuteProcess());
    // One ERROR and one BATCH_DONE: the input's own BATCH_DONE is not sent a second time.
    EXPECT_THAT(Drain(out),
                ElementsAre(OXA_MSG_BATCH_START, OXA_MSG_IMAGE_START, kUnknownError, OXA_MSG_BATCH_DONE));
    EXPECT_THAT(Drain(in), ElementsAre(OXA_MSG_BATCH_START));
    EXPECT_EQ(pages->Count(), 1);
  }
}

// An ERROR passed on earlier must not count as the batch's end when the handler fails later. The
// drain has to run past the second image to the BATCH_DONE, and both errors reach the output in
// their order.
TEST(Process, FailureAfterAnErrorStillDrainsToTheBatchEnd) {
  COxaMsgQueue in(20), out(40);
  Feed(in, {OXA_MSG_BATCH_START, OXA_MSG_ERROR, OXA_MSG_IMAGE, OXA_MSG_IMAGE, OXA_MSG_BATCH_DONE,
            OXA_MSG_BATCH_START});
  FailingStage stage(in, out, 1, Failure::Code);
  stage.ExecuteProcess();
  EXPECT_THAT(Drain(out), ElementsAre(OXA_MSG_BATCH_START, OXA_MSG_ERROR, kUnknownError, OXA_MSG_BATCH_DONE));
  EXPECT_THAT(Drain(in), ElementsAre(OXA_MSG_BATCH_START));
}

TEST(Process, FailureReleasesAProducerBlockedOnAFullInput) {
  // With room for only 2 messages the producer soon waits in Push. The stage fails on the third of
  // 50 images, which leaves 47 images and the BATCH_DONE to be taken out; without that drain the
  // join below would never return.
  COxaMsgQueue in(2), out(40);
  std::thread producer([&] {
    Feed(in, {OXA_MSG_BATCH_START});
    for (int i = 0; i < 50; ++i) {
      OxaMsgPtr msg = Msg(OXA_MSG_IMAGE);
      ASSERT_TRUE(in.Push(msg, INFINITE));
    }
    OxaMsgPtr done = Msg(OXA_MSG_BATCH_DONE);
    ASSERT_TRUE(in.Push(done, INFINITE));
  });
  FailingStage stage(in, out, 3, Failure::StdException);
  stage.ExecuteProcess();
  producer.join();
  EXPECT_THAT(Drain(out), ElementsAre(OXA_MSG_BATCH_START, OXA_MSG_IMAGE, OXA_MSG_IMAGE, kUnknownError,
                                      OXA_MSG_BATCH_DONE));
  EXPECT_TRUE(Drain(in).empty());
}

TEST(Process, StagesChainedOnThreadsPassTheBatchThrough) {
  // Nobody reads the last queue while the stages run, so it must hold the whole batch: 1 start, 60
  // images and 1 end make 62 of its 100 places.
  COxaMsgQueue scan(COxaQueue::kScanImageCapacity), edited(COxaQueue::kEditedImageCapacity), done(100);
  COxaProcess edit(scan, edited);
  // With failAt 0 this stage only forwards.
  FailingStage driverSide(edited, done, 0, Failure::None);
  std::thread editThread([&] { edit.ExecuteProcess(); });
  std::thread driverThread([&] { driverSide.ExecuteProcess(); });
  Feed(scan, {OXA_MSG_BATCH_START});
  for (int i = 0; i < 60; ++i) {
    OxaMsgPtr msg = Msg(OXA_MSG_IMAGE);
    // The wait lets the bounded queues slow this thread down to the pace of the stages instead of
    // failing the push.
    ASSERT_TRUE(scan.Push(msg, INFINITE));
  }
  OxaMsgPtr end = Msg(OXA_MSG_BATCH_DONE);
  ASSERT_TRUE(scan.Push(end, INFINITE));
  editThread.join();
  driverThread.join();
  const std::vector<uint32_t> ids = Drain(done);
  ASSERT_EQ(ids.size(), 62u);
  EXPECT_EQ(ids.front(), OXA_MSG_BATCH_START);
  EXPECT_EQ(ids.back(), OXA_MSG_BATCH_DONE);
}

}  // namespace
