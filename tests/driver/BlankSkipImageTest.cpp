// The blank test's image of a kept page: the simulator's sheets on the dark backing, kept in every
// layout the device sends, come out at 100 dpi with only the sheet's paper left to count.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/scan/BlankSkipImage.h"
#include "simulator/pages/PageGenerator.h"

namespace {

using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PixelFormat;

enum class Layout { Gray, GrayWhiteIsZero, Colour, ColourPlanes, BitsWhiteIsZero, BitsBlackIsZero };

// The simulator's default sheet of `kind` with `specks`, turned by `skew` degrees, read at `dpi`.
PageSpec SheetOf(DocumentKind kind, uint32_t specks, double skew, uint32_t dpi) {
  PageSpec spec;
  spec.document.kind = kind;
  spec.document.specks = specks;
  spec.angleDegrees = skew;
  spec.xres = spec.yres = dpi;
  return spec;
}

// The rendered page kept as the device sends it in the layout, and `fillLines` lines of white after
// it (a page the device ended early, filled up to the window's length).
KeptPageLayoutC Keep(const PageGenerator& page, Layout layout, CLargeBuffer& kept, uint32_t fillLines = 0) {
  const bool colour = layout == Layout::Colour || layout == Layout::ColourPlanes;
  const std::vector<uint8_t> pixels = page.RenderPage();
  const uint32_t w = page.Width(), lines = page.Length();
  KeptPageLayoutC l;
  l.width = static_cast<int32_t>(w);
  l.xResolution = static_cast<int32_t>(page.Spec().xres);
  l.yResolution = static_cast<int32_t>(page.Spec().yres);
  l.samplesPerPixel = colour ? 3 : 1;
  l.bitsPerSample = layout == Layout::BitsWhiteIsZero || layout == Layout::BitsBlackIsZero ? 1 : 8;
  l.planes = layout == Layout::ColourPlanes;
  l.whiteIsZero = layout == Layout::GrayWhiteIsZero || layout == Layout::BitsWhiteIsZero;
  l.lineBytes = (int64_t{l.width} * l.bitsPerSample * l.samplesPerPixel + 7) / 8 + 3;  // padded
  std::vector<uint8_t> line(static_cast<size_t>(l.lineBytes));
  const uint32_t sourceBytes = page.LineBytes();
  for (uint32_t y = 0; y < lines; ++y) {
    std::fill(line.begin(), line.end(), uint8_t{0});
    const uint8_t* p = pixels.data() + size_t{y} * sourceBytes;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t v = p[x];
      switch (layout) {
        case Layout::Gray: line[x] = v; break;
        case Layout::GrayWhiteIsZero: line[x] = static_cast<uint8_t>(255 - v); break;
        case Layout::Colour: line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = v; break;
        case Layout::ColourPlanes: line[x] = line[w + x] = line[2 * w + x] = v; break;
        case Layout::BitsWhiteIsZero:
          if (v < 128) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          break;
        case Layout::BitsBlackIsZero:
          if (v >= 128) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          break;
      }
    }
    kept.Write(line.data(), static_cast<uint32_t>(line.size()));
  }
  if (fillLines > 0) {
    const uint8_t white = l.whiteIsZero || layout == Layout::BitsWhiteIsZero ? 0 : 255;
    std::fill(line.begin(), line.end(), white);
    for (uint32_t y = 0; y < fillLines; ++y) kept.Write(line.data(), static_cast<uint32_t>(line.size()));
  }
  kept.SetPointer(0, nullptr, 0);
  return l;
}

int64_t DarkDots(const BlankImageWorkC& work) {
  int64_t dark = 0;
  for (uint8_t v : work.gray) dark += v < 128;
  return dark;
}

