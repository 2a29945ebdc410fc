/*
 * Checks the in-memory image record: its size arithmetic, who frees the pixel buffer, and the
 * edits that move, cut, mirror or fill pixels. Cases build an image either as an owner of its
 * buffer, filled through a helper, or as a view over a local vector, then compare the bytes and
 * geometry with values worked out by hand. Owner and view are kept apart because several edits
 * treat them differently: a view can move its pointer, while an owner must move its data. The last
 * case runs the edits on records that claim more than their memory holds and watches guard bytes
 * behind the buffer.
 */
#include "driver/OxaClassLib/CImageInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "driver/OxaClassLib/PageMemory.h"
#include "tests/driver/ClassLibTestSupport.h"

using Bytes = std::vector<uint8_t>;
using classlibtest::BoxCapture;

namespace {

// An owned image holding `bytes` (lines of `sync` bytes, planes one after another for order 1).
std::unique_ptr<CImageInfo> Owned(int32_t width, int32_t sync, int32_t height, int32_t bps, int32_t spp,
                                  int32_t order, const Bytes& bytes) {
  // The vector must be exactly GetSize() bytes long, padding included: the copy takes its length
  // from the vector, and the size check only reports a mismatch without stopping the helper.
  auto image = std::make_unique<CImageInfo>(width, sync, height, bps, spp, order);
  EXPECT_EQ(image->GetSize(), bytes.size());
  std::memcpy(image->GetPtr(), bytes.data(), bytes.size());
  return image;
}

// Takes a snapshot of the GetSize() bytes, padding included, so expected vectors must spell out
// the padding too. Later edits of the image do not change the returned copy.
Bytes Data(const CImageInfo& image) { return Bytes(image.GetPtr(), image.GetPtr() + image.GetSize()); }

// Counts up in uint8_t, so Iota(4, 1) is {1, 2, 3, 4} and a long run would wrap from 255 to 0.
// Starting at 1 keeps the data distinct from zero fill.
Bytes Iota(size_t n, uint8_t first = 0) {
  Bytes out(n);
  std::iota(out.begin(), out.end(), first);
  return out;
}

}  // namespace

TEST(ImageInfoTest, FreshRecordHoldsOnlyItsSize) {
  CImageInfo image;
  // Info() answers null as long as no image is described, while GetInfo() still hands out the
  // record, here all zero but for dwSize.
  EXPECT_EQ(image.Info(), nullptr);
  const IMAGEINFO* info = image.GetInfo();
  IMAGEINFO expected{};
  expected.dwSize = sizeof(IMAGEINFO);
  EXPECT_EQ(std::memcmp(info, &expected, sizeof expected), 0);
  EXPECT_EQ(image.GetImageInfo().dwSize, sizeof(IMAGEINFO));
}

// The size is pitch times height, and times three only for planar colour: 30 * 4 = 120
// interleaved, 10 * 4 * 3 = 120 planar, 12 * 5 = 60 for gray in either order.
TEST(ImageInfoTest, WrappedRecordDescribesOneLinePitchPerLine) {
  struct Case {
    int32_t sync, height, spp, order;
    uint32_t size;
  };
  // Interleaved colour: lSync is already the whole line (not three times it).
  const Case cases[] = {{30, 4, 3, 0, 120}, {10, 4, 3, 1, 120}, {12, 5, 1, 1, 60}, {12, 5, 1, 0, 60}};
  for (const Case& c : cases) {
    IMAGEINFO info = MakeImageInfoRecord();
    info.lWidth = 10;
    info.lSync = c.sync;
    info.lHeight = c.height;
    info.lBps = 8;
    info.lSpp = c.spp;
    info.lRGBOrder = c.order;
    {
      CImageInfo view(&info);
      EXPECT_EQ(view.GetSize(), c.size);
      EXPECT_EQ(view.Info(), &info);
    }
    // Checked after the view is gone: the view works on the caller's record itself, so the size it
    // computed stays behind and the record outlives it.
    EXPECT_EQ(info.dwBufferSize, c.size) << "the caller's record stays, with the size";
  }
}

