// Folded sheets in the simulated tray: a document twice the paper's width whose left half is the
// front and whose right half is the back, so that the two sides side by side give it back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "simulator/pages/FoldedSheet.h"
#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/TraySheets.h"

namespace {

using m470sim::pages::Document;
using m470sim::pages::DocumentKind;
using m470sim::pages::FoldHalf;
using m470sim::scan::ParseTraySheets;

// One description asks for two sheets and names no back, so each back found here comes from the
// fold alone.
TEST(FoldedSheet, TheDescriptionMakesBothHalvesOfOneDocument) {
  const auto sheets = ParseTraySheets("letter,fold,paper=a5,sheets=2", 7);
  ASSERT_TRUE(sheets.has_value());
  ASSERT_EQ(sheets->size(), 2u);
  for (const auto& sheet : *sheets) {
    ASSERT_TRUE(sheet.back.has_value());
    EXPECT_EQ(sheet.front.fold, FoldHalf::Left);
    EXPECT_EQ(sheet.back->fold, FoldHalf::Right);
    EXPECT_EQ(sheet.back->document.kind, DocumentKind::Letter);
    // Both halves are cut from one drawing, so they must share a seed: with two seeds the left
    // half of one letter would meet the right half of another.
    EXPECT_EQ(sheet.back->seed, sheet.front.seed) << "the halves come from different documents";
    // The fold widens the document, not the paper: each side stays 148 mm wide, the width of
    // upright A5.
    EXPECT_DOUBLE_EQ(sheet.back->paperWidthMm, 148.0);
  }
  // The seed is shared within a sheet but not between sheets.
  EXPECT_NE((*sheets)[0].front.seed, (*sheets)[1].front.seed);
}

TEST(FoldedSheet, RefusedDescriptions) {
  // A back of its own beside the fold, a value given to the fold, and a longer word that merely
  // begins with it.
  for (const char* text : {"text,fold,back=colour", "text,fold=1", "text,folded"}) {
    std::string problem;
    EXPECT_FALSE(ParseTraySheets(text, 1, &problem).has_value()) << text;
    EXPECT_FALSE(problem.empty()) << text;
  }
}

// Draws the document once unfolded and once per half with the same seed and resolution, then
// compares them row by row.
TEST(FoldedSheet, TheHalvesSideBySideAreTheDocument) {
  for (const DocumentKind kind : {DocumentKind::Text, DocumentKind::ColorPatches, DocumentKind::Letter}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Document document;
    document.kind = kind;
    constexpr uint32_t kHalf = 300, kLength = 420, kDpi = 100;
    const auto whole = m470sim::pages::DrawUnfolded(document, kHalf, kLength, kDpi, kDpi, 5);
    const auto left = m470sim::pages::DrawFoldedHalf(document, FoldHalf::Left, kHalf, kLength, kDpi, kDpi, 5);
    const auto right = m470sim::pages::DrawFoldedHalf(document, FoldHalf::Right, kHalf, kLength, kDpi, kDpi, 5);
    // The row offsets below are worked out from these widths, so a wrong one has to end the test
    // here.
    ASSERT_EQ(whole.width, 2 * kHalf);
    ASSERT_EQ(left.width, kHalf);
    ASSERT_EQ(right.width, kHalf);
    for (uint32_t y = 0; y < kLength; ++y) {
      // Four bytes a pixel: a whole row is 2400 bytes, the first 1200 for the left half and the
      // rest for the right.
      const uint8_t* row = whole.rgba.data() + 4 * size_t{whole.width} * y;
      ASSERT_EQ(std::memcmp(row, left.rgba.data() + 4 * size_t{kHalf} * y, 4 * kHalf), 0) << "line " << y;
      ASSERT_EQ(std::memcmp(row + 4 * kHalf, right.rgba.data() + 4 * size_t{kHalf} * y, 4 * kHalf), 0) << "line " << y;
    }
    // Something of the document lies on each half: neither side is blank paper.
    EXPECT_NE(std::memcmp(left.rgba.data(), right.rgba.data(), left.rgba.size()), 0);
    // The ink counts apply only where the drawing carries a mask.
    if (!whole.ink.empty()) {
      size_t inkLeft = 0, inkRight = 0;
      for (uint8_t v : left.ink) inkLeft += v;
      for (uint8_t v : right.ink) inkRight += v;
      EXPECT_GT(inkLeft, 0u);
      EXPECT_GT(inkRight, 0u);
    }
  }
}

TEST(FoldedSheet, AnUnfoldedSheetIsDrawnAsBefore) {
  Document document;
  const auto plain = m470sim::pages::DrawSheet(document, 200, 300, 100, 100, 3);
  const auto none = m470sim::pages::DrawFoldedHalf(document, FoldHalf::None, 200, 300, 100, 100, 3);
  // The comparison reads this many bytes from both drawings, so the sizes must agree first.
  ASSERT_EQ(plain.rgba.size(), none.rgba.size());
  EXPECT_EQ(std::memcmp(plain.rgba.data(), none.rgba.data(), plain.rgba.size()), 0);
}

}  // namespace
