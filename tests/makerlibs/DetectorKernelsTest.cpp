// The detectors' kernels answer as their plain forms: the colour counter's run kernel for every
// line (widths around its vector length, runs that straddle its steps, every run length it takes,
// one chroma for every lightness and a table by lightness), its colour marks and its judgement of
// a line against the lines below and the counts above, its one pass over whole pages, the levels of colour (side by side and in planes) and gray pixels at
// every width, the slant detector's threshold crossings (alone and with the levels of a colour line), and the search for a piece's paper in
// every pixel format; the slant detector's search of a profile's depths; the levels of 1-bit pixels the frame detection reads; the direction finder's
// column profile.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "makerlibs/pagegeometry/Raster.h"
#include "makerlibs/roruz/ColorCountKernel.h"
#include "makerlibs/roruz/ColorRunKernel.h"
#include "makerlibs/roruz/CrossingKernel.h"
#include "makerlibs/roruz/DepthWindows.h"
#include "makerlibs/roruz/LevelKernel.h"
#include "makerlibs/roruz/PieceWidth.h"
#include "makerlibs/vashel20/ColumnCount.h"

namespace {

TEST(ColorRunKernel, AnswersAsThePlainForm) {
  std::mt19937 random(7);
  std::array<uint8_t, 256> flat{}, byLightness{};
  flat.fill(13);
  for (size_t i = 0; i < byLightness.size(); ++i) byLightness[i] = static_cast<uint8_t>(5 + i / 8);
  uint32_t coloured = 0, lines = 0;
  for (const auto* table : {&flat, &byLightness}) {
    for (uint32_t need = 1; need <= 18; ++need) {
      for (uint32_t w = 0; w <= 70; ++w) {
        for (int trial = 0; trial < 6; ++trial) {
          // Gray pixels with stretches of colour of random length, so that runs end just short of
          // need, reach it, and cross the kernel's steps.
          std::vector<uint8_t> line(3 * size_t{w} + 1, 0x77);
          for (uint32_t x = 0; x < w;) {
            const uint32_t length = 1 + random() % (need + 2);
            const bool colour = random() % 3 == 0;
            for (uint32_t k = 0; k < length && x < w; ++k, ++x) {
              const uint8_t v = static_cast<uint8_t>(random());
              line[3 * x] = v;
              line[3 * x + 1] = colour ? static_cast<uint8_t>(v ^ 0x80) : v;
              line[3 * x + 2] = colour && random() % 4 == 0 ? static_cast<uint8_t>(v + 14) : v;
            }
          }
          const bool plain = roruz::HasColourRunPlain(line.data(), w, *table, need);
          ASSERT_EQ(roruz::HasColourRun(line.data(), w, *table, need), plain)
              << "width " << w << ", run " << need << ", trial " << trial;
          coloured += plain;
          ++lines;
        }
      }
    }
  }
  EXPECT_GT(coloured, lines / 5) << "lines of both answers";
  EXPECT_LT(coloured, lines - lines / 5);
}

TEST(LevelKernel, EqualsThePlainFormAtEdgeWidths) {
  std::mt19937 random(8);
  // Past three steps of 32 pixels, so that the last step that ends at the line's end goes back over
  // every count of pixels done before.
  for (uint32_t w = 0; w <= 140; ++w) {
    std::vector<uint8_t> line(3 * size_t{w});
    for (uint8_t& b : line) b = static_cast<uint8_t>(random());
    std::vector<uint16_t> plain(size_t{w} + 1, 0xBEEF), kernel(size_t{w} + 1, 0xBEEF);
    roruz::RgbLevelsPlain(line.data(), plain.data(), w);
    roruz::RgbLevels(line.data(), kernel.data(), w);
    ASSERT_EQ(kernel, plain) << "width " << w;
  }
}

TEST(LevelKernel, GrayEqualsThePlainFormAtEdgeWidths) {
  std::mt19937 random(9);
  for (uint32_t w = 0; w <= 70; ++w) {
    std::vector<uint8_t> line(w);
    for (uint8_t& b : line) b = static_cast<uint8_t>(random());
    std::vector<uint16_t> plain(size_t{w} + 1, 0xBEEF), kernel(size_t{w} + 1, 0xBEEF);
    roruz::GrayLevelsPlain(line.data(), plain.data(), w);
    roruz::GrayLevels(line.data(), kernel.data(), w);
    ASSERT_EQ(kernel, plain) << "width " << w;
  }
}

TEST(LevelKernel, PlanesEqualThePlainFormAtEdgeWidths) {
  std::mt19937 random(10);
  // Each plane's sample the brightest in turn, and ties, at widths around two steps of 32 pixels.
  for (uint32_t w = 0; w <= 100; ++w) {
    std::vector<uint8_t> planes(3 * size_t{w});
    for (uint8_t& s : planes) s = static_cast<uint8_t>(random() % 4 == 0 ? 200 : random());
    const uint8_t *r = planes.data(), *g = r + w, *b = g + w;
    std::vector<uint16_t> plain(size_t{w} + 1, 0xBEEF), kernel(size_t{w} + 1, 0xBEEF);
    roruz::PlaneLevelsPlain(r, g, b, plain.data(), w);
    roruz::PlaneLevels(r, g, b, kernel.data(), w);
    ASSERT_EQ(kernel, plain) << "width " << w;
  }
}

// Mostly gray with stretches of colour, samples at the chroma limits of both tables.
std::vector<uint8_t> ColourLine(std::mt19937& random, uint32_t w) {
  std::vector<uint8_t> line(3 * size_t{w});
  for (uint32_t x = 0; x < w; ++x) {
    const uint8_t v = static_cast<uint8_t>(random());
    const uint8_t apart = static_cast<uint8_t>(random() % 4 == 0 ? random() % 64 : random() % 16);
    line[3 * x] = v;
    line[3 * x + 1] = static_cast<uint8_t>(v > 127 ? v - apart : v + apart);
    line[3 * x + 2] = static_cast<uint8_t>(random() % 3 == 0 ? random() : v);
  }
  return line;
}

TEST(ColorCountKernel, ColourMarksEqualThePlainForm) {
  std::mt19937 random(10);
  std::array<uint8_t, 256> flat{}, byLightness{};
  flat.fill(13);
  for (size_t i = 0; i < byLightness.size(); ++i) byLightness[i] = static_cast<uint8_t>(5 + i / 8);
  for (const auto* table : {&flat, &byLightness}) {
    for (uint32_t w = 0; w <= 70; ++w) {
      const std::vector<uint8_t> line = ColourLine(random, w);
      std::vector<uint8_t> plain(size_t{w} + 1, 0x5A), kernel(size_t{w} + 1, 0x5A);
      roruz::MarkColourPixelsPlain(line.data(), plain.data(), w, *table);
      roruz::MarkColourPixels(line.data(), kernel.data(), w, *table);
      ASSERT_EQ(kernel, plain) << "width " << w;
    }
  }
}

TEST(ColorCountKernel, JudgementEqualsThePlainForm) {
  std::mt19937 random(11);
  uint32_t counted = 0, lines = 0;
  for (const uint32_t fringe : {1u, 2u, 4u, 8u, 300u, 65535u}) {
    for (uint32_t need = 1; need <= 20; ++need) {
      for (uint32_t w = 0; w <= 70; w += 1 + w / 20) {
        const uint32_t belowCount = std::min<uint32_t>(fringe, random() % 10);
        // Colour in stretches, gray below now and then, counts above of every kind.
        std::vector<std::vector<uint8_t>> rows(belowCount + 1, std::vector<uint8_t>(w));
        for (auto& row : rows) {
          for (uint32_t x = 0; x < w;) {
            const uint32_t length = 1 + random() % (need + 3);
            const uint8_t mark = random() % 4 != 0 ? 1 : 0;
            for (uint32_t k = 0; k < length && x < w; ++k, ++x) row[x] = mark;
          }
        }
        std::vector<const uint8_t*> below;
        for (uint32_t k = 1; k <= belowCount; ++k) below.push_back(rows[k].data());
        std::vector<uint16_t> above(w);
        for (uint16_t& a : above) a = static_cast<uint16_t>(random() % 3 == 0 ? fringe : random() % (fringe + 1));
        std::vector<uint16_t> plainAbove = above;
        const roruz::ColourLines given{.line = rows[0].data(), .below = below.data(), .belowCount = belowCount, .w = w};
        const bool plain = roruz::JudgeColourLinePlain(given, plainAbove.data(), fringe, need);
        ASSERT_EQ(roruz::JudgeColourLine(given, above.data(), fringe, need), plain)
            << "fringe " << fringe << ", run " << need << ", width " << w;
        ASSERT_EQ(above, plainAbove) << "fringe " << fringe << ", run " << need << ", width " << w;
        counted += plain;
        ++lines;
      }
    }
  }
  EXPECT_GT(counted, lines / 5) << "lines of both answers";
  EXPECT_LT(counted, lines - lines / 5);
}

// A page of bands of colour and gray, each one to fringe + 3 lines high, crossed now and then by a
// gray line one pixel high; the colour of a few pixels near the chroma limit of both tables.
std::vector<std::vector<uint8_t>> ColourBandPage(std::mt19937& random, uint32_t w, uint32_t lines, uint32_t fringe) {
  std::vector<std::vector<uint8_t>> page(lines, std::vector<uint8_t>(3 * size_t{w}));
  std::vector<uint8_t> band(w);
  uint32_t left = 0;
  for (auto& row : page) {
    if (left == 0) {
      for (uint32_t x = 0; x < w;) {
        const uint32_t length = 1 + random() % 40;
        const uint8_t colour = random() % 3 != 0 ? 1 : 0;
        for (uint32_t k = 0; k < length && x < w; ++k, ++x) band[x] = colour;
      }
      left = 1 + random() % (std::min(fringe, 12u) + 3);
    }
    --left;
    const bool grayLine = random() % 6 == 0;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t v = static_cast<uint8_t>(60 + random() % 120);
      const uint8_t apart = band[x] != 0 && !grayLine ? static_cast<uint8_t>(random() % 5 == 0 ? 11 + random() % 5 : 40) : 0;
      row[3 * x] = v;
      row[3 * x + 1] = static_cast<uint8_t>(v + apart);
      row[3 * x + 2] = v;
    }
  }
  return page;
}