// Each setter recomputes the size from the current record: 100 * 10 = 1000, then 100 * 7 = 700,
// then 120 * 7 = 840.
TEST(ImageInfoTest, GeometrySettersKeepTheSizeInStep) {
  CImageInfo image(96, 100, 10, 8, 1, 1);
  EXPECT_EQ(image.GetSize(), 1000u);
  image.SetHeight(7);
  EXPECT_EQ(image.GetSize(), 700u);
  image.SetSync(120);
  EXPECT_EQ(image.GetSize(), 840u);
  image.SetOrder(1);
  // Writing the field through GetInfo() bypasses the setters, so the size follows only with the
  // SetSync below: three planes of 40 bytes give a line pitch of 120, and 120 * 7 = 840.
  image.GetInfo()->lSpp = 3;
  image.SetSync(40);
  EXPECT_EQ(image.LinePitch(), 120);
  EXPECT_EQ(image.GetSize(), 840u);

  image.SetResolution(300, 400);
  // A zero leaves that axis as it was, so only the horizontal resolution changes here, from 300 to
  // 200.
  image.SetResolution(200, 0);
  EXPECT_EQ(image.XRes(), 200);
  EXPECT_EQ(image.YRes(), 400);
}

// The new pitch is the old one times the ratio of depths, 100 * 16 / 8 = 200 or 100 * 1 / 8 = 12.
// When that is too short for the width a longer one is taken: 100 one-bit pixels need 13 bytes,
// and the pitch becomes 16, the next multiple of four.
TEST(ImageInfoTest, DepthChangeScalesThePitchButNeverBelowALine) {
  struct Case {
    int32_t width, sync, from, to, expectedSync;
  };
  const Case cases[] = {
      {96, 100, 8, 16, 200},
      {96, 100, 8, 1, 12},
      {100, 100, 8, 1, 16},  // 12 bytes cannot hold 100 pixels
      {100, 13, 1, 8, 104},
      {10, 12, 8, 8, 12},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(static_cast<size_t>(c.sync) * 2);
    CImageInfo image(c.width, c.sync, 2, c.from, 1, 1, buffer.data(), static_cast<uint32_t>(buffer.size()));
    // The change concerns the record only. From 8 to 16 bits the size grows to 400 while the
    // vector still has 200 bytes, so this test reads the geometry and leaves the pixels alone.
    EXPECT_EQ(image.SetBps(c.to), c.to);
    EXPECT_EQ(image.Sync(), c.expectedSync) << c.width << " px " << c.from << "->" << c.to;
    EXPECT_EQ(image.GetSize(), static_cast<uint32_t>(c.expectedSync * 2));
  }
}

TEST(ImageInfoTest, OwnershipOfBuffers) {
  CImageInfo owner(8, 8, 2, 8, 1, 1);
  uint8_t* own = owner.GetPtr();
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(owner.OwnsBuffer());
  EXPECT_TRUE(owner.IsVirtualMemory());
  uint8_t other[16];
  // An owner refuses a foreign pointer, since taking it would lose the buffer it has to free.
  // SetBufferPointer reports that with null, AttachBuffer by returning the pointer the image still
  // has.
  EXPECT_EQ(owner.SetBufferPointer(other), nullptr);
  EXPECT_EQ(owner.AttachBuffer(other), own);
  EXPECT_EQ(owner.GetPtr(), own);

  CImageInfo view(8, 8, 2, 8, 1, 1, other, sizeof other);
  EXPECT_FALSE(view.OwnsBuffer());
  // A view has nothing to give away, so detaching yields null. Its pointer can be replaced freely,
  // as the two calls below show.
  EXPECT_EQ(view.DetachBuffer(), nullptr);
  uint8_t moved[16];
  EXPECT_EQ(view.SetBufferPointer(moved), moved);
  EXPECT_EQ(view.AttachBuffer(other), other);

  // Detaching passes the duty to free to the caller. The buffer must go back through
  // FreeImageBuffer, because the image will no longer release it.
  uint8_t* detached = owner.DetachBuffer();
  EXPECT_EQ(detached, own);
  EXPECT_FALSE(owner.OwnsBuffer());
  OxaClassLib::FreeImageBuffer(detached);  // the caller's now

  // A copy is a view: the same buffer, never freed by it.
  auto source = std::make_unique<CImageInfo>(8, 8, 2, 8, 1, 1);
  source->SetWhiteIsZero(true);
  {
    CImageInfo copy(*source);
    EXPECT_EQ(copy.GetPtr(), source->GetPtr());
    EXPECT_FALSE(copy.OwnsBuffer());
    EXPECT_TRUE(copy.IsWhiteIsZero());
    // The pixels are shared but the record is not, so geometry changes on the copy stay out of the
    // source.
    EXPECT_NE(copy.Info(), source->Info());
  }
  // Writes the last of the 8 * 2 bytes after the copy's destructor has run, which would hit
  // released memory if the copy had freed the shared buffer.
  source->GetPtr()[15] = 1;  // still alive
}

