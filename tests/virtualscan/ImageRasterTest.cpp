// COxaImageRaster: descriptors, page assembly from pieces (with the spill to a file), copies and
// moves; COxaStoreImage's completed flag; COxaAutoPtr.
#include <gtest/gtest.h>

#include "BufferFixtures.h"
#include "tests/support/TestSysroot.h"
#include "virtualscan/raster/ImageRaster.h"
#include "virtualscan/raster/OxaAutoPtr.h"
#include "virtualscan/raster/StoreImage.h"

namespace {

using vstest::Pattern;

// Checks the raster's descriptor against its bytes as images are created, resized, joined, spilled
// to file, copied and taken apart, then the store image's completed flag and an owning pointer.
// Most raster tests build small gray pieces of patterned bytes, put them into a page and compare
// what is read back with one continuous pattern. A piece's seed is the number of bytes before it,
// so a lost, repeated or swapped piece shows up as a mismatch. Each fixture test has its own test
// sysroot as a member.
class ImageRaster : public ::testing::Test {
 protected:
  m470test::TestSysroot m_Sysroot;
};

// A sync of 0 leaves the line length to CreateImageEx, which rounds it up to whole 32-bit words; a
// caller that needs unpadded lines passes the width itself.
VSImageInfo Gray(uint32_t width, uint32_t height, uint32_t sync = 0) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = width;
  info.Height = height;
  info.Sync = sync;
  info.Bps = 8;
  info.Spp = 1;
  info.XRes = info.YRes = 300;
  return info;
}

// An image raster of Gray(width, height) whose bytes are Pattern(width * height, seed).
std::unique_ptr<COxaImageRaster> GrayPiece(uint32_t width, uint32_t height, uint8_t seed = 0) {
  auto raster = std::make_unique<COxaImageRaster>();
  // Passing the width as Sync keeps the lines unpadded. With 0, a width of 10 would give 12-byte
  // lines, and three lines would take 36 bytes instead of the 30 the tests count on.
  EXPECT_TRUE(raster->CreateImageEx(Gray(width, height, width)));
  const auto bytes = Pattern(width * height, seed);
  raster->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // Writing leaves the cursor behind the last byte, so the piece is rewound before it is handed
  // out.
  raster->Seek(0, rst::OXA_SEEK_SET);
  return raster;
}

using vstest::Bytes;

TEST_F(ImageRaster, AFreshRasterHasAnEmptyDescriptorCarryingItsSize) {
  COxaImageRaster raster;
  EXPECT_EQ(raster.Info().StructSize, kVSImageInfoSize);
  EXPECT_EQ(raster.Info().Width, 0u);
  EXPECT_EQ(raster.GetBufferTypeID(), 0u);
  EXPECT_FALSE(raster.IsTypeFixed());
  EXPECT_FALSE(raster.IsBlankSpace());
}