TEST(BlankSkipImage, OnlyWhatLiesOnTheSheetIsLeftToCount) {
  struct Case {
    const char* what;
    DocumentKind kind;
    uint32_t specks;
    double skew;
    uint32_t dpi;
    Layout layout;
    int64_t least, most;  // dark dots at 100 dpi
  };
  const Case cases[] = {
      {"blank, gray 200 dpi", DocumentKind::Blank, 20, 0, 200, Layout::Gray, 0, 100},
      {"blank, gray white-is-zero 300 dpi", DocumentKind::Blank, 20, 0, 300, Layout::GrayWhiteIsZero, 0, 100},
      {"blank, colour 150 dpi", DocumentKind::Blank, 20, 0, 150, Layout::Colour, 0, 100},
      {"blank, colour planes 200 dpi", DocumentKind::Blank, 20, 0, 200, Layout::ColourPlanes, 0, 100},
      {"blank, 1-bit white-is-zero 300 dpi", DocumentKind::Blank, 20, 0, 300, Layout::BitsWhiteIsZero, 0, 100},
      {"blank, 1-bit black-is-zero 400 dpi", DocumentKind::Blank, 20, 0, 400, Layout::BitsBlackIsZero, 0, 100},
      {"blank skewed 4 degrees, gray 200 dpi", DocumentKind::Blank, 20, 4, 200, Layout::Gray, 0, 100},
      {"speckled, gray 600 dpi", DocumentKind::Blank, 60, 0, 600, Layout::Gray, 0, 250},
      {"show-through, gray 200 dpi", DocumentKind::ShowThrough, 0, 0, 200, Layout::Gray, 0, 100},
      {"text, gray 200 dpi", DocumentKind::Text, 0, 0, 200, Layout::Gray, 20000, 1000000},
      {"text, 1-bit 300 dpi", DocumentKind::Text, 0, 0, 300, Layout::BitsWhiteIsZero, 20000, 1000000},
      {"text skewed -3 degrees, colour 150 dpi", DocumentKind::Text, 0, -3, 150, Layout::Colour, 20000, 1000000},
      {"text at 75 dpi", DocumentKind::Text, 0, 0, 75, Layout::Gray, 20000, 1000000},
      // A short line of text keeps its ink at 100 dpi: more than the default threshold's 250 dots.
      {"one short line, gray 200 dpi", DocumentKind::NearBlank, 0, 0, 200, Layout::Gray, 300, 1000},
      {"one short line, colour 200 dpi", DocumentKind::NearBlank, 0, 0, 200, Layout::Colour, 300, 1000},
      {"one short line, 1-bit 300 dpi", DocumentKind::NearBlank, 0, 0, 300, Layout::BitsWhiteIsZero, 300, 1000},
  };
  BlankImageWorkC work;  // one for all, as the driver keeps it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageGenerator page(SheetOf(c.kind, c.specks, c.skew, c.dpi));
    CLargeBuffer kept;
    const KeptPageLayoutC layout = Keep(page, c.layout, kept);
    ASSERT_EQ(MakeBlankTestImage(kept, layout, 20, work), BlankImageResult::Made);
    EXPECT_EQ(work.width, static_cast<int32_t>(page.Width() * 100 / c.dpi));
    EXPECT_EQ(work.height, static_cast<int32_t>(page.Length() * 100 / c.dpi));
    const int64_t dots = DarkDots(work);
    EXPECT_GE(dots, c.least);
    EXPECT_LE(dots, c.most);
  }
}

// The 100-dpi levels and ink shares made whole rows at a time are those made a pixel at a time, in
// every layout, at widths around the vector steps and resolutions that cover uneven spans, and so
// many pixels that each 100-dpi pixel's count is near or past what a division by multiplication
// holds.
TEST(BlankSkipImage, TheReductionEqualsItsPlainFormInEveryLayout) {
  struct Case {
    int32_t bits, samples;
    bool planes, whiteIsZero;
  };
  const Case layouts[] = {{8, 1, false, false}, {8, 1, false, true}, {8, 3, false, false},
                          {8, 3, true, false},  {1, 1, false, true}, {1, 1, false, false}};
  std::mt19937 random(17);
  for (const Case& c : layouts) {
    for (const int32_t width : {1, 15, 16, 17, 50, 301}) {
      for (const auto& [xres, yres] :
           {std::pair{100, 100}, std::pair{300, 300}, std::pair{333, 150}, std::pair{60, 250}, std::pair{1200, 1200},
            std::pair{4800, 2400}, std::pair{30000, 20000}}) {
        // The ink level as brightness and contrast move it, 1..255.
        for (const int32_t inkLevel : {128, 1, 97, 231, 255}) {
          KeptPageLayoutC l;
          l.inkLevel = inkLevel;
          l.width = width;
          l.bitsPerSample = c.bits;
          l.samplesPerPixel = c.samples;
          l.planes = c.planes;
          l.whiteIsZero = c.whiteIsZero;
          l.xResolution = xres;
          l.yResolution = yres;
          l.lineBytes = (int64_t{width} * c.bits * c.samples + 7) / 8 + 1;
          std::vector<uint8_t> bytes(static_cast<size_t>(l.lineBytes) * 41);
          for (uint8_t& b : bytes) {
            const uint32_t r = random() % 6;
            b = r == 0   ? static_cast<uint8_t>(inkLevel - 1)
                : r == 1 ? static_cast<uint8_t>(inkLevel)
                : r == 2 ? 255
                         : static_cast<uint8_t>(random());
          }
          CLargeBuffer kept;
          kept.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
          BlankImageWorkC plain, rows;
          ASSERT_EQ(ReduceForBlankTest(kept, l, plain, true), BlankImageResult::Made);
          ASSERT_EQ(ReduceForBlankTest(kept, l, rows, false), BlankImageResult::Made);
          ASSERT_EQ(rows.gray, plain.gray) << c.bits << " bits x " << c.samples << ", width " << width << ", " << xres
                                           << " x " << yres << " dpi, ink below " << inkLevel;
          ASSERT_EQ(rows.ink, plain.ink) << c.bits << " bits x " << c.samples << ", width " << width << ", " << xres
                                         << " x " << yres << " dpi, ink below " << inkLevel;
        }
      }
    }
  }
}

