// rst::COxaRaster: moving content between storages, attaching and handing over buffers.
#include <gtest/gtest.h>

#include "BufferFixtures.h"
#include <unistd.h>

#include "tests/support/TestSysroot.h"
#include "virtualscan/raster/Raster.h"

namespace {

using vstest::Pattern;

// Moves known bytes between rasters that keep them in memory, in a file or in a list of pieces,
// and checks both the bytes and who owns the buffer afterwards. The content comes from Pattern,
// whose second number says where the sequence goes on: Pattern(3), Pattern(4, 3) and Pattern(2, 7)
// joined are Pattern(9). Lost, repeated or reordered bytes therefore show in one comparison. Calls
// that take a buffer through a reference to its pointer clear the pointer when PutContent succeeds
// and leave it alone when they refuse.
class Raster : public ::testing::Test {
 protected:
  m470test::TestSysroot m_Sysroot;
};

std::unique_ptr<rst::COxaRaster> RasterWith(std::unique_ptr<rst::COxaBufferBase> buffer) {
  auto raster = std::make_unique<rst::COxaRaster>();
  raster->Attach(buffer);
  return raster;
}

using vstest::Bytes;

TEST_F(Raster, SetTypeMovesTheContentThroughEveryStorage) {
  auto raster = RasterWith(vstest::List({5, 7}));
  // Each type differs from the one before it, starting from a list, so every step has to convert
  // the content.
  for (uint32_t type : {rst::FILEBUFFER, rst::VECTORBUFFER, rst::LISTBUFFER, rst::FILEBUFFER, rst::LISTBUFFER,
                        rst::VECTORBUFFER}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(raster->SetType(type));
    EXPECT_EQ(raster->GetBufferTypeID(), type);
    EXPECT_EQ(Bytes(*raster), Pattern(12));
  }
}

TEST_F(Raster, SetTypeRefusals) {
  auto raster = RasterWith(vstest::Memory(Pattern(4)));
  // The address tells a buffer left in place from one rebuilt with the same bytes.
  rst::COxaBufferBase* before = raster->GetBufferSlot()->get();
  EXPECT_FALSE(raster->SetType(0));
  EXPECT_FALSE(raster->SetType(4));
  // Asking for the type it already has succeeds and keeps the same buffer.
  EXPECT_TRUE(raster->SetType(rst::VECTORBUFFER));
  EXPECT_EQ(raster->GetBufferSlot()->get(), before);
  raster->SetTypeFixed(true);
  EXPECT_FALSE(raster->SetType(rst::LISTBUFFER));
  EXPECT_EQ(raster->GetBufferSlot()->get(), before);
  EXPECT_EQ(Bytes(*raster), Pattern(4));

  rst::COxaRaster empty;
  // With no content to move, SetType still gives the raster a buffer of the type asked for.
  EXPECT_TRUE(empty.SetType(rst::FILEBUFFER));
  EXPECT_EQ(empty.GetBufferTypeID(), rst::FILEBUFFER);
}

TEST_F(Raster, WithoutABufferEveryForwardAnswersNothing) {
  rst::COxaRaster raster;
  uint8_t byte = 0;
  EXPECT_EQ(raster.GetBufferTypeID(), 0u);
  EXPECT_FALSE(raster.Seek(0, rst::OXA_SEEK_SET));
  EXPECT_EQ(raster.GetRestSize(), 0u);
  EXPECT_EQ(raster.Read(&byte, 1), 0u);
  EXPECT_EQ(raster.Write(&byte, 1), 0u);
  EXPECT_EQ(raster.Extract(&byte, 1), 0u);
  EXPECT_EQ(raster.GetSize(), 0u);
  EXPECT_EQ(raster.GetBuffer(), nullptr);
  EXPECT_EQ(raster.Detach(), nullptr);
  // SetSize is the exception: it creates the missing buffer, in memory.
  ASSERT_TRUE(raster.SetSize(3));
  EXPECT_EQ(raster.GetBufferTypeID(), rst::VECTORBUFFER);
}

TEST_F(Raster, ATypeFixedRasterRefusesABufferOfAnotherKindAndLeavesItWithTheCaller) {
  auto raster = RasterWith(vstest::List({3}));
  raster->SetTypeFixed(true);
  std::unique_ptr<rst::COxaBufferBase> memory = vstest::Memory(Pattern(2));
  EXPECT_FALSE(raster->Attach(memory));
  ASSERT_NE(memory, nullptr);

  // The refused buffer is still whole, so it can be handed to another raster, which is then
  // refused in the same way.
  auto other = RasterWith(std::move(memory));
  EXPECT_FALSE(raster->Attach(*other));
  EXPECT_EQ(Bytes(*other), Pattern(2));
  EXPECT_EQ(Bytes(*raster), Pattern(3));

  // A fixed type refuses by kind only. Another list is accepted and replaces the old content: 1
  // byte is left, not 3 + 1.
  std::unique_ptr<rst::COxaBufferBase> list = vstest::List({1}, 9);
  EXPECT_TRUE(raster->Attach(list));
  EXPECT_EQ(Bytes(*raster), Pattern(1, 9));
}

TEST_F(Raster, PutContentMakesABufferlessRasterAListAndAppendsAfterwards) {
  rst::COxaRaster page;
  std::unique_ptr<rst::COxaBufferBase> piece = vstest::Memory(Pattern(3));
  ASSERT_TRUE(page.PutContent(piece));
  EXPECT_EQ(piece, nullptr);
  EXPECT_EQ(page.GetBufferTypeID(), rst::LISTBUFFER);

  // Passing the raster's pointer consumes the raster itself, so the pointer is null afterwards.
  std::unique_ptr<rst::COxaRaster> other = RasterWith(vstest::Memory(Pattern(4, 3)));
  ASSERT_TRUE(page.PutContent(other));
  EXPECT_EQ(other, nullptr);

  auto third = RasterWith(vstest::File(Pattern(2, 7)));
  // Passed by reference, the raster lives on and gives up only its buffer.
  ASSERT_TRUE(page.PutContent(*third));
  EXPECT_EQ(third->GetBufferSlot()->get(), nullptr);
  EXPECT_EQ(Bytes(page), Pattern(9));

  std::unique_ptr<rst::COxaBufferBase> none;
  EXPECT_FALSE(page.PutContent(none));
  std::unique_ptr<rst::COxaRaster> empty = std::make_unique<rst::COxaRaster>();
  // A raster without a buffer has nothing to give; the call fails and the caller keeps it.
  EXPECT_FALSE(page.PutContent(empty));
  EXPECT_NE(empty, nullptr);
}

// Unlike a bare buffer, which turns an empty raster into a list, another raster's buffer is taken
// over as it is, so memory stays memory.
TEST_F(Raster, PutContentIntoARasterWithoutABufferTakesTheOthersBuffer) {
  rst::COxaRaster raster;
  std::unique_ptr<rst::COxaRaster> other = RasterWith(vstest::Memory(Pattern(4)));
  ASSERT_TRUE(raster.PutContent(other));
  EXPECT_EQ(raster.GetBufferTypeID(), rst::VECTORBUFFER);
  EXPECT_EQ(Bytes(raster), Pattern(4));
}

TEST_F(Raster, APutContentThatFailsLeavesTheBytesWithTheirOwner) {
  auto memory = RasterWith(vstest::Memory(Pattern(4)));
  auto file = RasterWith(vstest::File(Pattern(6, 4)));
  // Cutting the file to 2 of its 6 bytes behind the buffer's back makes the copy into memory fail.
  // The cast holds because the raster was built on a file buffer.
  ASSERT_EQ(truncate(static_cast<rst::COxaFileBuffer*>(file->GetBufferSlot()->get())->FileName().c_str(), 2), 0);
  EXPECT_FALSE(memory->PutContent(*file));
  ASSERT_NE(file->GetBufferSlot()->get(), nullptr);
  EXPECT_EQ(file->GetSize(), 6u);
  // No part of the failed copy may stay behind: the target still has just its own 4 bytes.
  EXPECT_EQ(Bytes(*memory), Pattern(4));
}

TEST_F(Raster, DetachFrontToGivesTheFirstPieceToAnEmptyTarget) {
  auto page = RasterWith(vstest::List({3, 4}));
  rst::COxaRaster target;
  ASSERT_TRUE(page->DetachFrontTo(target));
  EXPECT_EQ(Bytes(target), Pattern(3));
  // The remaining piece begins at the fourth byte of the sequence, hence the offset 3.
  EXPECT_EQ(Bytes(*page), Pattern(4, 3));
  EXPECT_FALSE(page->DetachFrontTo(target));  // not empty
  auto memory = RasterWith(vstest::Memory(Pattern(2)));
  rst::COxaRaster other;
  // Only a list has pieces to detach; a memory raster refuses even when the target is empty.
  EXPECT_FALSE(memory->DetachFrontTo(other));
}

TEST_F(Raster, GetBufferBringsAFileRasterIntoMemoryAndAListIntoOnePiece) {
  auto file = RasterWith(vstest::File(Pattern(6)));
  uint8_t* bytes = file->GetBuffer();
  ASSERT_NE(bytes, nullptr);
  // Asking for the address changes a file raster's type for good, while the list below stays a
  // list and has its three pieces of 2 joined into 6 bytes in a row.
  EXPECT_EQ(file->GetBufferTypeID(), rst::VECTORBUFFER);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), Pattern(6));

  auto list = RasterWith(vstest::List({2, 2, 2}));
  bytes = list->GetBuffer();
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(list->GetBufferTypeID(), rst::LISTBUFFER);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), Pattern(6));
}

}  // namespace
