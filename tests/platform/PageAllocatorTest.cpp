#include "platform/memory/PageAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <vector>

#include "platform/Sanitizers.h"
#include "platform/memory/PageMappings.h"

namespace {

using platform::memory::KeptMappingBytes;
using platform::memory::MappedSize;
using platform::memory::TrimKeptMappings;
using Bytes = std::vector<uint8_t, platform::memory::PageAllocator<uint8_t>>;

bool All(const Bytes& bytes, uint8_t value) {
  return !bytes.empty() && bytes[0] == value && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0;
}

// A buffer of `n` bytes of `value`, made the way the page loop makes one: grown, then written.
Bytes Filled(size_t n, uint8_t value) {
  Bytes bytes;
  bytes.resize(n);
  std::memset(bytes.data(), value, n);
  return bytes;
}

// A page buffer made again for the next side takes the memory the last one touched, and gives back
// exactly what it took, even when it came from a larger kept block.
TEST(PageAllocator, ABufferMadeAgainTakesTheKeptBlockAndGivesBackWhatItTook) {
#if M470_ADDRESS_SANITIZER
  GTEST_SKIP() << "sanitizer builds keep no mappings";
#endif
  struct Case {
    size_t first, second;  // bytes of the buffer freed, then of the one made after it
  };
  const Case cases[] = {
      {.first = 1'310'720, .second = 1'153'433},    // small pages: the kept block is cut to the request
      {.first = 8'697'360, .second = 8'697'360},    // a gray A4 side again, in huge pages
      {.first = 10'485'760, .second = 8'000'000},   // a shorter side: the block is cut by a huge page
  };
  platform::memory::PageAllocator<uint8_t> pages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    TrimKeptMappings();
    uint8_t* first = pages.allocate(c.first);
    std::memset(first, 0xA5, c.first);
    pages.deallocate(first, c.first);
    EXPECT_EQ(KeptMappingBytes(), MappedSize(c.first));
    uint8_t* second = pages.allocate(c.second);
    EXPECT_EQ(second, first);
    EXPECT_EQ(KeptMappingBytes(), 0u);
    std::memset(second, 0x5A, c.second);
    pages.deallocate(second, c.second);
    EXPECT_EQ(KeptMappingBytes(), MappedSize(c.second));
  }
  TrimKeptMappings();
}

// A kept block still holds an old page's bytes: what is asked for with a value holds that value.
// Below a megabyte the heap serves.
TEST(PageAllocator, AValueAskedForIsWrittenOverOldBytesAndSmallBuffersComeFromTheHeap) {
  constexpr size_t kBytes = platform::memory::kPageAllocatorMappedFrom + 4096;
  TrimKeptMappings();
  { const Bytes old = Filled(kBytes, 0xA5); }
  Bytes page;
  page.assign(kBytes, 0);
  EXPECT_TRUE(All(page, 0));

  TrimKeptMappings();
  const Bytes small = Filled(64 << 10, 1);
  Bytes copy = small;
  EXPECT_EQ(KeptMappingBytes(), 0u);
  EXPECT_TRUE(All(copy, 1));
  TrimKeptMappings();
}

// Page buffers of other sizes than the ones kept (a smaller crop, a turned page, a longer sheet)
// take the memory already touched, whole huge pages of it, rather than fresh memory beside the kept
// blocks: a part of a larger kept block, or kept blocks joined. What a request leaves of a block
// stays kept, and a block asked for zeroed reads as zeros.
TEST(PageAllocator, ARequestOfAnotherSizeTakesKeptHugePagesInsteadOfFreshMemory) {
#if M470_ADDRESS_SANITIZER
  GTEST_SKIP() << "sanitizer builds keep no mappings";
#endif
  using platform::memory::kHugePageBytes;
  using platform::memory::MapPages;
  using platform::memory::UnmapPages;
  struct Case {
    std::vector<size_t> freed;  // blocks touched and given back
    size_t asked;
    bool zeroed;
    size_t keptAfter;
  };
  const Case cases[] = {
      {.freed = {2 * kHugePageBytes}, .asked = kHugePageBytes, .zeroed = false, .keptAfter = kHugePageBytes},
      {.freed = {5 * kHugePageBytes}, .asked = 2 * kHugePageBytes, .zeroed = true, .keptAfter = 3 * kHugePageBytes},
      {.freed = {2 * kHugePageBytes, 2 * kHugePageBytes}, .asked = 4 * kHugePageBytes, .zeroed = false, .keptAfter = 0},
      {.freed = {kHugePageBytes, 3 * kHugePageBytes}, .asked = 6 * kHugePageBytes, .zeroed = true, .keptAfter = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    TrimKeptMappings();
    std::vector<uint8_t*> freed;
    for (size_t bytes : c.freed) {
      freed.push_back(static_cast<uint8_t*>(MapPages(bytes, false, nullptr)));
      ASSERT_NE(freed.back(), nullptr);
      std::memset(freed.back(), 0xA5, bytes);
    }
    size_t kept = 0;
    for (size_t i = 0; i < freed.size(); ++i) {
      UnmapPages(freed[i], c.freed[i]);
      kept += c.freed[i];
    }
    ASSERT_EQ(KeptMappingBytes(), kept);
    size_t mapped = 0;
    auto* block = static_cast<uint8_t*>(MapPages(c.asked, c.zeroed, &mapped));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mapped, c.asked);
    EXPECT_EQ(KeptMappingBytes(), c.keptAfter);
    // Reused bytes show: the kept memory is what the request got, as far as it went.
    const size_t reused = std::min(kept, c.asked);
    const uint8_t expected = c.zeroed ? 0 : 0xA5;
    size_t wrong = 0;
    for (size_t i = 0; i < reused; ++i) wrong += block[i] != expected;
    for (size_t i = reused; i < c.asked; ++i) wrong += block[i] != 0;
    EXPECT_EQ(wrong, 0u);
    std::memset(block, 0x3C, c.asked);
    UnmapPages(block, mapped);
    EXPECT_EQ(KeptMappingBytes(), c.keptAfter + c.asked);
  }
  TrimKeptMappings();
  EXPECT_EQ(KeptMappingBytes(), 0u);
}

}  // namespace
