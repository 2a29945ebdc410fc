#include "framework/datapath/SDKBitPackerC.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

struct Layout {
  uint32_t samples, width;
  uint32_t inStart, inGap, inAlign;
  uint32_t outStart, outGap, outAlign;
};

std::string Describe(const Layout& l) {
  return "samples " + std::to_string(l.samples) + " width " + std::to_string(l.width) + " in " +
         std::to_string(l.inStart) + "/" + std::to_string(l.inGap) + "/" + std::to_string(l.inAlign) + " out " +
         std::to_string(l.outStart) + "/" + std::to_string(l.outGap) + "/" + std::to_string(l.outAlign);
}

// ---- Reference: sample by sample, bit by bit.

size_t RefLineBytes(uint32_t samples, uint32_t width, uint32_t start, uint32_t gap, uint32_t align) {
  const size_t lastBit = start + size_t{samples - 1} * (width + gap) + width;  // one past the last sample
  size_t bytes = (lastBit + 7) / 8;
  if (align > 1) bytes = (bytes + align - 1) / align * align;
  return bytes;
}

int GetBit(const Bytes& b, size_t offset, size_t bit) {
  const size_t byte = offset + bit / 8;
  return (b[byte] >> (7 - bit % 8)) & 1;
}

void OrBit(Bytes& b, size_t offset, size_t bit) { b[offset + bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8)); }

bool UsesBytePath(const Layout& l) {
  return l.width == 8 && l.outGap == 16 && l.inGap == 0 && l.inStart == 0 && l.outStart % 8 == 0;
}

// Packs one line of `in` (at inOffset) into `out` (at outOffset) the way the packer should.
void RefPackLine(const Layout& l, const Bytes& in, size_t inOffset, Bytes& out, size_t outOffset) {
  const size_t inBits = RefLineBytes(l.samples, l.width, l.inStart, l.inGap, l.inAlign) * 8;
  const size_t outBytes = RefLineBytes(l.samples, l.width, l.outStart, l.outGap, l.outAlign);
  if (UsesBytePath(l)) {
    const size_t first = l.outStart / 8;
    for (size_t i = 0; i < l.samples; ++i) {
      if (first + 3 * i < outBytes) out[outOffset + first + 3 * i] = in[inOffset + i];
    }
    for (size_t k = first + 3 * size_t{l.samples}; k < outBytes; ++k) out[outOffset + k] = 0;
    return;
  }
  for (size_t i = 0; i < l.samples; ++i) {
    for (size_t b = 0; b < l.width; ++b) {
      const size_t src = l.inStart + i * (l.width + l.inGap) + b;
      const size_t dst = l.outStart + i * (l.width + l.outGap) + b;
      if (src < inBits && dst < outBytes * 8 && GetBit(in, inOffset, src)) OrBit(out, outOffset, dst);
    }
  }
}

Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

// ---- Driving the packer.

// Piece sizes cut from the input stream, used in turn; 0 = the whole stream at once.
using Split = std::vector<size_t>;

struct Fed {
  SDKBitPackerC& packer;
  const Bytes& stream;
  Split split;
  size_t fedUpTo = 0;
  size_t piece = 0;

  bool FeedNext() {
    if (fedUpTo >= stream.size()) return false;
    size_t n = stream.size() - fedUpTo;
    if (!split.empty()) n = std::min(n, split[piece++ % split.size()]);
    packer.SetInput(stream.data() + fedUpTo, n);
    fedUpTo += n;
    return true;
  }
  // Runs until the line is done; false when the stream ran out first.
  bool RunLine() {
    while (packer.Run() == SDKBitPackerC::kNeedInput) {
      if (!FeedNext()) return false;
    }
    return true;
  }
  bool AllConsumed() const { return fedUpTo == stream.size() && packer.GetInputAvailable() == 0; }
};

void Configure(SDKBitPackerC& p, const Layout& l) {
  p.Reset();
  ASSERT_TRUE(p.Setup(l.samples, l.width, l.inAlign, l.outAlign));
  ASSERT_TRUE(p.SetInputLayout(l.inStart, l.inGap));
  ASSERT_TRUE(p.SetOutputLayout(l.outStart, l.outGap));
}