// A 100-dpi row of colour made of as many white lines as its counters add up in 16 bits, and of one
// more, is the row made a pixel at a time.
TEST(BlankSkipImage, TheReductionOfTallRowsOfWhiteColourEqualsItsPlainForm) {
  for (const int32_t rows : {257, 258}) {
    KeptPageLayoutC l;
    l.width = 35;
    l.bitsPerSample = 8;
    l.samplesPerPixel = 3;
    l.xResolution = 300;
    l.yResolution = rows * 100;
    l.lineBytes = 3 * l.width;
    const std::vector<uint8_t> bytes(static_cast<size_t>(l.lineBytes) * rows, 255);
    CLargeBuffer kept;
    kept.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    BlankImageWorkC plain, fast;
    ASSERT_EQ(ReduceForBlankTest(kept, l, plain, true), BlankImageResult::Made);
    ASSERT_EQ(ReduceForBlankTest(kept, l, fast, false), BlankImageResult::Made);
    ASSERT_EQ(plain.height, 1) << rows;
    EXPECT_EQ(fast.gray, plain.gray) << rows;
    EXPECT_EQ(fast.ink, plain.ink) << rows;
    EXPECT_EQ(fast.gray.front(), 255) << rows;
  }
}

// The dots made over the sheet's runs are those made a pixel at a time, on sheets of text, specks
// and a short line, upright and skewed, at several borders.
TEST(BlankSkipImage, TheMaskEqualsItsPlainForm) {
  struct Case {
    DocumentKind kind;
    uint32_t specks;
    double skew;
    uint32_t dpi;
    Layout layout;
  };
  const Case cases[] = {{DocumentKind::Text, 0, -3, 150, Layout::Colour},
                        {DocumentKind::Text, 0, 0, 300, Layout::Colour},
                        {DocumentKind::Blank, 60, 4, 200, Layout::Gray},
                        {DocumentKind::NearBlank, 0, 0, 200, Layout::Gray},
                        {DocumentKind::ShowThrough, 0, 0, 200, Layout::Gray}};
  for (const Case& c : cases) {
    const PageGenerator page(SheetOf(c.kind, c.specks, c.skew, c.dpi));
    CLargeBuffer kept;
    kept.SetBufferSize(0x4000000);
    const KeptPageLayoutC layout = Keep(page, c.layout, kept);
    BlankImageWorkC reduced;
    ASSERT_EQ(ReduceForBlankTest(kept, layout, reduced, false), BlankImageResult::Made);
    for (const int32_t edge : {0, 7, 20, 300}) {
      BlankImageWorkC plain = reduced, fast = reduced;
      ASSERT_EQ(MaskForBlankTest(edge, plain, true), BlankImageResult::Made);
      ASSERT_EQ(MaskForBlankTest(edge, fast, false), BlankImageResult::Made);
      EXPECT_EQ(fast.gray, plain.gray) << static_cast<int>(c.kind) << " at " << c.dpi << " dpi, border " << edge;
      if (edge == 0 && c.kind == DocumentKind::Text) {
        EXPECT_GT(DarkDots(plain), 20000);
      }
    }
  }
}

