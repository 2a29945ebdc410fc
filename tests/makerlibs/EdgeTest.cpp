// Edge emphasis: an edge gets steeper, a flat area stays, intensity 0 changes nothing; a run holds
// one line back.

#include "tests/makerlibs/CorrectorFixture.h"

namespace {

using namespace roruztest;

// Dark on the left, bright on the right, and a bright bar across the middle lines.
Image StepImage(uint32_t spp) {
  Image image(40, 20, 8, spp);
  for (uint32_t y = 0; y < 20; ++y) {
    for (uint32_t x = 0; x < 40; ++x) {
      const uint8_t v = y >= 9 && y < 11 ? 220 : x < 20 ? 60 : 180;
      for (uint32_t c = 0; c < spp; ++c) image.Row(y)[spp * x + c] = v;
    }
  }
  return image;
}

TEST_F(Correctors, EdgesGetSteeperFlatAreasStay) {
  for (const uint32_t spp : {1u, 3u}) {
    SCOPED_TRACE(spp);
    const Image in = StepImage(spp);
    const Image out = Edge(in, 7, 128);
    ASSERT_EQ(out.info.Height, in.info.Height);
    const uint8_t* line = out.Row(3);
    EXPECT_LT(line[spp * 19], 60) << "the dark side of the edge darker";
    EXPECT_GT(line[spp * 20], 180) << "the bright side brighter";
    EXPECT_EQ(line[spp * 5], 60);
    EXPECT_EQ(line[spp * 30], 180);
    EXPECT_GT(out.Row(9)[spp * 5], 220 - 1) << "the bar stands out";
    if (spp == 3) {
      EXPECT_EQ(line[3 * 19], line[3 * 19 + 2]) << "channels alike stay alike";
    }
  }
  const Image in = StepImage(1);
  EXPECT_EQ(Edge(in, 5, 0).bytes, in.bytes);
}

TEST_F(Correctors, GrayMarkedLineOrderedIsEmphasisedAsGray) {
  const Image plain = StepImage(1);
  Image marked = StepImage(1);
  marked.info.Order = kRorUzLineOrder;  // as the scanner marks its raw pieces
  EXPECT_EQ(Edge(marked, 7, 128).bytes, Edge(plain, 7, 128).bytes);
}

TEST_F(Correctors, EdgeRunHoldsOneLine) {
  const Image in = StepImage(1);
  RorUzEdgeRecord r{.Size = sizeof(RorUzEdgeRecord), .Intensity = 100, .Handle = 0, .Mode = 0};
  Image piece = in.Lines(0, 6);
  ASSERT_EQ(edgeStart(&piece.info, &piece.info, &r), kRorUzOk);
  EXPECT_EQ(piece.info.Height, 5u);
  EXPECT_NE(r.Handle, 0u);
  Image next = in.Lines(6, 6);
  ASSERT_EQ(edgeCont(&next.info, &next.info, &r), kRorUzOk);
  EXPECT_EQ(next.info.Height, 6u);
  Image last = in.Lines(12, 8);
  Image dst(40, 9, 8, 1);
  ASSERT_EQ(edgeFinish(&dst.info, &last.info, &r), kRorUzOk);
  EXPECT_EQ(dst.info.Height, 9u);
  EXPECT_EQ(r.Handle, 0u);
  EXPECT_EQ(edgeCont(&next.info, &next.info, &r), kRorUzBadPhase) << "no run to continue";
}

// A colour page's handle is made before the start and taken by it; a run of an earlier page that
// never finished is dropped by the next start.
TEST_F(Correctors, EdgeHandlesOfColourPages) {
  const Image in = StepImage(3);
  RorUzEdgeRecord r{.Size = sizeof(RorUzEdgeRecord), .Intensity = kEdgeColorBias + 100, .Handle = 0,
                    .Mode = kEdgeColorMode};
  ASSERT_EQ(createEdge(&r), kRorUzOk);
  const uintptr_t made = r.Handle;
  Image piece = in.Lines(0, 6);
  ASSERT_EQ(edgeStart(&piece.info, &piece.info, &r), kRorUzOk);
  EXPECT_EQ(r.Handle, made);
  Image again = in.Lines(0, 6);
  ASSERT_EQ(edgeStart(&again.info, &again.info, &r), kRorUzOk);
  EXPECT_NE(r.Handle, made);
  EXPECT_EQ(again.bytes, piece.bytes) << "the new run starts afresh";
  EXPECT_EQ(releaseEdge(&r), kRorUzOk);
  EXPECT_EQ(r.Handle, 0u);
  EXPECT_EQ(releaseEdge(&r), kRorUzOk) << "nothing to release";
}

}  // namespace
