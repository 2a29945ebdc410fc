/*
 * Checks the pixel memory, the image header that sits on it and the queue that joins image pieces
 * into a page. CImageMemory holds the bytes on the heap or in a mapping and can be traced back
 * from its data pointer; CImage describes those bytes with public fields and mirrors the pointer
 * in data; CImageQueue takes over the memory of appended images and hands it on through Join or
 * TakeFirst. Ownership moves instead of being copied, so the tests look at the source after each
 * move as well. Since the header can be altered apart from the memory, several cases claim more
 * lines than are held and expect a refusal.
 */
#include "svctool/image/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "svctool/image/ImageMemory.h"
#include "svctool/image/ImageQueue.h"

namespace {

// Copies the current size, not the capacity, which can be larger after the memory was reduced.
// Empty memory gives an empty vector.
std::vector<uint8_t> Bytes(const CImageMemory& memory) {
  return std::vector<uint8_t>(memory.GetData(), memory.GetData() + memory.GetSize());
}

TEST(ImageMemory, HeapUpToTheLimitThenMappedInWholeSteps) {
  struct Case {
    uint32_t count;
    int32_t kind;
    size_t block;
  };
  // The block is larger than the request by one pointer. The heap serves counts up to 0x100000 -
  // 4; one byte more is mapped. The mapped sizes match count plus pointer rounded up to steps of
  // 0x10000: 0x200000 + 8 becomes 0x210000.
  const Case cases[] = {
      {1, CImageMemory::kHeap, 1 + sizeof(void*)},
      {0x100000 - 4, CImageMemory::kHeap, 0x100000 - 4 + sizeof(void*)},
      {0x100000 - 3, CImageMemory::kMapped, 0x110000},
      {0x200000, CImageMemory::kMapped, 0x210000},
  };
  for (const Case& c : cases) {
    CImageMemory memory;
    ASSERT_TRUE(memory.Allocate(c.count)) << c.count;
    EXPECT_EQ(memory.GetKind(), c.kind) << c.count;
    EXPECT_EQ(memory.GetBlockSize(), c.block) << c.count;
    EXPECT_EQ(memory.GetSize(), c.count);
    // The owner can be found from the data pointer alone, so code that holds just the pixels can
    // get back to the memory object.
    EXPECT_EQ(CImageMemory::OwnerOf(memory.GetData()), &memory);
    memory.Fill(0x5A);
    // Touching the last byte shows that the extra pointer is not taken out of the requested size.
    EXPECT_EQ(memory.GetData()[c.count - 1], 0x5A);
  }
}

TEST(ImageMemory, GrowsKeepingItsBytesNeverShrinksAndReleasesAtZero) {
  CImageMemory memory;
  ASSERT_TRUE(memory.Allocate(4));
  std::iota(memory.GetData(), memory.GetData() + 4, uint8_t{1});
  // Growing past the heap limit changes the kind of memory, so the old bytes have to be carried
  // over and earlier data pointers are no longer valid.
  ASSERT_TRUE(memory.Allocate(0x100000));  // from the heap into a mapping
  EXPECT_EQ(memory.GetKind(), CImageMemory::kMapped);
  EXPECT_EQ(std::vector<uint8_t>(memory.GetData(), memory.GetData() + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  uint8_t* const block = memory.GetData();
  // Asking for 8 bytes lowers the size and leaves block and capacity at 0x100000, so pointers into
  // the block stay valid.
  ASSERT_TRUE(memory.Allocate(8));
  EXPECT_EQ(memory.GetData(), block) << "a smaller size keeps the block";
  EXPECT_EQ(memory.GetSize(), 8u);
  EXPECT_EQ(memory.GetCapacity(), 0x100000u);
  memory.Invert();
  EXPECT_EQ(Bytes(memory)[0], 0xFE);
  // Allocating 0 succeeds and is the way to release the block; kind, pointer and capacity go back
  // to empty.
  ASSERT_TRUE(memory.Allocate(0));
  EXPECT_EQ(memory.GetData(), nullptr);
  EXPECT_EQ(memory.GetKind(), CImageMemory::kEmpty);
  EXPECT_EQ(memory.GetCapacity(), 0u);

  CImageMemory a, b;
  ASSERT_TRUE(a.Allocate(3));
  a.Fill(7);
  uint8_t* const data = a.GetData();
  b.TakeFrom(a);
  EXPECT_EQ(b.GetData(), data) << "moved, not copied";
  // The move must also update the owner recorded for the block, or a lookup from the data pointer
  // would lead to the emptied object.
  EXPECT_EQ(CImageMemory::OwnerOf(data), &b);
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetSize(), 0u);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{7, 7, 7}));
}