// A kept page is reduced where it lies in memory, and through a band from the buffer's file once
// it has moved there: both give the same image, over pages of several bands.
TEST(BlankSkipImage, APageInTheBuffersFileReducesAsOneInMemory) {
  struct Case {
    const char* what;
    Layout layout;
  };
  const Case cases[] = {{"gray", Layout::Gray}, {"colour", Layout::Colour}, {"colour planes", Layout::ColourPlanes},
                        {"1-bit", Layout::BitsBlackIsZero}};
  PageSpec spec;
  spec.document.kind = DocumentKind::Text;
  spec.xres = spec.yres = 300;
  const PageGenerator page(spec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLargeBuffer inMemory, inFile;
    inMemory.SetBufferSize(0x4000000);  // past the page
    inFile.SetBufferSize(0x10000);
    const KeptPageLayoutC l = Keep(page, c.layout, inMemory);
    Keep(page, c.layout, inFile);
    ASSERT_FALSE(inMemory.IsSpilled());
    ASSERT_TRUE(inFile.IsSpilled());
    ASSERT_GT(inFile.GetSize(), 0x100000u);  // more than a band
    BlankImageWorkC fromMemory, fromFile;
    ASSERT_EQ(ReduceForBlankTest(inMemory, l, fromMemory, false), BlankImageResult::Made);
    ASSERT_EQ(ReduceForBlankTest(inFile, l, fromFile, false), BlankImageResult::Made);
    EXPECT_EQ(fromFile.gray, fromMemory.gray);
    EXPECT_EQ(fromFile.ink, fromMemory.ink);
    EXPECT_EQ(inMemory.GetOffset(), 0u);
    EXPECT_EQ(inFile.GetOffset(), 0u);
  }
}

TEST(BlankSkipImage, APageItCannotReadOrOneWithoutPaperIsSaidSo) {
  BlankImageWorkC work;
  CLargeBuffer kept;
  PageSpec spec;
  spec.xres = spec.yres = 100;
  const PageGenerator page(spec);
  KeptPageLayoutC layout = Keep(page, Layout::Gray, kept);
  KeptPageLayoutC wrong = layout;
  wrong.bitsPerSample = 16;
  EXPECT_EQ(MakeBlankTestImage(kept, wrong, 20, work), BlankImageResult::Unreadable);
  wrong = layout;
  wrong.lineBytes = 10;
  EXPECT_EQ(MakeBlankTestImage(kept, wrong, 20, work), BlankImageResult::Unreadable);
  wrong = layout;
  wrong.xResolution = 0;
  EXPECT_EQ(MakeBlankTestImage(kept, wrong, 20, work), BlankImageResult::Unreadable);
  // Nothing but the backing: no sheet to judge.
  CLargeBuffer backing;
  const std::vector<uint8_t> dark(static_cast<size_t>(layout.lineBytes) * 200, 40);
  backing.Write(dark.data(), static_cast<uint32_t>(dark.size()));
  EXPECT_EQ(MakeBlankTestImage(backing, layout, 20, work), BlankImageResult::NoPaper);
}

// Below a small sheet the window goes on in white lines the device never read: they are neither
// sheet nor backing, and the sheet alone is counted. A cover as dark as the backing shows only
// its light print: no sheet this test can see, never a blank one.
TEST(BlankSkipImage, TheFillAfterAPageEndedEarlyIsNoSheetNorIsTheLightPrintOfADarkCover) {
  struct Case {
    const char* what;
    DocumentKind kind;
    double widthMm, lengthMm, skew;
    Layout layout;
    BlankImageResult result;
  };
  const Case cases[] = {
      {"blank A5", DocumentKind::Blank, 148, 210, 0, Layout::Gray, BlankImageResult::Made},
      {"blank card", DocumentKind::Blank, 85, 54, 0, Layout::Colour, BlankImageResult::Made},
      {"blank receipt skewed", DocumentKind::Blank, 80, 200, 5, Layout::BitsWhiteIsZero, BlankImageResult::Made},
      {"dark cover", DocumentKind::Cover, 148, 210, 0, Layout::Gray, BlankImageResult::NoPaper},
  };
  BlankImageWorkC work;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageSpec spec;
    spec.document.kind = c.kind;
    spec.paperWidthMm = c.widthMm;
    spec.paperLengthMm = c.lengthMm;
    spec.offsetXmm = (215.9 - c.widthMm) / 2;
    spec.angleDegrees = c.skew;
    spec.xres = spec.yres = 150;
    const PageGenerator page(spec);
    CLargeBuffer kept;
    const KeptPageLayoutC layout = Keep(page, c.layout, kept, 600);
    ASSERT_EQ(MakeBlankTestImage(kept, layout, 20, work), c.result);
    if (c.result == BlankImageResult::Made) {
      EXPECT_LE(DarkDots(work), 100);
    }
  }
}

}  // namespace
