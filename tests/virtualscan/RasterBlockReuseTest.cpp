// The page path's large buffers kept by the virtual scanner for the next side: memory kept for
// reuse, which the sanitizer builds do not keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/Sanitizers.h"
#include "platform/memory/PageMappings.h"
#include "virtualscan/raster/VectorBuffer.h"

namespace {

// The page path's large buffers come and go at the same few sizes every side: a side's buffer gets
// a block a buffer of the last side touched, even when another large request of the process came
// in between (which would take pages kept in the process's shared mappings). A smaller request
// takes a kept block up to twice its size; a much larger one gets a block of its own.
TEST(VectorBuffer, ASidesBufferGetsTheBlockOfTheLastSidesBuffer) {
  if (M470_ADDRESS_SANITIZER) GTEST_SKIP() << "sanitizer builds keep no block, so that a use after free is caught";
  struct Case {
    const char* name;
    uint32_t first;
    uint32_t second;
    bool reused;
  };
  constexpr uint32_t kMiB = 1u << 20;
  const Case cases[] = {
      {"the same size", 6 * kMiB, 6 * kMiB, true},
      {"smaller, within twice", 12 * kMiB, 7 * kMiB, true},
      {"one MiB, the smallest kept", kMiB, kMiB, true},
      {"much larger", 2 * kMiB, 16 * kMiB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t* block = nullptr;
    {
      rst::COxaVectorBuffer side;
      ASSERT_TRUE(side.SetSizeForFill(c.first));
      block = side.GetBuffer();
      std::fill(side.GetBuffer(), side.GetBuffer() + c.first, uint8_t{0x5A});
    }
    size_t otherMapped = 0;
    void* other = platform::memory::MapPages(size_t{64} * kMiB, false, &otherMapped);
    ASSERT_NE(other, nullptr);
    rst::COxaVectorBuffer next;
    ASSERT_TRUE(next.SetSizeForFill(c.second));
    if (c.reused) {
      EXPECT_EQ(next.GetBuffer(), block);
      // The same pages, not fresh ones at the same address: they still hold the last side's bytes.
      EXPECT_EQ(next.GetBuffer()[c.second - 1], 0x5A);
    } else {
      EXPECT_NE(next.GetBuffer(), block);
    }
    next.Clear();
    platform::memory::UnmapPages(other, otherMapped);
  }
}

}  // namespace