// The one-pass kernel, driven as the counter drives it (a line judged once fringe lines are in below
// it, the last ones with no new line), judges every line as the plain forms do with the lines
// below in hand, and leaves the same counts above.
template <class Count>
void ExpectOnePassAsPlain(const std::vector<std::vector<uint8_t>>& page, uint32_t w,
                          const std::array<uint8_t, 256>& table, uint32_t fringe, uint32_t need, uint32_t& counted) {
  const auto lines = static_cast<uint32_t>(page.size());
  std::vector<std::vector<uint8_t>> marks(lines, std::vector<uint8_t>(w));
  for (uint32_t y = 0; y < lines; ++y) roruz::MarkColourPixelsPlain(page[y].data(), marks[y].data(), w, table);
  std::vector<uint16_t> plainAbove(w, static_cast<uint16_t>(fringe));
  std::vector<bool> plain;
  for (uint32_t y = 0; y < lines; ++y) {
    std::vector<const uint8_t*> below;
    for (uint32_t k = y + 1; k < lines && k <= y + fringe; ++k) below.push_back(marks[k].data());
    const roruz::ColourLines given{
        .line = marks[y].data(), .below = below.data(), .belowCount = static_cast<uint32_t>(below.size()), .w = w};
    plain.push_back(roruz::JudgeColourLinePlain(given, plainAbove.data(), fringe, need));
  }

  const uint32_t ring = fringe + 1;
  std::vector<uint8_t> marked(size_t{ring} * w + 1, 0x5A);
  std::vector<Count> above(w, static_cast<Count>(fringe)), sinceGray(w, static_cast<Count>(fringe));
  std::vector<bool> onePass;
  uint32_t judged = 0;
  for (uint32_t y = 0; judged < lines; ++y) {
    const bool fresh = y < lines;
    const uint32_t fed = fresh ? y + 1 : lines;
    const bool judge = !fresh || fed - judged > fringe;
    const roruz::ColourStep<Count> step{.rgb = fresh ? page[y].data() : nullptr,
                                        .mark = fresh ? marked.data() + size_t{y % ring} * w : nullptr,
                                        .line = judge ? marked.data() + size_t{judged % ring} * w : nullptr,
                                        .above = above.data(),
                                        .sinceGray = sinceGray.data(),
                                        .belowCount = judge ? fed - 1 - judged : 0,
                                        .w = w};
    const bool colour = roruz::MarkAndJudgeColourLine(step, table, fringe, need);
    if (judge) {
      onePass.push_back(colour);
      ++judged;
    } else {
      ASSERT_FALSE(colour) << "line " << y << " judged before its time";
    }
  }
  ASSERT_EQ(onePass, plain) << "fringe " << fringe << ", run " << need << ", width " << w << ", lines " << lines;
  ASSERT_EQ(std::vector<uint16_t>(above.begin(), above.end()), plainAbove) << "fringe " << fringe << ", run " << need;
  for (const bool b : plain) counted += b;
}