// Bits per line are rounded up to 32-bit words. 101 pixels of 8 bits are 808 bits, so 26 words or
// 104 bytes; 7 pixels of 3 x 16 bits are 336 bits, so 11 words or 44 bytes.
TEST_F(ImageRaster, CreateImageExWorksOutWholeWordLinesWhenSyncIsZero) {
  struct Case {
    uint32_t width, bps, spp;
    uint32_t sync;
  } cases[] = {
      {.width = 100, .bps = 1, .spp = 1, .sync = 16},
      {.width = 100, .bps = 8, .spp = 1, .sync = 100},
      {.width = 101, .bps = 8, .spp = 1, .sync = 104},
      {.width = 33, .bps = 8, .spp = 3, .sync = 100},
      {.width = 7, .bps = 16, .spp = 3, .sync = 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    VSImageInfo info = Gray(c.width, 5);
    info.Bps = c.bps;
    info.Spp = c.spp;
    // The request asks for planes, yet with a zero Sync the result below is expected in pixel
    // order, because the computed line holds all samples of a pixel together.
    info.Order = LINE_ORDER;
    COxaImageRaster raster;
    ASSERT_TRUE(raster.CreateImageEx(info));
    EXPECT_EQ(raster.Info().Sync, c.sync);
    EXPECT_EQ(raster.Info().Order, uint32_t{PIXEL_ORDER});
    EXPECT_EQ(raster.GetSize(), c.sync * 5);
    EXPECT_EQ(raster.Info().Size, c.sync * 5);
  }
}

TEST_F(ImageRaster, CreateImageExRefusals) {
  COxaImageRaster raster;
  VSImageInfo info = Gray(10, 10);
  info.StructSize = 52;
  EXPECT_FALSE(raster.CreateImageEx(info));
  EXPECT_FALSE(raster.CreateImageEx(Gray(0, 10)));
  EXPECT_FALSE(raster.CreateImageEx(Gray(10, 0)));
  info = Gray(0x10000000, 1);
  info.Spp = 3;
  EXPECT_FALSE(raster.CreateImageEx(info));  // bits per line past 0x7FFFFFE0
  // A line here has 2^27 bits and passes the limit on one line, but 2^24 bytes times 2^12 lines is
  // 2^36 bytes, so the total is what gets refused.
  info = Gray(0x1000000, 0x1000);
  EXPECT_FALSE(raster.CreateImageEx(info));  // more image bytes than 32 bits count
  // No refused call may leave storage behind.
  EXPECT_EQ(raster.GetSize(), 0u);
}

// Only Size follows a non-zero resize: 4 x 3 pixels grown to 20 bytes still say Width 4. A size of
// 0 resets the whole descriptor to the empty one, with StructSize filled in again.
TEST_F(ImageRaster, SetSizeFollowsAndZeroResetsTheDescriptor) {
  auto raster = GrayPiece(4, 3);
  ASSERT_TRUE(raster->SetSize(20));
  EXPECT_EQ(raster->Info().Size, 20u);
  EXPECT_EQ(raster->Info().Width, 4u);
  ASSERT_TRUE(raster->SetSize(0));
  EXPECT_EQ(raster->Info().Width, 0u);
  EXPECT_EQ(raster->Info().StructSize, kVSImageInfoSize);
}

TEST_F(ImageRaster, PiecesPutIntoAnEmptyImageBecomeItsLinesInOrder) {
  COxaImageRaster page;
  ASSERT_TRUE(page.PutContent(*GrayPiece(10, 3, 0)));
  // The first piece holds 3 x 10 = 30 bytes, so seed 30 makes this one carry on where it stopped
  // and the page reads as one Pattern(70).
  auto second = GrayPiece(10, 4, 30);
  ASSERT_TRUE(page.PutContent(second));
  // The overload taking a unique_ptr takes the piece over and leaves the caller's pointer null.
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(page.GetBufferTypeID(), rst::LISTBUFFER);
  EXPECT_EQ(page.Info().Height, 7u);
  EXPECT_EQ(page.Info().Size, 70u);
  EXPECT_EQ(page.Info().Width, 10u);
  EXPECT_EQ(Bytes(page), Pattern(70));
}

TEST_F(ImageRaster, AnEmptyPieceLeavesThePageUnchanged) {
  COxaImageRaster page;
  ASSERT_TRUE(page.PutContent(*GrayPiece(10, 3)));
  COxaImageRaster empty;
  // The descriptor claims five lines while the buffer holds no bytes. If PutContent went by the
  // descriptor alone, the page height would become 8 instead of staying 3.
  empty.MutableInfo() = Gray(10, 5);
  ASSERT_TRUE(page.PutContent(empty));
  EXPECT_EQ(page.Info().Height, 3u);
  EXPECT_EQ(page.GetSize(), 30u);
}

// The threshold is compared with what the page would hold after the addition: 40, then 110, then
// 120 bytes against 64. The first piece stays in memory even after the later ones go to files.
TEST_F(ImageRaster, APieceAddedToAPagePastTheThresholdMovesToATemporaryFileFirst) {
  COxaImageRaster page;
  page.SetSpillThreshold(64);
  ASSERT_TRUE(page.PutContent(*GrayPiece(10, 4, 0)));  // 40 bytes: stays in memory
  ASSERT_TRUE(page.PutContent(*GrayPiece(10, 7, 40)));  // 70 bytes: over the threshold
  ASSERT_TRUE(page.PutContent(*GrayPiece(10, 1, 110)));  // the page holds 110: over too
  // The static_cast is unchecked and relies on PutContent having given the page list storage,
  // which the test of joined pieces confirms through GetBufferTypeID.
  auto* list = static_cast<rst::COxaListBuffer*>(page.GetBufferSlot()->get());
  ASSERT_EQ(list->PieceCount(), 3u);
  EXPECT_EQ(list->Piece(0)->GetBufferTypeID(), rst::VECTORBUFFER);
  EXPECT_EQ(list->Piece(1)->GetBufferTypeID(), rst::FILEBUFFER);
  EXPECT_EQ(list->Piece(2)->GetBufferTypeID(), rst::FILEBUFFER);
  EXPECT_EQ(page.Info().Height, 12u);
  EXPECT_EQ(Bytes(page), Pattern(120));
}

TEST_F(ImageRaster, CopyOfAListRasterIsAMemoryRasterWithTheSameBytesBothRewound) {
  COxaImageRaster page;
  ASSERT_TRUE(page.PutContent(*GrayPiece(5, 2, 0)));
  ASSERT_TRUE(page.PutContent(*GrayPiece(5, 2, 10)));
  uint8_t skip[3];
  // Moving the page's cursor off the start proves that Copy rewinds the source as well: both
  // rasters must have all 20 bytes left to read.
  page.Read(skip, 3);
  COxaImageRaster copy;
  ASSERT_TRUE(copy.Copy(page));
  EXPECT_EQ(copy.GetBufferTypeID(), rst::VECTORBUFFER);
  EXPECT_EQ(copy.GetRestSize(), 20u);
  EXPECT_EQ(page.GetRestSize(), 20u);
  EXPECT_EQ(copy.Info().Height, 4u);
  // The descriptor handed out must point at the copy's own bytes; a pointer carried over from the
  // page would refer to another raster's storage.
  EXPECT_EQ(copy.GetImageInfo().Image, copy.GetBuffer());
  EXPECT_EQ(Bytes(copy), Pattern(20));
  EXPECT_EQ(Bytes(page), Pattern(20));

  const COxaImageRaster constructed(page);
  EXPECT_EQ(constructed.GetBufferTypeID(), rst::VECTORBUFFER);
  EXPECT_EQ(constructed.Info().Height, 4u);
  EXPECT_EQ(constructed.GetRestSize(), 20u);
}

// Attach moves rather than copies, so the source ends like a fresh raster, with buffer type 0 and
// Width 0.
TEST_F(ImageRaster, AttachTakesDescriptorAndBufferAndLeavesTheSourceEmpty) {
  auto source = GrayPiece(6, 2, 5);
  COxaImageRaster raster;
  ASSERT_TRUE(raster.Attach(*source));
  EXPECT_EQ(raster.Info().Width, 6u);
  EXPECT_EQ(Bytes(raster), Pattern(12, 5));
  EXPECT_EQ(source->GetBufferTypeID(), 0u);
  EXPECT_EQ(source->Info().Width, 0u);
}

// Height and Size are split along with the bytes. The page of 8 lines and 80 bytes gives up 3
// lines and 30 bytes and keeps 5 lines and 50 bytes; the width is carried to both.
TEST_F(ImageRaster, MoveFrontPieceCarriesTheLinesOfThePiece) {
  COxaImageRaster page;
  ASSERT_TRUE(page.PutContent(*GrayPiece(10, 3, 0)));
  ASSERT_TRUE(page.PutContent(*GrayPiece(10, 5, 30)));
  COxaImageRaster front;
  ASSERT_TRUE(page.MoveFrontPiece(front));
  EXPECT_EQ(front.Info().Height, 3u);
  EXPECT_EQ(front.Info().Size, 30u);
  EXPECT_EQ(front.Info().Width, 10u);
  EXPECT_EQ(page.Info().Height, 5u);
  EXPECT_EQ(page.Info().Size, 50u);
  EXPECT_EQ(Bytes(front), Pattern(30));
  // One piece is left in the page and front is already filled; in this state the call must return
  // false.
  EXPECT_FALSE(page.MoveFrontPiece(front));
}

TEST_F(ImageRaster, SetHeightFromSizeKeepsWholeLines) {
  auto raster = GrayPiece(10, 8);
  // 45 bytes hold four whole lines of 10, so the height becomes 4 and the odd 5 bytes are cut off,
  // leaving 40.
  raster->SetHeightFromSize(45);
  EXPECT_EQ(raster->Info().Height, 4u);
  EXPECT_EQ(raster->GetSize(), 40u);
  EXPECT_EQ(Bytes(*raster), Pattern(40));

  VSImageInfo planar = Gray(4, 2, 4);
  planar.Spp = 3;
  planar.Order = LINE_ORDER;
  COxaImageRaster colour;
  ASSERT_TRUE(colour.CreateImageEx(planar));
  EXPECT_EQ(colour.GetSize(), 24u);
  // In plane order Sync covers one plane only, so a line takes 3 x 4 = 12 bytes, and 12 bytes make
  // one line, not three.
  colour.SetHeightFromSize(12);
  EXPECT_EQ(colour.Info().Height, 1u);
}

// Both requests get the 100 bytes there are. Asking for exactly 100 keeps the flag, while asking
// for 160 runs past the end and clears it.
TEST(StoreImage, ExtractClearsCompletedOnlyWhenItEmptiesWithAnotherRequest) {
  for (uint32_t request : {100u, 160u}) {
    SCOPED_TRACE(request);
    COxaStoreImage image;
    std::unique_ptr<rst::COxaBufferBase> bytes = vstest::Memory(Pattern(100));
    ASSERT_TRUE(image.PutContent(bytes));
    image.m_Completed = true;
    std::vector<uint8_t> out(request);
    EXPECT_EQ(image.Extract(out.data(), request), 100u);
    EXPECT_EQ(image.m_Completed, request == 100);
  }
  COxaStoreImage image;
  image.m_Completed = true;
  ASSERT_TRUE(image.SetSize(10));
  // Discard must drop both the bytes and the flag, so that an emptied image does not still count
  // as completed.
  EXPECT_TRUE(image.Discard());
  EXPECT_FALSE(image.m_Completed);
  EXPECT_EQ(image.GetSize(), 0u);
}

// Counts live objects through a reference, so the counter must outlive every instance; the test
// declares it outside the block that holds the pointers.
struct Counted {
  explicit Counted(int& alive) : m_Alive(alive) { ++m_Alive; }
  ~Counted() { --m_Alive; }
  int& m_Alive;
};

TEST(OxaAutoPtr, DeletesWhatItOwnsOnly) {
  int alive = 0;
  {
    COxaAutoPtr<Counted> p(new Counted(alive));
    EXPECT_EQ(alive, 1);
    // The new object exists before Reset runs, so the count passes through 2 and returns to 1 once
    // the old object is deleted.
    p.Reset(new Counted(alive));
    EXPECT_EQ(alive, 1);
    // Detach gives up ownership but keeps the pointer value, so Ptr still returns it and the
    // following Reset(nullptr) deletes nothing.
    Counted* kept = p.Detach();
    EXPECT_EQ(p.Ptr(), kept);
    p.Reset(nullptr);
    EXPECT_EQ(alive, 1);
    // Reset takes ownership again and the move passes it on, so just one of the two pointers
    // deletes the object at the end of the block.
    p.Reset(kept);
    COxaAutoPtr<Counted> moved(std::move(p));
    EXPECT_EQ(p.Ptr(), nullptr);
    EXPECT_TRUE(moved.Owned());
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