const Layout kLayouts[] = {
    {10, 1, 0, 0, 4, 0, 0, 0},      // two data bytes, two pad bytes
    {37, 1, 3, 0, 1, 5, 2, 0},      // bilevel plane into every third bit
    {29, 2, 6, 2, 0, 1, 4, 4},
    {33, 4, 4, 0, 4, 4, 8, 0},      // samples at output bits 4, 16, 28, ...
    {25, 8, 0, 0, 0, 0, 16, 0},     // byte path
    {25, 8, 0, 0, 4, 8, 16, 4},     // byte path, padded lines
    {25, 8, 0, 0, 1, 16, 16, 0},    // byte path, last plane
    {25, 8, 3, 0, 1, 0, 16, 0},     // 8-bit samples off byte boundaries in the input
    {25, 8, 0, 0, 1, 4, 16, 1},     // ... and in the output
    {19, 8, 0, 8, 1, 0, 0, 0},
    {21, 12, 0, 0, 1, 0, 24, 0},
    {21, 12, 4, 12, 4, 12, 24, 4},
    {17, 16, 0, 0, 4, 16, 32, 1},
    {17, 16, 8, 16, 1, 0, 0, 4},
    {13, 3, 5, 7, 0, 2, 11, 0},
    {9, 24, 1, 40, 1, 3, 40, 1},
    {9, 32, 0, 0, 0, 7, 1, 0},
    {7, 4, 20, 100, 1, 0, 70, 1},   // gaps longer than a word
    {1, 1, 0, 0, 0, 0, 0, 0},
    {2480, 1, 0, 0, 4, 0, 2, 0},    // an A4 line at 300 dpi
};

const Split kSplits[] = {
    {},                 // everything at once
    {1},                // one byte at a time
    {7, 1, 13, 3, 2},   // odd offsets
    {9, 64, 5},
};

// Several lines in a row, each split of the input, zeroed and pre-set output lines.
TEST(BitPacker, MatchesTheReferenceForEveryLayoutAndSplit) {
  constexpr size_t kLines = 3;
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(Describe(l));
    SDKBitPackerC packer;
    Configure(packer, l);
    const size_t inLine = RefLineBytes(l.samples, l.width, l.inStart, l.inGap, l.inAlign);
    const size_t outLine = RefLineBytes(l.samples, l.width, l.outStart, l.outGap, l.outAlign);
    ASSERT_EQ(packer.GetInputLineBytes(), inLine);
    ASSERT_EQ(packer.GetOutputLineBytes(), outLine);
    const Bytes stream = RandomBytes(inLine * kLines, l.samples * 131 + l.width);

    for (uint8_t fill : {uint8_t{0x00}, uint8_t{0x5A}}) {
      Bytes expected(outLine * kLines, fill);
      for (size_t line = 0; line < kLines; ++line) RefPackLine(l, stream, line * inLine, expected, line * outLine);

      for (const Split& split : kSplits) {
        SCOPED_TRACE(::testing::Message() << "fill " << int{fill} << " split " << split.size());
        Configure(packer, l);
        // Exact-size lines let the sanitizer catch a write past one.
        std::vector<Bytes> lines(kLines, Bytes(outLine, fill));
        Fed fed{packer, stream, split};
        for (size_t line = 0; line < kLines; ++line) {
          packer.SetOutput(lines[line].data());
          ASSERT_TRUE(fed.RunLine()) << "line " << line;
        }
        EXPECT_TRUE(fed.AllConsumed());
        Bytes got;
        for (const Bytes& b : lines) got.insert(got.end(), b.begin(), b.end());
        ASSERT_EQ(got, expected);
      }
    }
  }
}