TEST(ColorCountKernel, OnePassOverPagesEqualsThePlainForms) {
  std::mt19937 random(13);
  std::array<uint8_t, 256> flat{}, byLightness{};
  flat.fill(13);
  for (size_t i = 0; i < byLightness.size(); ++i) byLightness[i] = static_cast<uint8_t>(5 + i / 8);
  struct Case {
    std::vector<uint32_t> fringes, runs, widths;
  };
  const Case cases[] = {
      {{1, 2, 3, 8}, {1, 2, 5, 17, 33, 40}, {0, 1, 31, 32, 33, 63, 64, 65, 97}},
      // Runs up to a step's 32 columns and past them, over a last step that goes back over 0 to 31
      // columns done before; the device's widths.
      {{2, 4}, {3, 6, 31, 32, 33}, {34, 66, 95, 96, 98, 127, 129, 130}},
      {{2, 4}, {3, 6}, {2550, 5100}},
      // Counts that fill a byte, and those that need more.
      {{255, 256, 300}, {2, 33}, {33, 65}},
  };
  uint32_t counted = 0, judged = 0;
  for (const Case& c : cases) {
    for (const uint32_t fringe : c.fringes) {
      for (const uint32_t need : c.runs) {
        for (const uint32_t w : c.widths) {
          for (const auto* table : {&flat, &byLightness}) {
            const uint32_t lines = std::min(fringe, 12u) + 4 + random() % 20;
            const auto page = ColourBandPage(random, w, fringe > 12 ? fringe + lines : lines, fringe);
            if (fringe <= 255) ExpectOnePassAsPlain<uint8_t>(page, w, *table, fringe, need, counted);
            ExpectOnePassAsPlain<uint16_t>(page, w, *table, fringe, need, counted);
            if (::testing::Test::HasFatalFailure()) return;
            judged += static_cast<uint32_t>(page.size()) * (fringe <= 255 ? 2 : 1);
          }
        }
      }
    }
  }
  EXPECT_GT(counted, judged / 10) << "lines of both answers";
  EXPECT_LT(counted, judged - judged / 5);
}