// More memory means fewer tries: 12 at 64 and 128 MiB, down to 3 from 4096 MiB on, where the
// number stays the same.
TEST(ImageMemory, TriesFollowTheMachinesMemory) {
  const struct {
    uint64_t mib;
    int tries;
  } cases[] = {{64, 12}, {128, 12}, {512, 11}, {2048, 6}, {4096, 3}, {65536, 3}};
  for (const auto& c : cases) EXPECT_EQ(CImageMemory::TriesFor(c.mib), c.tries) << c.mib;
}

TEST(Image, CreateHoldsEveryPlaneOfEveryLine) {
  struct Case {
    const char* what;
    uint32_t width, bpl, height, bits, spp, order;
    int64_t pitch;
  };
  // For planar colour the bytes per line count one plane, so the pitch is 4 * 3 = 12. Interleaved
  // colour already has the samples in its 9 bytes per line, so nothing is multiplied.
  const Case cases[] = {
      {"gray", 5, 8, 3, 8, 1, 1, 8},
      {"planar colour: bytes per line of one plane", 3, 4, 2, 8, 3, 1, 12},
      {"interleaved colour", 3, 9, 2, 8, 3, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CImage image;
    ASSERT_TRUE(image.Create(c.width, c.bpl, c.height, c.bits, c.spp, c.order));
    EXPECT_EQ(image.GetLinePitch(), c.pitch);
    EXPECT_EQ(image.bufferSize, c.pitch * c.height);
    EXPECT_EQ(image.data, image.Memory().GetData());
    EXPECT_EQ(image.xResolution, 0u);
    EXPECT_EQ(image.size, sizeof(tagOXAIMAGEINFO2));
    // The last byte of the last line is reachable, nothing after it.
    EXPECT_EQ(image.GetPixelAddress(static_cast<uint32_t>(c.pitch) - 1, c.height - 1),
              image.data + c.pitch * c.height - 1);
    // The address check is per line and not just per buffer: one byte past the pitch is refused,
    // as is the first line past the height.
    EXPECT_EQ(image.GetPixelAddress(static_cast<uint32_t>(c.pitch), c.height - 1), nullptr);
    EXPECT_EQ(image.GetPixelAddress(0, c.height), nullptr);
  }
  CImage odd;
  // Plane orders 0 and 1 are accepted above; 2 is unknown and gives a pitch of -1, which callers
  // must test before computing with it.
  odd.planeOrder = 2;
  EXPECT_EQ(odd.GetLinePitch(), -1);
  EXPECT_FALSE(odd.Create(4, 4, 4, 8, 1, 2));
  // 0x10000 * 0x10000 is 2^32, one more than a 32-bit size can hold. Without the check the size
  // would wrap to 0.
  EXPECT_FALSE(odd.Create(0x10000, 0x10000, 0x10000, 8, 1, 1)) << "4 GiB does not fit the size word";
  EXPECT_EQ(odd.data, nullptr);
}

TEST(Image, TakeFromCreateLikeResolutionAndFree) {
  CImage a;
  ASSERT_TRUE(a.Create(3, 4, 2, 8, 3, 1));
  a.SetResolution(300);
  EXPECT_EQ(a.yResolution, 300u);
  // One argument sets both directions, as the 300 in y shows; two arguments set x and y apart.
  a.SetResolution(300, 600);
  a.SetInvert(true);
  a.Memory().Fill(9);
  uint8_t* const data = a.data;

  CImage like;
  // CreateLike takes over the layout, resolution and invert flag and allocates memory of its own,
  // so the source stays usable for the move below.
  ASSERT_TRUE(like.CreateLike(a));
  EXPECT_EQ(like.bytesPerLine, 4u);
  EXPECT_EQ(like.bufferSize, a.bufferSize);
  EXPECT_EQ(like.xResolution, 300u);
  EXPECT_EQ(like.yResolution, 600u);
  EXPECT_TRUE(like.GetInvert());

  CImage b;
  b.TakeFrom(a);
  EXPECT_EQ(b.data, data);
  EXPECT_EQ(b.width, 3u);
  EXPECT_EQ(b.yResolution, 600u);
  EXPECT_TRUE(b.GetInvert());
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.width, 0u);
  // The emptied image goes back to the header defaults, where the plane order is 1 and not 0.
  EXPECT_EQ(a.planeOrder, 1u) << "the empty header";
  EXPECT_FALSE(a.GetInvert());
  b.Free();
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.bufferSize, 0u);
  EXPECT_EQ(b.width, 0u);
}

