// The page generator: where the sheet lies, what the documents look like on the backing, and that
// the same spec always renders the same bytes, in any band.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "simulator/pages/ChannelShift.h"
#include "simulator/pages/PageGenerator.h"

namespace {

using namespace m470sim::pages;

PageSpec Small(DocumentKind kind, double degrees = 0) {
  PageSpec spec;
  spec.xres = spec.yres = 100;
  spec.document.kind = kind;
  spec.angleDegrees = degrees;
  return spec;
}

uint8_t At(const PageGenerator& page, const std::vector<uint8_t>& bytes, double x, double y) {
  return bytes[static_cast<size_t>(y) * page.LineBytes() + static_cast<size_t>(x)];
}

TEST(PageGenerator, TruthOfAnUprightSheet) {
  PageSpec spec = Small(DocumentKind::Text);
  spec.offsetXmm = 25.4;
  spec.offsetYmm = 50.8;
  spec.paperWidthMm = 101.6;
  spec.paperLengthMm = 152.4;
  const PageGenerator page(spec);
  const PageTruth& t = page.Truth();
  EXPECT_DOUBLE_EQ(t.leftTop.x, 100);
  EXPECT_DOUBLE_EQ(t.leftTop.y, 200);
  EXPECT_NEAR(t.rightBottom.x, 500, 1e-9);
  EXPECT_NEAR(t.rightBottom.y, 800, 1e-9);
  EXPECT_EQ(t.left, 100);
  EXPECT_EQ(t.top, 200);
  EXPECT_EQ(t.width, 400);
  EXPECT_EQ(t.height, 600);
  EXPECT_EQ(t.paperWidth, 400u);
  EXPECT_EQ(t.paperLength, 600u);
  EXPECT_EQ(t.slantX, 65536);
  EXPECT_EQ(t.slantY, 0);
  EXPECT_EQ(page.Width(), 850u);                // 8.5 inches
  EXPECT_EQ(page.Length(), 800u + 40u);         // 10 mm below the sheet, rounded up
  EXPECT_EQ(t.marginRight, 850 - 500);
  EXPECT_EQ(t.marginBottom, 40);
}

// Turned clockwise on the image: the right end lower, the slant vector's y positive.
TEST(PageGenerator, TruthOfATurnedSheet) {
  for (double degrees : {7.0, -7.0}) {
    PageSpec spec = Small(DocumentKind::Text, degrees);
    spec.offsetXmm = 20;
    spec.offsetYmm = 40;
    const PageGenerator page(spec);
    const PageTruth& t = page.Truth();
    const double a = degrees * M_PI / 180;
    EXPECT_NEAR(t.rightTop.y - t.leftTop.y, std::sin(a) * 210 * 100 / 25.4, 1e-6);
    EXPECT_NEAR(t.leftBottom.x - t.leftTop.x, -std::sin(a) * 297 * 100 / 25.4, 1e-6);
    EXPECT_NEAR(t.slantY, 65536 * std::sin(a), 1);
    // The centre stays where the upright sheet had it.
    EXPECT_NEAR((t.leftTop.x + t.rightBottom.x) / 2, (20 + 105) * 100 / 25.4, 1e-6);
    EXPECT_NEAR((t.leftTop.y + t.rightBottom.y) / 2, (40 + 148.5) * 100 / 25.4, 1e-6);
    EXPECT_EQ(t.top, static_cast<int32_t>(std::floor(degrees > 0 ? t.leftTop.y : t.rightTop.y)));
    EXPECT_EQ(t.left, static_cast<int32_t>(std::floor(degrees > 0 ? t.leftBottom.x : t.leftTop.x)));
  }
}

TEST(PageGenerator, SheetOnTheBackingInEveryFormat) {
  for (PixelFormat format : {PixelFormat::Gray8, PixelFormat::Rgb8, PixelFormat::Rgb8LineOrder, PixelFormat::Gray16,
                             PixelFormat::Rgb16LineOrder}) {
    PageSpec spec = Small(DocumentKind::Blank);
    spec.document.specks = 0;
    spec.noise = 0;
    spec.format = format;
    const PageGenerator page(spec);
    const std::vector<uint8_t> bytes = page.RenderPage();
    ASSERT_EQ(bytes.size(), size_t{page.LineBytes()} * page.Length());
    const size_t mid = size_t{page.Length() / 2} * page.LineBytes();
    const bool wide = format == PixelFormat::Gray16 || format == PixelFormat::Rgb16LineOrder;
    uint16_t backing = 0, paper = 0;
    if (wide) {
      std::memcpy(&backing, &bytes[mid + 2 * (page.Width() - 1)], 2);
      std::memcpy(&paper, &bytes[mid + 2 * 300], 2);
      EXPECT_EQ(backing, (40 * 4095 + 127) / 255);
      EXPECT_EQ(paper, (235 * 4095 + 127) / 255);
    } else {
      const size_t step = format == PixelFormat::Rgb8 ? 3 : 1;
      EXPECT_EQ(bytes[mid + step * (page.Width() - 1)], 40);
      EXPECT_EQ(bytes[mid + step * 300], 235);
    }
  }
}

TEST(PageGenerator, SameSpecSameBytesInAnyBand) {
  PageSpec spec = Small(DocumentKind::Halftone, 2.5);
  spec.format = PixelFormat::Rgb8;
  spec.seed = 99;
  const PageGenerator page(spec), again(spec);
  const std::vector<uint8_t> whole = page.RenderPage();
  EXPECT_EQ(whole, again.RenderPage());
  std::vector<uint8_t> band(size_t{37} * page.LineBytes());
  page.RenderLines(500, 37, band.data());
  EXPECT_EQ(0, std::memcmp(band.data(), whole.data() + size_t{500} * page.LineBytes(), band.size()));
  spec.seed = 100;
  EXPECT_NE(whole, PageGenerator(spec).RenderPage());
}

// A sensor's colour lag blends each line with the next: a band samples that one once for both,
// and must give the bytes of lines rendered one by one.
TEST(PageGenerator, ShiftedColoursAreTheSameInBandsAsLineByLine) {
  PageSpec spec = Small(DocumentKind::ColorPatches, 1.5);
  spec.format = PixelFormat::Rgb8LineOrder;
  spec.channelShiftLines = {0.0, 0.33, 0.67};
  const PageGenerator page(spec);
  const std::vector<uint8_t> whole = page.RenderPage();
  std::vector<uint8_t> line(page.LineBytes());
  for (uint32_t y = 0; y < page.Length(); ++y) {
    page.RenderLines(y, 1, line.data());
    ASSERT_EQ(0, std::memcmp(line.data(), whole.data() + size_t{y} * line.size(), line.size())) << "line " << y;
  }
}

// A reader keeps its working rows from band to band and from page to page, as the device's sides
// do: bands of odd lengths from two shifted pages of other widths give each page's bytes.
TEST(PageGenerator, ShiftedBandsThatShareWorkingRowsGiveEachPagesBytes) {
  PageSpec narrow = Small(DocumentKind::ColorPatches, 1.5);
  narrow.format = PixelFormat::Rgb8LineOrder;
  narrow.channelShiftLines = {0.0, 0.33, 0.67};
  PageSpec wide = narrow;
  wide.imageWidth = 1000;
  wide.format = PixelFormat::Rgb8;
  const PageGenerator pages[] = {PageGenerator(narrow), PageGenerator(wide)};
  const std::vector<uint8_t> whole[] = {pages[0].RenderPage(), pages[1].RenderPage()};
  PageGenerator::Rows rows;
  uint32_t next[] = {0, 0};
  for (uint32_t turn = 0, count = 3; next[0] < pages[0].Length() || next[1] < pages[1].Length(); ++turn) {
    const uint32_t p = turn % 2;
    const PageGenerator& page = pages[p];
    if (next[p] >= page.Length()) continue;
    count = count % 7 + 2;
    const uint32_t lines = std::min(count, page.Length() - next[p]);
    std::vector<uint8_t> band(size_t{lines} * page.LineBytes());
    page.RenderLines(next[p], lines, band.data(), rows);
    ASSERT_EQ(0, std::memcmp(band.data(), whole[p].data() + size_t{next[p]} * page.LineBytes(), band.size()))
        << "page " << p << ", lines from " << next[p];
    next[p] += lines;
  }
}

// The colour lag's vector form gives the plain form's bytes at every width around its step, with
// lags that round exactly on a half and lags of zero and one.
TEST(PageGenerator, TheColourLagKernelEqualsItsPlainForm) {
  const std::array<double, 3> lags[] = {
      {0.0, 1.0 / 3, 2.0 / 3}, {0.5, 0.5, 0.5}, {0.25, 0.0, 1.0}, {0.33, 0.67, 0.1}};
  std::mt19937 random(31);
  for (const auto& lag : lags) {
    for (size_t pixels = 0; pixels <= 50; ++pixels) {
      std::vector<uint8_t> line(3 * pixels + 1), next(3 * pixels + 1);
      for (uint8_t& b : line) b = static_cast<uint8_t>(random() % 4 == 0 ? 255 * (random() % 2) : random());
      for (uint8_t& b : next) b = static_cast<uint8_t>(random() % 4 == 0 ? 255 * (random() % 2) : random());
      std::vector<uint8_t> plain = line;
      ShiftChannelsLinePlain(plain.data(), next.data(), pixels, lag);
      ShiftChannelsLine(line.data(), next.data(), pixels, lag);
      ASSERT_EQ(line, plain) << pixels << " pixels, lag " << lag[1];
    }
  }
}

// The same sheet read another way (another format, lamps, angle or place) shares the sheet one
// page drew and renders the bytes a page drawing its own gives; a spec that draws another sheet,
// or that asks for the ink truth, is not the same sheet.
TEST(PageGenerator, ASheetDrawnForOnePageServesAnotherReadingOfIt) {
  PageSpec gray = Small(DocumentKind::PunchHoles, 0);
  gray.inkTruth = false;
  gray.holes.count = 2;
  PageSpec colour = gray;
  colour.format = PixelFormat::Rgb8LineOrder;
  colour.angleDegrees = 2.5;
  colour.offsetXmm = 4;
  colour.lamps = 5;
  colour.channelShiftLines = {0.0, 1.0 / 3, 2.0 / 3};
  ASSERT_TRUE(PageGenerator::SameSheet(gray, colour));
  const PageGenerator first(gray);
  const PageGenerator shared(colour, first.DrawnSheet());
  EXPECT_EQ(shared.DrawnSheet(), first.DrawnSheet());
  EXPECT_EQ(shared.RenderPage(), PageGenerator(colour).RenderPage());
  PageSpec other = colour;
  other.seed = 2;
  EXPECT_FALSE(PageGenerator::SameSheet(gray, other));
  other = colour;
  other.holes.count = 3;
  EXPECT_FALSE(PageGenerator::SameSheet(gray, other));
  other = colour;
  other.inkTruth = true;
  EXPECT_FALSE(PageGenerator::SameSheet(gray, other));
}

// Sheets come and go in any mix of sizes and the memory of one that went serves the next: a sheet
// drawn there shows nothing of the dark one before it, whichever of the two is the larger.
TEST(PageGenerator, ASheetInTheMemoryOfOneThatWentShowsNothingOfIt) {
  struct Case {
    const char* name;
    DocumentKind kind;
    double widthMm, lengthMm;      // the sheet drawn
    double goneWidthMm, goneLengthMm;  // the dark sheet before it
    uint32_t quarterTurns;
    double degrees;
  };
  const Case cases[] = {
      {.name = "A5 article after A4", .kind = DocumentKind::Article, .widthMm = 148, .lengthMm = 210,
       .goneWidthMm = 210, .goneLengthMm = 297, .quarterTurns = 0, .degrees = 3},
      {.name = "A4 letter after A5", .kind = DocumentKind::Letter, .widthMm = 210, .lengthMm = 297,
       .goneWidthMm = 148, .goneLengthMm = 210, .quarterTurns = 0, .degrees = -1},
      {.name = "A4 punched, turned over, after A4", .kind = DocumentKind::PunchHoles, .widthMm = 210,
       .lengthMm = 297, .goneWidthMm = 210, .goneLengthMm = 297, .quarterTurns = 2, .degrees = 0},
      {.name = "A5 blank fed sideways after A4", .kind = DocumentKind::Blank, .widthMm = 210, .lengthMm = 148,
       .goneWidthMm = 210, .goneLengthMm = 297, .quarterTurns = 1, .degrees = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageSpec spec = Small(c.kind, c.degrees);
    spec.paperWidthMm = c.widthMm;
    spec.paperLengthMm = c.lengthMm;
    spec.quarterTurns = c.quarterTurns;
    spec.holes.count = c.kind == DocumentKind::PunchHoles ? 2 : 0;
    spec.format = PixelFormat::Rgb8;
    PageSpec dark = Small(DocumentKind::Cover);
    dark.paperWidthMm = c.goneWidthMm;
    dark.paperLengthMm = c.goneLengthMm;
    std::vector<uint8_t> expected;
    {
      // The dark sheet held: its memory cannot be the new one's.
      const PageGenerator held(dark);
      expected = PageGenerator(spec).RenderPage();
    }
    std::make_unique<PageGenerator>(dark).reset();
    EXPECT_EQ(PageGenerator(spec).RenderPage(), expected);
  }
}

// A reader that only wants the bytes (the simulated device) leaves the ink mask out: the sheet is
// then drawn without it, and the page and the rest of its truth are what they are with it.
TEST(PageGenerator, APageWithoutItsInkMaskIsTheSamePage) {
  struct Case {
    const char* name;
    DocumentKind kind;
    FoldHalf fold;
    uint32_t quarterTurns;
    bool marks;
  };
  const Case cases[] = {
      {.name = "letter", .kind = DocumentKind::Letter, .fold = FoldHalf::None, .quarterTurns = 0, .marks = false},
      {.name = "marked letter", .kind = DocumentKind::Letter, .fold = FoldHalf::None, .quarterTurns = 0, .marks = true},
      {.name = "turned letter", .kind = DocumentKind::Letter, .fold = FoldHalf::None, .quarterTurns = 1, .marks = false},
      {.name = "folded letter", .kind = DocumentKind::Letter, .fold = FoldHalf::Right, .quarterTurns = 0, .marks = false},
      {.name = "article", .kind = DocumentKind::Article, .fold = FoldHalf::None, .quarterTurns = 0, .marks = false},
      {.name = "punched text", .kind = DocumentKind::PunchHoles, .fold = FoldHalf::None, .quarterTurns = 2, .marks = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageSpec spec = Small(c.kind, 1.0);
    spec.format = PixelFormat::Rgb8;
    spec.fold = c.fold;
    spec.quarterTurns = c.quarterTurns;
    if (c.quarterTurns % 2 == 1) std::swap(spec.paperWidthMm, spec.paperLengthMm);
    spec.marks = c.marks;
    spec.number = 3;
    const PageGenerator with(spec);
    spec.inkTruth = false;
    const PageGenerator without(spec);
    EXPECT_TRUE(without.Truth().ink.empty());
    EXPECT_FALSE(with.Truth().ink.empty());
    EXPECT_EQ(without.RenderPage(), with.RenderPage());
    const PageTruth &a = with.Truth(), &b = without.Truth();
    EXPECT_EQ(std::tie(a.left, a.top, a.width, a.height), std::tie(b.left, b.top, b.width, b.height));
    EXPECT_EQ(std::tie(a.textLeft, a.textTop, a.textRight, a.textBottom),
              std::tie(b.textLeft, b.textTop, b.textRight, b.textBottom));
    EXPECT_EQ(a.colorLines, b.colorLines);
    if (c.kind == DocumentKind::Letter) {
      EXPECT_GT(b.textRight, b.textLeft);
    }
  }
}

TEST(PageGenerator, BackingColourIsASetting) {
  PageSpec spec = Small(DocumentKind::Text);
  spec.format = PixelFormat::Rgb8;
  spec.noise = 0;
  spec.backing = {10, 200, 30};
  const PageGenerator page(spec);
  const std::vector<uint8_t> bytes = page.RenderPage();
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[1], 200);
  EXPECT_EQ(bytes[2], 30);
}

TEST(PageGenerator, PunchHolesShowTheBacking) {
  PageSpec spec = Small(DocumentKind::PunchHoles);
  spec.noise = 0;
  const PageGenerator page(spec);
  const std::vector<uint8_t> bytes = page.RenderPage();
  // Hole centres 12 mm in from the sheet's left edge, 40 mm above and below its middle.
  const double x = (spec.offsetXmm + 12) * 100 / 25.4;
  for (double dy : {-40.0, 40.0}) {
    const double y = (spec.offsetYmm + 148.5 + dy) * 100 / 25.4;
    EXPECT_EQ(At(page, bytes, x, y), 40);
    EXPECT_EQ(At(page, bytes, x, y - 20), 235);  // 5 mm off the centre: paper
  }
}

TEST(PageGenerator, DocumentsDifferAsDescribed) {
  const auto darkShare = [](DocumentKind kind, uint8_t below) {
    PageSpec spec = Small(kind);
    spec.noise = 0;
    spec.offsetXmm = 0;
    spec.paperWidthMm = 215.9;  // the sheet fills the width: only the document counts
    const PageGenerator page(spec);
    const std::vector<uint8_t> bytes = page.RenderPage();
    size_t dark = 0, all = 0;
    for (uint32_t y = page.Truth().top + 1; y + 1 < uint32_t(page.Truth().top + page.Truth().height); ++y, ++all) {
      for (uint32_t x = 0; x < page.Width(); ++x) dark += bytes[size_t{y} * page.Width() + x] < below;
    }
    return double(dark) / double(all * page.Width());
  };
  EXPECT_GT(darkShare(DocumentKind::Text, 100), 0.05);
  EXPECT_GT(darkShare(DocumentKind::Halftone, 100), 0.1);
  EXPECT_LT(darkShare(DocumentKind::Blank, 100), 0.001);
  EXPECT_GT(darkShare(DocumentKind::Blank, 100), 0.0);  // the specks
  EXPECT_EQ(darkShare(DocumentKind::ShowThrough, 100), 0.0);
  EXPECT_GT(darkShare(DocumentKind::ShowThrough, 230), 0.05);  // faint, but there
}

TEST(PageGenerator, ColourAreasAreInTheTruth) {
  PageSpec spec = Small(DocumentKind::CustomColor);
  spec.document.customSizeMm = 25.4;
  spec.offsetYmm = 0;
  spec.format = PixelFormat::Rgb8;
  const PageGenerator page(spec);
  ASSERT_EQ(page.Truth().colorLines.size(), 1u);
  EXPECT_EQ(page.Truth().colorLines[0][0], 79u);  // 20 mm down the sheet
  EXPECT_EQ(page.Truth().colorLines[0][1], 179u);
}

TEST(PageGenerator, SpecsThatMakeNoPageAreRefused) {
  PageSpec spec;
  spec.xres = 0;
  EXPECT_THROW(PageGenerator{spec}, std::runtime_error);
  spec = PageSpec{};
  spec.angleDegrees = NAN;
  EXPECT_THROW(PageGenerator{spec}, std::runtime_error);
  spec = PageSpec{};
  spec.paperLengthMm = 5000;
  EXPECT_THROW(PageGenerator{spec}, std::runtime_error);
  spec = PageSpec{};
  spec.imageWidth = 1u << 30;
  EXPECT_THROW(PageGenerator{spec}, std::runtime_error);
}

}  // namespace
