#include "driver/OxaClassLib/PageMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Sanitizers.h"
#include "platform/memory/PageMappings.h"

namespace {

using OxaClassLib::AllocateImageBuffer;
using OxaClassLib::FreeImageBuffer;

bool AllZero(const void* buffer, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  for (size_t i = 0; i < bytes; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// The next page's buffer may be the last page's mapping: it must read as a fresh one does, in
// every size the pages of a batch come in, and never be smaller than asked for.
TEST(PageMemory, ABufferOfAFreedPageReadsAsZerosAndHoldsWhatWasAsked) {
  const size_t sizes[] = {26'092'080, 26'092'080, 8'697'360, 26'100'000, 4096, 1, 26'092'080};
  for (int round = 0; round < 2; ++round) {
    for (const size_t bytes : sizes) {
      SCOPED_TRACE(bytes);
      auto* buffer = static_cast<uint8_t*>(AllocateImageBuffer(bytes, true));
      ASSERT_NE(buffer, nullptr);
      EXPECT_TRUE(AllZero(buffer, bytes));
      std::memset(buffer, 0xA5, bytes);
      FreeImageBuffer(buffer);
    }
  }
  platform::memory::TrimKeptMappings();
}

TEST(PageMemory, ManyPagesAliveAtOnceEachHaveTheirOwnBuffer) {
  std::vector<uint8_t*> pages;
  for (int i = 0; i < 10; ++i) {
    auto* page = static_cast<uint8_t*>(AllocateImageBuffer(1 << 20, true));
    ASSERT_NE(page, nullptr);
    std::memset(page, i + 1, 1 << 20);
    pages.push_back(page);
  }
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i][12345], static_cast<uint8_t>(i + 1));
  for (uint8_t* page : pages) FreeImageBuffer(page);
  // After a trim the kept mappings are gone and new ones still come zeroed.
  platform::memory::TrimKeptMappings();
  void* again = AllocateImageBuffer(1 << 20, true);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(AllZero(again, 1 << 20));
  FreeImageBuffer(again);
}

TEST(PageMemory, ARefusedRequestIsRefusedEvenWhenAMappingIsKept) {
  FreeImageBuffer(AllocateImageBuffer(1 << 20, true));
  OxaClassLib::SetAllocationFailureHook([](OxaClassLib::MemoryRequest request, size_t) {
    return request == OxaClassLib::MemoryRequest::VirtualPages;
  });
  EXPECT_EQ(AllocateImageBuffer(1 << 20, true), nullptr);
  OxaClassLib::SetAllocationFailureHook(nullptr);
  platform::memory::TrimKeptMappings();
}

// Between batches the driver keeps some page memory: a trim down to a budget gives back the
// mappings kept longest and keeps the latest, which the next page of its size gets again.
TEST(PageMemory, ATrimToABudgetKeepsTheLatestMappingsForTheNextPage) {
#if M470_ADDRESS_SANITIZER
  GTEST_SKIP() << "sanitizer builds keep no mappings";
#endif
  platform::memory::TrimKeptMappings();
  constexpr size_t kPage = 4 << 20;
  std::vector<uint8_t*> pages;
  for (int i = 0; i < 3; ++i) pages.push_back(static_cast<uint8_t*>(AllocateImageBuffer(kPage, true)));
  for (uint8_t* page : pages) ASSERT_NE(page, nullptr);
  for (uint8_t* page : pages) std::memset(page, 0x5A, kPage);
  uint8_t* const latest = pages.back();
  for (uint8_t* page : pages) FreeImageBuffer(page);
  platform::memory::TrimKeptMappings(kPage + (kPage / 2));
  EXPECT_LE(platform::memory::KeptMappingBytes(), kPage + (kPage / 2));
  EXPECT_GT(platform::memory::KeptMappingBytes(), 0u);
  auto* again = static_cast<uint8_t*>(AllocateImageBuffer(kPage, true));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, latest);
  EXPECT_TRUE(AllZero(again, kPage));
  FreeImageBuffer(again);
  platform::memory::TrimKeptMappings();
  EXPECT_EQ(platform::memory::KeptMappingBytes(), 0u);
}

}  // namespace