// Line-planar colour becomes chunky: each plane line in turn into every third sample place.
TEST(BitPacker, PlanarLinesInterleaveIntoChunkyLines) {
  for (uint32_t width : {1u, 2u, 4u, 8u, 12u, 16u}) {
    SCOPED_TRACE(width);
    constexpr uint32_t kSamples = 45;
    constexpr uint32_t kAlign = 4;
    constexpr size_t kLines = 2;
    const size_t outLine = (size_t{width} * kSamples * 3 + 7) / 8;
    SDKBitPackerC packer;
    ASSERT_TRUE(packer.Setup(kSamples, width, kAlign, static_cast<uint32_t>(outLine)));
    ASSERT_TRUE(packer.SetInputLayout(0, 0));
    ASSERT_TRUE(packer.SetOutputLayout(0, 2 * width));
    ASSERT_EQ(packer.GetOutputLineBytes(), outLine);
    const size_t planeLine = packer.GetInputLineBytes();
    const Bytes stream = RandomBytes(planeLine * 3 * kLines, width);

    Bytes expected(outLine * kLines, 0);
    for (size_t line = 0; line < kLines; ++line) {
      for (uint32_t p = 0; p < 3; ++p) {
        for (size_t s = 0; s < kSamples; ++s) {
          for (size_t b = 0; b < width; ++b) {
            const size_t in = (line * 3 + p) * planeLine * 8 + s * width + b;
            const size_t out = line * outLine * 8 + (s * 3 + p) * width + b;
            if ((stream[in / 8] >> (7 - in % 8)) & 1) expected[out / 8] |= static_cast<uint8_t>(0x80 >> (out % 8));
          }
        }
      }
    }

    for (const Split& split : kSplits) {
      Bytes got(outLine * kLines, width == 8 ? 0xEE : 0);  // the byte path needs no clearing
      Fed fed{packer, stream, split};
      packer.Reset();
      for (size_t line = 0; line < kLines; ++line) {
        packer.SetOutput(got.data() + line * outLine);
        for (uint32_t p = 0; p < 3; ++p) {
          ASSERT_TRUE(packer.SetOutputLayout(p * width, 2 * width));
          ASSERT_TRUE(fed.RunLine());
        }
      }
      EXPECT_TRUE(fed.AllConsumed());
      EXPECT_EQ(got, expected);
    }
  }
}

TEST(BitPacker, InputLinePaddingIsSkippedAcrossPieces) {
  SDKBitPackerC packer;
  ASSERT_TRUE(packer.Setup(10, 1, 4, 0));
  packer.SetInputLayout(0, 0);
  packer.SetOutputLayout(0, 0);
  EXPECT_EQ(packer.GetInputLineBytes(), 4u);
  Bytes out(2, 0);
  packer.SetOutput(out.data());

  const uint8_t data[] = {0xA5, 0xC0};
  const uint8_t padAndNext[] = {0xFF, 0xFF, 0x12, 0x34};
  EXPECT_EQ(packer.Run(), SDKBitPackerC::kNeedInput);
  packer.SetInput(data, sizeof data);
  EXPECT_EQ(packer.Run(), SDKBitPackerC::kNeedInput);  // the padding is still to come
  EXPECT_THAT(out, ElementsAre(0xA5, 0xC0));
  packer.SetInput(padAndNext, sizeof padAndNext);
  EXPECT_EQ(packer.Run(), SDKBitPackerC::kLineDone);
  EXPECT_EQ(packer.GetInputAvailable(), 2u);
  EXPECT_EQ(packer.GetState(), SDKBitPackerC::kStateLineStart);

  Bytes next(2, 0);
  packer.SetOutput(next.data());
  EXPECT_EQ(packer.Run(), SDKBitPackerC::kNeedInput);  // the next line's padding
  EXPECT_EQ(packer.GetState(), SDKBitPackerC::kStateSkip);
  EXPECT_THAT(next, ElementsAre(0x12, 0x00));
}

// One 8-bit plane line of three samples per run, at output bits 0, 8 and 16: stored, not ORed,
// and the bytes of the line behind the last sample are zeroed.
TEST(BitPacker, BytePathInterleavesAndZeroesTheLineEnd) {
  SDKBitPackerC packer;
  ASSERT_TRUE(packer.Setup(3, 8, 1, 6));  // 7 bytes, padded to 12
  const uint8_t planes[] = {0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33};
  packer.SetInput(planes, sizeof planes);
  Bytes out(12, 0xEE);
  packer.SetOutput(out.data());
  for (uint32_t p = 0; p < 3; ++p) {
    ASSERT_TRUE(packer.SetOutputLayout(8 * p, 16));
    ASSERT_EQ(packer.Run(), SDKBitPackerC::kLineDone);
  }
  EXPECT_EQ(packer.GetOutputLineBytes(), 12u);
  EXPECT_THAT(out, ElementsAre(0x11, 0x21, 0x31, 0x12, 0x22, 0x32, 0x13, 0x23, 0x33, 0, 0, 0));
}

