// Packing stage: line-planar colour to chunky, and strip line padding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/datapath/SDKDataPathTags.h"
#include "tests/framework/DataPathTestSupport.h"

namespace {

using dptest::Bytes;
using dptest::Chain;
using dptest::Drain;
using dptest::GetBits;
using dptest::SetBits;
using dptest::Script;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Rounds up to a multiple: 125 with alignment 4 gives 128. Alignments of 0 and 1 return n as it
// is, which also keeps the division away from zero.
size_t Align(size_t n, size_t alignment) { return alignment > 1 ? (n + alignment - 1) / alignment * alignment : n; }

// Line-planar input lines to chunky output lines, sample by sample.
Bytes PlanarToChunky(const Bytes& in, size_t width, uint32_t bits, size_t alignment, size_t lines) {
  // Padding applies to each plane of a line, not to the three together. The chunky line has none
  // beyond its last byte: 13 pixels of 4 bits take 8 bytes per plane at alignment 2, but 156 bits
  // or 20 bytes in the output.
  const size_t planeBytes = Align((width * bits + 7) / 8, alignment);
  const size_t outBytes = (3 * width * bits + 7) / 8;
  Bytes out(lines * outBytes, 0);
  for (size_t line = 0; line < lines; ++line) {
    Bytes chunky(outBytes, 0);
    for (size_t p = 0; p < 3; ++p) {
      // An input line is three plane lines in a row, so plane p of a line lies 3 * line + p plane
      // lines from the start, counted in bits for GetBits.
      const size_t planeStart = (3 * line + p) * planeBytes * 8;
      // Sample i of plane p lands in slot 3 * i + p. For three pixels, the second sample of the
      // last plane goes from position 7 to slot 5.
      for (size_t i = 0; i < width; ++i) SetBits(chunky, (3 * i + p) * bits, bits, GetBits(in, planeStart + i * bits, bits));
    }
    std::copy(chunky.begin(), chunky.end(), out.begin() + static_cast<ptrdiff_t>(line * outBytes));
  }
  return out;
}

// Opens a window of line-planar colour. The order of the tags matters to the test that lists all
// events in sequence.
Script& PlanarPage(Script& s, intptr_t width, intptr_t bits, intptr_t alignment) {
  return s.WindowStart()
      .Tag(277, 3)
      .Tag(258, bits)
      .Tag(259, 1)
      .Tag(262, 2)
      .Tag(284, sdktag::kPlanarLinePlanar)
      .Tag(sdktag::kLineAlignment, alignment)
      .Tag(256, width);
}

TEST(DataPathPack, LinePlanarBecomesChunkyWithTheNewPlanarTag) {
  Chain chain;
  Script s;
  // The three planes follow each other as 0x1_, 0x2_ and 0x3_, so the high digit of an output byte
  // names its plane and the low digit its pixel.
  PlanarPage(s, 3, 8, 1).Data({0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33}).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  // The incoming tags pass as they arrive, apart from the line alignment, which is missing. Just
  // before the data the stage adds 262=2 and 284=1, so the last value a reader sees for tag 284
  // describes the chunky data and not the planar input.
  EXPECT_THAT(taken.events, ElementsAre("window start", "tag 277=3", "tag 258=8", "tag 259=1", "tag 262=2",
                                        "tag 284=5000", "tag 256=3", "tag 262=2", "tag 284=1", "data", "window done",
                                        "scan done"));
  EXPECT_THAT(taken.data[0], ElementsAre(0x11, 0x21, 0x31, 0x12, 0x22, 0x32, 0x13, 0x23, 0x33));
}

struct PlanarCase {
  const char* name;
  intptr_t width, bits, alignment;
  size_t lines;
};

class DataPathPackPlanar : public ::testing::TestWithParam<PlanarCase> {};

// Runs every case at each kernel level with different item cuts. The result must equal the
// reference built once from the same input.
TEST_P(DataPathPackPlanar, MatchesSampleBySampleWhateverTheItemCuts) {
  const PlanarCase& c = GetParam();
  const size_t planeBytes = Align((c.width * c.bits + 7) / 8, static_cast<size_t>(c.alignment));
  const Bytes in = dptest::RandomBytes(3 * planeBytes * c.lines, static_cast<uint32_t>(c.width * 31 + c.bits));
  const Bytes want = PlanarToChunky(in, c.width, static_cast<uint32_t>(c.bits), c.alignment, c.lines);
  const size_t outLine = (3 * c.width * c.bits + 7) / 8;

  dptest::ForEachKernelLevel([&] {
    // Pieces near the plane length make the cuts wander through planes and padding. 8192 is larger
    // than the whole input of any case here, so it arrives in one piece.
    for (size_t piece : {size_t{1}, size_t{5}, planeBytes - 1, planeBytes + 3, size_t{8192}}) {
      // A plane line of one byte would make planeBytes - 1 zero, and pieces of no bytes can't
      // carry the input.
      if (piece == 0) continue;
      Chain chain;
      Script s;
      PlanarPage(s, c.width, c.bits, c.alignment).Chunks(in, piece).WindowDone().ScanDone();
      s.PutInto(chain);
      const dptest::Taken taken = Drain(chain);
      ASSERT_EQ(taken.data.size(), 1u) << "pieces of " << piece;
      EXPECT_EQ(taken.data[0], want) << "pieces of " << piece;
      // Whole lines in every output item.
      for (uint32_t size : taken.itemSizes) EXPECT_EQ(size % outLine, 0u) << "pieces of " << piece;
    }
  });
}

// Some cases have real padding and some don't. Bits2Aligned8 needs 3 bytes for its 18 bits and
// pads them to 8, while Bits1 already fills 8 bytes at alignment 4. The wide cases give longer
// lines at 1, 4 and 8 bits.
INSTANTIATE_TEST_SUITE_P(Cases, DataPathPackPlanar,
                         ::testing::Values(PlanarCase{"Bits8", 37, 8, 1, 5}, PlanarCase{"Bits8Aligned4", 37, 8, 4, 5},
                                           PlanarCase{"Bits1", 61, 1, 4, 6}, PlanarCase{"Bits4", 13, 4, 2, 7},
                                           PlanarCase{"Bits2Aligned8", 9, 2, 8, 4},
                                           PlanarCase{"Bits16", 11, 16, 1, 3},
                                           PlanarCase{"Bits8Wide", 100, 8, 4, 3}, PlanarCase{"Bits4Wide", 131, 4, 4, 3},
                                           PlanarCase{"Bits1Wide", 301, 1, 4, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataPathPack, OutputItemsHoldWholeLinesUpTo64K) {
  // A4 width at 300 dpi: 7440 bytes per chunky line, 8 lines to an item.
  const size_t width = 2480, lines = 20;
  const Bytes in = dptest::RandomBytes(3 * width * lines, 3);
  Chain chain;
  Script s;
  PlanarPage(s, width, 8, 1).Chunks(in, 65536).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_EQ(taken.data[0], PlanarToChunky(in, width, 8, 1, lines));
  // A ninth line would make 66960 bytes and pass the 65536 limit, so 20 lines split into 8, 8 and
  // 4.
  EXPECT_THAT(taken.itemSizes, ElementsAre(8 * 7440, 8 * 7440, 4 * 7440));
}

TEST(DataPathPack, ALineLongerThanAnItemGetsAnItemOfItsOwn) {
  const size_t width = 30000, lines = 3;  // 90000 bytes per chunky line
  const Bytes in = dptest::RandomBytes(3 * width * lines, 4);
  Chain chain;
  Script s;
  // Each line is larger than a piece, so the stage has to gather it from more than one input item
  // before it can deliver it.
  PlanarPage(s, width, 8, 1).Chunks(in, 65536).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_EQ(taken.data[0], PlanarToChunky(in, width, 8, 1, lines));
  EXPECT_THAT(taken.itemSizes, ElementsAre(90000, 90000, 90000));
}

TEST(DataPathPack, AnUnfinishedLineIsDroppedAtTheWindowDone) {
  Chain chain;
  Script s;
  // Two pixels in three planes need 6 bytes, so 7 to 10 can't complete a second line. They must
  // not leak into the next window, whose own first line has to start at 11.
  PlanarPage(s, 2, 8, 1).Data({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).WindowDone();  // one line and one byte
  PlanarPage(s, 2, 8, 1).Data({11, 12, 13, 14, 15, 16}).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.data, ElementsAre(Bytes{1, 3, 5, 2, 4, 6}, Bytes{11, 13, 15, 12, 14, 16}));
}

TEST(DataPathPack, ABatchSeparatorDeliversTheLinesBeforeIt) {
  Chain chain;
  Script s;
  // The separator ends the page without a window done, yet the line collected so far has to come
  // out first. With one pixel, planar and chunky order are the same, so this test is about
  // delivery alone.
  PlanarPage(s, 1, 8, 1).Data({1, 2, 3}).Error(ZIZ_ERR_BATCHSEP).NextPage();
  PlanarPage(s, 1, 8, 1).Data({4, 5, 6}).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.data, ElementsAre(Bytes{1, 2, 3}, Bytes{4, 5, 6}));
  // Delivering the lines must neither swallow the separator nor report it twice.
  EXPECT_EQ(std::count(taken.events.begin(), taken.events.end(), "error -4464"), 1);
}

TEST(DataPathPack, AnErrorDropsTheLinesNotYetDelivered) {
  Chain chain;
  Script s;
  // The three bytes make a full line, but it's still held back when the error comes. Unlike at a
  // batch separator, it's thrown away and only the error gets through.
  PlanarPage(s, 1, 8, 1).Data({1, 2, 3}).Error(-4410);
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.events, ::testing::Not(::testing::Contains("data")));
  EXPECT_EQ(taken.events.back(), "error -4410");
}

// Strip padding: bilevel width 1000 is 125 bytes a line; alignment 4 pads 3 bytes.
TEST(DataPathPack, StripPaddingIsRemovedWhereverTheItemsAreCut) {
  const size_t lines = 6, line = 125, padded = 128;
  Bytes in(lines * padded), want;
  for (size_t l = 0; l < lines; ++l) {
    // The data bytes go no higher than 5 * 7 + 124 = 159, so 0xEE marks padding without doubt: one
    // in the output means that padding was left in.
    for (size_t k = 0; k < padded; ++k) in[l * padded + k] = k < line ? static_cast<uint8_t>(l * 7 + k) : 0xEE;
    want.insert(want.end(), in.begin() + static_cast<ptrdiff_t>(l * padded),
                in.begin() + static_cast<ptrdiff_t>(l * padded + line));
  }
  // Cuts inside a line, inside the padding, at both edges of it, and one byte at a time.
  const std::vector<std::vector<size_t>> cuts = {
      {}, {60}, {125}, {126}, {127}, {128}, {126, 127, 250, 380}, {1, 2, 3, 129, 130, 255, 256, 257}};
  // The cuts are offsets into the padded input. 126 leaves one padding byte in the first item and
  // two at the start of the next, so the stage has to remember its place in the line from item to
  // item.
  for (const auto& cut : cuts) {
    Chain chain;
    Script()
        .WindowStart()
        .Format(1000, 1, 1)
        .Tag(sdktag::kLineAlignment, 4)
        .Pieces(in, cut)
        .WindowDone()
        .ScanDone()
        .PutInto(chain);
    const dptest::Taken taken = Drain(chain);
    ASSERT_EQ(taken.data.size(), 1u);
    EXPECT_EQ(taken.data[0], want) << "cut " << ::testing::PrintToString(cut);
    // The alignment tag is the stage's own.
    EXPECT_THAT(taken.events, ::testing::Not(::testing::Contains("tag 41055=4")));
  }
  Chain chain;
  // Of 768 one-byte items, 18 hold only padding and 750 come out. Stripping leaves the remaining
  // items as they were cut and doesn't merge them, unlike the planar conversion, which builds new
  // items.
  Script().WindowStart().Format(1000, 1, 1).Tag(sdktag::kLineAlignment, 4).Chunks(in, 1).WindowDone().ScanDone().PutInto(
      chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_EQ(taken.data[0], want);
  // Items that held only padding are gone.
  EXPECT_EQ(taken.itemSizes.size(), want.size());
}

// Formats where the stage has nothing to strip or can't tell where a line ends.
struct PassCase {
  const char* name;
  intptr_t width, bits, samples, compression, alignment;
};

class DataPathPackPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(DataPathPackPass, DataPassUnchanged) {
  const PassCase& c = GetParam();
  // 999 bytes are no whole number of lines at either 125 or 128 bytes. An incomplete last line
  // therefore has to pass too, where the planar conversion would drop it.
  const Bytes in = dptest::RandomBytes(999, 8);
  Chain chain;
  Script()
      .WindowStart()
      .Format(c.width, c.bits, c.samples, c.compression)
      .Tag(sdktag::kLineAlignment, c.alignment)
      .Pieces(in, {3, 500})
      .WindowDone()
      .ScanDone()
      .PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.data, ElementsAre(in));
}

// 1024 bilevel pixels fill 128 bytes, already a multiple of 4. Alignments of 1 or less ask for no
// padding, compressed lines have no fixed length, and a width of 0 or below gives no line length
// to work with.
INSTANTIATE_TEST_SUITE_P(Cases, DataPathPackPass,
                         ::testing::Values(PassCase{"LinesAreAligned", 1024, 1, 1, 1, 4},
                                           PassCase{"NoAlignment", 1000, 1, 1, 1, 1},
                                           PassCase{"ZeroAlignment", 1000, 1, 1, 1, 0},
                                           PassCase{"NegativeAlignment", 1000, 1, 1, 1, -4},
                                           PassCase{"Compressed", 1000, 1, 1, 6, 4},
                                           PassCase{"ZeroWidth", 0, 8, 1, 1, 4},
                                           PassCase{"NegativeWidth", -5, 8, 1, 1, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataPathPack, PlanarWithNonsenseWidthPassesUnchanged) {
  // Zero and negative widths give no line, and 1 << 40 would ask for a line of 3 * 2^40 bytes. The
  // stage has to leave such data alone instead of waiting for a line that never fills.
  for (intptr_t width : {intptr_t{0}, intptr_t{-3}, intptr_t{1} << 40}) {
    const Bytes in = dptest::RandomBytes(64, 9);
    Chain chain;
    Script s;
    PlanarPage(s, width, 8, 1).Data(in).WindowDone().ScanDone();
    s.PutInto(chain);
    const dptest::Taken taken = Drain(chain);
    EXPECT_THAT(taken.data, ElementsAre(in)) << width;
    // Since the bytes stay planar, announcing the chunky layout would make the next reader misread
    // them.
    EXPECT_THAT(taken.events, ::testing::Not(::testing::Contains("tag 284=1")));
  }
}

}  // namespace