// Switching polarity replaces each byte b by 255 - b, so the picture looks the same under the new
// meaning. The last byte goes 255, 0 (white is zero), 255 (black is zero again) and 0 after the
// explicit Invert().
TEST(ImageInfoTest, PolarityChangeInvertsTheData) {
  auto image = Owned(4, 4, 2, 8, 1, 1, {0, 1, 2, 3, 250, 251, 252, 255});
  EXPECT_TRUE(image->SetWhiteIsZero(true));
  EXPECT_EQ(Data(*image), (Bytes{255, 254, 253, 252, 5, 4, 3, 0}));
  EXPECT_TRUE(image->SetWhiteIsZero(true)) << "no change, no inversion";
  EXPECT_EQ(Data(*image)[0], 255);
  EXPECT_TRUE(image->SetBlackIsZero(true));
  EXPECT_EQ(Data(*image)[0], 0);
  image->Invert();
  EXPECT_EQ(Data(*image)[7], 0);
}

TEST(ImageInfoTest, CompatibleImageHasTheGeometryButNotThePixels) {
  auto image = Owned(3, 4, 2, 8, 1, 1, Iota(8, 1));
  image->SetResolution(300, 200);
  image->SetWhiteIsZero(true);
  auto twin = image->CreateCompatible();
  ASSERT_TRUE(twin);
  EXPECT_EQ(twin->Width(), 3);
  EXPECT_EQ(twin->Sync(), 4);
  EXPECT_EQ(twin->Height(), 2);
  EXPECT_EQ(twin->XRes(), 300);
  EXPECT_EQ(twin->YRes(), 200);
  EXPECT_TRUE(twin->IsWhiteIsZero());
  EXPECT_NE(twin->GetPtr(), image->GetPtr());
  // The twin starts zeroed, and its polarity is taken over without inverting those zeros;
  // otherwise the bytes would read 255.
  EXPECT_EQ(Data(*twin), Bytes(8, 0));
  // With no geometry to copy there is no twin, so callers must be ready for null.
  EXPECT_EQ(CImageInfo().CreateCompatible(), nullptr);
}

TEST(ImageInfoTest, SameImageComparesEverySampleButNotThePadding) {
  // 10-pixel 1-bit lines: the last 6 bits of each second byte are padding.
  Bytes a = {0xF0, 0b1100'0000, 0, 0, 0x0F, 0b0100'0000, 0, 0};
  Bytes b = {0xF0, 0b1111'1111, 9, 9, 0x0F, 0b0111'1111, 9, 9};
  CImageInfo first(10, 4, 2, 1, 1, 1, a.data(), 8);
  CImageInfo second(10, 4, 2, 1, 1, 1, b.data(), 8);
  EXPECT_TRUE(first.IsSameImage(second));
  // The two pixel bits of this byte become 10 where the first image has 01, so the difference now
  // lies inside the 10-pixel line and counts.
  b[5] = 0b1000'0000;
  EXPECT_FALSE(first.IsSameImage(second));

  // Planar colour: a difference in the blue plane counts.
  Bytes c = Iota(12), d = Iota(12);
  CImageInfo planarC(2, 2, 2, 8, 3, 1, c.data(), 12);
  CImageInfo planarD(2, 2, 2, 8, 3, 1, d.data(), 12);
  EXPECT_TRUE(planarC.IsSameImage(planarD));
  // Byte 11 is the last sample of the third plane: planes are 2 * 2 = 4 bytes each and the third
  // covers bytes 8 to 11.
  d[11] ^= 1;
  EXPECT_FALSE(planarC.IsSameImage(planarD));

  CImageInfo other(2, 2, 2, 8, 3, 0, c.data(), 12);
  EXPECT_FALSE(planarC.IsSameImage(other)) << "another order";
  EXPECT_FALSE(planarC.IsSameImage(CImageInfo()));
}

