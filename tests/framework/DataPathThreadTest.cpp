// The scan queue chain driven as the scan engine and the application drive it: a producer thread
// puts pages under the byte and page limits, the application's thread takes them with Get and
// gives each finished page back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "framework/datapath/SDKDataPathTags.h"
#include "tests/framework/DataPathTestSupport.h"

namespace {

using dptest::Bytes;
using dptest::Drain;
using dptest::Script;
using ::testing::ElementsAre;

// Lines of width bytes padded to a multiple of alignment.
Bytes Padded(const Bytes& lines, size_t width, size_t alignment, uint8_t fill) {
  const size_t padded = (width + alignment - 1) / alignment * alignment;
  Bytes out;
  for (size_t at = 0; at < lines.size(); at += width) {
    out.insert(out.end(), lines.begin() + static_cast<ptrdiff_t>(at), lines.begin() + static_cast<ptrdiff_t>(at + width));
    out.insert(out.end(), padded - width, fill);
  }
  return out;
}

Bytes Inverted(Bytes b) {
  for (auto& v : b) v = static_cast<uint8_t>(~v);
  return b;
}

// Chunky 8-bit colour lines to line-planar ones.
Bytes ToPlanar(const Bytes& chunky, size_t width) {
  Bytes out;
  for (size_t at = 0; at < chunky.size(); at += 3 * width) {
    for (size_t p = 0; p < 3; ++p) {
      for (size_t i = 0; i < width; ++i) out.push_back(chunky[at + 3 * i + p]);
    }
  }
  return out;
}

Bytes MirrorAndReduce(const Bytes& gray, size_t width) {
  Bytes out;
  for (size_t at = 0; at < gray.size(); at += width) {
    for (size_t i = 0; i < width; i += 2) {
      const uint8_t first = gray[at + width - 1 - i];
      const uint8_t second = i + 1 < width ? gray[at + width - 2 - i] : 0;
      out.push_back(static_cast<uint8_t>((first & 0xF0) | second >> 4));
    }
  }
  return out;
}

TEST(DataPathThreads, PagesInARowFromAProducerThread) {
  SDKFixJPEGQueueC chain;
  chain.SetLimit(64 * 1024);
  chain.SetMaxPages(2);

  const size_t grayWidth = 1001, grayLines = 120;
  const Bytes gray = dptest::RandomBytes(grayWidth * grayLines, 1);
  const size_t colourWidth = 333, colourLines = 90;
  const Bytes colour = dptest::RandomBytes(3 * colourWidth * colourLines, 2);
  const size_t smallWidth = 77, smallLines = 300;
  const Bytes small = dptest::RandomBytes(smallWidth * smallLines, 3);

  std::thread producer([&] {
    try {
      Script s;
      // Gray, black is zero, lines padded to 4 bytes.
      s.WindowStart().Format(grayWidth, 8, 1).Tag(262, 1).Tag(sdktag::kLineAlignment, 4);
      s.SharedPieces(Padded(gray, grayWidth, 4, 0x77), 5000, 1).WindowDone().NextPage();
      // A separator sheet.
      s.WindowStart().Tag(1448, 1).Error(ZIZ_ERR_BATCHSEP).NextPage();
      // Line-planar colour, planes padded to 4 bytes.
      s.WindowStart().Format(colourWidth, 8, 3).Tag(262, 2).Tag(284, sdktag::kPlanarLinePlanar);
      s.Tag(sdktag::kLineAlignment, 4).Chunks(Padded(ToPlanar(colour, colourWidth), colourWidth, 4, 0), 4093);
      s.WindowDone().NextPage();
      // Gray mirrored and reduced to 4 bits.
      // (The engine sends the alignment and the 4-bit option with every page.)
      s.WindowStart().Format(smallWidth, 8, 1).Tag(262, 0).Tag(sdktag::kLineAlignment, 1);
      s.Tag(sdktag::kMirror, 1).Tag(sdktag::kConvert8to4, 1);
      s.SharedPieces(small, 3000, 2).WindowDone().NextPage();
      // A page cut short by an error after some data.
      s.WindowStart().Format(smallWidth, 8, 1).Tag(262, 0).Tag(sdktag::kLineAlignment, 1);
      s.Tag(sdktag::kMirror, 0).Tag(sdktag::kConvert8to4, 0).Data({1, 2, 3}).Error(-4410);
      // The next scan fails before its first data.
      s.WindowStart().Format(smallWidth, 8, 1).Error(-4433);
      s.PutInto(chain);
    } catch (int32_t) {
      // aborted
    }
  });

  // The application gives a page back at its window done and at a separator.
  auto giveBack = [&](SDKMsgC& item) {
    if (item.GetType() == SDK_MSG_WINDOW_DONE || datapath::ErrorCode(item) == ZIZ_ERR_BATCHSEP) chain.PageTaken();
  };
  const dptest::Taken scan = Drain(chain, giveBack);
  const dptest::Taken next = Drain(chain, giveBack);
  chain.AbortProducers();
  producer.join();

  std::vector<std::string> windows;
  for (const std::string& e : scan.events) {
    if (e == "window start" || e == "window done" || e == "data" || e == "next page" || e.rfind("error", 0) == 0) {
      windows.push_back(e);
    }
  }
  EXPECT_THAT(windows, ElementsAre("window start", "data", "window done", "next page",             //
                                   "window start", "error -4464", "next page",                    //
                                   "window start", "data", "window done", "next page",            //
                                   "window start", "data", "window done", "next page",            //
                                   "window start", "data", "error -4410"));
  ASSERT_EQ(scan.data.size(), 4u);
  EXPECT_TRUE(scan.data[0] == Inverted(gray));
  EXPECT_TRUE(scan.data[1] == colour);
  EXPECT_TRUE(scan.data[2] == MirrorAndReduce(small, smallWidth));
  EXPECT_THAT(scan.data[3], ElementsAre(1, 2, 3));
  EXPECT_THAT(next.events, ElementsAre("error -4433"));
}

}  // namespace