TEST(CrossingKernel, EqualsThePlainFormAtEdgeWidths) {
  std::mt19937 random(12);
  for (const uint32_t threshold : {102u, 1638u, 40000u}) {
    for (uint32_t w = 0; w <= 70; ++w) {
      // Levels near the threshold on both sides, and columns with a top already set.
      std::vector<uint16_t> was(w), cur(w);
      for (uint32_t x = 0; x < w; ++x) {
        const auto near = [&] { return static_cast<uint16_t>(threshold - 3 + random() % 7); };
        was[x] = random() % 2 == 0 ? near() : static_cast<uint16_t>(random());
        cur[x] = random() % 2 == 0 ? near() : static_cast<uint16_t>(random());
      }
      std::vector<float> top(w), bottom(w);
      for (uint32_t x = 0; x < w; ++x) {
        top[x] = random() % 2 == 0 ? std::nanf("") : static_cast<float>(x);
        bottom[x] = random() % 2 == 0 ? std::nanf("") : -1.0f;
      }
      std::vector<float> plainTop = top, plainBottom = bottom;
      roruz::MarkCrossingsPlain(was.data(), cur.data(), w, threshold, 77, plainTop.data(), plainBottom.data());
      roruz::MarkCrossings(was.data(), cur.data(), w, threshold, 77, top.data(), bottom.data());
      // Bit for bit, NaN included.
      if (w == 0) continue;  // empty rows have no storage to compare
      ASSERT_EQ(std::memcmp(top.data(), plainTop.data(), w * sizeof(float)), 0) << "width " << w;
      ASSERT_EQ(std::memcmp(bottom.data(), plainBottom.data(), w * sizeof(float)), 0) << "width " << w;
    }
  }
}

