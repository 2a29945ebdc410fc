// The hole finder's row kernels give what their plain forms give. The pieces of a mask taken as
// row runs: the same pieces in the same order, the same boxes and pixel counts, the same pixels and
// the same mask left behind, over widths around the word length and masks from sparse to nearly
// full. The dark pixels of gray, colour and 1-bit lines, the ends of runs, a line's runs, the mask
// worn away across and down and its columns' depths, at every width.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "makerlibs/Kestrum/HoleKernels.h"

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

TEST(HoleKernels, RunsGiveThePiecesOfThePixelForm) {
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

namespace {

TEST(HoleKernels, DarkPixelsAndRunEndsEqualThePlainFormsInEveryFormat) {
  std::mt19937 random(491);
  for (int32_t w = 0; w <= 70; ++w) {
    std::vector<uint8_t> line(static_cast<size_t>(w) + 1);
    for (uint8_t& b : line) b = static_cast<uint8_t>(random());
    if (w > 0) line[0] = 0, line[static_cast<size_t>(w) - 1] = 255;
    for (const int32_t level : {-3, 0, 1, 2, 127, 128, 129, 255, 256, 300}) {
      std::vector<uint8_t> dark(static_cast<size_t>(w) + 1, 9), plain(static_cast<size_t>(w) + 1, 9);
      kestrum::DarkOfGray(line.data(), w, level, dark.data());
      kestrum::DarkOfGrayPlain(line.data(), w, std::clamp(level, 0, 256), plain.data());
      ASSERT_EQ(dark, plain) << "width " << w << ", level " << level;
    }
    // Colour side by side and as planes (the plane after the line's pixels and a byte more).
    std::vector<uint8_t> colour(3 * (static_cast<size_t>(w) + 1));
    for (uint8_t& b : colour) b = static_cast<uint8_t>(random() % 4 == 0 ? (random() % 2) * 255 : random());
    for (const int64_t planeBytes : {int64_t{0}, int64_t{w} + 1}) {
      for (const int32_t level : {1, 2, 64, 128, 200, 255, 256}) {
        std::vector<uint8_t> dark(static_cast<size_t>(w) + 1, 9), plain(static_cast<size_t>(w) + 1, 9);
        kestrum::DarkOfColour(colour.data(), w, planeBytes, level, dark.data());
        kestrum::DarkOfColourPlain(colour.data(), w, planeBytes, level, plain.data());
        ASSERT_EQ(dark, plain) << "width " << w << ", planes " << planeBytes << ", level " << level;
      }
    }
    {
      std::vector<uint8_t> dark(static_cast<size_t>(w) + 1, 9), plain(static_cast<size_t>(w) + 1, 9);
      kestrum::DarkOfBits(line.data(), w, dark.data());
      kestrum::DarkOfBitsPlain(line.data(), w, plain.data());
      ASSERT_EQ(dark, plain) << "width " << w << ", 1 bit";
    }
    // Runs of ones between zeros and taken pixels (2), ended anywhere.
    std::vector<uint8_t> mask(static_cast<size_t>(w));
    for (uint8_t& m : mask) m = random() % 6 == 0 ? static_cast<uint8_t>(random() % 3) : 1;
    for (int32_t from = 0; from <= w; ++from) {
      for (int32_t to = from; to <= w; ++to) {
        int32_t end = from;
        while (end < to && mask[static_cast<size_t>(end)] == 1) ++end;
        ASSERT_EQ(kestrum::OnesEnd(mask.data(), from, to), end) << "width " << w << ", " << from << " to " << to;
      }
    }
  }
}

}  // namespace

namespace {

// A line's runs found 64 bytes a step, as the hole finder finds them on every line of the page:
// the edges of the plain form, at widths around and past the step, from lines with no run to lines
// that change at every byte, with runs that cross the steps and reach the line's ends.
TEST(HoleKernels, RunEdgesEqualThePlainForm) {
  std::mt19937 random(4919);
  for (int32_t w = 0; w <= 200; ++w) {
    for (const uint32_t percent : {0u, 3u, 50u, 97u, 100u}) {
      for (const uint32_t change : {1u, 5u, 40u}) {
        // Runs that start and end with the given chance at each byte: long stretches or every byte.
        std::vector<uint8_t> line(static_cast<size_t>(w) + 1, 7);
        bool on = random() % 100 < percent;
        for (int32_t x = 0; x < w; ++x) {
          if (random() % change == 0) on = random() % 100 < percent;
          line[static_cast<size_t>(x)] = on ? static_cast<uint8_t>(1 + random() % 2 * 254) : 0;
        }
        std::vector<int32_t> edges(static_cast<size_t>(w) + 1, -1), plain(static_cast<size_t>(w) + 1, -1);
        const int32_t n = kestrum::RunEdges(line.data(), w, edges.data());
        const int32_t plainN = kestrum::RunEdgesPlain(line.data(), w, plain.data());
        ASSERT_EQ(n, plainN) << "width " << w << ", " << percent << " %, change " << change;
        ASSERT_EQ(edges, plain) << "width " << w << ", " << percent << " %, change " << change;
      }
    }
  }
}

// The runs of a colour line's dark pixels found 64 pixels a step without the dark line, as the
// hole finder finds them on a colour page: those of the plain form, and those of the dark line made
// and then walked, side by side and as planes, at widths around and past the step, at every level
// the finder may be given.
TEST(HoleKernels, ColourRunEdgesEqualThePlainForm) {
  std::mt19937 random(8117);
  for (int32_t w = 0; w <= 200; w += (w < 70 ? 1 : 13)) {
    for (const uint32_t change : {1u, 6u, 50u}) {
      // Stretches of dark and light pixels, and pixels just either side of the levels.
      std::vector<uint8_t> colour(3 * (static_cast<size_t>(w) + 1));
      uint8_t base = 0;
      for (size_t i = 0; i < colour.size(); ++i) {
        if (i % 3 == 0 && random() % change == 0) base = static_cast<uint8_t>(random());
        colour[i] = static_cast<uint8_t>(base + static_cast<uint8_t>(random() % 3));
      }
      for (const int64_t planeBytes : {int64_t{0}, int64_t{w} + 1}) {
        for (const int32_t level : {-3, 0, 1, 2, 64, 128, 200, 255, 256, 300}) {
          std::vector<int32_t> edges(static_cast<size_t>(w) + 1, -1), plain(edges), walked(edges);
          const int32_t n = kestrum::ColourRunEdges(colour.data(), w, planeBytes, level, edges.data());
          const int32_t plainN = kestrum::ColourRunEdgesPlain(colour.data(), w, planeBytes, level, plain.data());
          ASSERT_EQ(n, plainN) << "width " << w << ", planes " << planeBytes << ", level " << level;
          ASSERT_EQ(edges, plain) << "width " << w << ", planes " << planeBytes << ", level " << level;
          if (level < 0 || level > 256) continue;
          std::vector<uint8_t> dark(static_cast<size_t>(w) + 1, 0);
          kestrum::DarkOfColourPlain(colour.data(), w, planeBytes, level, dark.data());
          ASSERT_EQ(kestrum::RunEdgesPlain(dark.data(), w, walked.data()), n);
          ASSERT_EQ(walked, edges) << "width " << w << ", planes " << planeBytes << ", level " << level;
        }
      }
    }
  }
}

}  // namespace

namespace {

// A band's mask worn away across and down, as opening it does, at widths around the vector length
// and neck widths from none to wider than some lines' runs.
TEST(HoleKernels, WearingEqualsThePlainForms) {
  std::mt19937 random(4949);
  for (int32_t w = 1; w <= 40; ++w) {
    for (const int32_t k : {0, 1, 2, 3, 6}) {
      const int32_t span = 2 * k + 1, h = 24;
      std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
      for (uint8_t& m : mask) m = random() % 9 != 0;
      std::vector<uint8_t> across(mask.size()), plainAcross(mask.size());
      for (size_t i = 0; i < across.size(); ++i) across[i] = plainAcross[i] = random() % 5 == 0;
      for (int32_t y = 0; y < h; ++y) {
        const size_t at = static_cast<size_t>(y) * w;
        kestrum::WearAcross(&mask[at], w, k, &across[at]);
        kestrum::WearAcrossPlain(&mask[at], w, k, &plainAcross[at]);
      }
      ASSERT_EQ(across, plainAcross) << "width " << w << ", k " << k;
      std::vector<uint8_t> down(mask.size(), 0), plainDown(mask.size(), 0);
      std::vector<uint16_t> runs(static_cast<size_t>(w), 0), plainRuns(static_cast<size_t>(w), 0);
      for (int32_t y = 0; y < h; ++y) {
        const size_t at = static_cast<size_t>(y) * w, out = static_cast<size_t>(std::max(0, y - k)) * w;
        kestrum::WearDown(&mask[at], w, span, runs.data(), y >= k ? &down[out] : nullptr);
        kestrum::WearDownPlain(&mask[at], w, span, plainRuns.data(), y >= k ? &plainDown[out] : nullptr);
        ASSERT_EQ(runs, plainRuns) << "width " << w << ", k " << k << ", line " << y;
      }
      ASSERT_EQ(down, plainDown) << "width " << w << ", k " << k;
    }
  }
}

// The depth of each column's first 1 seen from the top and from the bottom, with columns that have
// none and bytes other than 0 and 1 about.
TEST(HoleKernels, ColumnDepthsEqualThePlainForm) {
  std::mt19937 random(49049);
  for (int32_t w = 1; w <= 40; ++w) {
    for (const int32_t h : {1, 2, 7, 30}) {
      for (const uint32_t oneIn : {2u, 40u}) {
        std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
        for (uint8_t& m : mask) m = random() % oneIn == 0 ? 1 : static_cast<uint8_t>(random() % 7 == 0 ? 2 : 0);
        for (const bool fromBottom : {false, true}) {
          std::vector<int32_t> depth(static_cast<size_t>(w), 7), plain(static_cast<size_t>(w), 9);
          kestrum::ColumnDepths(mask.data(), w, h, fromBottom, depth.data());
          kestrum::ColumnDepthsPlain(mask.data(), w, h, fromBottom, plain.data());
          ASSERT_EQ(depth, plain) << w << " x " << h << ", one in " << oneIn << (fromBottom ? ", from the bottom" : "");
        }
      }
    }
  }
}

}  // namespace