// A view frees nothing, so cropping only advances its pointer: two lines of 4 bytes plus one
// column is offset 9. The pitch stays 4, which makes the new size 4 * 3 = 12 although the lines
// are 2 pixels wide.
TEST(ImageInfoTest, CropOfAViewMovesThePointer) {
  Bytes buffer = Iota(4 * 5);
  CImageInfo view(4, 4, 5, 8, 1, 1, buffer.data(), 20);
  ASSERT_TRUE(view.Crop(1, 2, 2, 3));
  EXPECT_EQ(view.GetPtr(), buffer.data() + 2 * 4 + 1);
  EXPECT_EQ(view.Width(), 2);
  EXPECT_EQ(view.Height(), 3);
  EXPECT_EQ(view.GetSize(), 12u);
  // Later crops are relative to the area already cropped: columns 1 and 2 are asked for, but only
  // 0 and 1 are left.
  EXPECT_FALSE(view.Crop(1, 0, 2, 1)) << "outside the cropped width";

  // Interleaved colour counts three bytes per column.
  Bytes rgb = Iota(12 * 2);
  CImageInfo colour(4, 12, 2, 8, 3, 0, rgb.data(), 24);
  // One line of 12 bytes plus one pixel of three bytes gives offset 15.
  ASSERT_TRUE(colour.Crop(1, 1, 2, 1));
  EXPECT_EQ(colour.GetPtr(), rgb.data() + 12 + 3);
}

