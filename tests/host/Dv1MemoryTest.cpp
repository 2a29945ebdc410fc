/*
 * Exercises the global and local allocation families and the count of live blocks they share.
 * Blocks must come zeroed and go back through the free function of their own family, and a refused
 * free must leave the count as it was. A host hook makes allocations fail on purpose, and several
 * threads use both families at once.
 */
#include <algorithm>
#include <thread>
#include <vector>

#include "tests/host/RuntimeTest.h"

namespace {

using MemoryTest = RuntimeTest;

TEST_F(MemoryTest, BlocksAreZeroedCountedAndFreedByTheirOwnFamily) {
  // Comparing with a starting count keeps blocks that were already live out of the result.
  const int32_t before = Dv1HostLiveAllocations();
  auto* global = static_cast<unsigned char*>(Dv1GlobalAlloc(1536, 1));
  auto* local = static_cast<unsigned char*>(Dv1LocalAlloc(2048, 0));
  ASSERT_NE(global, nullptr);
  ASSERT_NE(local, nullptr);
  EXPECT_TRUE(std::all_of(global, global + 1536, [](unsigned char b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(local, local + 2048, [](unsigned char b) { return b == 0; }));
  EXPECT_EQ(Dv1HostLiveAllocations(), before + 2);

  EXPECT_EQ(Dv1LocalFree(global), DV1_ERR_BAD_ARGUMENT);  // wrong family: refused, still live
  EXPECT_EQ(Dv1GlobalFree(local), DV1_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Dv1GlobalFree(global), 0);
  EXPECT_EQ(Dv1LocalFree(local), 0);
  EXPECT_EQ(Dv1GlobalFree(global), DV1_ERR_BAD_ARGUMENT);  // twice
  int onStack = 0;
  EXPECT_EQ(Dv1GlobalFree(&onStack), DV1_ERR_BAD_ARGUMENT);
  // Freeing null counts as success, unlike an unknown address, and leaves the count alone.
  EXPECT_EQ(Dv1GlobalFree(nullptr), 0);
  EXPECT_EQ(Dv1LocalFree(nullptr), 0);
  EXPECT_EQ(Dv1HostLiveAllocations(), before);
}

TEST_F(MemoryTest, SizeZeroAndTooLarge) {
  // Size zero still gives a real block, which has to be freed like another one.
  void* empty = Dv1GlobalAlloc(0, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(Dv1GlobalFree(empty), 0);
  EXPECT_EQ(Dv1GlobalAlloc(size_t{1} << 40, 0), nullptr);
  EXPECT_EQ(Dv1LocalAlloc(SIZE_MAX, 0), nullptr);
}

TEST_F(MemoryTest, FailureHookFailsTheNextAllocationsOnly) {
  // The families share one countdown: the global call uses up the first failure, the local call
  // the second, and the third allocation works.
  Dv1HostFailAllocations(2);
  EXPECT_EQ(Dv1GlobalAlloc(16, 1), nullptr);
  EXPECT_EQ(Dv1LocalAlloc(16, 0), nullptr);
  void* third = Dv1GlobalAlloc(16, 1);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(Dv1GlobalFree(third), 0);

  Dv1HostFailAllocations(5);
  Dv1HostFailAllocations(0);  // turned off again
  void* block = Dv1LocalAlloc(16, 0);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(Dv1LocalFree(block), 0);

  // A reset must drop the failure still pending, or the next allocation would return null.
  Dv1HostFailAllocations(1);
  Dv1HostReset();
  block = Dv1LocalAlloc(16, 0);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(Dv1LocalFree(block), 0);
}

TEST_F(MemoryTest, SeveralThreadsAllocateAndFree) {
  const int32_t before = Dv1HostLiveAllocations();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 1000; ++i) {
        // Threads 1 and 3 use the global family, 0 and 2 the local one, so two threads meet in
        // each. A failed assertion here ends its own thread's loop, not the test.
        void* block = t % 2 ? Dv1GlobalAlloc(64, 1) : Dv1LocalAlloc(64, 0);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(t % 2 ? Dv1GlobalFree(block) : Dv1LocalFree(block), 0);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Dv1HostLiveAllocations(), before);
}

}  // namespace
