// What the library does with records and descriptors it cannot trust: refuse them with a code,
// read nothing past their stated extent, and never follow a handle it did not give out.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/makerlibs/RorUzFixture.h"

namespace {

using namespace roruztest;

// A gray image of exactly its stated bytes, so that a read past them shows under the sanitizers.
struct Image {
  // Builds a descriptor the library accepts, so that a refusal after one change comes from that
  // change. The descriptor points into the buffer this struct owns and is good only while the
  // struct lives.
  explicit Image(uint32_t width, uint32_t height) : bytes(new uint8_t[size_t{width} * height]) {
    std::fill_n(bytes.get(), size_t{width} * height, uint8_t{200});
    info.StructSize = sizeof info;
    info.Image = bytes.get();
    info.Width = info.Sync = width;
    info.Height = height;
    info.Size = width * height;
    info.Bps = 8;
    info.Spp = 1;
    info.XRes = info.YRes = 100;
  }
  std::unique_ptr<uint8_t[]> bytes;
  RorUzImageInfo info{};
};

// One way to make a good descriptor bad: spoil changes the descriptor in place and leaves the
// buffer alone, and name shows in the trace when the case fails.
struct DescriptorCase {
  const char* name;
  std::function<void(RorUzImageInfo&)> spoil;
};

// The cases assume the 64 by 8 image of 512 bytes they are applied to. One line more needs 576
// bytes, one pixel more needs 65 in a Sync of 64, and three interleaved samples need 192. Three
// planes fit the Sync but need 1536 bytes in all. In the wrapping case 0x80000000 * 2 is 0 in 32
// bits, which would seem to fit in 512, so the product has to be taken wider.
const DescriptorCase kBadDescriptors[] = {
    {"SizeWordOfTheThirtyTwoBitLayout", [](RorUzImageInfo& i) { i.StructSize = 52; }},
    {"SizeShortOfTheLines", [](RorUzImageInfo& i) { i.Height += 1; }},
    {"SyncShortOfTheWidth", [](RorUzImageInfo& i) { i.Width += 1; }},
    {"NoImage", [](RorUzImageInfo& i) { i.Image = nullptr; }},
    {"OneBitSamples", [](RorUzImageInfo& i) { i.Bps = 1; }},
    {"TwelveBitSamples", [](RorUzImageInfo& i) { i.Bps = 12; }},
    {"FourSamples", [](RorUzImageInfo& i) { i.Spp = 4; }},
    {"ColourPlanesInGrayBytes", [](RorUzImageInfo& i) { i.Spp = 3, i.Order = kRorUzLineOrder; }},
    {"UnknownOrder", [](RorUzImageInfo& i) { i.Order = 7; }},
    {"HugeWidthWithWrappingSize", [](RorUzImageInfo& i) { i.Width = i.Sync = 0x80000000u, i.Height = 2, i.Size = 512; }},
    {"ColourInGrayBytes", [](RorUzImageInfo& i) { i.Spp = 3; }},
};

class RecordBounds : public RorUzLibrary {
 protected:
  // Opens a slant session for pages of the given width and returns the record that holds its
  // handle. A start needs the geometry and no image, hence the null pointer and the zero size. The
  // caller has to end the session with Release.
  RorUzSlantRecord Started(uint32_t width) {
    RorUzSlantRecord r = NewSlantRecord();
    Image block(width, 1);
    block.info.Image = nullptr;
    block.info.Size = 0;
    EXPECT_EQ(detectSlant(&block.info, &r), kRorUzOk);
    return r;
  }
  // Needs a record whose session is still open; a second release of the same handle is refused.
  void Release(RorUzSlantRecord& r) {
    r.Phase = kSlantRelease;
    EXPECT_EQ(detectSlant(nullptr, &r), kRorUzOk);
  }
};

TEST_F(RecordBounds, EveryExportRefusesBadDescriptors) {
  for (const DescriptorCase& c : kBadDescriptors) {
    SCOPED_TRACE(c.name);
    Image image(64, 8);
    c.spoil(image.info);

    RorUzDetectWidthRecord width{};
    width.Size = sizeof width;
    // This export returns the width itself, so 0 stands for failure and the reason comes from
    // lastError. The other two return their code directly.
    EXPECT_EQ(detectWidth(&image.info, &width), 0);
    EXPECT_EQ(lastError(), kRorUzBadImage);

    // The session is started from a good block, so the refusal below can only come from the piece.
    RorUzSlantRecord slant = Started(64);
    slant.Phase = kSlantFirst;
    EXPECT_EQ(detectSlant(&image.info, &slant), kRorUzBadImage);
    // With a good front side the refusal has to come from the back one. It also shows that the
    // refused call before it left the session open in the same phase.
    Image front(64, 8);
    slant.Back = &image.info;  // the back side's descriptor is checked as well
    EXPECT_EQ(detectSlant(&front.info, &slant), kRorUzBadImage);
    slant.Back = nullptr;
    Release(slant);

    RorUzColorRecord colour{};
    colour.Size = sizeof colour;
    colour.XRes = colour.YRes = 100;
    // The colour start takes no descriptor, so the spoiled one is first seen with the piece.
    ASSERT_EQ(isColor(nullptr, &colour), kRorUzOk);
    colour.Phase = kColorPiece;
    EXPECT_EQ(isColor(&image.info, &colour), kRorUzBadImage);
    colour.Phase = kColorRelease;
    EXPECT_EQ(isColor(nullptr, &colour), kRorUzOk);
  }
}

TEST_F(RecordBounds, RecordsOfAnotherSizeAreRefused) {
  Image image(64, 8);
  RorUzDetectWidthRecord width{};
  EXPECT_EQ(detectWidth(&image.info, nullptr), 0);
  EXPECT_EQ(lastError(), kRorUzBadRecord);
  width.Size = 44;
  EXPECT_EQ(detectWidth(&image.info, &width), 0);
  EXPECT_EQ(lastError(), kRorUzBadRecord);

  RorUzSlantRecord slant = NewSlantRecord();
  slant.Size = 208;  // the 32-bit layout: its handle and back-side words are narrower
  EXPECT_EQ(detectSlant(&image.info, &slant), kRorUzBadRecord);
  // A refused start hands out no handle, which is why nothing is released here.
  EXPECT_EQ(slant.Handle, 0u);
  EXPECT_EQ(detectSlant(&image.info, nullptr), kRorUzBadRecord);

  RorUzColorRecord colour{};
  colour.Size = 344;
  EXPECT_EQ(isColor(nullptr, &colour), kRorUzBadRecord);
  EXPECT_EQ(colour.Handle, 0u);
  EXPECT_EQ(lastError(), kRorUzBadRecord);
}

TEST_F(RecordBounds, HandlesNotGivenOutAreRefused) {
  Image image(64, 8);
  RorUzSlantRecord slant = Started(64);
  // Kept before the release, so that the stale value can be offered again whatever the release
  // leaves in the record.
  const uintptr_t given = slant.Handle;
  Release(slant);
  // A handle already released, none at all, a made-up number, and the address of readable memory.
  // The last would not crash a library that simply followed it, so the code it returns is what
  // tells.
  for (uintptr_t handle : {given, uintptr_t{0}, uintptr_t{0x1234}, reinterpret_cast<uintptr_t>(&slant)}) {
    slant.Handle = handle;
    for (uint32_t phase : {kSlantFirst, kSlantMiddle, kSlantLast, kSlantCompute}) {
      slant.Phase = phase;
      EXPECT_EQ(detectSlant(&image.info, &slant), kRorUzBadHandle) << handle << " phase " << phase;
    }
    // Zero is left out because a start with a zero handle is the normal way to open a session, as
    // Started does.
    if (handle != 0) {
      slant.Phase = kSlantRelease;
      EXPECT_EQ(detectSlant(nullptr, &slant), kRorUzBadHandle);
      slant.Phase = kSlantStart;  // a start over a handle that is not ours does not free anything
      EXPECT_EQ(detectSlant(&image.info, &slant), kRorUzBadHandle);
    }
  }

  RorUzColorRecord colour{};
  colour.Size = sizeof colour;
  colour.Handle = 0x4321;
  colour.Phase = kColorPiece;
  EXPECT_EQ(isColor(&image.info, &colour), kRorUzBadHandle);
  colour.Phase = kColorRelease;
  EXPECT_EQ(isColor(nullptr, &colour), kRorUzBadHandle);
}

TEST_F(RecordBounds, UnknownPhasesAndChangingPiecesAreRefused) {
  Image image(64, 8), wider(65, 8);
  RorUzSlantRecord slant = Started(64);
  // The session stays open through these calls: the first piece after the loop is still accepted.
  for (uint32_t phase : {5u, 7u, 0xFFFFFFFFu}) {
    slant.Phase = phase;
    EXPECT_EQ(detectSlant(&image.info, &slant), kRorUzBadPhase);
  }
  slant.Phase = kSlantFirst;
  ASSERT_EQ(detectSlant(&image.info, &slant), kRorUzOk);
  slant.Phase = kSlantMiddle;
  // The piece is sound in itself; it is refused because its 65 pixels differ from the 64 the
  // session was started with.
  EXPECT_EQ(detectSlant(&wider.info, &slant), kRorUzBadImage);
  Release(slant);

  RorUzColorRecord colour{};
  colour.Size = sizeof colour;
  // The record has no session, yet the answer is kRorUzBadPhase and not kRorUzBadHandle: the phase
  // is judged before the handle.
  for (uint32_t phase : {2u, 6u}) {
    colour.Phase = phase;
    EXPECT_EQ(isColor(&image.info, &colour), kRorUzBadPhase);
  }
}

// Levels and modes outside their ranges fall back on the defaults instead of indexing past a table.
TEST_F(RecordBounds, ColourLevelsOutOfRangeTakeTheDefault) {
  // An even gray page holds no colour, so Result has to be 0 with the default levels as well.
  Image image(64, 8);
  RorUzColorRecord colour{};
  colour.Size = sizeof colour;
  colour.XRes = colour.YRes = 100;
  colour.ThresholdMode = 0xFFFF;
  colour.Level1 = 0xFFFFFFFF;
  colour.Level2 = 1000;
  ASSERT_EQ(isColor(nullptr, &colour), kRorUzOk);
  // The whole page goes through in a single call in place of pieces; the session still needs its
  // release afterwards.
  colour.Phase = kColorWholePage;
  EXPECT_EQ(isColor(&image.info, &colour), kRorUzOk);
  EXPECT_EQ(colour.Result, 0);
  colour.Phase = kColorRelease;
  EXPECT_EQ(isColor(nullptr, &colour), kRorUzOk);
}

}  // namespace
