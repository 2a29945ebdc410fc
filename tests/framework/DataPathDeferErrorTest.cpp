// Page skip and holding at the start of the scan queue chain.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "framework/datapath/SDKDataPathTags.h"
#include "tests/framework/DataPathTestSupport.h"

namespace {

using dptest::Bytes;
using dptest::Chain;
using dptest::Drain;
using dptest::Script;
using ::testing::ElementsAre;

TEST(DataPathDeferError, AnErrorBeforeTheFirstDataThrowsTheHeldWindowAway) {
  Chain chain;
  Script().WindowStart().Tag(277, 1).Tag(258, 8).Error(-4433).PutInto(chain);
  EXPECT_THAT(Drain(chain).events, ElementsAre("error -4433"));
}

TEST(DataPathDeferError, HeldItemsGoOutInOrderAtTheFirstData) {
  Chain chain;
  Script().WindowStart().Tag(1000, 1).Tag(1001, 2).Data({1, 2}).WindowDone().ScanDone().PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.events,
              ElementsAre("window start", "tag 1000=1", "tag 1001=2", "data", "window done", "scan done"));
  EXPECT_THAT(taken.data[0], ElementsAre(1, 2));
}

TEST(DataPathDeferError, ABatchSeparatorReleasesTheHeldWindow) {
  Chain chain;
  Script()
      .WindowStart()
      .Tag(1448, 1)
      .Error(ZIZ_ERR_BATCHSEP)
      .NextPage()
      .WindowStart()
      .Data({7})
      .WindowDone()
      .ScanDone()
      .PutInto(chain);
  EXPECT_THAT(Drain(chain).events, ElementsAre("window start", "tag 1448=1", "error -4464", "next page", "window start",
                                              "data", "window done", "scan done"));
}

TEST(DataPathDeferError, HoldTagHoldsLikeAWindowStart) {
  Chain chain;
  Script()
      .WindowStart()
      .Data({1})
      .WindowDone()
      .Tag(sdktag::kHoldWindow, 1)
      .Tag(1000, 5)
      .Error(-4401)
      .PutInto(chain);
  EXPECT_THAT(Drain(chain).events, ElementsAre("window start", "data", "window done", "error -4401"));

  Script().Tag(sdktag::kHoldWindow, 1).Tag(1000, 5).Data({2}).WindowDone().ScanDone().PutInto(chain);
  EXPECT_THAT(Drain(chain).events, ElementsAre("tag 30775=1", "tag 1000=5", "data", "window done", "scan done"));
}

TEST(DataPathDeferError, SkipAtThePageStartDiscardsThePageUpToTheNextPage) {
  Chain chain;
  Script()
      .WindowStart()
      .Tag(1000, 1)
      .Tag(sdktag::kSkipPage, 1)
      .Data({1})
      .Tag(1001, 1)
      .WindowDone()
      .NextPage()
      .WindowStart()
      .Tag(sdktag::kSkipPage, 0)
      .Data({2})
      .WindowDone()
      .ScanDone()
      .PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.events, ElementsAre("window start", "data", "window done", "scan done"));
  EXPECT_THAT(taken.data[0], ElementsAre(2));
  // Two pages were counted; the discarded one gave its page back.
  EXPECT_EQ(chain.GetPageCount(), 1);
}

TEST(DataPathDeferError, SkipInTheMiddleOfAPageDiscardsTheRestOfIt) {
  Chain chain;
  Script()
      .WindowStart()
      .Data({1})
      .Tag(sdktag::kSkipPage, 1)
      .Data({2})
      .WindowDone()
      .WindowStart(-1)  // the back side of the same sheet
      .Data({3})
      .WindowDone()
      .NextPage()
      .WindowStart()
      .Data({4})
      .WindowDone()
      .ScanDone()
      .PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.events, ElementsAre("window start", "data", "window start", "data", "window done", "scan done"));
  EXPECT_THAT(taken.data, ElementsAre(Bytes{1}, Bytes{4}));
  // Three windows started, each of the two discarded window dones gave a page back.
  EXPECT_EQ(chain.GetPageCount(), 1);
}

TEST(DataPathDeferError, ErrorsStillReachTheApplicationWhileSkipping) {
  Chain chain;
  Script().WindowStart().Tag(sdktag::kSkipPage, 1).Data({1}).Error(-4410).PutInto(chain);
  EXPECT_THAT(Drain(chain).events, ElementsAre("error -4410"));

  // A skip does not reach into the next scan.
  Script().WindowStart().Data({2}).WindowDone().ScanDone().PutInto(chain);
  EXPECT_THAT(Drain(chain).events, ElementsAre("window start", "data", "window done", "scan done"));
  EXPECT_FALSE(chain.IsDiscarding());
}

// As the scan engine runs it: the producer blocks on the page limit, and only the skipped page's
// window done, taken and discarded by the chain, frees the slot for the next page.
TEST(DataPathDeferError, ADiscardedWindowDoneFreesItsPageSlot) {
  SDKFixJPEGQueueC chain;
  chain.SetLimit(SDKMaxByteQueueC::kNoLimit);
  chain.SetMaxPages(2);
  std::thread producer([&] {
    try {
      Script()
        .WindowStart()
        .Tag(sdktag::kSkipPage, 1)
        .Data({1})
        .WindowDone()
        .NextPage()
        .WindowStart()
        .Data({2})
        .WindowDone()
        .ScanDone()
        .PutInto(chain);
    } catch (int32_t) {
      // aborted
    }
  });
  const dptest::Taken taken = Drain(chain);
  chain.AbortProducers();  // releases the producer should the test have failed
  producer.join();
  EXPECT_THAT(taken.events, ElementsAre("window start", "data", "window done", "scan done"));
}

}  // namespace
