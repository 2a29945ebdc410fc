// 8-to-4-bit stage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/datapath/DataPathKernels.h"
#include "framework/datapath/SDKDataPathTags.h"
#include "tests/framework/DataPathTestSupport.h"

namespace {

using dptest::Bytes;
using dptest::Chain;
using dptest::Drain;
using dptest::Script;
using ::testing::ElementsAre;

// Two samples a byte by their high nibbles; every line starts in a new byte.
Bytes Reduce(const Bytes& in, size_t width) {
  Bytes out;
  for (size_t line = 0; line * width < in.size(); ++line) {
    for (size_t i = 0; i < width && line * width + i < in.size(); i += 2) {
      const size_t at = line * width + i;
      const uint8_t second = i + 1 < width && at + 1 < in.size() ? in[at + 1] >> 4 : 0;
      out.push_back(static_cast<uint8_t>((in[at] & 0xF0) | second));
    }
  }
  return out;
}

Script& GrayPage(Script& s, intptr_t width) {
  return s.WindowStart().Format(width, 8, 1).Tag(262, 0).Tag(sdktag::kConvert8to4, 1);
}

TEST(DataPath8to4, GrayBecomesFourBitsWithTheNewDepthTag) {
  Chain chain;
  Script s;
  GrayPage(s, 3).Data({0x12, 0x34, 0x56}).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.events, ElementsAre("window start", "tag 277=1", "tag 258=8", "tag 259=1", "tag 256=3",
                                        "tag 262=0", "tag 258=4", "data", "window done", "scan done"));
  EXPECT_THAT(taken.data[0], ElementsAre(0x13, 0x50));
}

TEST(DataPath8to4, MatchesTheReferenceWhateverTheItemCuts) {
  for (size_t width : {1, 2, 5, 8, 33, 135}) {
    const size_t lines = 9;
    const Bytes in = dptest::RandomBytes(width * lines, static_cast<uint32_t>(width));
    dptest::ForEachKernelLevel([&] {
      for (size_t piece : {size_t{1}, size_t{3}, width, width + 1, size_t{4096}}) {
        Chain chain;
        Script s;
        GrayPage(s, width).Chunks(in, piece).WindowDone().ScanDone();
        s.PutInto(chain);
        const dptest::Taken taken = Drain(chain);
        ASSERT_EQ(taken.data.size(), 1u);
        EXPECT_EQ(taken.data[0], Reduce(in, width)) << "width " << width << ", pieces of " << piece;
      }
    });
  }
}

TEST(DataPath8to4, SharedBuffersAreConvertedWithinTheirItems) {
  const Bytes in = dptest::RandomBytes(37 * 11, 2);
  Chain chain;
  Script s;
  GrayPage(s, 37).SharedPieces(in, 29, 3).WindowDone().ScanDone();
  s.PutInto(chain);
  EXPECT_THAT(Drain(chain).data, ElementsAre(Reduce(in, 37)));
}

// A window that ends inside a line still delivers its last sample.
TEST(DataPath8to4, TheLastSampleOfAnUnfinishedLineIsKept) {
  Chain chain;
  Script s;
  GrayPage(s, 4).Pieces({0x12, 0x34, 0x56}, {1, 2}).WindowDone();
  GrayPage(s, 4).Data({0x78, 0x9A, 0xBC, 0xDE}).WindowDone().ScanDone();
  s.PutInto(chain);
  EXPECT_THAT(Drain(chain).data, ElementsAre(Bytes{0x13, 0x50}, Bytes{0x79, 0xBD}));
}

TEST(DataPath8to4, OtherFormatsPassUnchanged) {
  const Bytes in = dptest::RandomBytes(30, 3);
  Chain chain;
  Script s;
  s.WindowStart().Format(10, 8, 3).Tag(262, 2).Tag(sdktag::kConvert8to4, 1).Data(in).WindowDone();
  s.WindowStart().Format(240, 1, 1).Data(in).WindowDone();
  s.WindowStart().Format(30, 8, 1, 6).Data(in).WindowDone();
  s.WindowStart().Format(30, 8, 1).Tag(sdktag::kConvert8to4, 0).Data(in).WindowDone().ScanDone();
  s.PutInto(chain);
  const dptest::Taken taken = Drain(chain);
  EXPECT_THAT(taken.data, ElementsAre(in, in, in, in));
  EXPECT_THAT(taken.events, ::testing::Not(::testing::Contains("tag 258=4")));
  EXPECT_THAT(taken.events, ::testing::Not(::testing::Contains("tag 30779=1")));
}

TEST(DataPath8to4Kernel, PacksPairsInPlace) {
  dptest::ForEachKernelLevel([&] {
    for (size_t pairs : {0, 1, 3, 4, 5, 8, 17, 31, 32, 33, 100}) {
      Bytes bytes = dptest::RandomBytes(2 * pairs, static_cast<uint32_t>(pairs));
      Bytes want(pairs);
      for (size_t k = 0; k < pairs; ++k) want[k] = static_cast<uint8_t>((bytes[2 * k] & 0xF0) | bytes[2 * k + 1] >> 4);
      EXPECT_EQ(datapath::PackHighNibbles(bytes.data(), pairs, bytes.data()), pairs);
      EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(pairs)), want) << pairs << " pairs";
    }
  });
}

}  // namespace
