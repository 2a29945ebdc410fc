// The memory of drawn sheets: a sheet that goes leaves its memory to the next one, and a sheet
// drawn into memory another sheet left gives the same page as one drawn into fresh memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulator/pages/PageGenerator.h"
#include "simulator/scan/Feeder.h"
#include "simulator/scan/TraySheets.h"
#include "wire/ScanSettingsPages.h"

namespace {

using m470sim::pages::DocumentKind;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PixelFormat;
using m470sim::pages::SheetPixels;

constexpr uint16_t kMud = 1200;
constexpr uint32_t kReadBytes = 64 * 1024;

PageSpec Side(DocumentKind kind, uint64_t seed) {
  PageSpec spec;
  spec.document.kind = kind;
  spec.seed = seed;
  spec.xres = spec.yres = 100;
  spec.format = PixelFormat::Rgb8;
  spec.angleDegrees = 1.5;
  spec.inkTruth = false;  // as the device reads it
  return spec;
}

// Sheet blocks held until one is made fresh: none is kept for the next sheet then.
std::vector<SheetPixels> TakeEveryKeptBlock(size_t size) {
  std::vector<SheetPixels> held;
  const uint64_t made = SheetPixels::BlocksMade();
  while (SheetPixels::BlocksMade() == made) held.emplace_back(size);
  return held;
}

// A sheet drawn into the memory of others (their print still in it, their text set on the plane
// before) is the sheet drawn fresh: the documents with photographs, typeset text and strokes.
TEST(SheetMemory, ASheetDrawnIntoMemoryAnotherLeftIsTheSheetDrawnFresh) {
  for (const DocumentKind kind : {DocumentKind::Article, DocumentKind::Letter, DocumentKind::Text}) {
    const PageSpec spec = Side(kind, 21);
    PageSpec smaller = Side(DocumentKind::Letter, 24);
    smaller.paperWidthMm = 148, smaller.paperLengthMm = 210;
    const PageSpec others[] = {Side(DocumentKind::Cover, 22), Side(DocumentKind::Article, 23), smaller};
    std::vector<uint8_t> fresh;
    {
      const std::vector<SheetPixels> held = TakeEveryKeptBlock(4 * 827 * 1169);
      const uint64_t made = SheetPixels::BlocksMade();
      fresh = PageGenerator(spec).RenderPage();
      ASSERT_GT(SheetPixels::BlocksMade(), made) << "drawn into fresh memory";
    }
    // The others take the memory left and leave their own print in it.
    for (const PageSpec& other : others) PageGenerator(other).RenderPage();
    const uint64_t made = SheetPixels::BlocksMade();
    const std::vector<uint8_t> reused = PageGenerator(spec).RenderPage();
    EXPECT_EQ(SheetPixels::BlocksMade(), made) << "drawn into memory kept";
    EXPECT_TRUE(reused == fresh) << "document " << static_cast<int>(kind);
  }
}

// One sheet's image (both sides) read to its end in READs as the driver reads it.
bool ReadSide(m470sim::scan::Feeder& feeder, std::vector<uint8_t>& data) {
  for (;;) {
    const auto sense = feeder.ReadImage(kReadBytes, data);
    if (!sense) continue;
    return sense->ili && data.size() < kReadBytes;
  }
}

// Batch after batch of sheets never read before, two-sided colour: once the device keeps as many
// drawn sheets as it may, every new sheet is drawn into memory a sheet that went left.
TEST(SheetMemory, NewSheetsInABatchAfterBatchAreDrawnWithoutFreshMemory) {
  m470sim::scan::BatchSettings settings;
  settings.window.xResolution = settings.window.yResolution = 100;
  settings.window.width = static_cast<uint32_t>(8.5 * kMud);
  settings.window.length = static_cast<uint32_t>(14.0 * kMud);
  settings.window.composition = wire::kCompositionColor;
  settings.window.bitsPerPixel = 8;
  settings.mode.batch = true;
  settings.mode.autoSize = true;
  settings.mode.scanSide = 2;  // both sides, read side by side
  settings.mud = kMud;
  m470sim::scan::Feeder feeder;
  std::vector<uint8_t> data;
  uint64_t seed = 1000;
  constexpr uint32_t kSheets = 4;
  const auto batch = [&] {
    const auto sheets = m470sim::scan::ParseTraySheets("article,back=letter,sheets=" + std::to_string(kSheets), seed);
    ASSERT_TRUE(sheets.has_value());
    seed += 2 * kSheets;
    for (const auto& sheet : *sheets) feeder.Load(sheet);
    feeder.Start(settings);
    for (uint32_t sheet = 0; sheet < kSheets; ++sheet) ASSERT_TRUE(ReadSide(feeder, data)) << "sheet " << sheet;
  };
  // The device keeps the sheets of the last pages it read, sixteen sides at most.
  for (int warm = 0; warm < 3; ++warm) batch();
  const uint64_t made = SheetPixels::BlocksMade();
  for (int more = 0; more < 2; ++more) batch();
  EXPECT_EQ(SheetPixels::BlocksMade(), made);
}

// A batch of new sheets read at length: the device keeps drawn sheets for a sheet read again, no
// more than both sides of an A4 sheet at 300 dpi and one more side, so that the memory of a sheet
// that went serves the next one from the batch's first sheets on.
TEST(SheetMemory, TheDeviceKeepsNoMoreDrawnSheetsThanASheetReadAgainNeeds) {
  m470sim::scan::BatchSettings settings;
  settings.window.xResolution = settings.window.yResolution = 150;
  settings.window.width = static_cast<uint32_t>(8.5 * kMud);
  settings.window.length = static_cast<uint32_t>(14.0 * kMud);
  settings.window.composition = wire::kCompositionGray;
  settings.window.bitsPerPixel = 8;
  settings.mode.batch = true;
  settings.mode.autoSize = true;
  settings.mode.scanSide = 2;
  settings.mud = kMud;
  m470sim::scan::Feeder feeder;
  const auto sheets = m470sim::scan::ParseTraySheets("blank,back=blank,sheets=10", 5000);
  ASSERT_TRUE(sheets.has_value());
  for (const auto& sheet : *sheets) feeder.Load(sheet);
  feeder.Start(settings);
  std::vector<uint8_t> data;
  const size_t a4At300 = size_t{4} * 2480 * 3508;
  EXPECT_GE(m470sim::scan::Feeder::kKeptSheetBytes, 3 * a4At300);
  EXPECT_LT(m470sim::scan::Feeder::kKeptSheetBytes, 4 * a4At300);
  for (size_t sheet = 0; sheet < sheets->size(); ++sheet) {
    ASSERT_TRUE(ReadSide(feeder, data)) << "sheet " << sheet;
    EXPECT_LE(feeder.KeptSheetBytes(), m470sim::scan::Feeder::kKeptSheetBytes) << "sheet " << sheet;
  }
  // Both sides of the sheet just read are still there.
  EXPECT_GE(feeder.KeptSheetBytes(), size_t{2} * 4 * 1240 * 1754);
}

}  // namespace
