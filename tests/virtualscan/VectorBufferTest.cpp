// The memory storage's own rules: appending empty buffers, At, Copy and CopyFrom, and a cut piece.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "BufferFixtures.h"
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

}  // namespace