TEST(BitPacker, BitPathOrsIntoWhatTheLineHolds) {
  SDKBitPackerC packer;
  ASSERT_TRUE(packer.Setup(4, 4, 1, 1));
  packer.SetInputLayout(0, 0);
  packer.SetOutputLayout(4, 8);  // samples at bits 4, 16, 28, 40
  ASSERT_EQ(packer.GetOutputLineBytes(), 6u);
  const uint8_t in[] = {0xAB, 0xCD};
  packer.SetInput(in, sizeof in);
  Bytes out(6, 0x11);
  packer.SetOutput(out.data());
  ASSERT_EQ(packer.Run(), SDKBitPackerC::kLineDone);
  EXPECT_THAT(out, ElementsAre(0x1B, 0x11, 0xB1, 0x1D, 0x11, 0xD1));
}

// The first layout call fixes the line size; a later start moves samples, not the line end, and
// samples that would land past it are dropped.
TEST(BitPacker, LineBytesStayFixedAfterTheFirstLayout) {
  SDKBitPackerC packer;
  ASSERT_TRUE(packer.Setup(3, 8, 1, 1));
  packer.SetOutputLayout(0, 16);
  EXPECT_EQ(packer.GetOutputLineBytes(), 7u);
  packer.SetOutputLayout(16, 16);
  EXPECT_EQ(packer.GetOutputLineBytes(), 7u);

  const uint8_t in[] = {1, 2, 3};
  packer.SetInput(in, sizeof in);
  Bytes out(7, 0xEE);  // exactly the line
  packer.SetOutput(out.data());
  ASSERT_EQ(packer.Run(), SDKBitPackerC::kLineDone);
  EXPECT_THAT(out, ElementsAre(0xEE, 0xEE, 1, 0xEE, 0xEE, 2, 0xEE));

  ASSERT_TRUE(packer.Setup(3, 8, 1, 1));
  packer.SetOutputLayout(16, 16);
  EXPECT_EQ(packer.GetOutputLineBytes(), 9u);
}

// An input layout widened after the line size was fixed reads past the line as zeros.
TEST(BitPacker, SamplesPastTheInputLineReadAsZeros) {
  SDKBitPackerC packer;
  ASSERT_TRUE(packer.Setup(4, 4, 1, 1));
  packer.SetInputLayout(0, 0);
  packer.SetInputLayout(0, 3);  // samples at bits 0, 7, 14 (half past the line) and 21
  packer.SetOutputLayout(0, 0);
  EXPECT_EQ(packer.GetInputLineBytes(), 2u);
  const uint8_t in[] = {0xAB, 0xCD, 0x77};
  packer.SetInput(in, sizeof in);
  Bytes out(2, 0);
  packer.SetOutput(out.data());
  ASSERT_EQ(packer.Run(), SDKBitPackerC::kLineDone);
  EXPECT_THAT(out, ElementsAre(0xAE, 0x40));
  EXPECT_EQ(packer.GetInputAvailable(), 1u);
}

TEST(BitPacker, RefusedSetupDiscardsInputWithoutProducingLines) {
  struct Case {
    uint32_t samples, width;
  };
  for (Case c : {Case{0, 8}, Case{10, 0}, Case{10, 33}, Case{SDKBitPackerC::kMaxSamples + 1, 1}}) {
    SDKBitPackerC packer;
    EXPECT_FALSE(packer.Setup(c.samples, c.width, 1, 1));
    const uint8_t in[] = {1, 2, 3};
    Bytes out(4, 0xEE);
    packer.SetInput(in, sizeof in);
    packer.SetOutput(out.data());
    EXPECT_EQ(packer.Run(), SDKBitPackerC::kNeedInput);
    EXPECT_EQ(packer.GetInputAvailable(), 0u);
    EXPECT_THAT(out, ElementsAre(0xEE, 0xEE, 0xEE, 0xEE));
  }
  SDKBitPackerC packer;
  ASSERT_TRUE(packer.Setup(1, 1, 1, 1));
  EXPECT_FALSE(packer.SetOutputLayout(SDKBitPackerC::kMaxLayoutBits + 1, 0));
  EXPECT_FALSE(packer.SetInputLayout(0, SDKBitPackerC::kMaxLayoutBits + 1));
}

}  // namespace
