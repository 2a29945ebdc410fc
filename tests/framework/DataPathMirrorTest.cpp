// Mirroring stage: lines mirrored, cut or widened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"
#include "tests/framework/DataPathTestSupport.h"

namespace {

using dptest::Bytes;
using dptest::Chain;
using dptest::Drain;
using dptest::GetBits;
using dptest::Script;
using dptest::SetBits;
using ::testing::ElementsAre;

// Bits per sample times samples per pixel gives the pixel size: {8, 3} is 24 bits and {16, 3} is
// 48.
struct Format {
  intptr_t bits, samples;
  uint32_t BitsPerPixel() const { return static_cast<uint32_t>(bits * samples); }
};

// Opens a window in the script and writes its format. Tag 262 is added for three samples only. The
// script itself is returned, so a test can chain its own tags and data behind the format.
Script& Page(Script& s, Format f, intptr_t width) {
  s.WindowStart().Format(width, f.bits, f.samples);
  if (f.samples == 3) s.Tag(262, 2);
  return s;
}

// Pixel by pixel: output pixel i is input pixel i (or width - 1 - i mirrored), zero past the
// input; bits behind the last pixel are zero.
Bytes MapLines(const Bytes& in, uint32_t bpp, size_t width, size_t outWidth, bool mirror, size_t lines) {
  // Each line starts on a byte boundary, so both lengths round up: 61 bilevel pixels take 8 bytes,
  // and an output width of 19 takes 3.
  const size_t inBytes = (width * bpp + 7) / 8, outBytes = (outWidth * bpp + 7) / 8;
  Bytes out(lines * outBytes, 0);
  for (size_t l = 0; l < lines; ++l) {
    // Only pixels that exist on both sides are copied. Mirroring 61 pixels to 19 keeps input
    // pixels 60 down to 42, the end of the line. Widening to 90 leaves pixels 61 to 89 at the zero
    // the buffer started with.
    for (size_t i = 0; i < std::min(width, outWidth); ++i) {
      const size_t from = mirror ? width - 1 - i : i;
      // Pixels wider than 32 bits go as several fields.
      for (uint32_t done = 0; done < bpp;) {
        // A 48-bit pixel is moved as 32 and then 16 bits. The parts keep their order, so mirroring
        // swaps pixels but never the samples within one.
        const uint32_t n = std::min<uint32_t>(32, bpp - done);
        SetBits(out, l * outBytes * 8 + i * bpp + done, n, GetBits(in, l * inBytes * 8 + from * bpp + done, n));
        done += n;
      }
    }
  }
  return out;
}

// One line with its expected result written out by hand, so these cases don't depend on MapLines
// being right.
struct ExampleCase {
  const char* name;
  Format format;
  intptr_t width;
  Bytes in, out;
};

class DataPathMirrorExample : public ::testing::TestWithParam<ExampleCase> {};

// Sends the line as a single piece. Besides the bytes, the events are checked, because the request
// to mirror must not travel on to the next reader once it has been carried out.
TEST_P(DataPathMirrorExample, MirrorsTheLine) {
  const ExampleCase& c = GetParam();
  Chain chain;
  Script s;
  Page(s, c.format, c.width).Tag(sdktag::kMirror, 1).Data(c.in).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.data, ElementsAre(c.out));
  EXPECT_THAT(taken.events, ::testing::Not(::testing::Contains("tag 30783=1")));
}

