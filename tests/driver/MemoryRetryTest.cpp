/*
 * Checks how the driver waits for memory that is refused: the number of tries taken from the
 * installed memory, the loop that runs a failing step again, and two allocations that wait this
 * way, an image and a memory block. The cases that retry run inside RunWithVirtualPauses, which
 * reports the pauses taken and the error code that came out, if there was one. Where real
 * allocations are tested, a RefuseMemory object decides which requests fail.
 */
#include "driver/OxaClassLib/MemoryRetry.h"

#include <gtest/gtest.h>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CMemBuffer.h"
#include "tests/driver/ClassLibTestSupport.h"

using namespace OxaClassLib;
using classlibtest::LineCapture;
using classlibtest::RefuseMemory;
using classlibtest::RunWithVirtualPauses;

TEST(MemoryRetryTest, TriesFollowTheInstalledMemory) {
  struct Case {
    uint64_t megabytes;
    int tries;
  };
  // Large machines get the fewest tries (the count never wraps round to 12).
  const Case cases[] = {{0, 12},    {64, 12},   {127, 12}, {128, 12},   {447, 12},  {448, 11},
                        {512, 11},  {2048, 6},  {4096, 3}, {4288, 3},   {4400, 3},  {8192, 3},
                        {1u << 20, 3}, {UINT64_MAX, 3}};
  for (const Case& c : cases) EXPECT_EQ(MemoryRetryCount(c.megabytes), c.tries) << c.megabytes << " MB";
  // The test machine's memory is unknown, so its own count is checked against the range of the
  // table alone.
  const int here = MemoryRetryCount();
  EXPECT_GE(here, 3);
  EXPECT_LE(here, 12);
  EXPECT_GT(GetTotalPhysicalMemory(), 0u);
}

TEST(MemoryRetryTest, PausesAfterEveryFailedTryAndGivesUpWithNoMemory) {
  // By the table above these sizes give 12, 11, 6 and 3 tries.
  for (const uint64_t megabytes : {64u, 448u, 2048u, 8192u}) {
    SCOPED_TRACE(megabytes);
    LineCapture debug(LineCapture::Debug);
    const int tries = MemoryRetryCount(megabytes);
    int attempts = 0;
    const auto run = RunWithVirtualPauses([&] {
      RetryOnNoMemory(tries, "retry Test\r\n", [&] {
        ++attempts;
        // A handler takes a thrown integer by its exact type, with no conversion, hence the cast.
        throw static_cast<int32_t>(ZIZ_ERR_NOMEM);
      });
    });
    EXPECT_EQ(attempts, tries);
    // The last failed try is followed by a pause too: 3 tries make 3 pauses, not 2.
    EXPECT_EQ(run.pauses, tries);
    EXPECT_TRUE(run.exactPauses);
    EXPECT_EQ(run.code, ZIZ_ERR_NOMEM);
    EXPECT_EQ(debug.Take(), std::vector<std::string>(static_cast<size_t>(tries), "retry Test\r\n"));
  }
}

TEST(MemoryRetryTest, StopsAtTheFirstSuccessAndPassesOtherCodesAtOnce) {
  int attempts = 0;
  int result = 0;
  auto run = RunWithVirtualPauses([&] {
    result = RetryOnNoMemory(12, "retry\r\n", [&] {
      // Tries 1 and 2 throw and the third returns 42, which leaves two pauses and no error code.
      if (++attempts < 3) throw static_cast<int32_t>(ZIZ_ERR_NOMEM);
      return 42;
    });
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(run.pauses, 2);
  EXPECT_FALSE(run.code);

  attempts = 0;
  run = RunWithVirtualPauses([&] {
    RetryOnNoMemory(12, "retry\r\n", [&] {
      ++attempts;
      throw static_cast<int32_t>(ZIZ_ERR_SOFTWARE);
    });
  });
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(run.pauses, 0);
  EXPECT_EQ(run.code, ZIZ_ERR_SOFTWARE);
}

TEST(MemoryRetryTest, ImageCreationWaitsForMemoryThenFails) {
  LineCapture debug(LineCapture::Debug);
  // Requests of other kinds still succeed, so the failure comes from the page request.
  RefuseMemory refuse([](MemoryRequest request, size_t) { return request == MemoryRequest::VirtualPages; });
  const auto run = RunWithVirtualPauses([] { CImageInfo image(100, 100, 8, 1, 1); });
  EXPECT_EQ(run.code, ZIZ_ERR_NOMEM);
  EXPECT_EQ(run.pauses, MemoryRetryCount());
  EXPECT_TRUE(run.exactPauses);
  EXPECT_EQ(debug.Take().front(), "retry CImageInfo::AllocateBuffer\r\n");
}

TEST(MemoryRetryTest, ImageCreationSucceedsWhenMemoryComesBack) {
  std::atomic<int> refusals{2};
  RefuseMemory refuse([&](MemoryRequest request, size_t) {
    // fetch_sub gives the count before the subtraction: 2 and 1 refuse, 0 lets the third request
    // through. Other kinds of request do not use up a refusal.
    return request == MemoryRequest::VirtualPages && refusals.fetch_sub(1) > 0;
  });
  std::unique_ptr<CImageInfo> image;
  const auto run = RunWithVirtualPauses([&] { image = std::make_unique<CImageInfo>(64, 4, 8, 1, 1); });
  EXPECT_FALSE(run.code);
  EXPECT_EQ(run.pauses, 2);
  ASSERT_TRUE(image);
  EXPECT_NE(image->GetPtr(), nullptr);
}

TEST(MemoryRetryTest, MemoryBlockGivesNullAfterItsTries) {
  RefuseMemory refuse([](MemoryRequest, size_t) { return true; });
  CMemBuffer block;
  // A start value other than null shows that the null comes from Allocate.
  uint8_t* p = reinterpret_cast<uint8_t*>(1);
  const auto run = RunWithVirtualPauses([&] { p = block.Allocate(100); });
  EXPECT_EQ(p, nullptr);
  // Unlike image creation, the block reports the failure by its null result and throws nothing.
  EXPECT_FALSE(run.code);
  EXPECT_EQ(run.pauses, MemoryRetryCount());
  EXPECT_EQ(block.GetSize(), 0u);
}