TEST(ImageInfoTest, CropOfAnOwnedImageKeepsTheRequestedArea) {
  auto image = Owned(4, 4, 3, 8, 1, 1, Iota(12));
  // An owner has to keep the start of its buffer for the release, so the chosen area is moved to
  // the front instead.
  ASSERT_TRUE(image->Crop(1, 1, 2, 2));
  // Lines of pitch 4: {5, 6} and {9, 10} at the start of the buffer.
  const Bytes data = Data(*image);
  EXPECT_EQ(data.size(), 8u);
  EXPECT_EQ(data[0], 5);
  EXPECT_EQ(data[1], 6);
  EXPECT_EQ(data[4], 9);
  EXPECT_EQ(data[5], 10);

  // 1-bit: an area starting inside a byte lands on the first bit.
  auto bits = Owned(16, 4, 2, 1, 1, 1, {0b0001'1110, 0b0000'0000, 0, 0, 0b0000'0001, 0b1000'0000, 0, 0});
  // Leaving out three bits of 00011110 00000000 puts 11110000 in the first byte, and 00000001
  // 10000000 becomes 00001100, so bits must carry over from the next byte.
  ASSERT_TRUE(bits->Crop(3, 0, 8, 2));
  EXPECT_EQ(bits->GetPtr()[0], 0b1111'0000);
  EXPECT_EQ(bits->GetPtr()[4], 0b0000'1100);
  // The width is 8 after the first crop, so 9 columns are refused.
  EXPECT_FALSE(bits->Crop(0, 0, 9, 1));
}

TEST(ImageInfoTest, CropCentre) {
  Bytes buffer(1000 * 2000);
  CImageInfo view(1000, 1000, 2000, 8, 1, 1, buffer.data(), static_cast<uint32_t>(buffer.size()));
  // Keeps the middle 60 percent each way: 600 of 1000 columns start at (1000 - 600) / 2 = 200, and
  // 1200 of 2000 lines start at 400.
  view.CropCenter(0.6);
  EXPECT_EQ(view.Width(), 600);
  EXPECT_EQ(view.Height(), 1200);
  EXPECT_EQ(view.GetPtr(), buffer.data() + 400 * 1000 + 200);
  // Factors of 1 or more and negative ones are ignored, so the earlier result of 600 columns must
  // survive each round.
  for (const double r : {1.0, 1.5, -0.1}) {
    view.CropCenter(r);
    EXPECT_EQ(view.Width(), 600) << r;
  }
}

TEST(ImageInfoTest, CutLeftMovesEveryLineByTheColumns) {
  struct Case {
    const char* what;
    int32_t width, sync, height, bps, spp, order, n;
    Bytes in, out;  // out: the first GetSize() bytes
  };
  // Whole-byte cuts shift the complete buffer, so a line's tail takes the start of the next line
  // and the buffer's last bytes keep their old values: {1..8} less one byte is {2..8, 8}. Two
  // 12-bit pixels are three bytes. One-bit lines are shifted one by one with zeros coming in, so
  // 0xFF 0x80 less three bits is 0xFC 0x00.
  const Case cases[] = {
      {"8-bit gray", 4, 4, 2, 8, 1, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 3, 4, 5, 6, 7, 8, 8}},
      {"8-bit colour", 2, 6, 2, 8, 3, 0, 1, Iota(12, 1), {4, 5, 6, 7, 8, 9, 10, 11, 12, 10, 11, 12}},
      {"16-bit", 2, 4, 2, 16, 1, 1, 1, Iota(8, 1), {3, 4, 5, 6, 7, 8, 7, 8}},
      {"12-bit", 4, 6, 1, 12, 1, 1, 2, Iota(6, 1), {4, 5, 6, 4, 5, 6}},
      {"1-bit", 12, 2, 2, 1, 1, 1, 3, {0b1011'0111, 0b1111'0000, 0xFF, 0x80},
       {0b1011'1111, 0b1000'0000, 0xFC, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = Owned(c.width, c.sync, c.height, c.bps, c.spp, c.order, c.in);
    image->CutLeft(c.n);
    EXPECT_EQ(image->Width(), c.width - c.n);
    EXPECT_EQ(image->Sync(), c.sync) << "lines keep their pitch";
    EXPECT_EQ(Data(*image), c.out);
  }

  auto image = Owned(4, 4, 1, 8, 1, 1, {1, 2, 3, 4});
  image->CutLeft(5);
  EXPECT_EQ(image->Width(), 4) << "more columns than the image has";
  EXPECT_EQ(Data(*image), (Bytes{1, 2, 3, 4}));

  BoxCapture boxes;
  auto odd = Owned(4, 6, 1, 12, 1, 1, Iota(6));
  // A single 12-bit column is one and a half bytes, which the byte move cannot express. The call
  // shows its message box with case number 835 and leaves the width at 4.
  odd->CutLeft(1);
  EXPECT_EQ(odd->Width(), 4);
  ASSERT_EQ(boxes.Calls().size(), 1u);
  EXPECT_NE(boxes.Calls()[0].text.find("No Code Here"), std::string::npos);
  EXPECT_NE(boxes.Calls()[0].text.find(" : 835"), std::string::npos);
}

TEST(ImageInfoTest, PackLinesRemovesThePadding) {
  // Width 3, pitch 4: the fourth byte of each line is padding.
  auto image = Owned(3, 4, 3, 8, 1, 1, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0});
  image->PackLines(0);
  EXPECT_EQ(image->Sync(), 3);
  EXPECT_EQ(Data(*image), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // From column 1 of a 2-pixel-wide view of 4-byte lines.
  auto shifted = Owned(4, 4, 2, 8, 1, 1, Iota(8, 1));
  // The width must be set first because PackLines copies that many pixels from the given column:
  // from {1, 2, 3, 4} two pixels at column 1 are {2, 3}.
  shifted->SetWidth(2);
  shifted->PackLines(1);
  EXPECT_EQ(shifted->Sync(), 2);
  EXPECT_EQ(Data(*shifted), (Bytes{2, 3, 6, 7}));

  // Planar colour packs every plane line.
  auto planar = Owned(2, 4, 1, 8, 3, 1, {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0});
  planar->PackLines(0);
  EXPECT_EQ(Data(*planar), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(ImageInfoTest, RealignShrinksInPlaceAndGrowsIntoAZeroedBuffer) {
  auto image = Owned(3, 8, 2, 8, 1, 1, {1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0});
  // Dropping from 8 to 4 bytes a line cuts padding only, since the three pixels still fit.
  image->Realign(4, 0);
  EXPECT_EQ(image->Sync(), 4);
  EXPECT_EQ(Data(*image), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));

  // A view of packed 3-byte lines grows to 4-byte lines in a buffer of its own.
  Bytes packed = {1, 2, 3, 4, 5, 6};
  CImageInfo view(3, 3, 2, 8, 1, 1, packed.data(), 6);
  // Four-byte lines need 8 bytes where the caller's vector has 6, so the data are copied to a new
  // buffer and the view turns into an owner.
  view.Realign(4, 0);
  EXPECT_EQ(view.Sync(), 4);
  EXPECT_TRUE(view.OwnsBuffer());
  EXPECT_FALSE(view.IsVirtualMemory()) << "the caller's buffer came from the heap";
  EXPECT_EQ(Data(view), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_EQ(packed, (Bytes{1, 2, 3, 4, 5, 6})) << "the caller's bytes are untouched";
  // The grown buffer has a spare line too.
  std::memset(view.GetPtr() + view.GetSize(), 0xAA, static_cast<size_t>(view.LinePitch()));

  // Growing from column 1 drops the columns before it.
  auto from = Owned(4, 4, 1, 8, 1, 1, {1, 2, 3, 4});
  from->SetWidth(5);
  // From column 1 the line still holds 2, 3 and 4; the remaining five bytes of the longer line
  // must read as zero.
  from->Realign(8, 1);
  EXPECT_EQ(from->Sync(), 8);
  EXPECT_EQ(Data(*from), (Bytes{2, 3, 4, 0, 0, 0, 0, 0}));
}

TEST(ImageInfoTest, DeleteLinesRemovesTheRangeInsideTheImage) {
  struct Case {
    int32_t first, count;
    Bytes out;
  };
  const Case cases[] = {
      {0, 1, {2, 3, 4, 5}},
      {3, 5, {1, 2, 3}},   // the last two lines
      {1, 2, {1, 4, 5}},
      {-5, 2, {1, 2, 3, 4, 5}},  // before the image: nothing
      {-1, 2, {2, 3, 4, 5}},
      {5, 1, {1, 2, 3, 4, 5}},
      {2, 0, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    auto image = Owned(1, 1, 5, 8, 1, 1, {1, 2, 3, 4, 5});
    image->DeleteLines(c.first, c.count);
    EXPECT_EQ(Data(*image), c.out) << c.first << "," << c.count;
    EXPECT_EQ(image->Height(), static_cast<int32_t>(c.out.size()));
  }
}

TEST(ImageInfoTest, FlipVerticalTakesANewBufferWithASpareLine) {
  // 64 lines of 63 bytes: with the buffer's header the data end exactly at a page end, so the
  // spare line must have been allocated for the write below.
  Bytes data(64 * 63);
  // Every byte holds its own line number, 0 to 62, so after the flip line n must read 62 - n.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i / 64);
  Bytes buffer = data;
  CImageInfo view(64, 64, 63, 8, 1, 1, buffer.data(), static_cast<uint32_t>(buffer.size()));
  view.FlipVertical();
  EXPECT_TRUE(view.OwnsBuffer());
  EXPECT_TRUE(view.IsVirtualMemory());
  for (int line = 0; line < 63; ++line) ASSERT_EQ(view.GetPtr()[line * 64], 62 - line);
  EXPECT_EQ(buffer, data);
  std::memset(view.GetPtr() + view.GetSize(), 0xAA, 64);

  // Refuses every memory request until the end of the test. The flip needs a new buffer even for
  // an image that already owns one, so it must give up and keep the old pointer and order.
  classlibtest::RefuseMemory refuse([](OxaClassLib::MemoryRequest, size_t) { return true; });
  uint8_t* before = view.GetPtr();
  view.FlipVertical();
  EXPECT_EQ(view.GetPtr(), before) << "no memory: nothing changes";
  EXPECT_EQ(view.GetPtr()[0], 62);
}

// Only the pixels inside the width are reversed and padding stays, as the 9s show. Ten one-bit
// pixels 1100000000 become 0000000011, which puts the set bits at the top of the second byte.
// Interleaved pixels move as three-byte units; planar lines are reversed plane by plane.
TEST(ImageInfoTest, MirrorReversesThePixelsOfEveryLine) {
  struct Case {
    const char* what;
    int32_t width, sync, height, bps, spp, order;
    Bytes in, out;
  };
  const Case cases[] = {
      {"1-bit, 10 pixels", 10, 2, 1, 1, 1, 1, {0b1100'0000, 0b0000'0000}, {0b0000'0000, 0b1100'0000}},
      {"1-bit, 12 pixels", 12, 2, 2, 1, 1, 1, {0b1000'0000, 0b0001'0000, 0xF0, 0x00},
       {0b1000'0000, 0b0001'0000, 0x00, 0xF0}},
      {"8-bit gray", 3, 4, 2, 8, 1, 1, {1, 2, 3, 9, 4, 5, 6, 9}, {3, 2, 1, 9, 6, 5, 4, 9}},
      {"8-bit interleaved", 2, 8, 1, 8, 3, 0, {1, 2, 3, 4, 5, 6, 9, 9}, {4, 5, 6, 1, 2, 3, 9, 9}},
      {"8-bit planar", 2, 2, 1, 8, 3, 1, {1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 6, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = Owned(c.width, c.sync, c.height, c.bps, c.spp, c.order, c.in);
    EXPECT_EQ(image->Mirror(), 1);
    EXPECT_EQ(Data(*image), c.out);
  }
  auto deep = Owned(2, 4, 1, 16, 1, 1, {1, 2, 3, 4});
  // For 16-bit samples the return value 0 says nothing was done, and the data must prove it.
  EXPECT_EQ(deep->Mirror(), 0);
  EXPECT_EQ(Data(*deep), (Bytes{1, 2, 3, 4}));
}

TEST(ImageInfoTest, FillColumnDrawsAVerticalRun) {
  struct Case {
    const char* what;
    int32_t width, sync, height, bps, spp, order, x, y, count;
    uint32_t value;
    Bytes in, out;
  };
  const Case cases[] = {
      {"1-bit sets, never clears", 10, 2, 3, 1, 1, 1, 9, 1, 5, 0, {0, 0, 0xFF, 0xFF, 0, 0},
       {0, 0, 0xFF, 0xFF, 0, 0x40}},
      {"8-bit gray", 2, 2, 3, 8, 1, 1, 1, 0, 2, 0x1A7, {0, 0, 0, 0, 0, 0}, {0, 0xA7, 0, 0xA7, 0, 0}},
      {"interleaved colour", 2, 6, 1, 8, 3, 0, 1, 0, 1, 0x112233, Bytes(6, 0), {0, 0, 0, 0x11, 0x22, 0x33}},
      {"planar colour", 2, 2, 1, 8, 3, 1, 0, 0, 1, 0x112233, Bytes(6, 0), {0x11, 0, 0x22, 0, 0x33, 0}},
      {"outside the image", 2, 2, 1, 8, 1, 1, 2, 0, 1, 0xFF, Bytes(2, 0), Bytes(2, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = Owned(c.width, c.sync, c.height, c.bps, c.spp, c.order, c.in);
    image->FillColumn(c.x, c.y, c.count, c.value);
    EXPECT_EQ(Data(*image), c.out);
  }
}

TEST(ImageInfoTest, UnsupportedFormatsShowTheirCaseAndChangeNothing) {
  struct Case {
    int32_t bps, spp, order;
    int caseNumber;
  };
  const Case cases[] = {{1, 3, 1, 615}, {8, 2, 1, 638}, {8, 3, 2, 635}};
  for (const Case& c : cases) {
    // Declared inside the loop so that each format is judged by its own boxes; exactly one is
    // expected per call.
    BoxCapture boxes;
    Bytes buffer(16, 0);
    CImageInfo image(2, 4, 1, c.bps, c.spp, c.order, buffer.data(), 16);
    image.FillColumn(0, 0, 1, 0xFFFFFF);
    EXPECT_EQ(buffer, Bytes(16, 0));
    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u) << c.caseNumber;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(calls[0].text.rfind("No Code Here ", 0), 0u);
    EXPECT_NE(calls[0].text.find("CImgInf"), std::string::npos);
    EXPECT_NE(calls[0].text.find(" : " + std::to_string(c.caseNumber)), std::string::npos);
  }
}

TEST(ImageInfoTest, BadGeometryIsAnErrorCode) {
  EXPECT_THROW(CImageInfo(-1, 4, 2, 8, 1, 1), int32_t);
  // The size would be 100000 * 100000 = 10,000,000,000 bytes, more than 32 bits can hold, and must
  // be rejected instead of wrapping to a small allocation.
  EXPECT_THROW(CImageInfo(100000, 100000, 100000, 8, 1, 1), int32_t);
  // EXPECT_THROW compares just the type of what is thrown, so the value needs a try block of its
  // own.
  try {
    CImageInfo image(10, 10, -3, 8, 1, 1);
    FAIL();
  } catch (int32_t code) {
    EXPECT_EQ(code, ZIZ_ERR_SOFTWARE);
  }
}

TEST(ImageInfoTest, LineEditsStayInsideTheLineAndTheBuffer) {
  // Records that describe more than their pitch or their buffer holds: the edits leave them as they
  // are and never touch the bytes behind the buffer.
  struct Case {
    const char* what;
    int32_t width, sync, height, bps, spp, order;
    uint32_t size;
  };
  // Each record breaks one limit: 100 bytes or 13 bytes of pixels in pitches of 10 and 2, 30 in
  // 12, 16 in 8 per plane, and lastly 4 * 8 = 32 bytes of lines in a buffer of 16.
  const Case cases[] = {
      {"gray line longer than its pitch", 100, 10, 2, 8, 1, 1, 20},
      {"1-bit line longer than its pitch", 100, 2, 4, 1, 1, 1, 8},
      {"interleaved colour line longer than its pitch", 10, 12, 2, 8, 3, 0, 24},
      {"planar colour line longer than its pitch", 16, 8, 1, 8, 3, 1, 24},
      {"more lines than the buffer", 8, 8, 4, 8, 1, 1, 16},
  };
  // The trace prints the position in this list, so "edit 4" in a failure means kPackLines.
  enum Edit { kMirror, kCutLeft, kFillColumn, kDeleteLines, kPackLines, kRealign, kCrop };
  constexpr uint8_t kGuard = 0xA5;
  for (const Case& c : cases) {
    for (const Edit edit : {kMirror, kCutLeft, kFillColumn, kDeleteLines, kPackLines, kRealign, kCrop}) {
      SCOPED_TRACE(std::string(c.what) + ", edit " + std::to_string(edit));
      Bytes memory = Iota(c.size, 1);
      // The record's bytes run from 1 to at most 24, so the 512 guard bytes of 0xA5 cannot be
      // mistaken for moved pixels.
      memory.resize(c.size + 512, kGuard);
      const Bytes before = memory;
      // An owned image with the same record, so that the edits that only work on owned buffers run.
      auto owned = std::make_unique<CImageInfo>(1, 4, 1, 8, 1, 1);
      uint8_t* own = owned->GetPtr();
      CImageInfo view(c.width, c.sync, c.height, c.bps, c.spp, c.order, memory.data(), c.size);
      switch (edit) {
        case kMirror:
          EXPECT_EQ(view.Mirror(), 0);
          break;
        case kCutLeft:
          // Three columns force the bitwise shift on one-bit lines; one column is enough for the
          // byte move.
          view.CutLeft(c.bps == 1 ? 3 : 1);
          break;
        case kFillColumn:
          // Aims at the last column the record claims, which for an overlong line lies beyond its
          // pitch.
          view.FillColumn(c.width - 1, 0, c.height, 0xFFFFFF);
          break;
        case kDeleteLines:
          view.DeleteLines(0, 1);
          break;
        case kPackLines:
          view.PackLines(0);
          break;
        case kRealign:
          view.Realign(4, 0);
          break;
        case kCrop: {
          // Crop moves the lines only in a buffer the image owns: give it this one's record.
          const uint32_t ownSize = owned->GetSize();
          owned->SetImage(c.width, c.sync, c.height, c.bps, c.spp, c.order, own, 0);
          // The owned buffer has just 4 bytes, so the borrowed record's size is capped by the real
          // one before Crop may look at it.
          owned->SetSize(std::min(ownSize, c.size));
          EXPECT_FALSE(owned->Crop(1, 1, c.width - 1, c.height - 1));
          // Gives the image its true geometry back before it is destroyed with its buffer.
          owned->SetImage(1, 4, 1, 8, 1, 1, own, ownSize);
          break;
        }
      }
      EXPECT_TRUE(std::equal(memory.begin() + c.size, memory.end(), before.begin() + c.size)) << "behind the buffer";
      // Whole lines and deeper samples move inside dwBufferSize; a line that does not fit is left alone.
      if (edit == kDeleteLines || (edit == kCutLeft && c.bps != 1)) continue;
      EXPECT_EQ(memory, before);
    }
  }

  // Lines that do not fit cannot be compared.
  Bytes a = Iota(40), b = Iota(40);
  CImageInfo first(100, 10, 2, 8, 1, 1, a.data(), 20);
  CImageInfo second(100, 10, 2, 8, 1, 1, b.data(), 20);
  // The bytes are equal, yet 100 pixels do not fit a 10-byte line, so the answer is false and not
  // a match on the part that could be read.
  EXPECT_FALSE(first.IsSameImage(second));
}