TEST(CrossingKernel, RgbLevelsWithCrossingsEqualThePlainFormOnVariedPages) {
  std::mt19937 random(21);
  uint32_t marked = 0, columns = 0;
  for (const uint32_t threshold : {0u, 101u, 102u, 200u, 254u, 255u}) {
    for (const uint32_t w : {0u, 1u, 15u, 16u, 17u, 18u, 31u, 32u, 33u, 34u, 47u, 48u, 50u, 63u, 64u, 65u, 66u, 70u, 95u, 96u,
                             97u, 98u, 129u, 2550u, 5100u}) {
      for (int page = 0; page < 4; ++page) {
        // A few lines of one page: samples near the threshold or anywhere, a paper run now and
        // then, some columns with a top already set; each line is compared against the last.
        std::vector<uint16_t> was(w);
        for (uint16_t& v : was) v = static_cast<uint16_t>(random() % 256);
        std::vector<float> top(w), bottom(w);
        for (uint32_t x = 0; x < w; ++x) {
          top[x] = random() % 2 == 0 ? std::nanf("") : static_cast<float>(x);
          bottom[x] = random() % 2 == 0 ? std::nanf("") : -1.0f;
        }
        std::vector<float> plainTop = top, plainBottom = bottom;
        for (uint32_t y = 1; y <= 6; ++y) {
          std::vector<uint8_t> rgb(3 * size_t{w});
          const uint32_t spread = page % 2 == 0 ? 7 : 256;
          for (uint8_t& b : rgb) {
            b = static_cast<uint8_t>(spread == 256 ? random() : std::clamp<int>(int(threshold) - 3 + int(random() % 7), 0, 255));
          }
          if (page == 3 && w > 0) {  // dark backing with a sheet
            const uint32_t from = random() % w, to = from + random() % (w - from + 1);
            for (uint32_t x = 0; x < w; ++x) {
              if (x < from || x >= to) std::fill_n(&rgb[3 * size_t{x}], 3, static_cast<uint8_t>(random() % 40));
            }
          }
          std::vector<uint16_t> cur(w, 0xBEEF), plainCur(w, 0xBEEF);
          roruz::RgbLevelsMarkCrossingsPlain(rgb.data(), was.data(), plainCur.data(), w, threshold, y,
                                             plainTop.data(), plainBottom.data());
          roruz::RgbLevelsMarkCrossings(rgb.data(), was.data(), cur.data(), w, threshold, y, top.data(),
                                        bottom.data());
          ASSERT_EQ(cur, plainCur) << "width " << w << " threshold " << threshold;
          if (w == 0) continue;  // empty rows have no storage to compare
          // Bit for bit, NaN included.
          ASSERT_EQ(std::memcmp(top.data(), plainTop.data(), w * sizeof(float)), 0) << "width " << w;
          ASSERT_EQ(std::memcmp(bottom.data(), plainBottom.data(), w * sizeof(float)), 0) << "width " << w;
          for (uint32_t x = 0; x < w; ++x) marked += (was[x] > threshold) != (cur[x] > threshold);
          columns += w;
          was = cur;
        }
      }
    }
  }
  EXPECT_GT(marked, columns / 20) << "columns that cross";
}

TEST(CrossingKernel, PaperRunsFromEitherEndEqualThePlainForms) {
  std::mt19937 random(15);
  uint32_t found = 0, lines = 0;
  for (const uint32_t threshold : {102u, 40000u}) {
    for (uint32_t w = 0; w <= 80; ++w) {
      for (int trial = 0; trial < 8; ++trial) {
        // Backing with specks and runs of one and two, paper somewhere (or nowhere).
        std::vector<uint16_t> levels(w);
        for (uint16_t& v : levels) v = static_cast<uint16_t>(threshold - random() % 50);
        for (uint32_t x = 0; x < w; x += 1 + random() % 6) levels[x] = static_cast<uint16_t>(threshold + 1);
        if (trial % 2 == 0 && w > 0) {
          const uint32_t from = static_cast<uint32_t>(random() % w), to = from + static_cast<uint32_t>(random() % (w - from + 1));
          for (uint32_t x = from; x < to; ++x) levels[x] = static_cast<uint16_t>(threshold + 1 + random() % 9);
        }
        const uint32_t first = roruz::FirstPaperRunPlain(levels.data(), w, threshold);
        ASSERT_EQ(roruz::FirstPaperRun(levels.data(), w, threshold), first) << "width " << w << ", trial " << trial;
        ASSERT_EQ(roruz::LastPaperRun(levels.data(), w, threshold), roruz::LastPaperRunPlain(levels.data(), w, threshold))
            << "width " << w << ", trial " << trial;
        found += first < w;
        ++lines;
      }
    }
  }
  EXPECT_GT(found, lines / 5) << "lines with and without paper";
  EXPECT_LT(found, lines - lines / 5);
}