TEST(Image, GetColumnOfEightBitGrayOnly) {
  CImage gray;
  ASSERT_TRUE(gray.Create(4, 4, 3, 8, 1, 1));
  std::iota(gray.data, gray.data + gray.bufferSize, uint8_t{0});
  CImageMemory column;
  ASSERT_TRUE(column.Allocate(2));
  column.Fill(0xAA);
  // The column memory grows from 2 bytes to 3, one for each line. With 4 bytes a line, column 1
  // picks bytes 1, 5 and 9.
  ASSERT_TRUE(gray.GetColumn(column, 1));
  EXPECT_EQ(Bytes(column), (std::vector<uint8_t>{1, 5, 9}));
  EXPECT_FALSE(gray.GetColumn(column, 4)) << "outside the line";

  CImage colour;
  ASSERT_TRUE(colour.Create(4, 4, 3, 8, 3, 1));
  EXPECT_FALSE(colour.GetColumn(column, 1));
  EXPECT_EQ(Bytes(column), (std::vector<uint8_t>{1, 5, 9})) << "left as it was";

  // A header that claims more lines than the memory holds is not read past.
  gray.height = 4;
  // Four lines of 4 bytes need 16 bytes and the memory holds 12, so the header alone must not be
  // trusted.
  EXPECT_FALSE(gray.GetColumn(column, 1));
}

// An image message of `lines` lines of a 2-byte gray line, byte = first + index.
std::unique_ptr<CImage> Piece(uint32_t lines, uint8_t first) {
  auto piece = std::make_unique<CImage>();
  EXPECT_TRUE(piece->Create(2, 2, lines, 8, 1, 1));
  // Consecutive values make the order of the joined bytes visible: a piece starting at 100 cannot
  // be mistaken for one starting at 0.
  std::iota(piece->data, piece->data + piece->bufferSize, first);
  piece->SetResolution(200);
  return piece;
}

TEST(ImageQueue, JoinsPiecesInOrderIntoOnePage) {
  CImageQueue queue;
  auto p1 = Piece(2, 0);
  auto p2 = Piece(1, 100);
  ASSERT_TRUE(queue.Append(*p1));
  ASSERT_TRUE(queue.Append(*p2));
  EXPECT_EQ(p1->data, nullptr) << "the piece is left empty";
  EXPECT_EQ(queue.GetCount(), 2);
  EXPECT_EQ(queue.height, 3u);
  // The queue's own header grows with each piece: 2 + 1 lines of 2 bytes are 6 bytes.
  EXPECT_EQ(queue.bufferSize, 6u);
  EXPECT_EQ(queue.width, 2u);
  EXPECT_EQ(queue.xResolution, 200u);

  CImage wider;
  ASSERT_TRUE(wider.Create(3, 3, 1, 8, 1, 1));
  EXPECT_FALSE(queue.Append(wider)) << "another format cannot join the page";
  // A refused image keeps its memory, so the caller still owns it and can use it elsewhere.
  EXPECT_NE(wider.data, nullptr);

  CImage page;
  // Join hands over the page and empties the queue, so its header is back at height 0 and the next
  // page can start.
  ASSERT_TRUE(queue.Join(page));
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.height, 0u);
  EXPECT_EQ(page.height, 3u);
  EXPECT_EQ(page.xResolution, 200u);
  EXPECT_EQ(Bytes(page.Memory()), (std::vector<uint8_t>{0, 1, 2, 3, 100, 101}));

  CImage empty;
  EXPECT_TRUE(CImageQueue().Join(empty)) << "an empty queue joins into an empty page";
  EXPECT_EQ(empty.height, 0u);
}

TEST(ImageQueue, TakeFirstAndPiecesThatDoNotHoldTheirLines) {
  CImageQueue queue;
  auto p1 = Piece(2, 10);
  ASSERT_TRUE(queue.Append(*p1));
  CImage first;
  EXPECT_TRUE(queue.TakeFirst(first));
  EXPECT_EQ(Bytes(first.Memory()), (std::vector<uint8_t>{10, 11, 12, 13}));
  // Taking from an empty queue returns false, and the height went down with the piece that left.
  EXPECT_FALSE(queue.TakeFirst(first));
  EXPECT_EQ(queue.height, 0u);

  auto liar = Piece(1, 0);
  // Five lines of 2 bytes need 10 bytes where the piece has 2. Accepting it would make a later
  // Join read past the piece.
  liar->height = 5;  // more lines than its memory holds
  EXPECT_FALSE(queue.Append(*liar));
  EXPECT_TRUE(queue.IsEmpty());
}

}  // namespace
