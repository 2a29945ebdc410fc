// The paper of one piece, for the size detection of the normal chain.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/makerlibs/RorUzFixture.h"

namespace {

using namespace roruztest;

class DetectWidth : public RorUzLibrary {
 protected:
  // Asks for the paper in one piece of a page. The answer's position counts from the piece's own
  // first line, and a piece without paper gives zeros in all four fields. A failed call is
  // reported but does not stop the test.
  RorUzDetectWidthRecord Piece(const RorUzImageInfo& piece, uint32_t parameter = 0) {
    RorUzDetectWidthRecord r{};
    // The record's size is filled in before the call, and everything but the parameter starts at
    // zero.
    r.Size = sizeof r;
    r.Parameter = parameter;
    EXPECT_NE(detectWidth(&piece, &r), 0);
    return r;
  }
};

TEST_F(DetectWidth, PiecesAddUpToTheSheet) {
  PageSpec spec;
  spec.xres = spec.yres = 100;
  spec.offsetXmm = 12.7;  // 50 pixels
  spec.offsetYmm = 25.4;  // 100 lines
  spec.format = PixelFormat::Rgb8;
  const PageGenerator page(spec);
  std::vector<uint8_t> bytes = page.RenderPage();
  const auto& t = page.Truth();
  // Seeds for the minimum and maximum; -1 marks that no piece with paper has been seen yet.
  int32_t left = INT32_MAX, right = 0, top = -1, bottom = 0;
  for (uint32_t y = 0; y < page.Length(); y += 64) {
    const uint32_t n = std::min(64u, page.Length() - y);
    const RorUzDetectWidthRecord r = Piece(Describe(page, bytes, y, n));
    // Pieces of backing alone must be left out, as their zero X would pull the left edge to 0.
    if (r.X == 0 && r.Y == 0 && r.Width == 0 && r.Length == 0) continue;
    left = std::min(left, r.X);
    right = std::max(right, r.X + r.Width);
    if (top < 0) top = static_cast<int32_t>(y) + r.Y;
    // Overwritten by each piece with paper, so the last one decides the bottom.
    bottom = static_cast<int32_t>(y) + r.Y + r.Length;
  }
  EXPECT_NEAR(left, t.left, 1);
  EXPECT_NEAR(right, t.left + t.width, 1);
  EXPECT_NEAR(top, t.top, 1);
  EXPECT_NEAR(bottom, t.top + t.height, 1);
}

TEST_F(DetectWidth, BackingAloneIsNoPaper) {
  PageSpec spec;
  spec.xres = spec.yres = 100;
  const PageGenerator page(spec);
  std::vector<uint8_t> bytes = page.RenderPage();
  const RorUzDetectWidthRecord r = Piece(Describe(page, bytes, 0, 20));  // above the sheet
  EXPECT_EQ(r.X, 0);
  EXPECT_EQ(r.Y, 0);
  EXPECT_EQ(r.Width, 0);
  EXPECT_EQ(r.Length, 0);
}

// The parameter is the paper threshold in percent: a light backing counts as paper above 10 %.
TEST_F(DetectWidth, ParameterSetsThePaperThreshold) {
  PageSpec spec;
  spec.xres = spec.yres = 100;
  // 70 of 255 is about 27 %, above a threshold of 10 % but below the one that applies when the
  // parameter is 0.
  spec.backing = {70, 70, 70};
  const PageGenerator page(spec);
  std::vector<uint8_t> bytes = page.RenderPage();
  const RorUzImageInfo top = Describe(page, bytes, 0, 20);
  EXPECT_EQ(Piece(top).Width, 0);
  // With the backing taken for paper, the find spans the full width of the page.
  EXPECT_EQ(Piece(top, 10).Width, static_cast<int32_t>(page.Width()));
}

}  // namespace
