// The hole finder's pieces of a mask taken as row runs give what the pixel form gives: the same
// pieces in the same order, the same boxes and pixel counts, the same pixels and the same mask
// left behind, over widths around the word length and masks from sparse to nearly full.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "makerlibs/Kestrum/PieceFill.h"

namespace {

using kestrum::MaskSpan;
using kestrum::PieceExtent;

// The pixels the spans cover, as a mask of the same size (a pixel covered twice counts twice).
std::vector<uint8_t> Covered(const std::vector<MaskSpan>& spans, int32_t w, int32_t h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
  for (const MaskSpan& s : spans) {
    for (int32_t x = s.x0; x < s.x1; ++x) ++out[static_cast<size_t>(s.y) * w + x];
  }
  return out;
}

TEST(PieceFill, RunsGiveThePiecesOfThePixelForm) {
  std::mt19937 random(49);
  std::vector<MaskSpan> spans, plainSpans;
  std::vector<int32_t> stack;
  for (int32_t w = 1; w <= 37; ++w) {
    for (const int32_t h : {1, 2, 3, 9, 20}) {
      for (const uint32_t percent : {10u, 45u, 60u, 95u}) {
        std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
        // Some pixels already taken (2), as a band's mask holds after an earlier piece.
        for (uint8_t& m : mask) m = random() % 100 < percent ? (random() % 16 == 0 ? 2 : 1) : 0;
        std::vector<uint8_t> plain = mask;
        int pieces = 0;
        for (size_t start = 0; start < mask.size(); ++start) {
          ASSERT_EQ(mask[start] == 1, plain[start] == 1);
          if (mask[start] != 1) continue;
          const PieceExtent e = kestrum::TakePiece(mask.data(), w, h, int32_t(start), spans, stack);
          const PieceExtent p = kestrum::TakePiecePlain(plain.data(), w, h, int32_t(start), plainSpans, stack);
          SCOPED_TRACE(testing::Message() << w << " x " << h << ", " << percent << " %, piece " << pieces);
          ASSERT_EQ(std::memcmp(&e, &p, sizeof e), 0)
              << e.x0 << "," << e.y0 << "-" << e.x1 << "," << e.y1 << " " << e.pixels << " against " << p.x0 << ","
              << p.y0 << "-" << p.x1 << "," << p.y1 << " " << p.pixels;
          ASSERT_EQ(Covered(spans, w, h), Covered(plainSpans, w, h));
          ASSERT_EQ(mask, plain);
          ++pieces;
        }
      }
    }
  }
}

}  // namespace
