#include "driver/OxaClassLib/PageMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/OxaClassLib/CLargeBuffer.h"
#include "platform/Sanitizers.h"
#include "platform/memory/PageMappings.h"

namespace {

using OxaClassLib::AllocateImageBuffer;
using OxaClassLib::FreeImageBuffer;
using OxaClassLib::ReservedRegion;
using platform::memory::KeptMappingBytes;
using platform::memory::kHugePageBytes;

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

// `bytes` of a pattern that differs from line to line and from seed to seed.
std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed) {
  std::vector<uint8_t> line(4093);
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(i * 7 + seed);
  std::vector<uint8_t> out(bytes);
  for (size_t at = 0; at < bytes; at += line.size()) {
    std::memcpy(out.data() + at, line.data(), std::min(line.size(), bytes - at));
    ++line[at / line.size() % line.size()];
  }
  return out;
}

// Huge pages touched, filled with `value` and given back to the kept mappings, each on its own.
void KeepTouchedHugePages(size_t count, uint8_t value) {
  std::vector<void*> blocks;
  for (size_t i = 0; i < count; ++i) {
    blocks.push_back(platform::memory::MapPages(kHugePageBytes, false, nullptr));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), value, kHugePageBytes);
  }
  for (void* block : blocks) platform::memory::UnmapPages(block, kHugePageBytes);
}

// A region of huge pages whose owner lets new pages hold any bytes takes kept pages, touched
// already, instead of fresh ones beside them; one that asks for zeros gets zeros and leaves the
// kept pages. A small region never takes them.
TEST(PageMemory, ARegionCommitsKeptPagesOnlyWhenItsOwnerTakesAnyBytes) {
#if M470_ADDRESS_SANITIZER
  GTEST_SKIP() << "sanitizer builds keep no mappings";
#endif
  struct Case {
    size_t reserved;
    size_t end;  // committed to
    ReservedRegion::Contents contents;
    size_t keptPagesTaken;
  };
  const Case cases[] = {
      {.reserved = 8 * kHugePageBytes, .end = 3 * kHugePageBytes - 5, .contents = ReservedRegion::Contents::Any,
       .keptPagesTaken = 3},
      {.reserved = 8 * kHugePageBytes, .end = 8 * kHugePageBytes, .contents = ReservedRegion::Contents::Any,
       .keptPagesTaken = 4},  // all there are: the rest is fresh
      {.reserved = 8 * kHugePageBytes, .end = 2 * kHugePageBytes, .contents = ReservedRegion::Contents::Zeros,
       .keptPagesTaken = 0},
      {.reserved = kHugePageBytes / 2, .end = 4096, .contents = ReservedRegion::Contents::Any, .keptPagesTaken = 0},
  };
  constexpr size_t kKeptPages = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    platform::memory::TrimKeptMappings();
    KeepTouchedHugePages(kKeptPages, 0xA5);
    ASSERT_EQ(KeptMappingBytes(), kKeptPages * kHugePageBytes);
    ReservedRegion region;
    ASSERT_TRUE(region.Reserve(c.reserved));
    ASSERT_TRUE(region.CommitTo(c.end, c.contents));
    EXPECT_EQ(KeptMappingBytes(), (kKeptPages - c.keptPagesTaken) * kHugePageBytes);
    // Kept pages show their old bytes, the rest reads as zeros; all of it is writable.
    const uint8_t* base = region.Base();
    const size_t reused = c.keptPagesTaken * kHugePageBytes;
    size_t wrong = 0;
    for (size_t i = 0; i < c.end; ++i) wrong += base[i] != (i < reused ? 0xA5 : 0);
    EXPECT_EQ(wrong, 0u);
    std::memset(region.Base(), 0x3C, region.Committed());
  }
  platform::memory::TrimKeptMappings();
}