// In Bilevel16Asymmetric, C0 01 is 11000000 00000001, which read backwards is 10000000 00000011,
// or 80 03. In NibblesOdd the pixels 1, 2, 3 become 3, 2, 1 and the unused last nibble F turns
// into 0. In Colour the two pixels change places while their three bytes stay in order.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataPathMirrorExample,
    ::testing::Values(ExampleCase{"Bilevel16", {1, 1}, 16, {0x80, 0x01}, {0x80, 0x01}},
                      ExampleCase{"Bilevel16Asymmetric", {1, 1}, 16, {0xC0, 0x01}, {0x80, 0x03}},
                      // The padding bits of the last byte neither move to the front nor show up.
                      ExampleCase{"Bilevel10", {1, 1}, 10, {0xC0, 0x7F}, {0x80, 0xC0}},
                      ExampleCase{"Nibbles", {4, 1}, 4, {0x12, 0x34}, {0x43, 0x21}},
                      ExampleCase{"NibblesOdd", {4, 1}, 3, {0x12, 0x3F}, {0x32, 0x10}},
                      ExampleCase{"Gray", {8, 1}, 3, {1, 2, 3}, {3, 2, 1}},
                      ExampleCase{"Colour", {8, 3}, 2, {0x11, 0x12, 0x13, 0x21, 0x22, 0x23}, {0x21, 0x22, 0x23, 0x11, 0x12, 0x13}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MapCase {
  const char* name;
  Format format;
  // A zero is still sent as the output width tag, so those cases also check that the stage takes
  // it as no change.
  intptr_t width, outWidth;  // outWidth 0: unchanged
  bool mirror;
};

class DataPathMirrorMap : public ::testing::TestWithParam<MapCase> {};

// Compares the chain with the slow MapLines reference. The wanted bytes are computed once, outside
// the loops, so every kernel level and every piece size is held to the same result.
TEST_P(DataPathMirrorMap, MatchesPixelByPixelWhateverTheItemCuts) {
  const MapCase& c = GetParam();
  const uint32_t bpp = c.format.BitsPerPixel();
  const size_t lines = 7, inBytes = (c.width * bpp + 7) / 8;
  const size_t outWidth = c.outWidth ? c.outWidth : c.width;
  // The padding bits are random too. With 61 bilevel pixels, 3 bits at the end of each line are
  // noise, and a kernel that lets them through fails the comparison.
  const Bytes in = dptest::RandomBytes(lines * inBytes, static_cast<uint32_t>(c.width + bpp));
  const Bytes want = MapLines(in, bpp, c.width, outWidth, c.mirror, lines);
  dptest::ForEachKernelLevel([&] {
    // Pieces one byte shorter or longer than a line move the cut by one byte from line to line, so
    // it falls at changing places. The conditional keeps a one-byte line from asking for empty
    // pieces. 4096 is more than the seven lines of any case here, so it sends them in one piece.
    for (size_t piece : {size_t{1}, inBytes - 1 ? inBytes - 1 : 1, inBytes + 1, size_t{4096}}) {
      Chain chain;
      Script s;
      Page(s, c.format, c.width).Tag(sdktag::kMirror, c.mirror).Tag(sdktag::kOutputWidth, c.outWidth);
      s.Chunks(in, piece).WindowDone().ScanDone().PutInto(chain);
      const dptest::Taken taken = Drain(chain);
      // Drain joins the items of a window into one entry of data. The assertion stops the test
      // here if there is none, since the next line reads entry 0.
      ASSERT_EQ(taken.data.size(), 1u);
      EXPECT_EQ(taken.data[0], want) << "pieces of " << piece;
      // A new width has to be announced exactly once, and only when it differs from the input. For
      // an unchanged width the search is for "tag 256=0", which must not appear.
      const bool widthTag = c.outWidth && c.outWidth != c.width;
      EXPECT_EQ(std::count(taken.events.begin(), taken.events.end(), "tag 256=" + std::to_string(c.outWidth)),
                widthTag ? 1 : 0);
    }
  });
}

// A width of 61 leaves padding bits and 512 fills its 64 bytes exactly. The unmirrored cases cover
// cutting and widening alone: there 19 out of 61 means the first 19 pixels, not the last.
INSTANTIATE_TEST_SUITE_P(Cases, DataPathMirrorMap,
                         ::testing::Values(MapCase{"Bilevel", {1, 1}, 61, 0, true},
                                           MapCase{"BilevelWide", {1, 1}, 333, 0, true},
                                           MapCase{"BilevelWholeBytes", {1, 1}, 512, 0, true},
                                           MapCase{"BilevelNarrower", {1, 1}, 61, 19, true},
                                           MapCase{"BilevelWider", {1, 1}, 61, 90, true},
                                           MapCase{"BilevelNarrowerUnmirrored", {1, 1}, 61, 19, false},
                                           MapCase{"BilevelWiderUnmirrored", {1, 1}, 61, 90, false},
                                           MapCase{"TwoBit", {2, 1}, 23, 0, true},
                                           MapCase{"Nibbles", {4, 1}, 33, 0, true},
                                           MapCase{"NibblesNarrower", {4, 1}, 33, 10, true},
                                           MapCase{"Gray", {8, 1}, 100, 0, true},
                                           MapCase{"GrayWider", {8, 1}, 100, 130, true},
                                           MapCase{"Gray16", {16, 1}, 21, 0, true},
                                           MapCase{"Colour", {8, 3}, 50, 0, true},
                                           MapCase{"ColourNarrower", {8, 3}, 50, 7, true},
                                           MapCase{"ColourNarrowerUnmirrored", {8, 3}, 50, 7, false},
                                           MapCase{"Colour48", {16, 3}, 9, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An output line longer than an item: every item holds one whole line.
TEST(DataPathMirror, AWiderLineThanAnItemGetsAnItemOfItsOwn) {
  // Each 100-byte input line grows to 70000 bytes, more than the 65536 that otherwise bounds an
  // item. The line must still not be split, so an item may exceed that bound when a single line
  // needs it.
  const size_t width = 100, outWidth = 70000, lines = 3;
  const Bytes in = dptest::RandomBytes(width * lines, 2);
  Chain chain;
  Script s;
  Page(s, {8, 1}, width).Tag(sdktag::kMirror, 1).Tag(sdktag::kOutputWidth, outWidth).Data(in).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_EQ(taken.data[0], MapLines(in, 8, width, outWidth, true, lines));
  EXPECT_THAT(taken.itemSizes, ElementsAre(70000, 70000, 70000));
}

TEST(DataPathMirror, OutputItemsHoldWholeLines) {
  const size_t width = 1000, lines = 200;
  const Bytes in = dptest::RandomBytes(width * lines, 3);
  Chain chain;
  Script s;
  // An item takes 65536 / 700 = 93 whole lines, or 65100 bytes, so the 200 lines come out as 93,
  // 93 and 14. The input pieces of 8192 bytes cut the 1000-byte lines at other places, which must
  // not show in the output.
  Page(s, {8, 1}, width).Tag(sdktag::kMirror, 1).Tag(sdktag::kOutputWidth, 700).Chunks(in, 8192).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_EQ(taken.data[0], MapLines(in, 8, width, 700, true, lines));
  for (size_t i = 0; i < taken.itemSizes.size(); ++i) {
    EXPECT_EQ(taken.itemSizes[i] % 700, 0u);
    // Only the last item may be short. Writing i + 1 rather than size() - 1 avoids an unsigned
    // wrap when there are no items.
    if (i + 1 < taken.itemSizes.size()) {
      EXPECT_EQ(taken.itemSizes[i], 65536 / 700 * 700);
    }
  }
}

// Five windows run through one chain to show what survives a window. The width of 2 is gone in the
// second. The mirror flag set in the third still reverses the fourth, which doesn't set it, and
// ends only with the explicit 0 in the fifth.
TEST(DataPathMirror, TheOutputWidthLastsOneWindowTheMirrorFlagLonger) {
  Chain chain;
  Script s;
  Page(s, {8, 1}, 4).Tag(sdktag::kOutputWidth, 2).Data({1, 2, 3, 4}).WindowDone();
  Page(s, {8, 1}, 4).Data({1, 2, 3, 4}).WindowDone();
  Page(s, {8, 1}, 4).Tag(sdktag::kMirror, 1).Data({1, 2, 3, 4}).WindowDone();
  Page(s, {8, 1}, 4).Data({5, 6, 7, 8}).WindowDone();
  Page(s, {8, 1}, 4).Tag(sdktag::kMirror, 0).Data({5, 6, 7, 8}).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.data, ElementsAre(Bytes{1, 2}, Bytes{1, 2, 3, 4}, Bytes{4, 3, 2, 1}, Bytes{8, 7, 6, 5},
                                      Bytes{5, 6, 7, 8}));
  EXPECT_EQ(std::count(taken.events.begin(), taken.events.end(), "tag 256=2"), 1);
}

TEST(DataPathMirror, CompressedDataAndUnknownPixelSizesPassUnchanged) {
  const Bytes in = dptest::RandomBytes(90, 4);
  Chain chain;
  Script s;
  // The 90 bytes are no multiple of the 60-byte line this format would suggest, so treating
  // compressed data as lines would lose or move bytes. The mirror flag set here is still on in the
  // next window, which therefore tests the 12-bit pixel size.
  s.WindowStart().Format(60, 8, 1, 6).Tag(sdktag::kMirror, 1).Data(in).WindowDone();
  // 12 bits a pixel: no mirroring defined.
  s.WindowStart().Format(60, 4, 3).Tag(262, 2).Data(in).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.data, ElementsAre(in, in));
}

TEST(DataPathMirror, AnUnfinishedLineIsDroppedAtTheWindowDone) {
  Chain chain;
  Script s;
  // The items are 1 2, 3 4 and 5, so the first line is put together from two of them. Bytes 4 and
  // 5 never fill a line. If they were kept, the next window would start with 4, 5, 6 and give 6,
  // 5, 4.
  Page(s, {8, 1}, 3).Tag(sdktag::kMirror, 1).Pieces({1, 2, 3, 4, 5}, {2, 4}).WindowDone();
  Page(s, {8, 1}, 3).Data({6, 7, 8}).WindowDone().ScanDone();
  s.PutInto(chain);
  EXPECT_THAT(Drain(chain).data, ElementsAre(Bytes{3, 2, 1}, Bytes{8, 7, 6}));
}

// Calls the kernel directly, without a chain, at widths on both sides of byte and word borders
// such as 7, 8, 9 and 15, 16, 17.
TEST(DataPathMirrorKernel, ReversesPixelsOfEverySizeInPlaceOfTheReference) {
  for (uint32_t bpp : {1u, 2u, 4u, 8u, 16u, 24u, 32u}) {
    for (size_t width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 64, 65}) {
      const size_t inBytes = (width * bpp + 7) / 8;
      const Bytes in = dptest::RandomBytes(inBytes, static_cast<uint32_t>(width * 100 + bpp));
      datapath::LineMap map;
      map.Set(bpp, width, width, true);
      // Set has to come first, as it provides outBytes. The buffer starts as 0x5A rather than
      // zero, so a byte or padding bit that Run fails to write shows up as a difference.
      Bytes out(map.outBytes, 0x5A);
      map.Run(in.data(), out.data());
      EXPECT_EQ(out, MapLines(in, bpp, width, width, true, 1)) << bpp << " bits, width " << width;
    }
  }
}

}  // namespace