// A piece of lines of backing, paper with specks, and runs of paper that end just short of three.
// The slant detector's search of a profile's depths offers the same middles in the same order as
// the plain form, whichever window takes one (or none): groups of points of every size and spread,
// outliers outside them, depths repeated.
TEST(DepthWindows, OfferTheMiddlesOfThePlainFormInOrder) {
  std::mt19937 random(16);
  constexpr double kBand = 6.0;
  constexpr size_t kMinPoints = 16;
  size_t searches = 0, pastFirst = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<double> depth;
    const int groups = 1 + trial % 4;
    for (int g = 0; g < groups; ++g) {
      const size_t count = random() % 3 == 0 ? random() % kMinPoints : kMinPoints + random() % 200;
      const double centre = random() % 4000 / 100.0, spread = random() % 800 / 100.0;
      for (size_t k = 0; k < count; ++k) {
        const double d = centre + spread * (static_cast<double>(random() % 2001) / 1000.0 - 1.0);
        depth.push_back(trial % 5 == 0 ? std::round(d * 2) / 2 : d);
      }
    }
    std::shuffle(depth.begin(), depth.end(), random);
    for (const int takeAt : {1, 2, 3, 0}) {  // the offer taken; 0: none
      std::vector<double> plainOffers, offers;
      const auto taker = [takeAt](std::vector<double>& offered) {
        return [&offered, takeAt](double middle) {
          offered.push_back(middle);
          return static_cast<int>(offered.size()) == takeAt;
        };
      };
      std::vector<double> plainDepth = depth, fastDepth = depth;
      const bool plain = roruz::SearchDepthWindowsPlain(plainDepth, kBand, kMinPoints, taker(plainOffers));
      ASSERT_EQ(roruz::SearchDepthWindows(fastDepth, kBand, kMinPoints, taker(offers)), plain) << "trial " << trial;
      ASSERT_EQ(offers, plainOffers) << "trial " << trial << ", taken at " << takeAt;
      ++searches;
      pastFirst += plainOffers.size() > 1;
    }
  }
  EXPECT_GT(pastFirst, searches / 4) << "searches that went past the outermost window";
}

TEST(PaperSearch, FindsThePaperOfThePlainFormInEveryFormat) {
  struct Format {
    uint32_t bps, spp, order;
  };
  const Format formats[] = {{8, 1, 0}, {8, 3, 0}, {8, 3, kRorUzLineOrder}, {16, 1, 0}, {16, 3, 0}, {16, 3, kRorUzLineOrder}};
  std::mt19937 random(13);
  for (const Format& format : formats) {
    for (uint32_t w = 1; w <= 70; ++w) {
      for (const uint32_t percent : {0u, 3u, 60u}) {
        const uint32_t full = format.bps == 8 ? 255 : 4095, lines = 6;
        const uint32_t sync = w * (format.order == kRorUzLineOrder ? 1 : format.spp) * format.bps / 8 + 3;
        const uint32_t lineBytes = sync * (format.order == kRorUzLineOrder ? 3 : 1);
        std::vector<uint8_t> bytes(size_t{lineBytes} * lines);
        for (uint32_t y = 0; y < lines; ++y) {
          const uint32_t paperFrom = random() % (w + 1), paperTo = paperFrom + random() % (w + 1 - paperFrom);
          for (uint32_t x = 0; x < w; ++x) {
            for (uint32_t c = 0; c < format.spp; ++c) {
              const bool paper = x >= paperFrom && x < paperTo ? random() % 6 != 0 : random() % 9 == 0;
              const uint32_t v = paper ? full * 6 / 10 + random() % (full * 4 / 10) : random() % (full * 3 / 10);
              const size_t at = format.order == kRorUzLineOrder ? size_t{c} * sync + size_t{x} * format.bps / 8
                                                                  : (size_t{x} * format.spp + c) * format.bps / 8;
              uint8_t* p = bytes.data() + size_t{y} * lineBytes + at;
              if (format.bps == 8) {
                *p = static_cast<uint8_t>(v);
              } else {
                const uint16_t sample = static_cast<uint16_t>(v);
                std::memcpy(p, &sample, sizeof sample);
              }
            }
          }
        }
        RorUzImageInfo info{};
        info.StructSize = sizeof info;
        info.Image = bytes.data();
        info.Width = w;
        info.Height = lines;
        info.Sync = sync;
        info.Size = static_cast<uint32_t>(bytes.size());
        info.Bps = format.bps;
        info.Spp = format.spp;
        info.Order = format.order;
        const roruz::ImageView piece(&info);
        const roruz::PieceRect plain = roruz::FindPaperInPiecePlain(piece, percent);
        const roruz::PieceRect found = roruz::FindPaperInPiece(piece, percent);
        const auto text = [](const roruz::PieceRect& r) {
          return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                 std::to_string(r.length);
        };
        ASSERT_EQ(text(found), text(plain)) << format.bps << " bits, " << format.spp << " samples, order "
                                            << format.order << ", width " << w << ", percent " << percent;
      }
    }
  }
}