// A side read whole into a page-sized stream: once delivered (truncated) its pages serve the
// process's other page buffers, and the next side takes kept pages again rather than fresh
// memory. What the streams hold stays theirs, and a gap before the next side reads as zeros.
TEST(PageMemory, APageStreamLendsItsPagesBetweenSidesAndTakesKeptPagesForTheNext) {
#if M470_ADDRESS_SANITIZER
  GTEST_SKIP() << "sanitizer builds keep no mappings";
#endif
  platform::memory::TrimKeptMappings();
  constexpr uint32_t kSide = 29'000'000;  // a colour A4 side read across the device's width
  constexpr uint32_t kImage = 26'108'880;  // the side's page after the filter
  const std::vector<uint8_t> side = Pattern(kSide, 1);
  CLargeBuffer stream;
  stream.SetBufferSize(64 << 20);
  stream.Write(side.data(), kSide);
  const size_t committed = stream.CommittedBytes();
  ASSERT_GE(committed, kSide);
  EXPECT_EQ(KeptMappingBytes(), 0u);
  stream.SetPointer(0, nullptr, 0);
  std::vector<uint8_t> read(kSide);
  stream.Read(read.data(), kSide);
  EXPECT_EQ(std::memcmp(read.data(), side.data(), kSide), 0);

  stream.Truncate();
  EXPECT_EQ(stream.CommittedBytes(), 0u);
  EXPECT_EQ(KeptMappingBytes(), committed);
  // The filter's page takes the stream's pages, not fresh ones.
  void* image = AllocateImageBuffer(kImage, true, false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(KeptMappingBytes(), 0u);
  std::memset(image, 0x11, kImage);
  FreeImageBuffer(image);
  ASSERT_EQ(KeptMappingBytes(), committed);

  constexpr uint32_t kGap = 4096;
  const std::vector<uint8_t> next = Pattern(kSide, 2);
  stream.SetPointer(kGap, nullptr, 0);
  stream.Write(next.data(), kSide - kGap);
  EXPECT_EQ(stream.CommittedBytes(), committed);
  EXPECT_EQ(KeptMappingBytes(), 0u);
  stream.SetPointer(0, nullptr, 0);
  stream.Read(read.data(), kSide);
  EXPECT_TRUE(AllZero(read.data(), kGap));
  EXPECT_EQ(std::memcmp(read.data() + kGap, next.data(), kSide - kGap), 0);
  platform::memory::TrimKeptMappings();
}

// The next side's first piece opens the stream to the largest size it held, taking its kept pages
// back at once (in a few moves, not one a huge page as the side arrives); the bytes past the piece
// are never read.
TEST(PageMemory, APageStreamTakesItsPagesBackWithTheNextSidesFirstPiece) {
#if M470_ADDRESS_SANITIZER
  GTEST_SKIP() << "sanitizer builds keep no mappings";
#endif
  platform::memory::TrimKeptMappings();
  constexpr uint32_t kSide = 29'000'000;
  constexpr uint32_t kPiece = 1 << 20;
  const std::vector<uint8_t> side = Pattern(kSide, 3);
  CLargeBuffer stream;
  stream.SetBufferSize(64 << 20);
  stream.Write(side.data(), kSide);
  const size_t committed = stream.CommittedBytes();
  stream.Truncate();
  ASSERT_EQ(KeptMappingBytes(), committed);

  stream.SetPointer(0, nullptr, 0);
  stream.Write(side.data(), kPiece);
  EXPECT_EQ(stream.CommittedBytes(), committed);
  EXPECT_EQ(KeptMappingBytes(), 0u);
  EXPECT_EQ(stream.GetSize(), kPiece);
  std::vector<uint8_t> read(kPiece);
  stream.SetPointer(0, nullptr, 0);
  stream.Read(read.data(), kPiece);
  EXPECT_EQ(std::memcmp(read.data(), side.data(), kPiece), 0);
  EXPECT_THROW(stream.Read(read.data(), 1), int32_t);
  platform::memory::TrimKeptMappings();
}

}  // namespace
