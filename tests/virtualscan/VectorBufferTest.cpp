// The memory storage's own rules: appending empty buffers, At, Copy and CopyFrom, and a cut piece.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "BufferFixtures.h"
#include "platform/Sanitizers.h"
#include "platform/memory/PageMappings.h"
#include "tests/support/TestSysroot.h"
#include "virtualscan/raster/ImageRaster.h"

namespace {

using vstest::Memory;
using vstest::Pattern;

TEST(VectorBuffer, AppendingAnEmptyBufferDropsItAndSucceedsOnlyWhenBothAreEmpty) {
  auto full = Memory(Pattern(8));
  std::unique_ptr<rst::COxaBufferBase> empty = std::make_unique<rst::COxaVectorBuffer>();
  EXPECT_FALSE(full->Append(empty));
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(vstest::Whole(*full), Pattern(8));

  rst::COxaVectorBuffer nothing;
  empty = std::make_unique<rst::COxaVectorBuffer>();
  EXPECT_TRUE(nothing.Append(empty));
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(nothing.GetSize(), 0u);

  std::unique_ptr<rst::COxaBufferBase> none;
  EXPECT_FALSE(nothing.Append(none));
}

TEST(VectorBuffer, AppendRewindsAndReadsTheOtherWhole) {
  auto buffer = Memory(Pattern(4));
  ASSERT_TRUE(buffer->Seek(3, rst::OXA_SEEK_SET));
  std::unique_ptr<rst::COxaBufferBase> other = vstest::List({2, 3}, 4);
  ASSERT_TRUE(buffer->Append(other));
  EXPECT_EQ(buffer->GetRestSize(), 9u);
  EXPECT_EQ(vstest::Rest(*buffer), Pattern(9));
}

TEST(VectorBuffer, AppendThatCannotReadTheOtherLeavesBothAsTheyWere) {
  m470test::TestSysroot sysroot;
  auto buffer = Memory(Pattern(4));
  // A spill file cut short behind the buffer's back cannot give its bytes.
  auto file = vstest::File(Pattern(10, 4));
  ASSERT_EQ(truncate(file->FileName().c_str(), 3), 0);
  std::unique_ptr<rst::COxaBufferBase> other = std::move(file);
  EXPECT_FALSE(buffer->Append(other));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetSize(), 10u);
  EXPECT_EQ(vstest::Whole(*buffer), Pattern(4));
}

TEST(VectorBuffer, AtIsBoundedByTheSize) {
  auto buffer = Memory(Pattern(3));
  EXPECT_EQ(*buffer->At(2), 2);
  try {
    buffer->At(3);
    FAIL() << "At past the end returned";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
  }
  rst::COxaVectorBuffer empty;
  EXPECT_THROW(empty.At(0), std::out_of_range);
  EXPECT_EQ(empty.GetBuffer(), nullptr);
}

TEST(VectorBuffer, CopyBecomesExactlyTheBytesGiven) {
  auto buffer = Memory(Pattern(20));
  const auto bytes = Pattern(5, 9);
  EXPECT_FALSE(buffer->Copy(nullptr, 5));
  EXPECT_FALSE(buffer->Copy(bytes.data(), 0));
  ASSERT_TRUE(buffer->Copy(bytes.data(), 5));
  EXPECT_EQ(buffer->GetRestSize(), 5u);
  EXPECT_EQ(vstest::Rest(*buffer), bytes);

  // From its own bytes: the tail becomes the whole.
  ASSERT_TRUE(buffer->Copy(buffer->GetBuffer() + 2, 3));
  EXPECT_EQ(vstest::Whole(*buffer), Pattern(3, 11));

  auto list = vstest::List({2, 2}, 40);
  rst::COxaVectorBuffer copy;
  EXPECT_EQ(&copy.CopyFrom(*list), &copy);
  EXPECT_EQ(vstest::Whole(copy), Pattern(4, 40));
}

// The last piece of a page is cut to the lines that came: it keeps its lines in the block it was
// read into (no fresh memory each page), and lines added again read as zeros.
TEST(VectorBuffer, APieceCutToItsLinesKeepsThemInItsBlock) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = 64;
  info.Height = 512;
  info.Sync = 64;
  info.Bps = 8;
  info.Spp = 1;
  COxaImageRaster piece;
  ASSERT_TRUE(piece.CreateImageEx(info, false));
  ASSERT_EQ(piece.GetSize(), 64u * 512);
  const std::vector<uint8_t> lines = Pattern(64 * 512, 3);
  std::copy(lines.begin(), lines.end(), piece.GetBuffer());
  const uint8_t* const block = piece.GetBuffer();

  piece.SetHeightFromSize(64 * 10 + 5);
  ASSERT_EQ(piece.GetSize(), 64u * 10);
  EXPECT_EQ(piece.GetBuffer(), block);
  EXPECT_EQ(std::vector<uint8_t>(piece.GetBuffer(), piece.GetBuffer() + 640), Pattern(640, 3));

  piece.SetHeightFromSize(64 * 20);
  ASSERT_EQ(piece.GetSize(), 64u * 20);
  std::vector<uint8_t> expected = Pattern(640, 3);
  expected.resize(1280, 0);
  EXPECT_EQ(std::vector<uint8_t>(piece.GetBuffer(), piece.GetBuffer() + 1280), expected);
}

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
