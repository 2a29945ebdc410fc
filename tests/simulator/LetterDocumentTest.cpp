// The letter document: real text whose ink mask in the page truth matches what the page shows,
// the same bytes for the same seed, and a paper that darkens across the sheet under the text.

#include <gtest/gtest.h>

#include <cstring>

#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/TraySheets.h"

namespace {

using namespace m470sim::pages;

PageSpec Letter(uint32_t dpi, uint64_t seed = 3) {
  PageSpec spec;
  spec.xres = spec.yres = dpi;
  spec.document.kind = DocumentKind::Letter;
  spec.seed = seed;
  spec.noise = 0;
  return spec;
}

struct InkStats {
  size_t ink = 0, area = 0, darkInk = 0, lightPaper = 0;
};

InkStats Measure(const PageGenerator& page, const std::vector<uint8_t>& gray) {
  const PageTruth& t = page.Truth();
  InkStats s;
  for (int32_t y = t.textTop; y < t.textBottom; ++y) {
    for (int32_t x = t.textLeft; x < t.textRight; ++x) {
      const size_t i = size_t(y) * page.Width() + size_t(x);
      ++s.area;
      if (t.ink[i]) {
        ++s.ink;
        s.darkInk += gray[i] < 131;
      } else {
        s.lightPaper += gray[i] >= 131;
      }
    }
  }
  return s;
}

TEST(LetterDocument, InkMaskMatchesThePageAtEveryResolution) {
  for (uint32_t dpi : {100u, 150u, 300u, 600u}) {
    SCOPED_TRACE(dpi);
    const PageGenerator page(Letter(dpi));
    const PageTruth& t = page.Truth();
    ASSERT_EQ(t.ink.size(), size_t{page.Width()} * page.Length());
    // The text lies inside the 25 mm margins of the sheet.
    EXPECT_GT(t.textLeft, t.left + int32_t(20 * dpi / 25.4));
    EXPECT_GT(t.textTop, t.top + int32_t(20 * dpi / 25.4));
    EXPECT_LT(t.textRight, t.left + t.width - int32_t(20 * dpi / 25.4));
    EXPECT_GT(t.textBottom - t.textTop, int32_t(150 * dpi / 25.4));
    const InkStats s = Measure(page, page.RenderPage());
    // A page of text: a few percent of the text area is ink. Ink is half coverage or more, on the
    // paper 235 with ink 25: 130 or darker.
    EXPECT_GT(s.ink, s.area / 50);
    EXPECT_LT(s.ink, s.area / 5);
    EXPECT_EQ(s.darkInk, s.ink);
    EXPECT_EQ(s.lightPaper, s.area - s.ink);
  }
}

TEST(LetterDocument, SameSeedSameBytesOtherSeedOtherText) {
  const PageGenerator a(Letter(150, 7)), b(Letter(150, 7)), c(Letter(150, 8));
  EXPECT_EQ(a.RenderPage(), b.RenderPage());
  EXPECT_EQ(a.Truth().ink, b.Truth().ink);
  EXPECT_NE(a.Truth().ink, c.Truth().ink);
}

TEST(LetterDocument, PaperFallsAcrossTheSheetUnderTheText) {
  PageSpec spec = Letter(100);
  spec.document.paperFall = 40;
  const PageGenerator page(spec);
  const std::vector<uint8_t> gray = page.RenderPage();
  const PageTruth& t = page.Truth();
  const uint32_t y = uint32_t(t.top + 5);
  const uint8_t leftPaper = gray[size_t(y) * page.Width() + uint32_t(t.left + 2)];
  const uint8_t rightPaper = gray[size_t(y) * page.Width() + uint32_t(t.left + t.width - 3)];
  EXPECT_NEAR(leftPaper - rightPaper, 40, 2);
  const InkStats s = Measure(page, gray);
  EXPECT_EQ(s.darkInk, s.ink);
}

TEST(LetterDocument, TrayDescriptionNamesIt) {
  const auto sheets = m470sim::scan::ParseTraySheets("letter,back=letter,sheets=2", 1);
  ASSERT_TRUE(sheets);
  ASSERT_EQ(sheets->size(), 2u);
  EXPECT_EQ((*sheets)[0].front.document.kind, DocumentKind::Letter);
  EXPECT_EQ((*sheets)[0].back->document.kind, DocumentKind::Letter);
}

}  // namespace
