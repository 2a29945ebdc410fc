// Palette stage: colour to palette indices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"
#include "tests/framework/DataPathTestSupport.h"

namespace {

using datapath::PaletteCube;
using dptest::Bytes;
using dptest::Chain;
using dptest::Drain;
using dptest::GetBits;
using dptest::Script;
using dptest::SetBits;
using ::testing::ElementsAre;

// Method 3, the default, is the value that turns the reduction on in these tests. Another value
// can be passed to check that the data then stay as they are.
Script& ColourPage(Script& s, intptr_t width, intptr_t bits, intptr_t method = 3) {
  return s.WindowStart().Format(width, bits, 3).Tag(262, 2).Tag(sdktag::kColorReductMethod, method);
}

// The 16-bit levels of a colour of the given depth, scaled as the cube levels are.
uint16_t Level16(uint32_t v, uint32_t bits) { return static_cast<uint16_t>(v * 0xFFFF / ((1u << bits) - 1)); }

// Pixel by pixel through the palette itself: the entry whose levels are the nearest cube levels.
Bytes Reference(const Bytes& in, uint32_t bits, size_t width, size_t lines) {
  const size_t inLine = (3 * bits * width + 7) / 8;
  Bytes out;
  for (size_t l = 0; l < lines; ++l) {
    const size_t base = l * inLine * 8;
    // One-bit colour gives 4-bit indices, two to a byte. An odd width rounds up, so 333 pixels
    // take 167 bytes and the last nibble stays zero.
    Bytes line(bits == 1 ? (width + 1) / 2 : width, 0);
    for (size_t i = 0; i < width; ++i) {
      uint32_t rgb[3];
      for (int c = 0; c < 3; ++c) rgb[c] = GetBits(in, base + (3 * i + c) * bits, bits);
      uint32_t index;
      if (bits == 1) {
        index = rgb[0] << 2 | rgb[1] << 1 | rgb[2];
        SetBits(line, 4 * i, 4, index);
        continue;
      }
      if (bits == 8) {
        // Each sample falls into one of six levels, 0 to 5. For (255, 0, 128) the levels are 5, 0
        // and 3, so the index is 36 * 5 + 0 + 3 = 183.
        index = 36 * (rgb[0] * 6 / 256) + 6 * (rgb[1] * 6 / 256) + rgb[2] * 6 / 256;
      } else {
        // The entry with exactly the levels the colour maps to.
        static constexpr uint8_t kCube[16] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5};
        const auto palette = PaletteCube::Palette(bits);
        std::array<uint16_t, 3> want;
        for (int c = 0; c < 3; ++c) {
          // Two-bit samples keep their four levels. Four-bit samples snap to six levels, 0x3333
          // apart: 15 becomes 5 and 0xFFFF, 8 becomes 3 and 0x9999.
          want[c] = bits == 2 ? Level16(rgb[c], 2) : static_cast<uint16_t>(kCube[rgb[c]] * 0x3333);
        }
        // Searching the stage's own palette ties the indices to the colours it publishes. The
        // first match counts, which matters for black because the unused entries at the end are
        // black as well.
        index = static_cast<uint32_t>(std::find(palette.begin(), palette.end(), want) - palette.begin());
      }
      line[i] = static_cast<uint8_t>(index);
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

TEST(DataPathPalette, EightBitColourPixel) {
  Chain chain;
  Script s;
  ColourPage(s, 1, 8).Data({255, 0, 128}).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.data, ElementsAre(Bytes{183}));
  // The stage announces the palette image and consumes the reduction method.
  const std::vector<std::string> tail(taken.events.end() - 7, taken.events.end());
  // The last seven events leave out the tags that came in. The four new tags have to stand before
  // the data, as they tell the reader that one 8-bit index per pixel follows.
  EXPECT_THAT(tail, ElementsAre("tag 277=1", "tag 258=8", "tag 262=3", "tag 320=0", "data", "window done", "scan done"));
  EXPECT_THAT(taken.events, ::testing::Not(::testing::Contains("tag 4159=3")));
}

TEST(DataPathPalette, OneBitColourTwoPixelsToAByte) {
  Chain chain;
  Script s;
  // (1,0,1) (0,1,1): bits 101 011, then padding.
  ColourPage(s, 2, 1).Data({0xAC}).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  // The first pixel 101 is index 5 and the second 011 is index 3, packed with the first in the
  // high nibble.
  EXPECT_THAT(taken.data, ElementsAre(Bytes{0x53}));
  EXPECT_THAT(taken.events, ::testing::Contains("tag 258=4"));
}

TEST(DataPathPalette, EveryTwoBitColourIsItsOwnEntry) {
  // All 64 colours in one line: index = colour.
  Bytes in(48, 0);
  // Six bits hold one colour, red highest, so the 64 colours fill the 48 bytes exactly.
  for (uint32_t c = 0; c < 64; ++c) SetBits(in, 6 * c, 6, c);
  Chain chain;
  Script s;
  ColourPage(s, 64, 2).Data(in).WindowDone().ScanDone();
  s.PutInto(chain);
  Bytes want(64);
  for (uint32_t c = 0; c < 64; ++c) want[c] = static_cast<uint8_t>(c);
  EXPECT_THAT(Drain(chain).data, ElementsAre(want));
  const auto palette = PaletteCube::Palette(2);
  // 0x2D is 10 11 01, the levels 2, 3 and 1 in steps of 0x5555. Entry 64 is the first past the
  // colours and has to be black.
  EXPECT_EQ(palette[0x2D], (std::array<uint16_t, 3>{0xAAAA, 0xFFFF, 0x5555}));
  EXPECT_EQ(palette[64], (std::array<uint16_t, 3>{0, 0, 0}));
}

TEST(DataPathPalette, EveryFourBitColourFindsItsCubeEntry) {
  // All 4096 colours in one line.
  Bytes in(4096 * 12 / 8, 0);
  for (uint32_t c = 0; c < 4096; ++c) SetBits(in, 12 * c, 12, c);
  Chain chain;
  Script s;
  // The line is 6144 bytes long, so pieces of 1000 make the stage carry an unfinished line over
  // several items. The first cut falls inside a 12-bit pixel.
  ColourPage(s, 4096, 4).Chunks(in, 1000).WindowDone().ScanDone();
  s.PutInto(chain);
  EXPECT_THAT(Drain(chain).data, ElementsAre(Reference(in, 4, 4096, 1)));
  const auto palette = PaletteCube::Palette(4);
  // 183 is 5 * 36 + 0 * 6 + 3, the same place in the cube as for 8-bit colour. The cube has 6 * 6
  // * 6 = 216 entries, so 216 is the first unused one.
  EXPECT_EQ(palette[183], (std::array<uint16_t, 3>{0xFFFF, 0, 0x9999}));
  EXPECT_EQ(palette[216], (std::array<uint16_t, 3>{0, 0, 0}));
}

struct CutCase {
  const char* name;
  intptr_t width, bits;
};

class DataPathPaletteCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(DataPathPaletteCuts, MatchesTheReferenceWhateverTheItemCuts) {
  const CutCase& c = GetParam();
  const size_t lines = 40, inLine = (3 * c.bits * c.width + 7) / 8;
  const Bytes in = dptest::RandomBytes(inLine * lines, static_cast<uint32_t>(c.width * c.bits));
  const Bytes want = Reference(in, static_cast<uint32_t>(c.bits), c.width, lines);
  dptest::ForEachKernelLevel([&] {
    for (size_t piece : {size_t{1}, size_t{2}, inLine - 1, inLine + 2, size_t{8191}}) {
      Chain chain;
      Script s;
      ColourPage(s, c.width, c.bits).Chunks(in, piece).WindowDone().ScanDone();
      s.PutInto(chain);
      const dptest::Taken taken = Drain(chain);
      ASSERT_EQ(taken.data.size(), 1u);
      EXPECT_EQ(taken.data[0], want) << "pieces of " << piece;
      // Items are filled to 8192 bytes without regard to lines: 40 lines of 301 indices come out
      // as 8192 and 3848. Only the last item may be shorter.
      for (size_t i = 0; i + 1 < taken.itemSizes.size(); ++i) EXPECT_EQ(taken.itemSizes[i], 8192u);
    }
  });
}

// At 333 pixels of 1 bit both sides have padding: one bit in the input line and a nibble in the
// output line. With 64 pixels neither has any.
INSTANTIATE_TEST_SUITE_P(Cases, DataPathPaletteCuts,
                         ::testing::Values(CutCase{"Bits1", 333, 1}, CutCase{"Bits1Even", 64, 1},
                                           CutCase{"Bits2", 301, 2}, CutCase{"Bits4", 301, 4},
                                           CutCase{"Bits8", 301, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataPathPalette, WithoutReductionOrForOtherDataNothingChanges) {
  const Bytes in = dptest::RandomBytes(60, 5);
  Chain chain;
  Script s;
  // Each window breaks one condition for the reduction: another method, a single sample,
  // compressed data, and 16-bit samples. The bytes have to pass, and no palette may be announced
  // for them.
  ColourPage(s, 20, 8, 1).Data(in).WindowDone();
  s.WindowStart().Format(60, 8, 1).Tag(sdktag::kColorReductMethod, 3).Data(in).WindowDone();
  s.WindowStart().Format(20, 8, 3, 6).Tag(262, 2).Tag(sdktag::kColorReductMethod, 3).Data(in).WindowDone();
  s.WindowStart().Format(10, 16, 3).Tag(262, 2).Tag(sdktag::kColorReductMethod, 3).Data(in).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.data, ElementsAre(in, in, in, in));
  EXPECT_THAT(taken.events, ::testing::Not(::testing::Contains("tag 320=0")));
}

}  // namespace