TEST(LevelKernel, BitLevelsEqualThePlainFormAtEdgeWidths) {
  std::mt19937 random(14);
  for (const bool setBitIsWhite : {false, true}) {
    for (int32_t w = 0; w <= 70; ++w) {
      std::vector<uint8_t> line(static_cast<size_t>((w + 7) / 8));
      for (uint8_t& b : line) b = static_cast<uint8_t>(random());
      std::vector<uint8_t> plain(size_t(w) + 1, 0x5A), kernel(size_t(w) + 1, 0x5A);
      pagegeometry::BitLevelsPlain(line.data(), w, plain.data(), setBitIsWhite);
      pagegeometry::BitLevels(line.data(), w, kernel.data(), setBitIsWhite);
      ASSERT_EQ(kernel, plain) << "width " << w << (setBitIsWhite ? ", set bit white" : "");
    }
  }
}

// Widths around a byte and a counter word, pages past the 255 lines a byte counter holds, lines
// without ink passed over, and noise in the bits behind each line's last pixel.
TEST(ColumnCountKernel, EqualsThePlainFormAtEdgeWidths) {
  std::mt19937 random(49);
  std::vector<uint64_t> counters;
  for (const int32_t height : {1, 7, 254, 255, 256, 600}) {
    for (int32_t width = 1; width <= 70; width += height > 255 ? 13 : 1) {
      const int64_t pitch = (width + 7) / 8 + 1;
      std::vector<uint8_t> bits(static_cast<size_t>(pitch * height));
      std::vector<int32_t> rows(static_cast<size_t>(height));
      for (int32_t y = 0; y < height; ++y) {
        const bool ink = random() % 5 != 0;
        for (int64_t i = 0; i < pitch; ++i) bits[static_cast<size_t>(y * pitch + i)] = ink ? static_cast<uint8_t>(random()) : 0;
        // The bits behind the last pixel are not counted, whatever they hold.
        rows[static_cast<size_t>(y)] = ink ? 1 : 0;
      }
      const vashel::BitPage page{bits.data(), pitch, width, height};
      std::vector<int32_t> plain(static_cast<size_t>(width) + 1, 3), kernel(static_cast<size_t>(width) + 1, 3);
      vashel::AddColumnCountsPlain(page, rows.data(), plain.data());
      vashel::AddColumnCounts(page, rows.data(), kernel.data(), counters);
      ASSERT_EQ(kernel, plain) << width << " x " << height;
    }
  }
}

TEST(ColumnCountKernel, LineBitsEqualThePlainFormAtEdgeLengths) {
  std::mt19937 random(50);
  for (int32_t bytes = 0; bytes <= 40; ++bytes) {
    std::vector<uint8_t> line(static_cast<size_t>(bytes) + 1);
    for (uint8_t& b : line) b = static_cast<uint8_t>(random());
    ASSERT_EQ(vashel::LineBits(line.data(), bytes), vashel::LineBitsPlain(line.data(), bytes)) << bytes;
  }
}

}  // namespace
